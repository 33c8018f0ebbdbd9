/*
 * Puts a device on a test window and reads back what it then holds. The constructor gives the
 * device a driver and a notification object, and Create builds the swap chain side on them. After
 * that the accessors ask the swap chain or the immediate context directly, so tests compare real
 * bindings with the device's own fields. The depth-stencil reader works apart from this, on the
 * shared device and context.
 */
#include "WindowTestKit.h"

#include <gtest/gtest.h>

#include "diagnostics/ErrorTrace.h"

namespace ko_test
{

CWindowDevice::CWindowDevice(UINT uWidth, UINT uHeight)
    : m_Window(uWidth, uHeight, true), m_Notify(m_Device.Get(), WINDOW_DEPTH_ID)
{
    // CreateDevice refuses to run without a current driver, so the list is filled and a driver
    // selected here, before any Create.
    m_Device->m_pDriverList = new ko_graph_dx11::CDriverList;
    m_Device->m_pDriverList->Enumerate();
    m_Device->_SelectDriver();
    m_Device->SetNotify(&m_Notify);
    m_ResIds.push_back(WINDOW_DEPTH_ID);
}

CWindowDevice::~CWindowDevice()
{
    for (UINT uResId : m_ResIds)
        m_Device->ReleaseTexture(uResId);
}

bool CWindowDevice::Create(bool bMultisample, bool bVSync)
{
    return m_Device->CreateDevice(m_Window.Handle(), bVSync, false, bMultisample);
}

bool CWrappedWindowDevice::Create(bool bMultisample, bool bVSync)
{
    return CWindowDevice::Create(bMultisample, bVSync) && SwapChain() != nullptr;
}

bool CWrappedWindowDevice::PresentFirst()
{
    (*this)->EndFrame();
    // EndFrame's result is not used here; whether the frame got through is read from the occlusion
    // state afterwards.
    return !(*this)->IsOccluded();
}

std::string CWrappedWindowDevice::RemovedReasonLine()
{
    const HRESULT hrReason = (*this)->m_pD3DDevice->GetDeviceRemovedReason();
    return std::string("Device removed, reason: ") + GetDXErrorString(hrReason) + "(" +
           GetDXErrorDescription(hrReason) + ")\n";
}

// GetBuffer adds a reference, so the caller must release a non-null result. Without a swap chain
// the result is null.
ID3D11Texture2D* CWindowDevice::BackBuffer()
{
    ID3D11Texture2D* pBuffer = nullptr;
    if (m_Device->m_pD3DSwapChain)
        m_Device->m_pD3DSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&pBuffer));
    return pBuffer;
}

SIZE CWindowDevice::BackBufferSize()
{
    SIZE             Size    = {0, 0};
    ID3D11Texture2D* pBuffer = BackBuffer();
    if (pBuffer)
    {
        D3D11_TEXTURE2D_DESC Desc;
        pBuffer->GetDesc(&Desc);
        Size.cx = (LONG)Desc.Width;
        Size.cy = (LONG)Desc.Height;
        pBuffer->Release();
    }
    return Size;
}

std::vector<ID3D11RenderTargetView*> CWindowDevice::BoundTargets(UINT uCount)
{
    std::vector<ID3D11RenderTargetView*> Views(uCount, nullptr);
    m_Device->m_pD3DImmediateContext->OMGetRenderTargets(uCount, Views.data(), nullptr);
    // The query added a reference to each view; dropping it at once keeps counts unchanged, so
    // callers get borrowed pointers and must not release them.
    for (ID3D11RenderTargetView* pView : Views)
    {
        if (pView)
            pView->Release();
    }
    return Views;
}

ID3D11DepthStencilView* CWindowDevice::BoundDepth()
{
    ID3D11DepthStencilView* pView = nullptr;
    m_Device->m_pD3DImmediateContext->OMGetRenderTargets(0, nullptr, &pView);
    if (pView)
        pView->Release();
    return pView;
}

D3D11_VIEWPORT CWindowDevice::BoundViewport()
{
    D3D11_VIEWPORT Viewport = {};
    UINT           uCount   = 1;
    m_Device->m_pD3DImmediateContext->RSGetViewports(&uCount, &Viewport);
    return Viewport;
}

CDepthStencilReader::CDepthStencilReader(ID3D11Texture2D* pTexture, ID3D11DepthStencilView* pView)
    : m_pTexture(pTexture)
{
    // Overwrites the texture to learn its layout: with depth 0 and stencil 0xFF, a texel reads
    // 0x000000FF if stencil is the low byte, 0xFF000000 if it is the high one.
    SharedD3DContext()->ClearDepthStencilView(pView, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f, 0xFF);
    const UINT uRaw = _ReadRaw(0, 0);
    m_bStencilLow   = uRaw == 0x000000FFu;
    EXPECT_TRUE(uRaw == 0x000000FFu || uRaw == 0xFF000000u) << std::hex << "depth-stencil texel 0x" << uRaw;
}

DepthStencil CDepthStencilReader::Read(UINT uX, UINT uY) const
{
    const UINT   uRaw   = _ReadRaw(uX, uY);
    // With stencil low, 0xFFFFFF80 gives depth 0xFFFFFF, scaled to 1.0, and stencil 0x80.
    const UINT   uDepth = m_bStencilLow ? uRaw >> 8 : uRaw & 0xFFFFFF;
    DepthStencil Result = {(float)uDepth / (float)0xFFFFFF, m_bStencilLow ? uRaw & 0xFF : uRaw >> 24};
    return Result;
}

UINT CDepthStencilReader::_ReadRaw(UINT uX, UINT uY) const
{
    // Returned unchanged if the copy or the map fails; it matches neither layout the constructor
    // accepts.
    UINT                 uRaw = 0xDEADBEEF;
    D3D11_TEXTURE2D_DESC Desc;
    m_pTexture->GetDesc(&Desc);
    Desc.Usage          = D3D11_USAGE_STAGING;
    Desc.BindFlags      = 0;
    Desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* pStaging = nullptr;
    if (FAILED(SharedD3DDevice()->CreateTexture2D(&Desc, nullptr, &pStaging)))
        return uRaw;
    SharedD3DContext()->CopyResource(pStaging, m_pTexture);
    D3D11_MAPPED_SUBRESOURCE Mapped;
    if (SUCCEEDED(SharedD3DContext()->Map(pStaging, 0, D3D11_MAP_READ, 0, &Mapped)))
    {
        // Rows are RowPitch bytes apart, which may exceed width times 4.
        uRaw = *reinterpret_cast<const UINT*>(static_cast<const BYTE*>(Mapped.pData) + uY * Mapped.RowPitch + uX * 4);
        SharedD3DContext()->Unmap(pStaging, 0);
    }
    pStaging->Release();
    return uRaw;
}

} // namespace ko_test
