/*
 * Formats an exception into one line in the caller's buffer, using only stack memory of its own.
 */
#include "harness/FaultText.h"

#include <stdio.h>

namespace ko_test
{

void FaultText(const EXCEPTION_POINTERS* pPointers, char* pszText, size_t uSize)
{
    const EXCEPTION_RECORD* pRecord = pPointers ? pPointers->ExceptionRecord : nullptr;
    if (!pRecord)
    {
        snprintf(pszText, uSize, "exception of unknown kind on thread %lu", GetCurrentThreadId());
        return;
    }
    HMODULE hModule            = nullptr;
    char    szModule[MAX_PATH] = "?";
    // The unchanged-refcount flag means that no module reference has to be freed.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(pRecord->ExceptionAddress), &hModule))
        GetModuleFileNameA(hModule, szModule, sizeof(szModule));
    // When no module holds the address, hModule stays null and the printed offset is the whole
    // address.
    snprintf(pszText, uSize, "exception 0x%08lx at %p (%s+0x%llx) on thread %lu", (unsigned long)pRecord->ExceptionCode,
             pRecord->ExceptionAddress, szModule,
             (unsigned long long)((const char*)pRecord->ExceptionAddress - (const char*)hModule),
             GetCurrentThreadId());
}

} // namespace ko_test
