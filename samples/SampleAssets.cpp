// The images and the mesh, made by the sample itself: a cube, a
// block-compressed checker with its mip chain, a six-face sky.
#include "SampleHost.h"

#include "RenderDeviceDXNames.h"

namespace sample
{

// Colours exactly representable in BC1's 5:6:5 endpoints.
const Rgb g_CheckerA        = {255, 130, 0};
const Rgb g_CheckerB        = {198, 32, 33};
const Rgb g_aSkyFaces[6]    = {
    {224, 128, 64},  // +X: dusk
    {160, 96, 192},  // -X: violet
    {32, 64, 160},   // +Y: zenith
    {72, 64, 48},    // -Y: ground
    {64, 128, 224},  // +Z: sky ahead
    {96, 160, 96},   // -Z: behind
};

namespace
{

uint16_t To565(const Rgb& c)
{
    return (uint16_t)((((c.r * 31 + 127) / 255) << 11) | (((c.g * 63 + 127) / 255) << 5) | ((c.b * 31 + 127) / 255));
}

// Texel (x, y) of mip level uLevel of a checker of 8 x 8 texel squares.
Rgb CheckerTexel(UINT x, UINT y, UINT uLevel)
{
    UINT uSquare = 8u >> uLevel;
    if (uSquare == 0)
        return {(g_CheckerA.r + g_CheckerB.r) / 2, (g_CheckerA.g + g_CheckerB.g) / 2, (g_CheckerA.b + g_CheckerB.b) / 2};
    return ((x / uSquare + y / uSquare) & 1) ? g_CheckerB : g_CheckerA;
}

// A square image of uFaces faces, each with uLevels levels, in Pixels.
void FillRecord(HostImage& rImage, UINT uSize, UINT uFormat, UINT uFaces, UINT uLevels)
{
    rImage.Record.nWidth     = (INT)uSize;
    rImage.Record.nHeight    = (INT)uSize;
    rImage.Record.nDataSize  = (INT)rImage.Pixels.size();
    rImage.Record.nFormat    = uFormat;
    rImage.Record.nFaces     = (BYTE)uFaces;
    rImage.Record.nDepth     = 1;
    rImage.Record.nMipLevels = (BYTE)uLevels;
    rImage.Record.pPixels    = rImage.Pixels.data();
}

} // namespace

void MakeCubeMesh(float fHalf, std::vector<MeshVertex>& rVertices, std::vector<uint16_t>& rIndices)
{
    // Per face: outward normal and two axes across it.
    static const float s_aafFaces[6][3][3] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    static const float s_aafCorners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    rVertices.clear();
    rIndices.clear();
    for (const auto& rFace : s_aafFaces)
    {
        uint16_t uBase = (uint16_t)rVertices.size();
        for (const auto& rCorner : s_aafCorners)
        {
            MeshVertex V;
            for (int i = 0; i < 3; ++i)
            {
                V.afPos[i]    = fHalf * (rFace[0][i] + rCorner[0] * rFace[1][i] + rCorner[1] * rFace[2][i]);
                V.afNormal[i] = rFace[0][i];
            }
            V.afUV[0] = (rCorner[0] + 1.0f) * 1.0f; // the checker repeats twice across a face
            V.afUV[1] = (1.0f - rCorner[1]) * 1.0f;
            rVertices.push_back(V);
        }
        // Front faces are clockwise as seen from outside: the cross product of
        // the first two edges points along the normal in a left-handed frame.
        const float* p0 = rVertices[uBase].afPos;
        const float* p1 = rVertices[uBase + 1].afPos;
        const float* p2 = rVertices[uBase + 2].afPos;
        float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float c[3]  = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        bool bClockwise = c[0] * rFace[0][0] + c[1] * rFace[0][1] + c[2] * rFace[0][2] > 0.0f;
        uint16_t a = 1, b = 3;
        if (!bClockwise)
            a = 3, b = 1;
        uint16_t auQuad[6] = {0, a, 2, 0, 2, b};
        for (uint16_t u : auQuad)
            rIndices.push_back((uint16_t)(uBase + u));
    }
}

HostImage MakeCheckerBC1(UINT uSize, UINT uLevels)
{
    HostImage Image;
    for (UINT uLevel = 0; uLevel < uLevels; ++uLevel)
    {
        UINT uLevelSize = uSize >> uLevel;
        if (uLevelSize == 0)
            uLevelSize = 1;
        UINT uBlocks = (uLevelSize + 3) / 4;
        for (UINT by = 0; by < uBlocks; ++by)
            for (UINT bx = 0; bx < uBlocks; ++bx)
            {
                // Each block holds at most the two checker colours (or their mean).
                Rgb      aTexels[16];
                uint16_t uColour0 = 0, uColour1 = 0;
                for (UINT i = 0; i < 16; ++i)
                {
                    UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    aTexels[i] = CheckerTexel(x < uLevelSize ? x : 0, y < uLevelSize ? y : 0, uLevel);
                }
                uColour0 = To565(aTexels[0]);
                uColour1 = uColour0;
                uint32_t uIndices = 0;
                for (UINT i = 0; i < 16; ++i)
                {
                    uint16_t u = To565(aTexels[i]);
                    if (u != uColour0)
                    {
                        uColour1 = u;
                        uIndices |= 1u << (2 * i);
                    }
                }
                const uint8_t abyBlock[8] = {(uint8_t)uColour0, (uint8_t)(uColour0 >> 8), (uint8_t)uColour1,
                                             (uint8_t)(uColour1 >> 8), (uint8_t)uIndices, (uint8_t)(uIndices >> 8),
                                             (uint8_t)(uIndices >> 16), (uint8_t)(uIndices >> 24)};
                Image.Pixels.insert(Image.Pixels.end(), abyBlock, abyBlock + 8);
            }
    }
    FillRecord(Image, uSize, ko_graph_dx11::IMAGE_FORMAT_DXT1, 1, uLevels);
    return Image;
}

HostImage MakeSkyCube(UINT uSize)
{
    HostImage Image;
    Image.Pixels.reserve(6 * uSize * uSize * 4);
    for (const Rgb& rFace : g_aSkyFaces)
        for (UINT i = 0; i < uSize * uSize; ++i)
        {
            // 32-bit images reach Direct3D byte for byte: red first.
            const uint8_t abyTexel[4] = {(uint8_t)rFace.r, (uint8_t)rFace.g, (uint8_t)rFace.b, 255};
            Image.Pixels.insert(Image.Pixels.end(), abyTexel, abyTexel + 4);
        }
    FillRecord(Image, uSize, ko_graph_dx11::IMAGE_FORMAT_ARGB, 6, 1);
    return Image;
}

} // namespace sample
