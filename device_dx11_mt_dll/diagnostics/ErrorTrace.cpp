/*
 * Turns an HRESULT into one error line in the log: its name, description, function and line
 * number, with the failed call appended when pszWhat is given.
 */
#include "diagnostics/ErrorTrace.h"

void TraceDXError(unsigned uHr, const char* pszFunction, int nLine, const char* pszWhat)
{
    const char* pszName        = GetDXErrorString((HRESULT)uHr);
    const char* pszDescription = GetDXErrorDescription((HRESULT)uHr);
    if (!pszFunction || !pszName || !pszDescription)
        return;

    if (pszWhat)
        LogPrintf(LOG_ERROR, "DXErr: %s(%s) @ %s:%d, %s\n", pszName, pszDescription, pszFunction, nLine, pszWhat);
    else
        LogPrintf(LOG_ERROR, "DXErr: %s(%s) @ %s:%d\n", pszName, pszDescription, pszFunction, nLine);
}
