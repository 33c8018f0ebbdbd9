// Texture stages, rewriting dynamic textures, and reading the bound render
// target back into a host image.
#include <math.h>
#include <string.h>

#include <new>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/EventMarkers.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"
#include "platform/Platform.h"
#include "resources/DxgiFormats.h"
#include "RenderDeviceDXNames.h"

namespace ko_graph_dx11
{

namespace
{

// trunc(c x 255), clamped; a NaN reads as 0.
DWORD _ToByte(float fValue)
{
    float fScaled = fValue * 255.0f;
    if (!(fScaled > 0.0f))
        return 0;
    if (fScaled >= 255.0f)
        return 255;
    return (DWORD)fScaled;
}

// Half-float texels are widened through the platform this many at a time,
// so that a row of any width needs no allocation.
const UINT HALF_CHUNK = 1024;

// The render-target formats the read-back converts into 32-bit texels.
bool _IsConvertedFormat(DXGI_FORMAT eFormat)
{
    switch (eFormat)
    {
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R32G32_FLOAT:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_R16_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return true;
    default:
        return false;
    }
}

// Writes one row of uWidth texels of a converted format as 32-bit image
// texels; false when the platform cannot widen half floats (its library is
// missing, which the platform has logged).
bool _ConvertRow(DXGI_FORMAT eFormat, const BYTE* pbySource, DWORD* pdwTarget, UINT uWidth)
{
    float afTexels[HALF_CHUNK * 4];
    WORD  awHalves[HALF_CHUNK * 4];

    switch (eFormat)
    {
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        memcpy(pdwTarget, pbySource, (size_t)uWidth * 4);
        return true;
    case DXGI_FORMAT_R32G32_FLOAT:
        for (UINT x = 0; x < uWidth; ++x)
        {
            float afRG[2];
            memcpy(afRG, pbySource + (size_t)x * 8, sizeof(afRG));
            pdwTarget[x] = (_ToByte(afRG[1]) << 8) | _ToByte(afRG[0]);
        }
        return true;
    default:
        break;
    }

    const UINT uChannels = eFormat == DXGI_FORMAT_R16_FLOAT ? 1 : eFormat == DXGI_FORMAT_R16G16_FLOAT ? 2 : 4;
    for (UINT x0 = 0; x0 < uWidth; x0 += HALF_CHUNK)
    {
        UINT uNow = uWidth - x0 < HALF_CHUNK ? uWidth - x0 : HALF_CHUNK;
        // Mapped rows need not be aligned for WORD reads.
        memcpy(awHalves, pbySource + (size_t)x0 * uChannels * 2, (size_t)uNow * uChannels * 2);
        if (!Platform().pfnD3DXFloat16To32Array(afTexels, awHalves, uNow * uChannels))
            return false;
        for (UINT x = 0; x < uNow; ++x)
        {
            const float* pf = afTexels + (size_t)x * uChannels;
            DWORD        dw = 0;
            if (uChannels == 1)
                dw = _ToByte(pf[0]);
            else if (uChannels == 2)
                dw = (_ToByte(pf[1]) << 8) | _ToByte(pf[0]);
            else
                dw = (_ToByte(pf[3]) << 24) | (_ToByte(pf[0]) << 16) | (_ToByte(pf[1]) << 8) | _ToByte(pf[2]);
            pdwTarget[x0 + x] = dw;
        }
    }
    return true;
}

// Rewrites the three low bytes of every texel by c -> 255 (c / 255)^(1/2.2),
// all in single precision; the top byte stays.
void _ApplyGamma(DWORD* pdwTexels, size_t uCount)
{
    BYTE abyGamma[256];
    for (UINT c = 0; c < 256; ++c)
        abyGamma[c] = (BYTE)_ToByte(powf((float)c / 255.0f, 0.45454544f));
    for (size_t i = 0; i < uCount; ++i)
    {
        DWORD dw     = pdwTexels[i];
        pdwTexels[i] = (dw & 0xFF000000) | ((DWORD)abyGamma[(dw >> 16) & 0xFF] << 16) |
                       ((DWORD)abyGamma[(dw >> 8) & 0xFF] << 8) | abyGamma[dw & 0xFF];
    }
}

// The formats whose texels are the 4 bytes UpdateDynamicTexture copies.
bool _HasFourByteTexels(UINT uFormat)
{
    return !IsBlockCompressed((DXGI_FORMAT)uFormat) && GetBytesPerBlock((DXGI_FORMAT)uFormat) == 4;
}

} // namespace

void CRenderDeviceD3D11::SetTexture(UINT Stage, UINT uResId)
{
    m_ThreadCheck.Check("SetTexture");
    KO_FUNCTION("CRenderDeviceD3D11::SetTexture");
    ID3D11ShaderResourceView* pView = nullptr;
    HWTex                     HWTex;

    LOG_PROCESS_ERROR(Stage < MAX_TMU);
    LOG_PROCESS_ERROR(m_pD3DImmediateContext);
    if (uResId != TEXTURE_NONE)
    {
        HWTex = _GetTexture(uResId);
        LOG_PROCESS_ERROR(!HWTex.IsNull());
        ++m_Stats.m_Frame.uTextureLookups;
        // The host drew into the twin; shaders read the single-sample texture.
        if (HWTex.pMultiSRV)
            m_pD3DImmediateContext->ResolveSubresource(HWTex.pTex, 0, HWTex.pMultiTex, 0, (DXGI_FORMAT)HWTex.format);
        pView = HWTex.pSRV;
    }
    m_pD3DImmediateContext->PSSetShaderResources(Stage, 1, &pView);
Exit0:
    return;
}

bool CRenderDeviceD3D11::_LockTexture(const HWTex* pItem, TextureLock* pTexLock)
{
    KO_FUNCTION("CRenderDeviceD3D11::_LockTexture");
    bool                     bResult = false;
    HRESULT                  hr      = E_FAIL;
    D3D11_MAPPED_SUBRESOURCE Mapped  = {};

    LOG_PROCESS_ERROR(pItem);
    LOG_PROCESS_ERROR(pTexLock);
    LOG_PROCESS_ERROR(pItem->pTex);
    LOG_PROCESS_ERROR(m_pD3DImmediateContext);

    hr = m_pD3DImmediateContext->Map(pItem->pTex, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped);
    LOG_COM_PROCESS_ERROR(hr, "LockRect error.");

    pTexLock->uWidth    = pItem->width;
    pTexLock->uHeight   = pItem->height;
    pTexLock->uRowPitch = Mapped.RowPitch;
    pTexLock->pData     = Mapped.pData;
    bResult = true;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::_UnlockTexture(const HWTex* pItem)
{
    m_pD3DImmediateContext->Unmap(pItem->pTex, 0);
}

bool CRenderDeviceD3D11::UpdateDynamicTexture(UINT uResId, const void* pPixels)
{
    m_ThreadCheck.Check("UpdateDynamicTexture");
    HWTex HWTex = _GetTexture(uResId);
    if (HWTex.IsNull() || !pPixels)
        return false;

    KO_FUNCTION("CRenderDeviceD3D11::UpdateDynamicTexture");
    bool        bResult   = false;
    bool        bLocked   = false;
    TextureLock Lock      = {};
    const BYTE* pbySource = (const BYTE*)pPixels;
    BYTE*       pbyTarget = nullptr;

    // The host's rows are width x 4 bytes: any other texel size would not
    // fit the mapped rows. Other kinds of texture cannot be mapped at all,
    // which the map reports as it does for every one of them.
    LOG_PROCESS_ERROR(HWTex.type != TEXKIND_DYNAMIC || _HasFourByteTexels(HWTex.format));
    bLocked = _LockTexture(&HWTex, &Lock);
    if (!bLocked)
        goto Exit0;
    LOG_PROCESS_ERROR(Lock.pData && Lock.uRowPitch >= Lock.uWidth * 4);

    pbyTarget = (BYTE*)Lock.pData;
    for (UINT y = 0; y < Lock.uHeight; ++y)
        memcpy(pbyTarget + (size_t)y * Lock.uRowPitch, pbySource + (size_t)y * Lock.uWidth * 4,
               (size_t)Lock.uWidth * 4);
    bResult = true;
Exit0:
    if (bLocked)
        _UnlockTexture(&HWTex);
    return bResult;
}

bool CRenderDeviceD3D11::SaveRenderTargetToImage(CImageData* pImage, KoIgnoredArg, bool bGamma)
{
    m_ThreadCheck.Check("SaveRenderTargetToImage");
    KO_FUNCTION("CRenderDeviceD3D11::SaveRenderTargetToImage");
    CDeviceEvent             Event(m_pAnnotation, L"Read-back");
    bool                     bResult            = false;
    bool                     bMapped            = false;
    HRESULT                  hr                 = E_FAIL;
    ID3D11RenderTargetView*  pRenderTargetView  = nullptr;
    ID3D11Resource*          pResource          = nullptr;
    D3D11_RESOURCE_DIMENSION resType            = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    ID3D11Texture2D*         pTexture2D         = nullptr;
    ID3D11Texture2D*         pTexture2DResolved = nullptr;
    ID3D11Texture2D*         pTexture2DpStaging = nullptr;
    ID3D11Texture2D*         pCopySource        = nullptr;
    D3D11_TEXTURE2D_DESC     Desc               = {};
    D3D11_MAPPED_SUBRESOURCE MappedTex2D        = {};
    UINT                     support            = 0;
    DWORD*                   pdwTarget          = nullptr;
    const BYTE*              pbySource          = nullptr;
    bool                     bConverted         = false;
    bool                     bStagingMade       = false;

    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(m_pD3DImmediateContext);
    LOG_PROCESS_ERROR(pImage);
    LOG_PROCESS_ERROR(pImage->pPixels);

    m_pD3DImmediateContext->OMGetRenderTargets(1, &pRenderTargetView, nullptr);
    LOG_PROCESS_ERROR(pRenderTargetView);
    pRenderTargetView->GetResource(&pResource);
    LOG_PROCESS_ERROR(pResource);
    pResource->GetType(&resType);
    LOG_PROCESS_ERROR(resType == D3D11_RESOURCE_DIMENSION_TEXTURE2D);
    hr = pResource->QueryInterface(__uuidof(ID3D11Texture2D), (void**)&pTexture2D);
    LOG_COM_PROCESS_ERROR(hr, "QueryInterface");
    pTexture2D->GetDesc(&Desc);

    // The image must be the target's size with room for every texel before
    // anything is written into it.
    LOG_PROCESS_ERROR(pImage->nWidth >= 0 && (UINT)pImage->nWidth == Desc.Width);
    LOG_PROCESS_ERROR(pImage->nHeight >= 0 && (UINT)pImage->nHeight == Desc.Height);
    LOG_PROCESS_ERROR(pImage->nDataSize >= 0 && (UINT64)pImage->nDataSize >= (UINT64)Desc.Width * Desc.Height * 4);

    pCopySource = pTexture2D;
    if (Desc.SampleDesc.Count >= 2)
    {
        Desc.SampleDesc.Count   = 1;
        Desc.SampleDesc.Quality = 0;
        hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, &pTexture2DResolved);
        LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
        LOG_PROCESS_ERROR(pTexture2DResolved);
        SetDebugName(pTexture2DResolved, "read-back resolve (%s, %ux%u)", GetFormatName(Desc.Format), Desc.Width,
                     Desc.Height);
        ++m_Stats.m_Frame.uTexturesCreated;
        hr = m_pD3DDevice->CheckFormatSupport(Desc.Format, &support);
        LOG_COM_PROCESS_ERROR(hr, "CheckFormatSupport");
        LOG_PROCESS_ERROR(support & D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE);
        for (UINT s = 0; s < Desc.ArraySize; ++s)
            for (UINT m = 0; m < Desc.MipLevels; ++m)
            {
                UINT uSubresource = m + s * Desc.MipLevels;
                m_pD3DImmediateContext->ResolveSubresource(pTexture2DResolved, uSubresource, pTexture2D,
                                                           uSubresource, Desc.Format);
            }
        pCopySource = pTexture2DResolved;
    }

    if (Desc.Usage == D3D11_USAGE_STAGING && (Desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ))
    {
        pTexture2DpStaging = pTexture2D;
        pTexture2DpStaging->AddRef();
    }
    else
    {
        Desc.MiscFlags &= D3D11_RESOURCE_MISC_TEXTURECUBE;
        Desc.BindFlags      = 0;
        Desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        Desc.Usage          = D3D11_USAGE_STAGING;
        hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, &pTexture2DpStaging);
        LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
        LOG_PROCESS_ERROR(pTexture2DpStaging);
        SetDebugName(pTexture2DpStaging, "read-back staging (%s, %ux%u)", GetFormatName(Desc.Format), Desc.Width,
                     Desc.Height);
        ++m_Stats.m_Frame.uTexturesCreated;
        bStagingMade = true;
        m_pD3DImmediateContext->CopyResource(pTexture2DpStaging, pCopySource);
    }

