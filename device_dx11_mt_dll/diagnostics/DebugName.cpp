#include "diagnostics/DebugName.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace ko_graph_dx11
{

namespace
{

// Direct3D objects and DXGI objects keep private data alike. The name goes
// in without its terminator, as the debuggers read it. Whether a cut text
// makes vsnprintf answer its full length or -1 depends on the C runtime, so
// the length is taken from the buffer.
template <typename TObject>
void SetDebugNameV(TObject* pObject, const char* pszFormat, va_list Args)
{
    if (!pObject)
        return;
    char szName[DEBUG_NAME_MAX + 1];
    szName[0] = 0;
    vsnprintf(szName, sizeof(szName), pszFormat, Args);
    szName[DEBUG_NAME_MAX] = 0;
    UINT uLength = (UINT)strlen(szName);
    if (uLength)
        pObject->SetPrivateData(WKPDID_D3DDebugObjectName, uLength, szName);
}

} // namespace

void SetDebugName(ID3D11DeviceChild* pObject, const char* pszFormat, ...)
{
    va_list Args;
    va_start(Args, pszFormat);
    SetDebugNameV(pObject, pszFormat, Args);
    va_end(Args);
}

void SetDebugName(IDXGIObject* pObject, const char* pszFormat, ...)
{
    va_list Args;
    va_start(Args, pszFormat);
    SetDebugNameV(pObject, pszFormat, Args);
    va_end(Args);
}

} // namespace ko_graph_dx11
