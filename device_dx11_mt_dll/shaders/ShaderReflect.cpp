// The host's flat table of the constants and textures a set of shaders uses.
#include "device/RenderDeviceD3D11.h"
#include "RenderDeviceDXNames.h"

#include <d3d11shader.h>

namespace ko_graph_dx11
{

namespace
{

// Kind of a constant as the host numbers it.
UINT ConstantKind(D3D_SHADER_VARIABLE_TYPE eType)
{
    switch (eType)
    {
    case D3D_SVT_BOOL:  return PARAM_KIND_BOOL;
    case D3D_SVT_INT:   return PARAM_KIND_INT;
    case D3D_SVT_FLOAT: return PARAM_KIND_FLOAT;
    default:            return PARAM_KIND_OTHER;
    }
}

const UINT s_uTextureKind      = PARAM_KIND_TEXTURE;
const UINT s_uFloatKind        = PARAM_KIND_FLOAT;
const UINT s_uSkippedBindPoint = 14; // a texture bound here is never reported

// The reflection tables being filled, and the two numberings that run across
// all the shaders of one call. One record of each array stays free: the
// counts may reach capacity minus 1 at most.
struct CParamTables
{
    ShaderParamKey*  pKeys;
    UINT             uKeyCapacity;
    ShaderParamDesc* pDescs;
    UINT             uDescCapacity;
    NameToKeyFn      pfnNameToKey;
    UINT*            puKeyCount;
    UINT*            puDescCount;
    UINT*            puFloatRegisters; // float4 registers given out so far
    UINT             uTextureSlots;    // texture slots given out so far

    bool IsFull() const
    {
        return *puKeyCount + 1 >= uKeyCapacity || *puDescCount + 1 >= uDescCapacity;
    }

