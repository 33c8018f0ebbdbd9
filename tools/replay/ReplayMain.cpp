// replay: renders a trace again through device_dx11_mt.dll.
//
//   replay TRACE [--frames A-B] [--screenshots DIR] [--compare] [--stats] [--loop N]
//
// Exit code 0 when the trace was replayed to its end (and, with --compare,
// no result or out value differed), 1 otherwise, with the reason printed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Replayer.h"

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

namespace
{

const char s_szUsage[] = "usage: replay TRACE [--frames A-B] [--screenshots DIR] [--compare] [--stats] [--loop N]\n";

// Returning 0 for WM_CLOSE keeps DefWindowProcA from destroying the window, so the handle the
// device was given stays valid until the replay is over.
LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMessage, WPARAM wParam, LPARAM lParam)
{
    if (uMessage == WM_CLOSE)
        return 0; // the trace decides when the session ends
    return DefWindowProcA(hWnd, uMessage, wParam, lParam);
}

// PeekMessageA returns at once when the queue is empty, so this drains what is waiting and never
// blocks. Window calls it after creating or resizing the window.
void PumpMessages()
{
    MSG Message;
    while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&Message);
        DispatchMessageA(&Message);
    }
}

// AdjustWindowRect grows a client rectangle by the border and caption, which pushes left and top
// below zero; the outer size is therefore right minus left, not right alone. The style must be the
// one CreateWindowExA gets, or the client area comes out wrong.
SIZE OuterSize(uint32_t uWidth, uint32_t uHeight)
{
    RECT Rect = {0, 0, (LONG)uWidth, (LONG)uHeight};
    AdjustWindowRect(&Rect, WS_OVERLAPPEDWINDOW, FALSE);
    return {Rect.right - Rect.left, Rect.bottom - Rect.top};
}

