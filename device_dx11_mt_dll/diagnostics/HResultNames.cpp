// Placeholder table: replaced by the full HRESULT name and description tables.
#include "diagnostics/ErrorTrace.h"

const char* GetDXErrorString(HRESULT hr)
{
    switch ((unsigned)hr)
    {
    case 0x887A0005u: return "DXGI_ERROR_DEVICE_REMOVED";
    case 0x80070057u: return "E_INVALIDARG";
    case 0x8007000Eu: return "E_OUTOFMEMORY";
    default: return "Unknown";
    }
}

const char* GetDXErrorDescription(HRESULT hr)
{
    switch ((unsigned)hr)
    {
    case 0x887A0005u: return "Hardware device removed.";
    case 0x80070057u: return "An invalid parameter was passed to the returning function";
    case 0x8007000Eu: return "Ran out of memory";
    default: return "n/a";
    }
}