    hr = m_pD3DImmediateContext->Map(pTexture2DpStaging, 0, D3D11_MAP_READ, 0, &MappedTex2D);
    LOG_COM_PROCESS_ERROR(hr, "Map");
    bMapped = true;
    LOG_PROCESS_ERROR(MappedTex2D.pData);

    if (pImage->bBorrowed == 1)
    {
        // The borrowed pixels stay their owner's; the copy is the image's.
        BYTE* pbyOwn = new (std::nothrow) BYTE[(size_t)pImage->nDataSize];
        LOG_PROCESS_ERROR(pbyOwn);
        memcpy(pbyOwn, pImage->pPixels, (size_t)pImage->nDataSize);
        pImage->pPixels   = pbyOwn;
        pImage->bBorrowed = 0;
    }

    // Formats without a conversion leave the pixels as they are.
    pdwTarget = (DWORD*)pImage->pPixels;
    pbySource = (const BYTE*)MappedTex2D.pData;
    if (_IsConvertedFormat(Desc.Format))
    {
        for (UINT y = 0; y < Desc.Height; ++y)
        {
            bConverted = _ConvertRow(Desc.Format, pbySource + (size_t)y * MappedTex2D.RowPitch,
                                     pdwTarget + (size_t)y * Desc.Width, Desc.Width);
            LOG_PROCESS_ERROR(bConverted);
        }
    }
    if (Desc.Format == DXGI_FORMAT_R32_FLOAT)
        pImage->nFormat = IMAGE_FORMAT_R32F;
    else if (Desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM)
        pImage->nFormat = IMAGE_FORMAT_ARGB;
    if (bGamma && (Desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM || Desc.Format == DXGI_FORMAT_R16G16B16A16_FLOAT))
        _ApplyGamma(pdwTarget, (size_t)Desc.Width * Desc.Height);

    bResult = true;
Exit0:
    if (bMapped)
        m_pD3DImmediateContext->Unmap(pTexture2DpStaging, 0);
    // The two copies live for this call only.
    m_Stats.m_Frame.uTexturesReleased += (UINT)bStagingMade + (pTexture2DResolved ? 1u : 0u);
    KO_RELEASE(pTexture2DpStaging);
    KO_RELEASE(pTexture2DResolved);
    KO_RELEASE(pTexture2D);
    KO_RELEASE(pResource);
    KO_RELEASE(pRenderTargetView);
    return bResult;
}

} // namespace ko_graph_dx11
