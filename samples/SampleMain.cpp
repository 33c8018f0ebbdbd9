// sample_host: loads device_dx11_mt.dll, opens a window, renders the scene
// for a number of frames with a resize halfway, writes screenshots as PNG and
// prints what each group of frames did. Every step that fails is named and
// ends the run with exit code 1.
//
//   sample_host.exe [--frames N] [--group N] [--size WxH] [--out DIR] [--check]
#include "SampleHost.h"

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sample
{

// The result is always false, so a caller can name the step and leave with a single return
// statement.
bool Fail(const char* pszStep)
{
    std::printf("sample_host: error: %s failed\n", pszStep);
    return false;
}

void CSampleNotify::OnDeviceCreated()
{
    std::printf("sample_host: notification: device created\n");
}

// The callback has no return value, so a failure is kept in m_bDepthFailed, which _Open and
// _Resize test once the device call that triggered it is back. *puResId is written only on
// success.
void CSampleNotify::CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId)
{
    // The device's depth buffer is a depth texture the host owns and may read.
    if (m_pDevice && m_pDevice->CreateTextureINTZ(ID_DEPTH, uWidth, uHeight))
    {
        *puResId = ID_DEPTH;
        std::printf("sample_host: notification: depth texture %ux%u created as ID %u\n", uWidth, uHeight, ID_DEPTH);
        return;
    }
    m_bDepthFailed = true;
    Fail("CreateTextureINTZ (the device's depth buffer)");
}

// Records the size the device reports, so that _Open and _Resize can compare it with the size they
// asked for.
void CSampleNotify::OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel, UINT uRefreshNumerator,
                                  UINT uTextureFormat)
{
    m_uResetWidth  = uWidth;
    m_uResetHeight = uHeight;
    ++m_uResets;
    std::printf("sample_host: notification: device reset: %ux%u, %u bits, %u Hz, texture format %u\n", uWidth,
                uHeight, uBitsPerPixel, uRefreshNumerator, uTextureFormat);
}

void CSampleNotify::OnDeviceLost()
{
    std::printf("sample_host: notification: device lost (its window-size resources are released)\n");
}

void CSampleNotify::OnDeviceDestroyed()
{
    std::printf("sample_host: notification: device destroyed\n");
}

void CSampleNotify::OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize)
{
    // The copy is made only when the sizes agree, since another size would mean another layout of
    // the structure. Otherwise m_Caps keeps its previous values, zeros at first, and those are
    // printed.
    if (pCaps && uSize == sizeof(DeviceCaps))
        m_Caps = *pCaps;
    std::printf("sample_host: notification: capabilities (%u bytes): textures up to %ux%u, anisotropy %u\n", uSize,
                m_Caps.uMaxTextureWidth, m_Caps.uMaxTextureHeight, m_Caps.uMaxAnisotropy);
}

} // namespace sample

using namespace sample;

namespace
{

struct Options
{
    UINT        uFrames = 120;
    UINT        uGroup  = 30;
    UINT        uWidth  = 320;
    UINT        uHeight = 240;
    std::string OutDir  = "screenshots";
    bool        bCheck  = false;
};

// Returns false after printing the reason, which main turns into exit code 2. An option that needs
// a value but comes last has a null pszValue, matches no branch and ends in the usage text.
bool ParseOptions(int argc, char** argv, Options& rOptions)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string Arg  = argv[i];
        const char* pszValue = i + 1 < argc ? argv[i + 1] : nullptr;
        if (Arg == "--check")
            rOptions.bCheck = true;
        else if (Arg == "--frames" && pszValue)
            rOptions.uFrames = (UINT)std::strtoul(argv[++i], nullptr, 10);
        else if (Arg == "--group" && pszValue)
            rOptions.uGroup = (UINT)std::strtoul(argv[++i], nullptr, 10);
        else if (Arg == "--out" && pszValue)
            rOptions.OutDir = argv[++i];
        else if (!(Arg == "--size" && pszValue &&
                   std::sscanf(argv[++i], "%ux%u", &rOptions.uWidth, &rOptions.uHeight) == 2))
        {
            std::printf("usage: sample_host [--frames N] [--group N] [--size WxH] [--out DIR] [--check]\n");
            return false;
        }
    }
    // Two frames are the least that leave one before the resize and one after it. The check also
    // catches text that is not a number: strtoul turns "--frames abc" into 0.
    if (rOptions.uFrames < 2 || rOptions.uGroup < 1 || rOptions.uWidth < 16 || rOptions.uHeight < 16)
    {
        std::printf("sample_host: at least 2 frames, groups of 1 and 16x16 pixels\n");
        return false;
    }
    return true;
}

