// The thread check: every slot is the render thread's, the one that made the
// device. With the setting KO_DX11_THREAD_CHECK on, the first slot called from
// another thread writes one WARN line naming both threads; nothing is
// stopped or changed. A build definition gives the default (0, off); the
// environment variable of the same name, read when the device is made,
// overrides it (1 on, 0 off).
//
// Off, a slot pays one test of a member; on, a call of GetCurrentThreadId.
#pragma once

#include <windows.h>

#include <atomic>

namespace ko_graph_dx11
{

// The setting in force: the environment's value when it is 0 or 1, else the build's.
bool ReadThreadCheck();

class CThreadCheck
{
public:
    CThreadCheck();
    CThreadCheck(const CThreadCheck&) = delete;
    CThreadCheck& operator=(const CThreadCheck&) = delete;

    // pszSlot: the slot's name, as the line gives it.
    void Check(const char* pszSlot)
    {
        if (m_dwOwnerThread != 0)
            _Check(pszSlot);
    }
    // The thread that made the device; 0 while the check is off.
    DWORD OwnerThread() const { return m_dwOwnerThread; }

private:
    void _Check(const char* pszSlot);

    DWORD             m_dwOwnerThread;
    std::atomic<bool> m_bReported{false}; // one line per device, whichever threads race
};

} // namespace ko_graph_dx11
