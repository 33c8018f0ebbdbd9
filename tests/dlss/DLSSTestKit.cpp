#include "dlss/DLSSTestKit.h"

#include "harness/LogFiles.h"

namespace ko_test
{

void CLogSince::Mark()
{
    m_uSize = ReadDeviceLog().size();
}

std::string CLogSince::Text() const
{
    std::string strLog = ReadDeviceLog();
    return m_uSize <= strLog.size() ? strLog.substr(m_uSize) : strLog;
}

bool CLogSince::HasOnce(const char* pszLevel, const std::string& strText) const
{
    const std::string strLog   = Text();
    const std::string strLevel = std::string("<") + pszLevel + ":";
    size_t            uFound   = 0;
    for (size_t uStart = 0; uStart < strLog.size();)
    {
        size_t      uEnd  = strLog.find('\n', uStart);
        std::string strLine = strLog.substr(uStart, uEnd == std::string::npos ? std::string::npos : uEnd - uStart);
        size_t      uText = strLine.find(">: ");
        if (uText != std::string::npos && strLine.compare(uText + 3, std::string::npos, strText) == 0 &&
            strLine.find(strLevel) != std::string::npos)
            ++uFound;
        if (uEnd == std::string::npos)
            break;
        uStart = uEnd + 1;
    }
    return uFound == 1;
}

CDLSSDevice::CDLSSDevice(ko_graph_dx11::CNGXCore* pCore) : m_Override(pCore)
{
}

CDLSSDevice::~CDLSSDevice()
{
    m_Device->ReleaseDLSSFeature();
    m_Device->ReleaseDLSS();
}

bool StoreTestTexture(ko_graph_dx11::CRenderDeviceD3D11& rDevice, UINT uResId, UINT uSize, UINT uBindFlags,
                      const DWORD* pdwRGBA)
{
    ID3D11Device*        pD3D = SharedD3DDevice();
    D3D11_TEXTURE2D_DESC Desc = {};
    Desc.Width = Desc.Height = uSize;
    Desc.MipLevels = Desc.ArraySize = 1;
    Desc.Format           = DXGI_FORMAT_R8G8B8A8_UNORM;
    Desc.SampleDesc.Count = 1;
    Desc.BindFlags        = uBindFlags;
    D3D11_SUBRESOURCE_DATA Data = {pdwRGBA, uSize * 4, 0};
    ko_graph_dx11::HWTex   Tex;
    Tex.type   = ko_graph_dx11::TEXKIND_RENDER_TARGET;
    Tex.format = Desc.Format;
    Tex.width = Tex.height = uSize;
    if (!pD3D || FAILED(pD3D->CreateTexture2D(&Desc, pdwRGBA ? &Data : nullptr, &Tex.pTex)))
        return false;
    if (uBindFlags & D3D11_BIND_SHADER_RESOURCE)
        pD3D->CreateShaderResourceView(Tex.pTex, nullptr, &Tex.pSRV);
    if (uBindFlags & D3D11_BIND_RENDER_TARGET)
        pD3D->CreateRenderTargetView(Tex.pTex, nullptr, &Tex.pRTV);
    return rDevice._StoreTexture(uResId, Tex); // takes the references, or gives them back
}

bool EvaluateSimple(ko_graph_dx11::CRenderDeviceD3D11& rDevice, UINT uColor, UINT uOutput, UINT uSubrectWidth,
                    UINT uSubrectHeight, float fSharpness)
{
    return rDevice.EvaluateDLSS(0, uColor, uOutput, 0, 0, 0, false, fSharpness, 0.0f, 0.0f, uSubrectWidth,
                                uSubrectHeight, 1.0f);
}

} // namespace ko_test