// The replayer reaches the window, the PNG writer and the DLL's exports through this object. The
// three function pointers stay null until main fills them in, and each method that uses one
// tolerates null.
class CProgram final : public ko_replay::CReplayPlatform
{
public:
    // The first call creates the window and later ones resize the same one, so the handle does not
    // change over a replay. main calls it with the header's size, the replayer again for each
    // captured device creation or reset.
    HWND Window(uint32_t uWidth, uint32_t uHeight) override
    {
        // One zero dimension replaces both: 0x600 becomes 320x240, and the check below then
        // measures against 320x240.
        if (!uWidth || !uHeight)
        {
            uWidth  = 320;
            uHeight = 240;
        }
        SIZE Outer = OuterSize(uWidth, uHeight);
        if (!m_hWnd)
        {
            WNDCLASSA Class     = {};
            Class.lpfnWndProc   = WindowProc;
            Class.hInstance     = GetModuleHandleA(nullptr);
            Class.lpszClassName = "device_dx11_mt_replay";
            Class.hCursor       = LoadCursor(nullptr, IDC_ARROW);
            RegisterClassA(&Class);
            m_hWnd = CreateWindowExA(0, Class.lpszClassName, "device_dx11_mt replay", WS_OVERLAPPEDWINDOW, 40, 40,
                                     Outer.cx, Outer.cy, nullptr, nullptr, Class.hInstance, nullptr);
            if (m_hWnd)
                ShowWindow(m_hWnd, SW_SHOW);
        }
        else
            SetWindowPos(m_hWnd, nullptr, 0, 0, Outer.cx, Outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpMessages();
        RECT Rect = {};
        GetClientRect(m_hWnd, &Rect);
        // Windows can limit a window to what the desktop allows, so the client area is measured
        // after the resize. A mismatch is reported and the replay goes on with the size it got.
        if ((uint32_t)(Rect.right - Rect.left) != uWidth || (uint32_t)(Rect.bottom - Rect.top) != uHeight)
            std::printf("replay: warning: the window's client area is %ldx%ld, not the captured %ux%u\n",
                        Rect.right - Rect.left, Rect.bottom - Rect.top, uWidth, uHeight);
        return m_hWnd;
    }
    // The pixels are four bytes each with no padding between rows, hence a stride of uWidth * 4.
    bool WritePng(const std::string& rPath, const uint8_t* pbyPixels, uint32_t uWidth, uint32_t uHeight) override
    {
        if (!stbi_write_png(rPath.c_str(), (int)uWidth, (int)uHeight, 4, pbyPixels, (int)(uWidth * 4)))
        {
            std::printf("replay: cannot write %s\n", rPath.c_str());
            return false;
        }
        return true;
    }
    void DestroyDevice(CRenderDeviceDX* pDevice) override
    {
        if (m_pfnDestroy)
            m_pfnDestroy(pDevice);
    }
    // Without the export this answers false, which the replayer takes as "no statistics" and not
    // as an error.
    bool GetStats(CRenderDeviceDX* pDevice, RenderDeviceStatsDX* pStats) override
    {
        return m_pfnStats && m_pfnStats(pDevice, pStats);
    }
    void FreeMemory(void* pMemory) override
    {
        if (m_pfnFree)
            m_pfnFree(pMemory);
    }

    HWND                       m_hWnd       = nullptr;
    PFN_DestroyRenderDeviceDX  m_pfnDestroy = nullptr;
    PFN_GetRenderDeviceStatsDX m_pfnStats   = nullptr;
    PFN_FreeRenderDeviceMemoryDX m_pfnFree  = nullptr;
};

// Appends to rBytes in pieces of 64 KiB. fread gives 0 both at the end and on an error, so ferror
// decides which it was; an empty file succeeds with no bytes.
bool ReadFile(const char* pszPath, std::vector<uint8_t>& rBytes)
{
    FILE* pFile = std::fopen(pszPath, "rb");
    if (!pFile)
        return false;
    uint8_t abyChunk[1 << 16];
    size_t  uRead;
    while ((uRead = std::fread(abyChunk, 1, sizeof(abyChunk), pFile)) > 0)
        rBytes.insert(rBytes.end(), abyChunk, abyChunk + uRead);
    bool bOk = !std::ferror(pFile);
    std::fclose(pFile);
    return bOk;
}

// Accepts "A-B" with A <= B, or a single "A". The trailing %c catches leftovers: "3-7" converts
// two fields and passes, "3-7x" converts three and fails. "7-3" fails the order test, and the
// second pattern refuses it too because its %c takes the '-'. The outputs are written on success
// only.
bool ParseRange(const char* pszText, uint32_t& ruFirst, uint32_t& ruLast)
{
    unsigned uFirst = 0, uLast = 0;
    char     cEnd   = 0;
    if (std::sscanf(pszText, "%u-%u%c", &uFirst, &uLast, &cEnd) == 2 && uFirst <= uLast)
    {
        ruFirst = uFirst;
        ruLast  = uLast;
        return true;
    }
    if (std::sscanf(pszText, "%u%c", &uFirst, &cEnd) == 1)
    {
        ruFirst = ruLast = uFirst;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    ko_replay::ReplayOptions Options;
    const char*              pszTrace = nullptr;
    // An option whose value is missing or unusable matches no branch and ends in the usage text,
    // as does a second trace name.
    for (int i = 1; i < argc; ++i)
    {
        std::string Arg      = argv[i];
        const bool  bHasNext = i + 1 < argc;
        if (Arg == "--compare")
            Options.bCompare = true;
        else if (Arg == "--stats")
            Options.bStats = true;
        else if (Arg == "--frames" && bHasNext && ParseRange(argv[i + 1], Options.uFirstFrame, Options.uLastFrame))
            ++i;
        else if (Arg == "--screenshots" && bHasNext)
            Options.ScreenshotDir = argv[++i];
        else if (Arg == "--loop" && bHasNext && std::atoi(argv[i + 1]) >= 1)
            Options.uLoops = (uint32_t)std::atoi(argv[++i]);
        else if (!pszTrace && Arg.size() && Arg[0] != '-')
            pszTrace = argv[i];
        else
        {
            std::printf("%s", s_szUsage);
            return 1;
        }
    }
    if (!pszTrace)
    {
        std::printf("%s", s_szUsage);
        return 1;
    }

    std::vector<uint8_t> Trace;
    if (!ReadFile(pszTrace, Trace))
    {
        std::printf("replay: cannot read %s\n", pszTrace);
        return 1;
    }
    // Replayer keeps pointers to the trace's bytes and to Program, so both are declared before it
    // and must not change place while it lives.
    CProgram                     Program;
    ko_replay::CReplayer         Replayer(Trace.data(), Trace.size(), Options, &Program);
    ko_graph_dx11::trace::TraceHeader Header;
    std::string                  Error;
    if (!Replayer.ReadHeader(Header, Error))
    {
        std::printf("replay: %s: %s\n", pszTrace, Error.c_str());
        return 1;
    }
    std::printf("replay: %s: trace format %u.%u, library %s, adapter \"%s\", window %ux%u, %zu bytes\n", pszTrace,
                (unsigned)Header.uMajor, (unsigned)Header.uMinor, Header.LibraryVersion.c_str(),
                Header.AdapterDescription.c_str(), Header.uClientWidth, Header.uClientHeight, Trace.size());

    HMODULE hDll = LoadLibraryA("device_dx11_mt.dll");
    if (!hDll)
    {
        std::printf("replay: cannot load device_dx11_mt.dll (error %lu)\n", GetLastError());
        return 1;
    }
    // The detour through void* avoids GCC's warning about casting between unrelated function
    // pointer types.
    auto pfnCreate = reinterpret_cast<PFN_CreateRenderDeviceDX>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "CreateRenderDeviceDX")));
    Program.m_pfnDestroy = reinterpret_cast<PFN_DestroyRenderDeviceDX>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "DestroyRenderDeviceDX")));
    Program.m_pfnStats = reinterpret_cast<PFN_GetRenderDeviceStatsDX>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "GetRenderDeviceStatsDX")));
    Program.m_pfnFree = reinterpret_cast<PFN_FreeRenderDeviceMemoryDX>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "FreeRenderDeviceMemoryDX")));
    // The statistics and free exports may be absent, since CProgram checks those pointers before
    // use; a device cannot be made or given back without the other two.
    if (!pfnCreate || !Program.m_pfnDestroy)
    {
        std::printf("replay: device_dx11_mt.dll lacks CreateRenderDeviceDX or DestroyRenderDeviceDX\n");
        return 1;
    }
    Program.Window(Header.uClientWidth, Header.uClientHeight);
    // Run takes the device over and destroys it on each of its ways out, so main must not use or
    // destroy pDevice afterwards.
    CRenderDeviceDX* pDevice = pfnCreate();
    if (!pDevice)
    {
        std::printf("replay: CreateRenderDeviceDX returned null\n");
        return 1;
    }

    LARGE_INTEGER Frequency, Start, End;
    QueryPerformanceFrequency(&Frequency);
    QueryPerformanceCounter(&Start);
    ko_replay::ReplayResult Result = Replayer.Run(pDevice);
    QueryPerformanceCounter(&End);
    // The time covers all of Run, including skipped frames, screenshots and the device's
    // destruction, so the printed rate is not a pure rendering rate.
    const double dSeconds = (double)(End.QuadPart - Start.QuadPart) / (double)Frequency.QuadPart;

    for (const std::string& rPath : Result.Screenshots)
        std::printf("replay: screenshot %s\n", rPath.c_str());
    std::printf("replay: %llu calls, %u frames in %.3f s (%.1f frames per second)\n",
                (unsigned long long)Result.uCalls, Result.uFrames, dSeconds,
                dSeconds > 0.0 ? Result.uFrames / dSeconds : 0.0);
    if (!Result.bOk)
    {
        std::printf("replay: %s\n", Result.Error.c_str());
        return 1;
    }
    if (Options.bCompare)
    {
        if (Result.uDifferences)
        {
            std::printf("replay: %llu differences; the first: %s\n", (unsigned long long)Result.uDifferences,
                        Result.FirstDifference.c_str());
            return 1;
        }
        std::printf("replay: every result and out value equals the trace's\n");
    }
    return 0;
}
