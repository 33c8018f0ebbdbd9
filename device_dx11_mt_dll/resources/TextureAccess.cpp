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
DWORD ToByte(float fValue)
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

// How the read-back reads a format's texels.
enum EReadBackSource
{
    READ_BYTES,   // 4 bytes a texel, copied as they are
    READ_FLOAT32, // 32-bit floats, each channel to a byte
    READ_HALF,    // half floats, widened by the platform, each channel to a byte
};

// The render-target formats the read-back converts into 32-bit texels: what
// it reads, what the image is marked as afterwards (IMAGE_FORMAT_COUNT: its
// format stays) and whether the gamma setting applies. Formats not listed
// leave the image's pixels and format as they are.
struct CReadBackFormat
{
    DXGI_FORMAT     eFormat;
    EReadBackSource eSource;
    UINT            uChannels;
    UINT            nImageFormat;
    bool            bGamma;
};

const CReadBackFormat s_aReadBackFormats[] = {
    {DXGI_FORMAT_R32_FLOAT, READ_BYTES, 1, IMAGE_FORMAT_R32F, false},
    {DXGI_FORMAT_R8G8B8A8_UNORM, READ_BYTES, 4, IMAGE_FORMAT_ARGB, true},
    {DXGI_FORMAT_R32G32_FLOAT, READ_FLOAT32, 2, IMAGE_FORMAT_COUNT, false},
    {DXGI_FORMAT_R16G16_FLOAT, READ_HALF, 2, IMAGE_FORMAT_COUNT, false},
    {DXGI_FORMAT_R16_FLOAT, READ_HALF, 1, IMAGE_FORMAT_COUNT, false},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, READ_HALF, 4, IMAGE_FORMAT_COUNT, true},
};

const CReadBackFormat* FindReadBackFormat(DXGI_FORMAT eFormat)
{
    for (const CReadBackFormat& rFormat : s_aReadBackFormats)
        if (rFormat.eFormat == eFormat)
            return &rFormat;
    return nullptr;
}

// One texel of uChannels floats as the image holds it: red in the low byte
// for one and two channels, 0xAARRGGBB for four.
DWORD PackTexel(const float* pf, UINT uChannels)
{
    if (uChannels == 1)
        return ToByte(pf[0]);
    if (uChannels == 2)
        return (ToByte(pf[1]) << 8) | ToByte(pf[0]);
    return (ToByte(pf[3]) << 24) | (ToByte(pf[0]) << 16) | (ToByte(pf[1]) << 8) | ToByte(pf[2]);
}

// Writes one row of uWidth texels as 32-bit image texels; false when the
// platform cannot widen half floats (its library is missing, which the
// platform has logged).
bool ConvertRow(const CReadBackFormat& rFormat, const BYTE* pbySource, DWORD* pdwTarget, UINT uWidth)
{
    const UINT uChannels = rFormat.uChannels;
    float      afTexels[HALF_CHUNK * 4];
    WORD       awHalves[HALF_CHUNK * 4];

    switch (rFormat.eSource)
    {
    case READ_BYTES:
        memcpy(pdwTarget, pbySource, (size_t)uWidth * 4);
        return true;
    case READ_FLOAT32:
        for (UINT x = 0; x < uWidth; ++x)
        {
            // Mapped rows need not be aligned for float reads.
            memcpy(afTexels, pbySource + (size_t)x * uChannels * 4, (size_t)uChannels * 4);
            pdwTarget[x] = PackTexel(afTexels, uChannels);
        }
        return true;
    case READ_HALF:
        break;
    }
    for (UINT x0 = 0; x0 < uWidth; x0 += HALF_CHUNK)
    {
        UINT uNow = uWidth - x0 < HALF_CHUNK ? uWidth - x0 : HALF_CHUNK;
        memcpy(awHalves, pbySource + (size_t)x0 * uChannels * 2, (size_t)uNow * uChannels * 2);
        if (!Platform().pfnD3DXFloat16To32Array(afTexels, awHalves, uNow * uChannels))
            return false;
        for (UINT x = 0; x < uNow; ++x)
            pdwTarget[x0 + x] = PackTexel(afTexels + (size_t)x * uChannels, uChannels);
    }
    return true;
}

// Rewrites the three low bytes of every texel by c -> 255 (c / 255)^(1/2.2),
// all in single precision; the top byte stays.
void ApplyGamma(DWORD* pdwTexels, size_t uCount)
{
    BYTE abyGamma[256];
    for (UINT c = 0; c < 256; ++c)
        abyGamma[c] = (BYTE)ToByte(powf((float)c / 255.0f, 0.45454544f));
    for (size_t i = 0; i < uCount; ++i)
    {
        DWORD dw     = pdwTexels[i];
        pdwTexels[i] = (dw & 0xFF000000) | ((DWORD)abyGamma[(dw >> 16) & 0xFF] << 16) |
                       ((DWORD)abyGamma[(dw >> 8) & 0xFF] << 8) | abyGamma[dw & 0xFF];
    }
}