// Set by WindowProc and polled by CSession::_Frames before each frame.
bool g_bQuit = false;

LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMessage, WPARAM wParam, LPARAM lParam)
{
    // WM_CLOSE is not passed on, because DefWindowProc would destroy the window while the device
    // still renders to it. The window lives until CSession::_Close.
    if (uMessage == WM_CLOSE)
    {
        g_bQuit = true;
        return 0;
    }
    return DefWindowProcA(hWnd, uMessage, wParam, lParam);
}

// Empties the queue and returns at once when nothing is waiting, so the render loop never blocks
// here.
void PumpMessages()
{
    MSG Message;
    while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&Message);
        DispatchMessageA(&Message);
    }
}

// Converts a client size to the full window size. The style and the missing menu must match those
// in OpenWindow, or the client area comes out wrong. Borders push left and top below zero, so the
// size is the difference of the edges.
SIZE OuterSize(UINT uClientWidth, UINT uClientHeight)
{
    RECT Rect = {0, 0, (LONG)uClientWidth, (LONG)uClientHeight};
    AdjustWindowRect(&Rect, WS_OVERLAPPEDWINDOW, FALSE);
    return {Rect.right - Rect.left, Rect.bottom - Rect.top};
}

HWND OpenWindow(UINT uWidth, UINT uHeight)
{
    WNDCLASSA Class     = {};
    Class.lpfnWndProc   = WindowProc;
    Class.hInstance     = GetModuleHandleA(nullptr);
    Class.lpszClassName = "device_dx11_mt_sample";
    Class.hCursor       = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&Class);
    SIZE Outer = OuterSize(uWidth, uHeight);
    HWND hWnd  = CreateWindowExA(0, Class.lpszClassName, "device_dx11_mt sample", WS_OVERLAPPEDWINDOW, 40, 40,
                                 Outer.cx, Outer.cy, nullptr, nullptr, Class.hInstance, nullptr);
    if (hWnd)
    {
        // Showing the window queues or sends size messages; they are handled here, before the
        // caller measures the client area.
        ShowWindow(hWnd, SW_SHOW);
        PumpMessages();
    }
    return hWnd;
}

// Windows can limit the size of a window, for example to the screen, so the size asked for is
// verified rather than assumed.
bool ClientSize(HWND hWnd, UINT uWidth, UINT uHeight)
{
    RECT Rect = {};
    GetClientRect(hWnd, &Rect);
    return (UINT)(Rect.right - Rect.left) == uWidth && (UINT)(Rect.bottom - Rect.top) == uHeight;
}

// Keeps the trailing slash so a name can be appended directly. Shaders are therefore found next to
// the executable, whatever the current directory is, while the log and a relative output folder
// depend on that directory.
std::string ModuleDir()
{
    char  szPath[MAX_PATH] = "";
    DWORD uLength          = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string Path(szPath, uLength);
    size_t      uSlash = Path.find_last_of("\\/");
    return uSlash == std::string::npos ? std::string() : Path.substr(0, uSlash + 1);
}

std::string FullPath(const std::string& rPath)
{
    char szFull[MAX_PATH] = "";
    if (!GetFullPathNameA(rPath.c_str(), MAX_PATH, szFull, nullptr))
        return rPath;
    return szFull;
}

