/*
 * Logs one warning when a call comes from a thread other than the recorded owner.
 */
#include "diagnostics/ThreadCheck.h"

#include "diagnostics/Log.h"

namespace ko_graph_dx11
{

void CThreadCheck::_Check(const char* pszSlot)
{
    const DWORD dwThread = GetCurrentThreadId();
    if (dwThread == m_dwOwnerThread || m_bReported.load(std::memory_order_relaxed))
        return;
    // The relaxed load above keeps later calls cheap; this exchange lets exactly one of several
    // racing threads write the line.
    if (m_bReported.exchange(true))
        return;
    LogPrintf(LOG_WARN,
              "Thread check: ko_graph_dx11::CRenderDeviceD3D11::%s called on thread %lu; the device was made on "
              "thread %lu, whose calls alone it expects (reported once).\n",
              pszSlot, (unsigned long)dwThread, (unsigned long)m_dwOwnerThread);
}

} // namespace ko_graph_dx11