    // The next free description, linked from the record of pszName for stage uStage.
    ShaderParamDesc* AddDesc(const char* pszName, UINT uStage)
    {
        unsigned long long uKey = pfnNameToKey(pszName);
        ShaderParamKey* pKey = nullptr;
        for (UINT i = 0; i < *puKeyCount; ++i)
        {
            if (pKeys[i].key == uKey)
            {
                pKey = &pKeys[i];
                break;
            }
        }
        if (!pKey)
        {
            pKey            = &pKeys[(*puKeyCount)++];
            pKey->key       = uKey;
            pKey->params[0] = nullptr;
            pKey->params[1] = nullptr;
        }
        ShaderParamDesc* pDesc = &pDescs[(*puDescCount)++];
        pKey->params[uStage]   = pDesc;
        pDesc->stage           = uStage;
        pDesc->zero            = 0;
        return pDesc;
    }
};

// A used constant; float constants get consecutive slices of one register
// file shared by all shaders of the call. Other kinds leave the offset as
// the host's array held it.
void AddConstant(CParamTables& rTables, UINT uStage, const D3D11_SHADER_VARIABLE_DESC& rVarDesc,
                 const D3D11_SHADER_TYPE_DESC& rTypeDesc)
{
    ShaderParamDesc* pDesc = rTables.AddDesc(rVarDesc.Name, uStage);
    pDesc->kind            = ConstantKind(rTypeDesc.Type);
    pDesc->startRegister   = rVarDesc.StartOffset / 16;
    pDesc->registerCount   = (rVarDesc.Size + 15) / 16;
    pDesc->rows            = (WORD)rTypeDesc.Rows;
    pDesc->columns         = (WORD)rTypeDesc.Columns;
    pDesc->elements        = (WORD)(rTypeDesc.Elements ? rTypeDesc.Elements : 1);
    pDesc->members         = (WORD)rTypeDesc.Members;
    pDesc->size            = (WORD)rVarDesc.Size;
    if (pDesc->kind == s_uFloatKind)
    {
        pDesc->offset = *rTables.puFloatRegisters;
        *rTables.puFloatRegisters += pDesc->registerCount;
    }
}

// A texture, at the next slots of the call's texture numbering.
void AddTexture(CParamTables& rTables, UINT uStage, const D3D11_SHADER_INPUT_BIND_DESC& rBindDesc)
{
    ShaderParamDesc* pDesc = rTables.AddDesc(rBindDesc.Name, uStage);
    pDesc->offset          = rTables.uTextureSlots;
    pDesc->kind            = s_uTextureKind;
    pDesc->startRegister   = rBindDesc.BindPoint;
    pDesc->registerCount   = rBindDesc.BindCount;
    pDesc->rows            = 1;
    pDesc->columns         = 1;
    pDesc->elements        = (WORD)rBindDesc.BindCount;
    pDesc->members         = 0;
    pDesc->size            = 4;
    rTables.uTextureSlots += rBindDesc.BindCount;
}

// The used, named variables of every constant buffer of one shader. An unused
// variable still counts for the capacity test.
bool ReflectConstants(CParamTables& rTables, ID3D11ShaderReflection* pReflection, UINT uBuffers, UINT uStage)
{
    for (UINT c = 0; c < uBuffers; ++c)
    {
        ID3D11ShaderReflectionConstantBuffer* pBuffer = pReflection->GetConstantBufferByIndex(c);
        D3D11_SHADER_BUFFER_DESC BufferDesc;
        if (!pBuffer || FAILED(pBuffer->GetDesc(&BufferDesc)))
            return false;

        for (UINT v = 0; v < BufferDesc.Variables; ++v)
        {
            if (rTables.IsFull())
                return false;

            ID3D11ShaderReflectionVariable* pVariable = pBuffer->GetVariableByIndex(v);
            D3D11_SHADER_VARIABLE_DESC VarDesc;
            if (!pVariable || FAILED(pVariable->GetDesc(&VarDesc)))
                return false;
            if (!VarDesc.Name || !(VarDesc.uFlags & D3D_SVF_USED))
                continue;

            ID3D11ShaderReflectionType* pType = pVariable->GetType();
            D3D11_SHADER_TYPE_DESC TypeDesc;
            if (!pType || FAILED(pType->GetDesc(&TypeDesc)))
                return false;
            AddConstant(rTables, uStage, VarDesc, TypeDesc);
        }
    }
    return true;
}

// The named textures one shader binds; samplers, constant buffers and other
// resources give no records.
bool ReflectTextures(CParamTables& rTables, ID3D11ShaderReflection* pReflection, UINT uResources, UINT uStage)
{
    for (UINT r = 0; r < uResources; ++r)
    {
        D3D11_SHADER_INPUT_BIND_DESC BindDesc;
        if (FAILED(pReflection->GetResourceBindingDesc(r, &BindDesc)))
            return false;
        if (BindDesc.Type != D3D_SIT_TEXTURE || !BindDesc.Name)
            continue;
        if (rTables.IsFull())
            return false;
        if (BindDesc.BindPoint == s_uSkippedBindPoint)
            continue;
        AddTexture(rTables, uStage, BindDesc);
    }
    return true;
}

} // namespace

bool CRenderDeviceD3D11::ReflectShaderConstants(ID3D11ShaderReflection* const* ppReflections, const INT* pnStages,
                                                INT nReflections, ShaderParamKey* pKeys, UINT uKeyCapacity,
                                                ShaderParamDesc* pDescs, UINT uDescCapacity,
                                                NameToKeyFn pfnNameToKey, UINT* puKeyCount, UINT* puDescCount,
                                                UINT* puFloatRegisters)
{
    m_ThreadCheck.Check("ReflectShaderConstants");
    if (!puKeyCount || !puDescCount || !puFloatRegisters)
        return false;
    *puKeyCount       = 0;
    *puDescCount      = 0;
    *puFloatRegisters = 0;
    if (!ppReflections || !pnStages || !pKeys || !pDescs || !pfnNameToKey)
        return false;

    CParamTables Tables = {pKeys,      uKeyCapacity, pDescs,           uDescCapacity, pfnNameToKey,
                           puKeyCount, puDescCount,  puFloatRegisters, 0};
    for (INT i = 0; i < nReflections; ++i)
    {
        ID3D11ShaderReflection* pReflection = ppReflections[i];
        if (!pReflection)
            continue;
        if (pnStages[i] != REFLECT_STAGE_VERTEX && pnStages[i] != REFLECT_STAGE_PIXEL)
            return false;
        const UINT uStage = (UINT)pnStages[i] - 1;

        D3D11_SHADER_DESC ShaderDesc;
        if (FAILED(pReflection->GetDesc(&ShaderDesc)) ||
            !ReflectConstants(Tables, pReflection, ShaderDesc.ConstantBuffers, uStage) ||
            !ReflectTextures(Tables, pReflection, ShaderDesc.BoundResources, uStage))
            return false;
    }
    return true;
}

} // namespace ko_graph_dx11