// The newest file of the device's log tree (log/d3d11/<day>/<name>.log).
std::string NewestLog()
{
    std::string      Newest;
    WIN32_FIND_DATAA Day;
    HANDLE           hDays = FindFirstFileA("log/d3d11/*", &Day);
    if (hDays == INVALID_HANDLE_VALUE)
        return Newest;
    do
    {
        // Skips "." and ".." as well as plain files. A continue inside do-while jumps to the
        // condition, so FindNextFileA still moves on to the next entry.
        if (Day.cFileName[0] == '.' || !(Day.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        std::string      DayDir = std::string("log/d3d11/") + Day.cFileName + "/";
        WIN32_FIND_DATAA File;
        HANDLE           hFiles = FindFirstFileA((DayDir + "*.log").c_str(), &File);
        if (hFiles == INVALID_HANDLE_VALUE)
            continue;
        do
        {
            std::string Path = DayDir + File.cFileName;
            // The whole path is compared as text, so the day folder decides first and the file
            // name only within the same day. With no log at all the result stays empty, which Run
            // tests for.
            if (Path > Newest) // names carry the date and time
                Newest = Path;
        } while (FindNextFileA(hFiles, &File));
        FindClose(hFiles);
    } while (FindNextFileA(hDays, &Day));
    FindClose(hDays);
    return Newest;
}

void PrintFile(const std::string& rPath)
{
    FILE* pFile = std::fopen(rPath.c_str(), "rb");
    if (!pFile)
        return;
    char   szBuffer[4096];
    size_t uRead;
    while ((uRead = std::fread(szBuffer, 1, sizeof(szBuffer), pFile)) > 0)
        std::fwrite(szBuffer, 1, uRead, stdout);
    std::fclose(pFile);
}

// What the host asks about the chosen adapter before it opens a window.
void PrintAdapter(CRenderDeviceDX* pDevice)
{
    char szDescription[256] = "";
    char szMode[64]         = "(unknown)";
    UINT uMemoryMB          = 0;
    bool bInfo = pDevice->GetAdapterInfo(szDescription, (INT)sizeof(szDescription), 0, 0, szMode, (INT)sizeof(szMode),
                                         &uMemoryMB);
    std::printf("sample_host: adapter: %s\"%s\", desktop %s, %u MiB, preferred %d, %u display modes\n",
                bInfo ? "" : "(no answer) ", szDescription, szMode, uMemoryMB, (int)pDevice->IsPreferredAdapter(),
                pDevice->GetDisplayMode(nullptr, 0));
}

// Owns everything a run needs, from the DLL to the renderer, and takes it down in reverse
// dependency order in _Close. Run calls _Close itself and the destructor calls it again, so it has
// to cope with a session that is partly open or already closed.
class CSession
{
public:
    explicit CSession(const Options& rOptions) : m_Options(rOptions) {}
    ~CSession() { _Close(); }

    bool Run();

private:
    bool _Open();
    bool _Frames();
    bool _Resize(UINT uWidth, UINT uHeight);
    bool _Screenshot(UINT uFrame);
    void _PrintGroup(UINT uFirst, UINT uLast);
    void _Close();

    // Only a reference: the options must outlive the session, as they do in main, where Opts is
    // declared first.
    const Options&            m_Options;
    HMODULE                   m_hDll       = nullptr;
    CRenderDeviceOwner        m_Device;               // UnInit and destroy at the end
    CRenderDeviceDX*          m_pDevice    = nullptr; // m_Device's
    HWND                      m_hWnd       = nullptr;
    // True once CreateDevice has succeeded; _Close calls DestroyDevice only then.
    bool                      m_bCreated   = false;
    CSampleNotify             m_Notify;
    CShaderLibrary*           m_pShaders   = nullptr;
    CSampleRenderer*          m_pRenderer  = nullptr;
    UINT                      m_uWidth     = 0;
    UINT                      m_uHeight    = 0;
    FrameStats                m_Group;
    // The renderer's draw counter keeps running, so its value at the start of a group is
    // remembered and subtracted at the end.
    UINT                      m_uGroupDrawsStart = 0;
    bool                      m_bProbesOk  = true;
    std::vector<std::string>  m_Screenshots;
};

bool CSession::_Open()
{
    m_hDll = LoadLibraryA("device_dx11_mt.dll");
    if (!m_hDll)
    {
        std::printf("sample_host: cannot load device_dx11_mt.dll (error %lu)\n", GetLastError());
        return Fail("LoadLibrary");
    }
    m_Device  = CRenderDeviceOwner::Load(m_hDll);
    m_pDevice = m_Device.Get();
    std::printf("sample_host: CreateRenderDeviceDX returned %s\n", m_pDevice ? "a device" : "null");
    if (!m_pDevice)
        return Fail("CreateRenderDeviceDX");
    if (!m_pDevice->Init())
        return Fail("Init");
    PrintAdapter(m_pDevice);

    m_uWidth  = m_Options.uWidth;
    m_uHeight = m_Options.uHeight;
    m_hWnd    = OpenWindow(m_uWidth, m_uHeight);
    if (!m_hWnd)
        return Fail("CreateWindow");
    if (!ClientSize(m_hWnd, m_uWidth, m_uHeight))
        return Fail("sizing the window");

    // Both assignments come before CreateDevice, because the device asks for its depth texture
    // through the notification object, and that callback needs m_pDevice to create it.
    m_Notify.m_pDevice = m_pDevice;
    m_pDevice->SetNotify(&m_Notify);
    if (!m_pDevice->CreateDevice(m_hWnd, false, false, true))
        return Fail("CreateDevice");
    // Set before the checks below, so that a failure in one of them still leads to DestroyDevice.
    m_bCreated = true;
    // The callback has already named the failed step, so nothing more is printed.
    if (m_Notify.m_bDepthFailed)
        return false;
    if (m_Notify.m_uResets != 1 || m_Notify.m_uResetWidth != m_uWidth || m_Notify.m_uResetHeight != m_uHeight)
        return Fail("CreateDevice (no device reset of the window's size was notified)");

    // The renderer keeps a pointer to the shader library, so the library is created first and
    // deleted last.
    m_pShaders  = new CShaderLibrary(ModuleDir() + "sample_shaders\\");
    m_pRenderer = new CSampleRenderer(m_pDevice, m_pShaders);
    return m_pRenderer->CreateResources() && m_pRenderer->CreateTargets(m_uWidth, m_uHeight);
}

// The window changes first, then the device, then the renderer's targets, each relying on the size
// set by the one before. The stored size is updated only after the device has reported the new
// one.
bool CSession::_Resize(UINT uWidth, UINT uHeight)
{
    SIZE Outer = OuterSize(uWidth, uHeight);
    SetWindowPos(m_hWnd, nullptr, 0, 0, Outer.cx, Outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
    if (!ClientSize(m_hWnd, uWidth, uHeight))
        return Fail("resizing the window");
    if (!m_pDevice->ResetDevice())
        return Fail("ResetDevice");
    if (m_Notify.m_bDepthFailed)
        return false;
    // A missed notification would leave the old size here, such as 320x240 against an expected
    // 400x300.
    if (m_Notify.m_uResetWidth != uWidth || m_Notify.m_uResetHeight != uHeight)
        return Fail("ResetDevice (the device reset was not notified with the new size)");
    m_uWidth  = uWidth;
    m_uHeight = uHeight;
    std::printf("sample_host: window resized to %ux%u\n", uWidth, uHeight);
    return m_pRenderer->CreateTargets(uWidth, uHeight);
}

// Returns false only if reading back or writing fails. A wrong colour is merely noted in
// m_bProbesOk, so the run continues and Run decides at the end whether it counts.
bool CSession::_Screenshot(UINT uFrame)
{
    std::vector<uint8_t> Pixels;
    UINT                 uWidth = 0, uHeight = 0;
    if (!m_pRenderer->ReadBack(Pixels, uWidth, uHeight))
        return false;
    // The result is ignored because the folder may exist already; if it really cannot be created,
    // WritePng fails next. Only the last level of the path is created.
    CreateDirectoryA(m_Options.OutDir.c_str(), nullptr);
    char szName[64];
    // Frame 59 at 320x240 becomes /frame_059_320x240.png.
    std::snprintf(szName, sizeof(szName), "/frame_%03u_%ux%u.png", uFrame, uWidth, uHeight);
    std::string Path = m_Options.OutDir + szName;
    if (!WritePng(Path, Pixels, uWidth, uHeight))
        return false;
    m_Screenshots.push_back(FullPath(Path));
    std::printf("sample_host: screenshot of frame %u: %s\n", uFrame, m_Screenshots.back().c_str());
    if (!CheckProbes(Pixels, uWidth, uHeight))
        m_bProbesOk = false;
    return true;
}

void CSession::_PrintGroup(UINT uFirst, UINT uLast)
{
    UINT uDraws = m_pRenderer->DrawCount() - m_uGroupDrawsStart;
    // On a console the leading "\r" returns to the start of the progress line, so the summary
    // overwrites it. The draws belong to this group alone, while the state object count is printed
    // as the renderer gives it.
    std::printf("%ssample_host: frames %u-%u: %u frames, %u draws, %u state objects created, %.2f ms per frame\n",
                _isatty(_fileno(stdout)) ? "\r" : "", uFirst, uLast, m_Group.uFrames, uDraws,
                m_pRenderer->StateObjectCount(), m_Group.uFrames ? 1000.0 * m_Group.dSeconds / m_Group.uFrames : 0.0);
    m_Group            = FrameStats();
    m_uGroupDrawsStart = m_pRenderer->DrawCount();
}

// The run is split at uHalf: 120 frames give 0-59 at the first size and 60-119 at the second, with
// a screenshot of the last frame of each half.
bool CSession::_Frames()
{
    const UINT    uFrames = m_Options.uFrames;
    const UINT    uHalf   = uFrames / 2;
    const bool    bTty    = _isatty(_fileno(stdout)) != 0;
    LARGE_INTEGER Frequency;
    QueryPerformanceFrequency(&Frequency);
    UINT uGroupFirst = 0;
    for (UINT uFrame = 0; uFrame < uFrames && !g_bQuit; ++uFrame)
    {
        if (uFrame == uHalf)
        {
            // Closes a group cut short by the resize, so that no group mixes two sizes. With
            // groups of 50 in 120 frames this prints 50-59; with groups of 30, frame 60 already
            // starts a new group and nothing is printed.
            if (uFrame > uGroupFirst)
                _PrintGroup(uGroupFirst, uFrame - 1);
            uGroupFirst = uFrame;
            // Grows both sides by a quarter in whole numbers, so 320x240 becomes 400x300.
            if (!_Resize(m_uWidth * 5 / 4, m_uHeight * 5 / 4))
                return false;
        }
        LARGE_INTEGER Start, End;
        // The timed span runs from message handling to EndFrame. The resize above and the
        // screenshot below stay outside it, so they do not distort the average per frame.
        QueryPerformanceCounter(&Start);
        PumpMessages();
        // Two frames in flight: the frame slot alternates.
        if (!m_pDevice->BeginFrame((INT)(uFrame & 1)))
            return Fail("BeginFrame");
        if (!m_pRenderer->RenderFrame(uFrame))
            return false;
        m_pDevice->EndFrame();
        QueryPerformanceCounter(&End);
        m_Group.dSeconds += (double)(End.QuadPart - Start.QuadPart) / (double)Frequency.QuadPart;
        ++m_Group.uFrames;

        if ((uFrame == uHalf - 1 || uFrame == uFrames - 1) && !_Screenshot(uFrame))
            return false;
        if (bTty)
        {
            std::printf("\rsample_host: frame %u/%u", uFrame + 1, uFrames);
            std::fflush(stdout);
        }
        // The last frame ends its group even if the group is not full.
        if (uFrame + 1 - uGroupFirst == m_Options.uGroup || uFrame == uFrames - 1)
        {
            _PrintGroup(uGroupFirst, uFrame);
            uGroupFirst = uFrame + 1;
        }
    }
    // A closed window counts as a failure, even when the close arrives during the last frame.
    if (g_bQuit)
        return Fail("rendering (the window was closed)");
    return true;
}

// The order matters: the renderer releases its resources while the device exists, the device goes
// before the window it draws to, and the DLL is unloaded last because the device's code lives in
// it. Clearing each pointer makes a second call do nothing.
void CSession::_Close()
{
    if (m_pRenderer)
        m_pRenderer->ReleaseResources();
    delete m_pRenderer;
    delete m_pShaders;
    m_pRenderer = nullptr;
    m_pShaders  = nullptr;
    if (m_pDevice)
    {
        // The depth texture belongs to the host, which created it in CreateDepthTexture, so the
        // host releases it before the device goes.
        m_pDevice->ReleaseTexture(ID_DEPTH);
        if (m_bCreated)
            m_pDevice->DestroyDevice();
        m_Device.Reset();
        m_pDevice = nullptr;
    }
    if (m_hWnd)
        DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    if (m_hDll)
        FreeLibrary(m_hDll);
    m_hDll = nullptr;
}

bool CSession::Run()
{
    bool bOk = _Open() && _Frames();
    // Must come before _Close, which deletes the renderer.
    if (bOk && m_pRenderer)
        std::printf("sample_host: upscaling %s\n",
                    m_pRenderer->UsesUpscaler() ? "ran through DLSS" : "not available (rendered at full size)");
    _Close();
    // Looked up after _Close, when the device has been shut down and can add nothing more to its
    // log. A failed run prints the whole log, a good one just its path.
    std::string Log = NewestLog();
    if (!bOk && !Log.empty())
    {
        std::printf("sample_host: the device's log (%s):\n", Log.c_str());
        PrintFile(Log);
    }
    else if (!Log.empty())
        std::printf("sample_host: the device's log: %s\n", FullPath(Log).c_str());
    // Screenshots are listed after a failed run too, since those taken before the failure are on
    // disk.
    for (const std::string& rPath : m_Screenshots)
        std::printf("sample_host: PNG %s\n", rPath.c_str());
    if (!bOk)
        return false;
    // Wrong colours fail the run only with --check; without it they just show in the probe lines.
    if (m_Options.bCheck && !m_bProbesOk)
        return Fail("checking the screenshots' colours");
    return true;
}

} // namespace

// Exit codes: 0 for a complete run, 1 for a failed step and 2 for bad options.
int main(int argc, char** argv)
{
    Options Opts;
    if (!ParseOptions(argc, argv, Opts))
        return 2;
    CSession Session(Opts);
    bool     bOk = Session.Run();
    std::printf("sample_host: %s\n", bOk ? "done" : "stopped at the step named above");
    return bOk ? 0 : 1;
}
