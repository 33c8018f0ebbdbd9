#include "harness/TestDevice.h"

#include <gtest/gtest.h>

namespace ko_test
{

namespace
{

ID3D11Device*        s_pDevice   = nullptr;
ID3D11DeviceContext* s_pContext  = nullptr;
bool                 s_bTried    = false;
ULONG                s_uInitialRefs = 0;

} // namespace

ID3D11Device* SharedD3DDevice()
{
    if (!s_bTried)
    {
        s_bTried = true;
        D3D_FEATURE_LEVEL eLevel = D3D_FEATURE_LEVEL_11_0;
        HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &eLevel, 1, D3D11_SDK_VERSION,
                                       &s_pDevice, nullptr, &s_pContext);
        if (FAILED(hr))
        {
            s_pDevice  = nullptr;
            s_pContext = nullptr;
        }
        else
        {
            s_uInitialRefs = RefCount(s_pDevice);
        }
    }
    return s_pDevice;
}

ULONG SharedD3DDeviceRefs()
{
    return s_pDevice ? RefCount(s_pDevice) : 0;
}

ULONG SharedD3DDeviceInitialRefs()
{
    return s_uInitialRefs;
}

ID3D11DeviceContext* SharedD3DContext()
{
    SharedD3DDevice();
    return s_pContext;
}

void ReleaseSharedD3DDevice()
{
    if (s_pContext)
    {
        s_pContext->ClearState();
        s_pContext->Release();
    }
    if (s_pDevice)
        s_pDevice->Release();
    s_pContext = nullptr;
    s_pDevice  = nullptr;
}

CTestDevice::CTestDevice() : m_pDevice(new ko_graph_dx11::CRenderDeviceD3D11)
{
    if (SharedD3DDevice())
    {
        m_pDevice->m_pD3DDevice = s_pDevice;
        m_pDevice->m_pD3DDevice->AddRef();
        m_pDevice->m_pD3DImmediateContext = s_pContext;
        m_pDevice->m_pD3DImmediateContext->AddRef();
    }
}

CTestDevice::~CTestDevice()
{
    m_pDevice->UnInit();
    delete m_pDevice;
}

DWORD ReadPixel(ID3D11Texture2D* pTexture, UINT uX, UINT uY)
{
    D3D11_TEXTURE2D_DESC Desc;
    pTexture->GetDesc(&Desc);
    Desc.MipLevels      = 1;
    Desc.ArraySize      = 1;
    Desc.SampleDesc     = {1, 0};
    Desc.Usage          = D3D11_USAGE_STAGING;
    Desc.BindFlags      = 0;
    Desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    Desc.MiscFlags      = 0;

    ID3D11Texture2D* pStaging = nullptr;
    DWORD dwResult = 0xDEADBEEF;
    if (FAILED(SharedD3DDevice()->CreateTexture2D(&Desc, nullptr, &pStaging)))
        return dwResult;
    SharedD3DContext()->CopySubresourceRegion(pStaging, 0, 0, 0, 0, pTexture, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE Mapped;
    if (SUCCEEDED(SharedD3DContext()->Map(pStaging, 0, D3D11_MAP_READ, 0, &Mapped)))
    {
        const BYTE* pTexel = static_cast<const BYTE*>(Mapped.pData) + uY * Mapped.RowPitch + uX * 4;
        bool bBgra = Desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM || Desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        BYTE r = bBgra ? pTexel[2] : pTexel[0], g = pTexel[1], b = bBgra ? pTexel[0] : pTexel[2], a = pTexel[3];
        dwResult = ((DWORD)a << 24) | ((DWORD)r << 16) | ((DWORD)g << 8) | b;
        SharedD3DContext()->Unmap(pStaging, 0);
    }
    pStaging->Release();
    return dwResult;
}

bool ColorsMatch(DWORD dwActual, DWORD dwExpected, BYTE byTolerance)
{
    for (int nShift = 0; nShift < 32; nShift += 8)
    {
        int nA = (dwActual >> nShift) & 0xFF, nE = (dwExpected >> nShift) & 0xFF;
        if (nA - nE > byTolerance || nE - nA > byTolerance)
            return false;
    }
    return true;
}

ULONG RefCount(IUnknown* pObject)
{
    pObject->AddRef();
    return pObject->Release();
}

} // namespace ko_test