// The mapped read-back written into the host's image as its format's row
// says, the image marked and the gamma applied. s_pszKoFunction is the
// read-back's name, which its check reports.
bool WriteReadBack(const char* const s_pszKoFunction, const D3D11_TEXTURE2D_DESC& rDesc,
                   const D3D11_MAPPED_SUBRESOURCE& rMapped, bool bGamma, CImageData* pImage)
{
    bool                   bResult    = false;
    bool                   bConverted = false;
    const CReadBackFormat* pFormat    = FindReadBackFormat(rDesc.Format);
    DWORD*                 pdwTarget  = (DWORD*)pImage->pPixels;
    const BYTE*            pbySource  = (const BYTE*)rMapped.pData;

    if (!pFormat)
        return true; // the pixels stay as they are
    for (UINT y = 0; y < rDesc.Height; ++y)
    {
        bConverted = ConvertRow(*pFormat, pbySource + (size_t)y * rMapped.RowPitch, pdwTarget + (size_t)y * rDesc.Width,
                                rDesc.Width);
        LOG_PROCESS_ERROR(bConverted);
    }
    if (pFormat->nImageFormat != IMAGE_FORMAT_COUNT)
        pImage->nFormat = pFormat->nImageFormat;
    if (bGamma && pFormat->bGamma)
        ApplyGamma(pdwTarget, (size_t)rDesc.Width * rDesc.Height);
    bResult = true;
Exit0:
    return bResult;
}

// The formats whose texels are the 4 bytes UpdateDynamicTexture copies.
bool HasFourByteTexels(UINT uFormat)
{
    return !IsBlockCompressed((DXGI_FORMAT)uFormat) && GetBytesPerBlock((DXGI_FORMAT)uFormat) == 4;
}

} // namespace

