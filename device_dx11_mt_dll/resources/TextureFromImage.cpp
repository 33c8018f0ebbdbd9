// Textures made from the host's images: 2D images and cube maps with their
// stored mip chains, optionally without their largest levels, in sRGB, or
// with mipmaps generated on the GPU.
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "resources/DxgiFormats.h"
#include "resources/ImageFormats.h"

namespace ko_graph_dx11
{

namespace
{

// The largest 2D texture and the longest mip chain Direct3D 11 allows.
const UINT MAX_IMAGE_SIDE   = 16384;
const UINT MAX_IMAGE_LEVELS = 15;
const UINT CUBE_FACES       = 6;

DXGI_FORMAT _ImageDxgiFormat(UINT nFormat)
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
bool _PlatformReadsInsideRows(UINT nFormat, DXGI_FORMAT eFormat)
{
    if (nFormat >= IMAGE_FORMAT_COUNT)
        return false;
    if (IsBlockImageFormat(nFormat))
        return IsBlockCompressed(eFormat) && ImageBlockBytes(nFormat) == GetBytesPerBlock(eFormat);
    return !IsBlockCompressed(eFormat) && GetBytesPerBlock(eFormat) > 0 &&
           ImageBitsPerTexel(nFormat) / 8 >= GetBytesPerBlock(eFormat);
}

// Levels of a full chain down to 1 x 1 from the larger side.
UINT _FullChainLevels(UINT uWidth, UINT uHeight)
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

UINT _LevelSide(UINT uSide, UINT uLevel)
{
    uSide >>= uLevel;
    return uSide ? uSide : 1;
}

} // namespace

bool CRenderDeviceD3D11::CreateTextureByMem(UINT uResId, bool bSRGB, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg,
                                            KoIgnoredArg, KoIgnoredArg, BYTE bySkipMipLevels, KoIgnoredArg,
                                            CImageData* pImage, bool bGenerateMips)
{
    m_ThreadCheck.Check("CreateTextureByMem");
    KO_FUNCTION("CRenderDeviceD3D11::CreateTextureByMem");
    bool                            bResult     = false;
    HRESULT                         hr          = E_FAIL;
    HWTex                           Tex;
    DXGI_FORMAT                     eFormat     = DXGI_FORMAT_UNKNOWN;
    UINT                            uWidth      = 0;
    UINT                            uHeight     = 0;
    UINT                            uLevels     = 0;
    UINT                            uSkip       = 0;
    UINT                            uKeptLevels = 0;
    UINT                            uFaces      = 1;
    UINT                            uKind       = TEXKIND_MEMORY;
    bool                            bCube       = false;
    bool                            bGenMips    = false;
    UINT64                          uSkipBytes  = 0;
    UINT64                          uFaceBytes  = 0;
    UINT64                          uOffset     = 0;
    const BYTE*                     pbyPixels   = nullptr;
    D3D11_TEXTURE2D_DESC            Desc        = {};
    D3D11_SHADER_RESOURCE_VIEW_DESC SrvDesc     = {};
    // Sized for the longest chain of a cube: the counts are checked first.
    D3D11_SUBRESOURCE_DATA          aInitData[CUBE_FACES * MAX_IMAGE_LEVELS] = {};

    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(pImage);
    LOG_PROCESS_ERROR(pImage->pPixels);

    // Nothing below may read outside the host's image: its format, sides,
    // level count and data size are all checked before the data is walked.
    LOG_PROCESS_ERROR(pImage->nFormat < IMAGE_FORMAT_COUNT);
    eFormat = _ImageDxgiFormat(pImage->nFormat);
    LOG_PROCESS_ERROR(_PlatformReadsInsideRows(pImage->nFormat, eFormat));
    LOG_PROCESS_ERROR(pImage->nWidth > 0 && (UINT)pImage->nWidth <= MAX_IMAGE_SIDE);
    LOG_PROCESS_ERROR(pImage->nHeight > 0 && (UINT)pImage->nHeight <= MAX_IMAGE_SIDE);
    uWidth  = (UINT)pImage->nWidth;
    uHeight = (UINT)pImage->nHeight;
    uLevels = pImage->nMipLevels ? pImage->nMipLevels : 1;
    LOG_PROCESS_ERROR(uLevels <= MAX_IMAGE_LEVELS && uLevels <= _FullChainLevels(uWidth, uHeight));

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
        while (uSkip > 0 && (_LevelSide(uWidth, uSkip) % 4 != 0 || _LevelSide(uHeight, uSkip) % 4 != 0))
            --uSkip;
    }
    uKeptLevels = uLevels - uSkip;
    bCube       = pImage->nFaces == CUBE_FACES;
    if (bCube)
    {
        if (uWidth != uHeight)
            return false; // nothing acquired yet, and no line promised
        uFaces = CUBE_FACES;
    }

