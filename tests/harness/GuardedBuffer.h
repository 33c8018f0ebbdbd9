// Host memory that ends at a page with no access, for the tests that hand
// the device the host's buffers.
#pragma once

#include <windows.h>

#include <stddef.h>

namespace ko_test
{

// Host memory whose last byte sits right before a page with no access: a
// read or write one byte past it faults the test.
class CGuardedBuffer
{
public:
    explicit CGuardedBuffer(size_t uSize, BYTE byFill = 0xCD);
    ~CGuardedBuffer();
    CGuardedBuffer(const CGuardedBuffer&) = delete;
    CGuardedBuffer& operator=(const CGuardedBuffer&) = delete;

    BYTE*  Data() { return m_pbyData; }
    size_t Size() const { return m_uSize; }

private:
    BYTE*  m_pbyBase   = nullptr;
    size_t m_uReserved = 0;
    BYTE*  m_pbyData   = nullptr;
    size_t m_uSize     = 0;
};

} // namespace ko_test
