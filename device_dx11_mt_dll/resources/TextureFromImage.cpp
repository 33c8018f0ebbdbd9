// Textures made from the host's images: 2D images and cube maps with their
// stored mip chains, optionally without their largest levels, in sRGB, or
// with mipmaps generated on the GPU.
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "resources/DxgiFormats.h"
#include "resources/ImageFormats.h"

namespace ko_graph_dx11
{

// What a host image holds and what of it the texture keeps, checked against
// the image's data size: every read of the upload lies inside the image.
struct CImageLayout
{
    DXGI_FORMAT eFormat;
    UINT        uWidth;  // of the image's top level
    UINT        uHeight;
    UINT        uLevels; // stored per face
    UINT        uSkip;   // largest levels left out
    UINT        uKeptLevels;
    UINT        uFaces;
    bool        bCube;
    UINT64      uSkipBytes; // of one face's skipped levels
    UINT64      uFaceBytes; // of one face, skipped levels included
};

namespace
{

// The largest 2D texture and the longest mip chain Direct3D 11 allows.
const UINT MAX_IMAGE_SIDE   = 16384;
const UINT MAX_IMAGE_LEVELS = 15;
const UINT CUBE_FACES       = 6;

DXGI_FORMAT ImageDxgiFormat(UINT nFormat)
{
    switch (nFormat)
    {
    case IMAGE_FORMAT_DXT1:
        return DXGI_FORMAT_BC1_UNORM;
    case IMAGE_FORMAT_DXT3:
        return DXGI_FORMAT_BC2_UNORM;
    case IMAGE_FORMAT_BC5:
        return DXGI_FORMAT_BC5_UNORM;
    case IMAGE_FORMAT_DXT5:
        return DXGI_FORMAT_BC3_UNORM;
    case IMAGE_FORMAT_L8:
        return DXGI_FORMAT_R8_UNORM;
    default:
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    }
}

// Whether Direct3D, reading each row of eFormat at the image's own row pitch,
// stays inside the image's rows: a block format needs the image's block
// size, any other texels at least as wide as the platform's.
bool PlatformReadsInsideRows(UINT nFormat, DXGI_FORMAT eFormat)
{
    if (nFormat >= IMAGE_FORMAT_COUNT)
        return false;
    if (IsBlockImageFormat(nFormat))
        return IsBlockCompressed(eFormat) && ImageBlockBytes(nFormat) == GetBytesPerBlock(eFormat);
    return !IsBlockCompressed(eFormat) && GetBytesPerBlock(eFormat) > 0 &&
           ImageBitsPerTexel(nFormat) / 8 >= GetBytesPerBlock(eFormat);
}

// Levels of a full chain down to 1 x 1 from the larger side.
UINT FullChainLevels(UINT uWidth, UINT uHeight)
{
    UINT uSide   = uWidth > uHeight ? uWidth : uHeight;
    UINT uLevels = 1;
    while (uSide > 1)
    {
        uSide >>= 1;
        ++uLevels;
    }
    return uLevels;
}

UINT LevelSide(UINT uSide, UINT uLevel)
{
    uSide >>= uLevel;
    return uSide ? uSide : 1;
}

// The one walk over a face's kept levels, in the image's order: rVisit gets
// each level's index among the kept ones, its sides, its offset in the face
// and its size. Returns the face's size, skipped levels included.
template <typename TVisit>
UINT64 WalkKeptLevels(const CImageLayout& rLayout, UINT nFormat, const TVisit& rVisit)
{
    UINT64 uOffset = rLayout.uSkipBytes;
    for (UINT i = 0; i < rLayout.uKeptLevels; ++i)
    {
        const UINT   uLevelWidth  = LevelSide(rLayout.uWidth, rLayout.uSkip + i);
        const UINT   uLevelHeight = LevelSide(rLayout.uHeight, rLayout.uSkip + i);
        const UINT64 uLevelBytes  = ImageDataSize(uLevelWidth, uLevelHeight, 1, 1, nFormat);
        rVisit(i, uLevelWidth, uLevelHeight, uOffset, uLevelBytes);
        uOffset += uLevelBytes;
    }
    return uOffset;
}

// The checks of an image before anything reads it: its format, sides, level
// count, faces and data size. s_pszKoFunction is the creation's name, which
// the checks' lines report, each with the text it has always had.
bool ReadImageLayout(const char* const s_pszKoFunction, const CImageData* pImage, bool bSRGB, BYTE bySkipMipLevels,
                     CImageLayout* pLayout)
{
    bool        bResult    = false;
    DXGI_FORMAT eFormat    = DXGI_FORMAT_UNKNOWN;
    UINT        uWidth     = 0;
    UINT        uHeight    = 0;
    UINT        uLevels    = 0;
    UINT        uSkip      = 0;
    UINT        uFaces     = 1;
    UINT64      uFaceBytes = 0;

    LOG_PROCESS_ERROR(pImage->nFormat < IMAGE_FORMAT_COUNT);
    eFormat = ImageDxgiFormat(pImage->nFormat);
    LOG_PROCESS_ERROR_TEXT_AT(PlatformReadsInsideRows(pImage->nFormat, eFormat),
                              "_PlatformReadsInsideRows(pImage->nFormat, eFormat)", __LINE__);
    LOG_PROCESS_ERROR(pImage->nWidth > 0 && (UINT)pImage->nWidth <= MAX_IMAGE_SIDE);
    LOG_PROCESS_ERROR(pImage->nHeight > 0 && (UINT)pImage->nHeight <= MAX_IMAGE_SIDE);
    uWidth  = (UINT)pImage->nWidth;
    uHeight = (UINT)pImage->nHeight;
    uLevels = pImage->nMipLevels ? pImage->nMipLevels : 1;
    LOG_PROCESS_ERROR_TEXT_AT(uLevels <= MAX_IMAGE_LEVELS && uLevels <= FullChainLevels(uWidth, uHeight),
                              "uLevels <= MAX_IMAGE_LEVELS && uLevels <= _FullChainLevels(uWidth, uHeight)", __LINE__);

    if (bSRGB)
    {
        DXGI_FORMAT eSrgbFormat = GetSrgbFormat(eFormat);
        if (eSrgbFormat == eFormat)
        {
            LogPrintf(LOG_DEBUG, "Can't create tex %d\n", (int)pImage->nFormat);
            goto Exit0;
        }
        eFormat = eSrgbFormat;
    }

    uSkip = bySkipMipLevels < uLevels ? bySkipMipLevels : uLevels - 1;
    if (IsBlockCompressed(eFormat))
    {
        // Direct3D 11 makes block-compressed textures only with a top level
        // of whole blocks: the image must start so, and a skip goes only as
        // far as keeps it so (the texture is then a little larger).
        LOG_PROCESS_ERROR(uWidth % 4 == 0 && uHeight % 4 == 0);
        while (uSkip > 0 && (LevelSide(uWidth, uSkip) % 4 != 0 || LevelSide(uHeight, uSkip) % 4 != 0))
            --uSkip;
    }
    if (pImage->nFaces == CUBE_FACES)
    {
        if (uWidth != uHeight)
            return false; // no line promised
        uFaces = CUBE_FACES;
    }

    pLayout->eFormat     = eFormat;
    pLayout->uWidth      = uWidth;
    pLayout->uHeight     = uHeight;
    pLayout->uLevels     = uLevels;
    pLayout->uSkip       = uSkip;
    pLayout->uKeptLevels = uLevels - uSkip;
    pLayout->uFaces      = uFaces;
    pLayout->bCube       = uFaces == CUBE_FACES;
    pLayout->uSkipBytes  = uSkip > 0 ? ImageDataSize(uWidth, uHeight, pImage->nDepth, uSkip, pImage->nFormat) : 0;
    uFaceBytes           = WalkKeptLevels(*pLayout, pImage->nFormat, [](UINT, UINT, UINT, UINT64, UINT64) {});
    pLayout->uFaceBytes  = uFaceBytes;
    LOG_PROCESS_ERROR(pImage->nDataSize >= 0 && uFaceBytes * uFaces <= (UINT64)pImage->nDataSize);
    bResult = true;
Exit0:
    return bResult;
}

} // namespace

bool CRenderDeviceD3D11::CreateTextureByMem(UINT uResId, bool bSRGB, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg,
                                            KoIgnoredArg, KoIgnoredArg, BYTE bySkipMipLevels, KoIgnoredArg,
                                            CImageData* pImage, bool bGenerateMips)
{
    m_ThreadCheck.Check("CreateTextureByMem");
    KO_FUNCTION("CRenderDeviceD3D11::CreateTextureByMem");
    bool         bResult  = false;
    CImageLayout Layout   = {};
    bool         bGenMips = false;

    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(pImage);
    LOG_PROCESS_ERROR(pImage->pPixels);
    // Nothing below may read outside the host's image.
    if (!ReadImageLayout(s_pszKoFunction, pImage, bSRGB, bySkipMipLevels, &Layout))
        goto Exit0;

    bGenMips = !Layout.bCube && Layout.uLevels == 1 && Layout.uWidth > 16 &&
               (pImage->nFormat == IMAGE_FORMAT_ARGB || pImage->nFormat == IMAGE_FORMAT_X8R8G8B8) &&
               (bGenerateMips || m_bAutoGenMips);
    if (bGenMips)
    {
        LOG_PROCESS_ERROR(m_pD3DImmediateContext);
        bResult = _CreateImageTextureWithMips(Layout, (const BYTE*)pImage->pPixels, uResId);
    }
    else
        bResult = _CreateImmutableImageTexture(Layout, pImage, uResId);
Exit0:
    return bResult;
}

// A top level uploaded and its chain generated on the GPU.
bool CRenderDeviceD3D11::_CreateImageTextureWithMips(const CImageLayout& rLayout, const BYTE* pbyPixels, UINT uResId)
{
    KO_FUNCTION("CRenderDeviceD3D11::CreateTextureByMem");
    bool                            bResult = false;
    HRESULT                         hr      = E_FAIL;
    HWTex                           Tex;
    D3D11_TEXTURE2D_DESC            Desc    = {};
    D3D11_SHADER_RESOURCE_VIEW_DESC SrvDesc = {};

    Desc.Width              = rLayout.uWidth;
    Desc.Height             = rLayout.uHeight;
    Desc.MipLevels          = 0;
    Desc.ArraySize          = 1;
    Desc.Format             = rLayout.eFormat;
    Desc.SampleDesc.Count   = 1;
    Desc.Usage              = D3D11_USAGE_DEFAULT;
    Desc.BindFlags          = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    Desc.MiscFlags          = D3D11_RESOURCE_MISC_GENERATE_MIPS;
    hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, Tex.pTex.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
    LOG_PROCESS_ERROR(Tex.pTex);
    m_pD3DImmediateContext->UpdateSubresource(Tex.pTex.Get(), 0, nullptr, pbyPixels, rLayout.uWidth * 4, 0);

    SrvDesc.Format                    = rLayout.eFormat;
    SrvDesc.ViewDimension             = D3D11_SRV_DIMENSION_TEXTURE2D;
    SrvDesc.Texture2D.MostDetailedMip = 0;
    SrvDesc.Texture2D.MipLevels       = (UINT)-1;
    hr = m_pD3DDevice->CreateShaderResourceView(Tex.pTex.Get(), &SrvDesc, Tex.pSRV.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");
    LOG_PROCESS_ERROR(Tex.pSRV);
    m_pD3DImmediateContext->GenerateMips(Tex.pSRV.Get());

    bResult = _FinishTexture(uResId, Tex, TEXKIND_MEMORY, rLayout.eFormat, Desc.Width, Desc.Height);
Exit0:
    return bResult;
}

// The kept levels of every face, read from the image in place.
bool CRenderDeviceD3D11::_CreateImmutableImageTexture(const CImageLayout& rLayout, const CImageData* pImage,
                                                      UINT uResId)
{
    KO_FUNCTION("CRenderDeviceD3D11::CreateTextureByMem");
    bool                            bResult   = false;
    HRESULT                         hr        = E_FAIL;
    HWTex                           Tex;
    const BYTE*                     pbyPixels = (const BYTE*)pImage->pPixels;
    D3D11_TEXTURE2D_DESC            Desc      = {};
    D3D11_SHADER_RESOURCE_VIEW_DESC SrvDesc   = {};
    // Sized for the longest chain of a cube: the counts were checked first.
    D3D11_SUBRESOURCE_DATA          aInitData[CUBE_FACES * MAX_IMAGE_LEVELS] = {};

    // Entry f x kept levels + i: face f, level i; each face's skipped
    // levels come before its first kept one.
    for (UINT f = 0; f < rLayout.uFaces; ++f)
    {
        const BYTE* pbyFace = pbyPixels + f * rLayout.uFaceBytes;
        WalkKeptLevels(rLayout, pImage->nFormat,
                       [&](UINT i, UINT uLevelWidth, UINT, UINT64 uOffset, UINT64 uLevelBytes) {
                           D3D11_SUBRESOURCE_DATA& rInit = aInitData[f * rLayout.uKeptLevels + i];
                           rInit.pSysMem                 = pbyFace + uOffset;
                           rInit.SysMemPitch             = (UINT)ImageRowPitch(uLevelWidth, pImage->nFormat);
                           rInit.SysMemSlicePitch        = (UINT)uLevelBytes;
                       });
    }
    Desc.Width              = LevelSide(rLayout.uWidth, rLayout.uSkip);
    Desc.Height             = LevelSide(rLayout.uHeight, rLayout.uSkip);
    Desc.MipLevels          = rLayout.uKeptLevels;
    Desc.ArraySize          = rLayout.bCube ? CUBE_FACES : 1;
    Desc.Format             = rLayout.eFormat;
    Desc.SampleDesc.Count   = 1;
    Desc.Usage              = D3D11_USAGE_IMMUTABLE;
    Desc.BindFlags          = D3D11_BIND_SHADER_RESOURCE;
    Desc.MiscFlags          = rLayout.bCube ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0;
    SrvDesc.Format          = rLayout.eFormat;
    if (rLayout.bCube)
    {
        SrvDesc.ViewDimension               = D3D11_SRV_DIMENSION_TEXTURECUBE;
        SrvDesc.TextureCube.MostDetailedMip = 0;
        SrvDesc.TextureCube.MipLevels       = rLayout.uKeptLevels;
    }
    else
    {
        SrvDesc.ViewDimension             = D3D11_SRV_DIMENSION_TEXTURE2D;
        SrvDesc.Texture2D.MostDetailedMip = 0;
        SrvDesc.Texture2D.MipLevels       = rLayout.uKeptLevels;
    }
    hr = m_pD3DDevice->CreateTexture2D(&Desc, aInitData, Tex.pTex.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
    LOG_PROCESS_ERROR(Tex.pTex);
    hr = m_pD3DDevice->CreateShaderResourceView(Tex.pTex.Get(), &SrvDesc, Tex.pSRV.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");
    LOG_PROCESS_ERROR(Tex.pSRV);

    bResult = _FinishTexture(uResId, Tex, rLayout.bCube ? TEXKIND_CUBE : TEXKIND_MEMORY, rLayout.eFormat, Desc.Width,
                             Desc.Height);
Exit0:
    return bResult;
}

} // namespace ko_graph_dx11
