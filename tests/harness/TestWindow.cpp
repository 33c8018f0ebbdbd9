/*
 * Makes a borderless top-level window and keeps its messages moving without a message loop of the
 * test's own. The constructor passes the object's address to CreateWindowExA, and _WindowProc
 * stores it in the window so that size messages reach the right counter. Creation, resizing and
 * destruction each pump the thread's queue before they return.
 */
#include "harness/TestWindow.h"

namespace ko_test
{

namespace
{

const char s_szClassName[] = "KoTestWindow";

bool RegisterTestClass(WNDPROC pfnProc)
{
    static bool s_bRegistered = false;
    if (!s_bRegistered)
    {
        WNDCLASSEXA Class   = {};
        Class.cbSize        = sizeof(Class);
        Class.lpfnWndProc   = pfnProc;
        Class.hInstance     = GetModuleHandleA(nullptr);
        Class.hCursor       = LoadCursorA(nullptr, IDC_ARROW);
        Class.lpszClassName = s_szClassName;
        // A class that already exists counts as success. After any other failure the flag stays
        // false, so the next window tries again.
        s_bRegistered       = RegisterClassExA(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    return s_bRegistered;
}

} // namespace

CTestWindow::CTestWindow(UINT uWidth, UINT uHeight, bool bShown)
{
    if (!RegisterTestClass(&CTestWindow::_WindowProc))
        return;
    m_hWnd = CreateWindowExA(0, s_szClassName, "ko test window", WS_POPUP | (bShown ? WS_VISIBLE : 0), 0, 0,
                             (int)uWidth, (int)uHeight, nullptr, nullptr, GetModuleHandleA(nullptr), this);
    PumpMessages();
}

CTestWindow::~CTestWindow()
{
    if (m_hWnd)
    {
        // Clears the stored address first, so messages sent while the window is being destroyed no
        // longer touch this object.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
    PumpMessages();
}

bool CTestWindow::Resize(UINT uWidth, UINT uHeight)
{
    if (!m_hWnd)
        return false;
    SetWindowPos(m_hWnd, nullptr, 0, 0, (int)uWidth, (int)uHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
    const SIZE Size = ClientSize();
    // Compares what the window really got, so a size that was clamped returns false.
    return Size.cx == (LONG)uWidth && Size.cy == (LONG)uHeight;
}

SIZE CTestWindow::ClientSize() const
{
    RECT Client = {};
    if (m_hWnd)
        GetClientRect(m_hWnd, &Client);
    SIZE Size = {Client.right - Client.left, Client.bottom - Client.top};
    return Size;
}

void CTestWindow::PumpMessages()
{
    MSG Message;
    while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&Message);
        DispatchMessageA(&Message);
    }
}

LRESULT CALLBACK CTestWindow::_WindowProc(HWND hWnd, UINT uMessage, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the pointer given to CreateWindowExA. Messages that arrive before it,
    // such as the first WM_GETMINMAXINFO, find a null pWindow.
    if (uMessage == WM_NCCREATE)
    {
        const CREATESTRUCTA* pCreate = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
    }
    CTestWindow* pWindow = reinterpret_cast<CTestWindow*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    switch (uMessage)
    {
    case WM_GETMINMAXINFO: // no clamping to the screen: a test chooses any size
    {
        MINMAXINFO* pInfo       = reinterpret_cast<MINMAXINFO*>(lParam);
        // By default Windows limits a window to about the screen's size; these limits let Resize
        // go up to 16384 each way.
        pInfo->ptMaxTrackSize.x = pInfo->ptMaxSize.x = 16384;
        pInfo->ptMaxTrackSize.y = pInfo->ptMaxSize.y = 16384;
        return 0;
    }
    case WM_SIZE:
        if (pWindow)
            ++pWindow->m_uSizeMessages;
        break;
    default:
        break;
    }
    return DefWindowProcA(hWnd, uMessage, wParam, lParam);
}

} // namespace ko_test