void CRenderDeviceD3D11::SetTexture(UINT Stage, UINT uResId)
{
    m_ThreadCheck.Check("SetTexture");
    KO_FUNCTION("CRenderDeviceD3D11::SetTexture");
    ID3D11ShaderResourceView* pView = nullptr;
    HWTexView                 HWTex;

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

bool CRenderDeviceD3D11::_LockTexture(const HWTexView* pItem, TextureLock* pTexLock)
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

void CRenderDeviceD3D11::_UnlockTexture(const HWTexView* pItem)
{
    m_pD3DImmediateContext->Unmap(pItem->pTex, 0);
}

bool CRenderDeviceD3D11::UpdateDynamicTexture(UINT uResId, const void* pPixels)
{
    m_ThreadCheck.Check("UpdateDynamicTexture");
    HWTexView HWTex = _GetTexture(uResId);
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
    LOG_PROCESS_ERROR_TEXT_AT(HWTex.type != TEXKIND_DYNAMIC || HasFourByteTexels(HWTex.format),
                              "HWTex.type != TEXKIND_DYNAMIC || _HasFourByteTexels(HWTex.format)", __LINE__);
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
    CDeviceEvent                    Event(m_pAnnotation, L"Read-back");
    bool                            bResult      = false;
    bool                            bMapped      = false;
    bool                            bStagingMade = false;
    HRESULT                         hr           = E_FAIL;
    CComRef<ID3D11RenderTargetView> RenderTargetView;
    CComRef<ID3D11Resource>         Resource;
    D3D11_RESOURCE_DIMENSION        resType      = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    CComRef<ID3D11Texture2D>        Texture2D;
    CComRef<ID3D11Texture2D>        Resolved;
    CComRef<ID3D11Texture2D>        Staging;
    D3D11_TEXTURE2D_DESC            Desc         = {};
    D3D11_MAPPED_SUBRESOURCE        MappedTex2D  = {};

    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(m_pD3DImmediateContext);
    LOG_PROCESS_ERROR(pImage);
    LOG_PROCESS_ERROR(pImage->pPixels);

    m_pD3DImmediateContext->OMGetRenderTargets(1, RenderTargetView.Put(), nullptr);
    LOG_PROCESS_ERROR_TEXT_AT(RenderTargetView, "pRenderTargetView", __LINE__);
    RenderTargetView->GetResource(Resource.Put());
    LOG_PROCESS_ERROR_TEXT_AT(Resource, "pResource", __LINE__);
    Resource->GetType(&resType);
    LOG_PROCESS_ERROR(resType == D3D11_RESOURCE_DIMENSION_TEXTURE2D);
    hr = Resource->QueryInterface(__uuidof(ID3D11Texture2D), (void**)Texture2D.Put());
    LOG_COM_PROCESS_ERROR(hr, "QueryInterface");
    Texture2D->GetDesc(&Desc);

    // The image must be the target's size with room for every texel before
    // anything is written into it.
    LOG_PROCESS_ERROR(pImage->nWidth >= 0 && (UINT)pImage->nWidth == Desc.Width);
    LOG_PROCESS_ERROR(pImage->nHeight >= 0 && (UINT)pImage->nHeight == Desc.Height);
    LOG_PROCESS_ERROR(pImage->nDataSize >= 0 && (UINT64)pImage->nDataSize >= (UINT64)Desc.Width * Desc.Height * 4);

    if (Desc.SampleDesc.Count >= 2 && !_ResolveForReadBack(Texture2D.Get(), &Desc, &Resolved))
        goto Exit0;
    if (Desc.Usage == D3D11_USAGE_STAGING && (Desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ))
    {
        Texture2D->AddRef();
        Staging = CComRef<ID3D11Texture2D>(Texture2D.Get());
    }
    else
    {
        bStagingMade = _StageForReadBack(Resolved ? Resolved.Get() : Texture2D.Get(), Desc, &Staging);
        if (!bStagingMade)
            goto Exit0;
    }

    hr = m_pD3DImmediateContext->Map(Staging.Get(), 0, D3D11_MAP_READ, 0, &MappedTex2D);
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
    bResult = WriteReadBack(s_pszKoFunction, Desc, MappedTex2D, bGamma, pImage);
Exit0:
    if (bMapped)
        m_pD3DImmediateContext->Unmap(Staging.Get(), 0);
    // The two copies live for this call only.
    m_Stats.m_Frame.uTexturesReleased += (UINT)bStagingMade + (Resolved ? 1u : 0u);
    return bResult;
}

bool CRenderDeviceD3D11::_ResolveForReadBack(ID3D11Texture2D* pTexture, D3D11_TEXTURE2D_DESC* pDesc,
                                             CComRef<ID3D11Texture2D>* pResolved)
{
    KO_FUNCTION("CRenderDeviceD3D11::SaveRenderTargetToImage");
    bool                  bResult = false;
    HRESULT               hr      = E_FAIL;
    UINT                  support = 0;
    D3D11_TEXTURE2D_DESC& Desc    = *pDesc;

    Desc.SampleDesc.Count   = 1;
    Desc.SampleDesc.Quality = 0;
    hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, pResolved->Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
    LOG_PROCESS_ERROR_TEXT_AT(*pResolved, "pTexture2DResolved", __LINE__);
    SetDebugName(pResolved->Get(), "read-back resolve (%s, %ux%u)", GetFormatName(Desc.Format), Desc.Width,
                 Desc.Height);
    ++m_Stats.m_Frame.uTexturesCreated;
    hr = m_pD3DDevice->CheckFormatSupport(Desc.Format, &support);
    LOG_COM_PROCESS_ERROR(hr, "CheckFormatSupport");
    LOG_PROCESS_ERROR(support & D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE);
    for (UINT s = 0; s < Desc.ArraySize; ++s)
        for (UINT m = 0; m < Desc.MipLevels; ++m)
        {
            UINT uSubresource = m + s * Desc.MipLevels;
            m_pD3DImmediateContext->ResolveSubresource(pResolved->Get(), uSubresource, pTexture, uSubresource,
                                                       Desc.Format);
        }
    bResult = true;
Exit0:
    return bResult;
}

bool CRenderDeviceD3D11::_StageForReadBack(ID3D11Texture2D* pCopySource, D3D11_TEXTURE2D_DESC Desc,
                                           CComRef<ID3D11Texture2D>* pStaging)
{
    KO_FUNCTION("CRenderDeviceD3D11::SaveRenderTargetToImage");
    bool    bResult = false;
    HRESULT hr      = E_FAIL;

    Desc.MiscFlags &= D3D11_RESOURCE_MISC_TEXTURECUBE;
    Desc.BindFlags      = 0;
    Desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    Desc.Usage          = D3D11_USAGE_STAGING;
    hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, pStaging->Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
    LOG_PROCESS_ERROR_TEXT_AT(*pStaging, "pTexture2DpStaging", __LINE__);
    SetDebugName(pStaging->Get(), "read-back staging (%s, %ux%u)", GetFormatName(Desc.Format), Desc.Width,
                 Desc.Height);
    ++m_Stats.m_Frame.uTexturesCreated;
    m_pD3DImmediateContext->CopyResource(pStaging->Get(), pCopySource);
    bResult = true;
Exit0:
    return bResult;
}

} // namespace ko_graph_dx11
