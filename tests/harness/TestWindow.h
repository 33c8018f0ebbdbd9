// A small real window on the virtual display, for the swap chain, resize and
// reset tests. Borderless, so its client area is its whole size.
#pragma once

#include <windows.h>

namespace ko_test
{

class CTestWindow
{
public:
    // A window whose client area is uWidth x uHeight, hidden unless bShown.
    CTestWindow(UINT uWidth, UINT uHeight, bool bShown = false);
    ~CTestWindow();
    CTestWindow(const CTestWindow&) = delete;
    CTestWindow& operator=(const CTestWindow&) = delete;

    HWND Handle() const { return m_hWnd; }
    bool Ok() const { return m_hWnd != nullptr; }

    // Gives the client area that size (beyond the screen's too) and pumps the
    // messages that follows; true once GetClientRect reports it.
    bool Resize(UINT uWidth, UINT uHeight);
    SIZE ClientSize() const;
    // WM_SIZE messages received so far, creation included.
    UINT SizeMessages() const { return m_uSizeMessages; }

    // Dispatches whatever waits in this thread's queue.
    static void PumpMessages();

private:
    static LRESULT CALLBACK _WindowProc(HWND hWnd, UINT uMessage, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd          = nullptr;
    UINT m_uSizeMessages = 0;
};

} // namespace ko_test
