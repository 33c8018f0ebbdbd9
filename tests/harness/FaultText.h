// One line for an exception that ends a test process: its code, its address
// and where that lies (module and offset, for addr2line), and the thread.
// Both crash filters of the harness (the test binaries' and the random
// host's) write it.
#pragma once

#include <windows.h>

namespace ko_test
{

// Writes "exception 0x... at ADDRESS (module+0xOFFSET) on thread N" into
// pszText; never allocates (it runs inside a crash filter).
void FaultText(const EXCEPTION_POINTERS* pPointers, char* pszText, size_t uSize);

} // namespace ko_test
