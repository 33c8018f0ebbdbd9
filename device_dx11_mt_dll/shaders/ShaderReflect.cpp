// The host's flat table of the constants and textures a set of shaders uses.
#include "device/RenderDeviceD3D11.h"
#include "RenderDeviceDXNames.h"

#include <d3d11shader.h>

namespace ko_graph_dx11
{

namespace
{

// Kind of a constant as the host numbers it.
UINT _ConstantKind(D3D_SHADER_VARIABLE_TYPE eType)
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

// The reflection tables being filled. One record of each array stays free:
// the counts may reach capacity minus 1 at most.
struct CParamTables
{
    ShaderParamKey*  pKeys;
    UINT             uKeyCapacity;
    ShaderParamDesc* pDescs;
    UINT             uDescCapacity;
    NameToKeyFn      pfnNameToKey;
    UINT*            puKeyCount;
    UINT*            puDescCount;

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

    CParamTables Tables = {pKeys, uKeyCapacity, pDescs, uDescCapacity, pfnNameToKey, puKeyCount, puDescCount};
    UINT uTextureSlots = 0;

    for (INT i = 0; i < nReflections; ++i)
    {
        ID3D11ShaderReflection* pReflection = ppReflections[i];
        if (!pReflection)
            continue;
        if (pnStages[i] != REFLECT_STAGE_VERTEX && pnStages[i] != REFLECT_STAGE_PIXEL)
            return false;
        const UINT uStage = (UINT)pnStages[i] - 1;

        D3D11_SHADER_DESC ShaderDesc;
        if (FAILED(pReflection->GetDesc(&ShaderDesc)))
            return false;

        for (UINT c = 0; c < ShaderDesc.ConstantBuffers; ++c)
        {
            ID3D11ShaderReflectionConstantBuffer* pBuffer = pReflection->GetConstantBufferByIndex(c);
            D3D11_SHADER_BUFFER_DESC BufferDesc;
            if (!pBuffer || FAILED(pBuffer->GetDesc(&BufferDesc)))
                return false;

            for (UINT v = 0; v < BufferDesc.Variables; ++v)
            {
                if (Tables.IsFull())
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

                ShaderParamDesc* pDesc = Tables.AddDesc(VarDesc.Name, uStage);
                pDesc->kind            = _ConstantKind(TypeDesc.Type);
                pDesc->startRegister   = VarDesc.StartOffset / 16;
                pDesc->registerCount   = (VarDesc.Size + 15) / 16;
                pDesc->rows            = (WORD)TypeDesc.Rows;
                pDesc->columns         = (WORD)TypeDesc.Columns;
                pDesc->elements        = (WORD)(TypeDesc.Elements ? TypeDesc.Elements : 1);
                pDesc->members         = (WORD)TypeDesc.Members;
                pDesc->size            = (WORD)VarDesc.Size;
                // Float constants get consecutive slices of one register file
                // shared by all shaders of the call.
                if (pDesc->kind == s_uFloatKind)
                {
                    pDesc->offset = *puFloatRegisters;
                    *puFloatRegisters += pDesc->registerCount;
                }
            }
        }

        for (UINT r = 0; r < ShaderDesc.BoundResources; ++r)
        {
            D3D11_SHADER_INPUT_BIND_DESC BindDesc;
            if (FAILED(pReflection->GetResourceBindingDesc(r, &BindDesc)))
                return false;
            if (BindDesc.Type != D3D_SIT_TEXTURE || !BindDesc.Name)
                continue;
            if (Tables.IsFull())
                return false;
            if (BindDesc.BindPoint == s_uSkippedBindPoint)
                continue;

            ShaderParamDesc* pDesc = Tables.AddDesc(BindDesc.Name, uStage);
            pDesc->offset          = uTextureSlots;
            pDesc->kind            = s_uTextureKind;
            pDesc->startRegister   = BindDesc.BindPoint;
            pDesc->registerCount   = BindDesc.BindCount;
            pDesc->rows            = 1;
            pDesc->columns         = 1;
            pDesc->elements        = (WORD)BindDesc.BindCount;
            pDesc->members         = 0;
            pDesc->size            = 4;
            uTextureSlots += BindDesc.BindCount;
        }
    }
    return true;
}

} // namespace ko_graph_dx11
