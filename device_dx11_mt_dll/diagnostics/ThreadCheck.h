// The thread check: every slot is the render thread's, the one that made the
// device. With the setting KO_DX11_THREAD_CHECK on (device/DeviceOptions.h;
// a build definition gives its default, 0, off), the first slot called from
// another thread writes one WARN line naming both threads; nothing is
// stopped or changed.
//
// Off, a slot pays one test of a member; on, a call of GetCurrentThreadId.
#pragma once

#include <windows.h>

#include <atomic>

namespace ko_graph_dx11
{

class CThreadCheck
{
public:
    CThreadCheck() = default;
    CThreadCheck(const CThreadCheck&) = delete;
    CThreadCheck& operator=(const CThreadCheck&) = delete;

    // pszSlot: the slot's name, as the line gives it.
    void Check(const char* pszSlot)
    {
        if (m_dwOwnerThread != 0)
            _Check(pszSlot);
    }
    // Run by the device's constructor with the setting: the calling thread
    // becomes the device's.
    void Start(bool bOn) { m_dwOwnerThread = bOn ? GetCurrentThreadId() : 0; }
    // The thread that made the device; 0 while the check is off.
    DWORD OwnerThread() const { return m_dwOwnerThread; }

private:
    void _Check(const char* pszSlot);

    DWORD             m_dwOwnerThread = 0;
    std::atomic<bool> m_bReported{false}; // one line per device, whichever threads race
};

} // namespace ko_graph_dx11
