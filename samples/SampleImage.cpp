// Screenshots: PNG files through stb_image_write, and the probes that say
// whether each kind of object came out in its colour.
#include "SampleHost.h"

#include <cstdio>
#include <cstdlib>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_SIMD
#include "stb_image_write.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace sample
{

// Rows must be tightly packed R8G8B8A8, so the stride is uWidth * 4, or 1280 bytes at 320 pixels.
// The folder has to exist already, because nothing here creates it.
bool WritePng(const std::string& rPath, const std::vector<uint8_t>& rPixels, UINT uWidth, UINT uHeight)
{
    if (!stbi_write_png(rPath.c_str(), (int)uWidth, (int)uHeight, 4, rPixels.data(), (int)(uWidth * 4)))
    {
        std::printf("sample_host: cannot write %s\n", rPath.c_str());
        return Fail("writing the PNG file");
    }
    return true;
}

namespace
{

enum ProbeKind
{
    PROBE_EXACT, // the colour within a small tolerance
    PROBE_WARM,  // the lit, textured mesh: red clearly above green and blue
};

struct Probe
{
    const char* pszName;
    float       fX, fY; // normalized device coordinates of the final image
    ProbeKind   eKind;
    Rgb         Expected;
};

// Allowed difference per channel in both directions: an expected 100 accepts 94 to 106.
const int s_nTolerance = 6;

// The casts truncate, so 255 at 0.5 gives 127.
Rgb Scale(const Rgb& c, float f)
{
    return {(int)(c.r * f), (int)(c.g * f), (int)(c.b * f)};
}

// Source-over blending, rounded to nearest: 200 over 100 at alpha 128 comes to 150.2 and gives
// 150.
Rgb Blend(const Rgb& rTop, int nAlpha, const Rgb& rUnder)
{
    float a = (float)nAlpha / 255.0f;
    return {(int)(rTop.r * a + rUnder.r * (1.0f - a) + 0.5f), (int)(rTop.g * a + rUnder.g * (1.0f - a) + 0.5f),
            (int)(rTop.b * a + rUnder.b * (1.0f - a) + 0.5f)};
}

} // namespace

bool CheckProbes(const std::vector<uint8_t>& rPixels, UINT uWidth, UINT uHeight)
{
    const Rgb&  rAhead = g_aSkyFaces[4];
    // The frame probe lies half of g_fFrameWidth from the left edge in device units. That is a
    // quarter of it in texture coordinates, which span 1 where device units span 2.
    const Probe aProbes[] = {
        {"sky ahead (+Z face)", 0.55f, 0.55f, PROBE_EXACT, rAhead},
        {"sky right (+X face)", 0.85f, 0.0f, PROBE_EXACT, g_aSkyFaces[0]},
        {"sky left (-X face)", -0.85f, 0.0f, PROBE_EXACT, g_aSkyFaces[1]},
        {"lit mesh", 0.0f, 0.0f, PROBE_WARM, {}},
        {"translucent ribbon", 0.0f, (g_fRibbonTop + g_fRibbonBottom) * 0.5f, PROBE_EXACT,
         Blend(g_RibbonColour, g_nRibbonAlpha, rAhead)},
        {"post-processing frame", -1.0f + g_fFrameWidth * 0.5f, 0.0f, PROBE_EXACT, g_FrameColour},
        {"post-processing vignette", -0.92f, 0.92f, PROBE_EXACT, Scale(g_aSkyFaces[1], 0.5f)},
    };
    bool bAll = true;
    for (const Probe& rProbe : aProbes)
    {
        // Maps -1..1 to pixels, with y turned over because image rows run downwards: (0, 0) lands
        // on pixel (160, 120) of a 320x240 image. A coordinate of exactly 1 would give x = 320,
        // one past the row, hence the clamps.
        UINT x = (UINT)((rProbe.fX + 1.0f) * 0.5f * (float)uWidth);
        UINT y = (UINT)((1.0f - rProbe.fY) * 0.5f * (float)uHeight);
        if (x >= uWidth)
            x = uWidth - 1;
        if (y >= uHeight)
            y = uHeight - 1;
        const uint8_t* p = &rPixels[((size_t)y * uWidth + x) * 4];
        Rgb  c  = {p[0], p[1], p[2]};
        bool bOk;
        char szExpected[64];
        if (rProbe.eKind == PROBE_WARM)
        {
            // Lighting changes the brightness, so only the order of the channels is tested: (90,
            // 60, 20) passes, while (90, 75, 20) fails because green may be at most 70.
            bOk = c.r >= 40 && c.r >= c.g + 20 && c.r >= c.b + 60;
            std::snprintf(szExpected, sizeof(szExpected), "warm (red above green and blue)");
        }
        else
        {
            const Rgb& e = rProbe.Expected;
            bOk = std::abs(c.r - e.r) <= s_nTolerance && std::abs(c.g - e.g) <= s_nTolerance &&
                  std::abs(c.b - e.b) <= s_nTolerance;
            std::snprintf(szExpected, sizeof(szExpected), "(%d, %d, %d) +-%d", e.r, e.g, e.b, s_nTolerance);
        }
        std::printf("sample_host: probe %-26s at %3u,%3u: (%3d, %3d, %3d), expected %s: %s\n", rProbe.pszName, x, y,
                    c.r, c.g, c.b, szExpected, bOk ? "ok" : "WRONG");
        // A miss does not end the loop, so one run reports all the probes.
        bAll = bAll && bOk;
    }
    return bAll;
}

} // namespace sample
