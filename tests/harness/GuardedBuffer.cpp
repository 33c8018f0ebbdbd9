/*
 * Allocates whole pages plus one, closes the last one and puts the data flush against it.
 */
#include "harness/GuardedBuffer.h"

#include <string.h>

namespace ko_test
{

CGuardedBuffer::CGuardedBuffer(size_t uSize, BYTE byFill) : m_uSize(uSize)
{
    SYSTEM_INFO Info;
    GetSystemInfo(&Info);
    size_t uPage = Info.dwPageSize;
    // With pages of 4096 bytes, 100 bytes give uData 4096 and data starting at offset 3996.
    size_t uData = (uSize + uPage - 1) / uPage * uPage;
    m_uReserved  = uData + uPage;
    m_pbyBase    = (BYTE*)VirtualAlloc(nullptr, m_uReserved, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!m_pbyBase)
        return;
    DWORD dwOld = 0;
    VirtualProtect(m_pbyBase + uData, uPage, PAGE_NOACCESS, &dwOld);
    m_pbyData = m_pbyBase + uData - uSize;
    memset(m_pbyData, byFill, uSize);
}

CGuardedBuffer::~CGuardedBuffer()
{
    if (m_pbyBase)
        VirtualFree(m_pbyBase, 0, MEM_RELEASE);
}

} // namespace ko_test
