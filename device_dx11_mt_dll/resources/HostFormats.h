// The host's numbering of buffer usage, texture formats and image formats.
// The interface takes plain integers; these names are for reading the code.
#pragma once

namespace ko_graph_dx11
{

// The host's Direct3D 9 style usage mask: the only bit the device reads.
enum
{
    USAGE_DYNAMIC = 0x200,
};

// Codes of dynamic and render-target textures; codes without a name map to
// DXGI_FORMAT_UNKNOWN.
enum TextureFormat
{
    TEXTURE_FORMAT_UNKNOWN       = 0,
    TEXTURE_FORMAT_R8G8B8A8      = 1, // 1, 2 and 4 are all R8G8B8A8_UNORM
    TEXTURE_FORMAT_R8G8B8A8_2    = 2,
    TEXTURE_FORMAT_R8G8B8A8_4    = 4,
    TEXTURE_FORMAT_R16G16B16A16F = 12,
    TEXTURE_FORMAT_R32F          = 13,
    TEXTURE_FORMAT_R16F          = 14,
    TEXTURE_FORMAT_R32G32F       = 15,
    TEXTURE_FORMAT_R16G16F       = 16,
    TEXTURE_FORMAT_BC1           = 17,
    TEXTURE_FORMAT_BC2           = 18,
    TEXTURE_FORMAT_BC5           = 19,
    TEXTURE_FORMAT_BC3           = 20,
};

// Indices into the image-format table of host images (CImageData::nFormat).
enum ImageFormat
{
    IMAGE_FORMAT_UNKNOWN       = 0,
    IMAGE_FORMAT_ARGB          = 1,
    IMAGE_FORMAT_A1R5G5B5      = 2,
    IMAGE_FORMAT_A4R4G4B4      = 3,
    IMAGE_FORMAT_X8R8G8B8      = 4,
    IMAGE_FORMAT_RGB           = 5,
    IMAGE_FORMAT_R5G6B5        = 6,
    IMAGE_FORMAT_X1R5G5B5      = 7,
    IMAGE_FORMAT_R32F          = 8,
    IMAGE_FORMAT_G16R16F       = 9,
    IMAGE_FORMAT_A16B16G16R16F = 10,
    IMAGE_FORMAT_DXT1          = 11,
    IMAGE_FORMAT_DXT2          = 12,
    IMAGE_FORMAT_DXT3          = 13,
    IMAGE_FORMAT_DXT4          = 14,
    IMAGE_FORMAT_BC5           = 15,
    IMAGE_FORMAT_DXT5          = 16,
    IMAGE_FORMAT_A8L8          = 17,
    IMAGE_FORMAT_L8            = 18,
    IMAGE_FORMAT_COUNT         = 19,
};

} // namespace ko_graph_dx11
