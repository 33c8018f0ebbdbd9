#include "diagnostics/ThreadCheck.h"

#include "diagnostics/Log.h"

#if !defined(KO_DX11_THREAD_CHECK)
#define KO_DX11_THREAD_CHECK 0
#endif

namespace ko_graph_dx11
{

bool ReadThreadCheck()
{
    char  szValue[4];
    DWORD dwLength = GetEnvironmentVariableA("KO_DX11_THREAD_CHECK", szValue, sizeof(szValue));
    if (dwLength == 1 && (szValue[0] == '0' || szValue[0] == '1'))
        return szValue[0] == '1';
    return KO_DX11_THREAD_CHECK != 0;
}

CThreadCheck::CThreadCheck() : m_dwOwnerThread(ReadThreadCheck() ? GetCurrentThreadId() : 0)
{
}

void CThreadCheck::_Check(const char* pszSlot)
{
    const DWORD dwThread = GetCurrentThreadId();
    if (dwThread == m_dwOwnerThread || m_bReported.load(std::memory_order_relaxed))
        return;
    if (m_bReported.exchange(true))
        return;
    LogPrintf(LOG_WARN,
              "Thread check: ko_graph_dx11::CRenderDeviceD3D11::%s called on thread %lu; the device was made on "
              "thread %lu, whose calls alone it expects (reported once).\n",
              pszSlot, (unsigned long)dwThread, (unsigned long)m_dwOwnerThread);
}

} // namespace ko_graph_dx11
