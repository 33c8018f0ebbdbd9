// Vertex and pixel shader objects made from bytecode, registered and bound by ID.
#include <utility>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"

namespace ko_graph_dx11
{

namespace
{

// Where one stage's creation reports its failures.
struct CShaderCreation
{
    const char* pszFunction; // the slot's qualified name
    const char* pszCall;     // the creation call, as traced
    const char* pszName;     // the objects' debug name, before the ID
    int         nCreateLine;
    int         nShaderLine;
    int         nInsertLine;
};

// The creation both stages share once the slot has checked the device and
// the bytecode: pfnCreate is the stage's ID3D11Device call, rMap its table.
template <typename TMap, typename TCreate>
bool MakeShader(const CShaderCreation& rCreation, ID3D11Device* pD3DDevice, TCreate pfnCreate, TMap& rMap,
                const void* pFunction, UINT uSize, UINT uResId)
{
    const char* const          s_pszKoFunction = rCreation.pszFunction;
    bool                       bResult         = false;
    HRESULT                    hr              = E_FAIL;
    typename TMap::mapped_type pShader         = nullptr;
    std::pair<UINT, bool>      pairRet(uResId, false);

    hr = (pD3DDevice->*pfnCreate)(pFunction, uSize, nullptr, &pShader);
    LOG_COM_PROCESS_ERROR_AT(hr, rCreation.pszCall, rCreation.nCreateLine);
    LOG_PROCESS_ERROR_AT(pShader, rCreation.nShaderLine);
    SetDebugName(pShader, "%s %u", rCreation.pszName, uResId);

    // The table takes the reference, or gives it back on a taken ID.
    pairRet.second = InsertResource(rMap, uResId, pShader);
    pShader        = nullptr;
    LOG_PROCESS_ERROR_AT(pairRet.second, rCreation.nInsertLine);

    bResult = true;
Exit0:
    KO_RELEASE(pShader);
    return bResult;
}

} // namespace

bool CRenderDeviceD3D11::CreateVertexShader(const void* pFunction, UINT uSize, UINT uResId)
{
    m_ThreadCheck.Check("CreateVertexShader");
    KO_FUNCTION("CRenderDeviceD3D11::CreateVertexShader");
    const CShaderCreation Creation = {s_pszKoFunction, "CreateVertexShader", "vertex shader", 3661, 3662, 3665};
    bool                  bResult  = false;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 3657);
    LOG_PROCESS_ERROR_AT(pFunction, 3658);
    bResult = MakeShader(Creation, m_pD3DDevice, &ID3D11Device::CreateVertexShader, m_VertexShaderMap, pFunction, uSize,
                        uResId);
    if (bResult)
        ++m_Stats.m_Frame.uShadersCreated;
Exit0:
    return bResult;
}

bool CRenderDeviceD3D11::CreatePixelShader(const void* pFunction, UINT uSize, UINT uResId)
{
    m_ThreadCheck.Check("CreatePixelShader");
    KO_FUNCTION("CRenderDeviceD3D11::CreatePixelShader");
    const CShaderCreation Creation = {s_pszKoFunction, "CreatePixelShader", "pixel shader", 3684, 3685, 3688};
    bool                  bResult  = false;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 3680);
    LOG_PROCESS_ERROR_AT(pFunction, 3681);
    bResult = MakeShader(Creation, m_pD3DDevice, &ID3D11Device::CreatePixelShader, m_PixelShaderMap, pFunction, uSize,
                        uResId);
    if (bResult)
        ++m_Stats.m_Frame.uShadersCreated;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::SetVertexShader(UINT uResId)
{
    m_ThreadCheck.Check("SetVertexShader");
    KO_FUNCTION("CRenderDeviceD3D11::SetVertexShader");
    ID3D11VertexShader* pShader = nullptr;

    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 3720);
    pShader = _GetVertexShader(uResId);
    LOG_PROCESS_ERROR_AT(pShader, 3723);

    m_pD3DImmediateContext->VSSetShader(pShader, nullptr, 0);
Exit0:
    return;
}

void CRenderDeviceD3D11::SetPixelShader(UINT uResId)
{
    m_ThreadCheck.Check("SetPixelShader");
    KO_FUNCTION("CRenderDeviceD3D11::SetPixelShader");
    ID3D11PixelShader* pShader = nullptr;

    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 3738);
    pShader = _GetPixelShader(uResId);
    LOG_PROCESS_ERROR_AT(pShader, 3741);

    m_pD3DImmediateContext->PSSetShader(pShader, nullptr, 0);
Exit0:
    return;
}

} // namespace ko_graph_dx11
