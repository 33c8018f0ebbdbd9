// Vertex and pixel shader objects made from bytecode, registered and bound by ID.
#include <utility>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"

namespace ko_graph_dx11
{

bool CRenderDeviceD3D11::CreateVertexShader(const void* pFunction, UINT uSize, UINT uResId)
{
    KO_FUNCTION("CRenderDeviceD3D11::CreateVertexShader");
    bool                  bResult = false;
    HRESULT               hr      = E_FAIL;
    ID3D11VertexShader*   pShader = nullptr;
    std::pair<UINT, bool> pairRet(uResId, false);

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 3657);
    LOG_PROCESS_ERROR_AT(pFunction, 3658);

    hr = m_pD3DDevice->CreateVertexShader(pFunction, uSize, nullptr, &pShader);
    LOG_COM_PROCESS_ERROR_AT(hr, "CreateVertexShader", 3661);
    LOG_PROCESS_ERROR_AT(pShader, 3662);

    // The table takes the reference, or gives it back on a taken ID.
    pairRet.second = InsertResource(m_VertexShaderMap, uResId, pShader);
    pShader        = nullptr;
    LOG_PROCESS_ERROR_AT(pairRet.second, 3665);

    bResult = true;
Exit0:
    KO_RELEASE(pShader);
    return bResult;
}

bool CRenderDeviceD3D11::CreatePixelShader(const void* pFunction, UINT uSize, UINT uResId)
{
    KO_FUNCTION("CRenderDeviceD3D11::CreatePixelShader");
    bool                  bResult = false;
    HRESULT               hr      = E_FAIL;
    ID3D11PixelShader*    pShader = nullptr;
    std::pair<UINT, bool> pairRet(uResId, false);

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 3680);
    LOG_PROCESS_ERROR_AT(pFunction, 3681);

    hr = m_pD3DDevice->CreatePixelShader(pFunction, uSize, nullptr, &pShader);
    LOG_COM_PROCESS_ERROR_AT(hr, "CreatePixelShader", 3684);
    LOG_PROCESS_ERROR_AT(pShader, 3685);

    pairRet.second = InsertResource(m_PixelShaderMap, uResId, pShader);
    pShader        = nullptr;
    LOG_PROCESS_ERROR_AT(pairRet.second, 3688);

    bResult = true;
Exit0:
    KO_RELEASE(pShader);
    return bResult;
}

void CRenderDeviceD3D11::SetVertexShader(UINT uResId)
{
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