    if (uSkip > 0)
        uSkipBytes = ImageDataSize(uWidth, uHeight, pImage->nDepth, uSkip, pImage->nFormat);
    uFaceBytes = uSkipBytes;
    for (UINT i = 0; i < uKeptLevels; ++i)
        uFaceBytes += ImageDataSize(_LevelSide(uWidth, uSkip + i), _LevelSide(uHeight, uSkip + i), 1, 1,
                                    pImage->nFormat);
    LOG_PROCESS_ERROR(pImage->nDataSize >= 0 && uFaceBytes * uFaces <= (UINT64)pImage->nDataSize);

    pbyPixels = (const BYTE*)pImage->pPixels;
    bGenMips  = !bCube && uLevels == 1 && uWidth > 16 &&
               (pImage->nFormat == IMAGE_FORMAT_ARGB || pImage->nFormat == IMAGE_FORMAT_X8R8G8B8) &&
               (bGenerateMips || m_bAutoGenMips);

    Desc.ArraySize          = 1;
    Desc.Format             = eFormat;
    Desc.SampleDesc.Count   = 1;
    Desc.SampleDesc.Quality = 0;
    Desc.CPUAccessFlags     = 0;
    SrvDesc.Format          = eFormat;

    if (bGenMips)
    {
        LOG_PROCESS_ERROR(m_pD3DImmediateContext);
        Desc.Width     = uWidth;
        Desc.Height    = uHeight;
        Desc.MipLevels = 0;
        Desc.Usage     = D3D11_USAGE_DEFAULT;
        Desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        Desc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
        hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, &Tex.pTex);
        LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
        LOG_PROCESS_ERROR(Tex.pTex);
        m_pD3DImmediateContext->UpdateSubresource(Tex.pTex, 0, nullptr, pbyPixels, uWidth * 4, 0);

        SrvDesc.ViewDimension             = D3D11_SRV_DIMENSION_TEXTURE2D;
        SrvDesc.Texture2D.MostDetailedMip = 0;
        SrvDesc.Texture2D.MipLevels       = (UINT)-1;
        hr = m_pD3DDevice->CreateShaderResourceView(Tex.pTex, &SrvDesc, &Tex.pSRV);
        LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");
        LOG_PROCESS_ERROR(Tex.pSRV);
        m_pD3DImmediateContext->GenerateMips(Tex.pSRV);
    }
    else
    {
        // Entry f x kept levels + i: face f, level i; each face's skipped
        // levels come before its first kept one.
        for (UINT f = 0; f < uFaces; ++f)
        {
            uOffset += uSkipBytes;
            for (UINT i = 0; i < uKeptLevels; ++i)
            {
                UINT                    uLevelWidth  = _LevelSide(uWidth, uSkip + i);
                UINT                    uLevelHeight = _LevelSide(uHeight, uSkip + i);
                UINT64                  uLevelBytes  = ImageDataSize(uLevelWidth, uLevelHeight, 1, 1, pImage->nFormat);
                D3D11_SUBRESOURCE_DATA& rInit        = aInitData[f * uKeptLevels + i];

                rInit.pSysMem          = pbyPixels + uOffset;
                rInit.SysMemPitch      = (UINT)ImageRowPitch(uLevelWidth, pImage->nFormat);
                rInit.SysMemSlicePitch = (UINT)uLevelBytes;
                uOffset += uLevelBytes;
            }
        }
        Desc.Width     = _LevelSide(uWidth, uSkip);
        Desc.Height    = _LevelSide(uHeight, uSkip);
        Desc.MipLevels = uKeptLevels;
        Desc.Usage     = D3D11_USAGE_IMMUTABLE;
        Desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        if (bCube)
        {
            Desc.ArraySize                      = CUBE_FACES;
            Desc.MiscFlags                      = D3D11_RESOURCE_MISC_TEXTURECUBE;
            SrvDesc.ViewDimension               = D3D11_SRV_DIMENSION_TEXTURECUBE;
            SrvDesc.TextureCube.MostDetailedMip = 0;
            SrvDesc.TextureCube.MipLevels       = uKeptLevels;
            uKind                               = TEXKIND_CUBE;
        }
        else
        {
            Desc.MiscFlags                    = 0;
            SrvDesc.ViewDimension             = D3D11_SRV_DIMENSION_TEXTURE2D;
            SrvDesc.Texture2D.MostDetailedMip = 0;
            SrvDesc.Texture2D.MipLevels       = uKeptLevels;
        }
        hr = m_pD3DDevice->CreateTexture2D(&Desc, aInitData, &Tex.pTex);
        LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
        LOG_PROCESS_ERROR(Tex.pTex);
        hr = m_pD3DDevice->CreateShaderResourceView(Tex.pTex, &SrvDesc, &Tex.pSRV);
        LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");
        LOG_PROCESS_ERROR(Tex.pSRV);
    }

    bResult = _FinishTexture(uResId, Tex, uKind, eFormat, Desc.Width, Desc.Height);
Exit0:
    ReleaseTextureObjects(Tex);
    return bResult;
}

} // namespace ko_graph_dx11
