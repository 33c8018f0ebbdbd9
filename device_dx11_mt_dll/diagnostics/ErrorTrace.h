// The check-and-exit convention of every operation, and HRESULT tracing.
//
// An operation that can fail names itself once with KO_FUNCTION and has one
// exit, labelled Exit0, that releases what it acquired and returns the failure
// value. Checks jump there:
//
//     bool CFoo::Bar()
//     {
//         KO_FUNCTION("CFoo::Bar");
//         bool bResult = false;
//         ...
//         LOG_PROCESS_ERROR(pObject);
//         hr = pDevice->CreateBuffer(...);
//         LOG_COM_PROCESS_ERROR(hr, "CreateBuffer");
//         bResult = true;
//     Exit0:
//         KO_RELEASE(pObject);
//         return bResult;
//     }
//
// The _AT forms report a fixed line number instead of the source line: some
// line numbers are part of what the log promises.
//
// The second form, for a refusal the log promises no line for (a hot path's
// dropped write, a lookup of an unknown ID, an argument the operation
// ignores), returns the failure value at once, without KO_FUNCTION or Exit0:
//
//     if ((unsigned long long)uStart + uCount > uCapacity)
//         return;
//
// Nothing throws out of the library: objects are made with new (std::nothrow)
// and containers grow through TryInsert (diagnostics/NoThrow.h); either
// failure is then checked like any other.
#pragma once

#include <windows.h>

#include "diagnostics/ComRef.h"
#include "diagnostics/Log.h"

#define KO_FUNCTION(pszName) static const char* const s_pszKoFunction = "ko_graph_dx11::" pszName

// A body shared by several operations reports the condition text of the
// operation it serves: pszCondition stands for the condition in the log.
#define LOG_PROCESS_ERROR_TEXT_AT(Condition, pszCondition, nLine)                                       \
    do                                                                                                 \
    {                                                                                                  \
        if (!(Condition))                                                                              \
        {                                                                                              \
            LogPrintf(LOG_DEBUG, "LOG_PROCESS_ERROR(%s) at line %d in %s\n", (pszCondition), (int)(nLine), \
                      s_pszKoFunction);                                                                \
            goto Exit0;                                                                                \
        }                                                                                              \
    } while (0)

#define LOG_PROCESS_ERROR_AT(Condition, nLine) LOG_PROCESS_ERROR_TEXT_AT(Condition, #Condition, nLine)

#define LOG_PROCESS_ERROR(Condition) LOG_PROCESS_ERROR_AT(Condition, __LINE__)

// Traces a failed HRESULT with the name of the failed call and leaves.
#define LOG_COM_PROCESS_ERROR_AT(hrResult, pszWhat, nLine)                     \
    do                                                                         \
    {                                                                          \
        HRESULT hrKoChecked = (hrResult);                                      \
        if (FAILED(hrKoChecked))                                               \
        {                                                                      \
            TraceDXError((unsigned)hrKoChecked, s_pszKoFunction, (int)(nLine), (pszWhat)); \
            goto Exit0;                                                        \
        }                                                                      \
    } while (0)

#define LOG_COM_PROCESS_ERROR(hrResult, pszWhat) LOG_COM_PROCESS_ERROR_AT(hrResult, pszWhat, __LINE__)

void TraceDXError(unsigned uHr, const char* pszFunction, int nLine, const char* pszWhat);

// Symbolic name of an HRESULT, "Unknown" when it has none; never null.
const char* GetDXErrorString(HRESULT hr);
// English description of an HRESULT, "n/a" when it has none; never null.
const char* GetDXErrorDescription(HRESULT hr);
