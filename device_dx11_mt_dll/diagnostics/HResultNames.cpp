// Names and descriptions of HRESULT codes, looked up by exact value.
#include "diagnostics/ErrorTrace.h"

#include <stddef.h>
#include <stdint.h>

namespace
{

struct HResultRow
{
    uint32_t    uValue;
    const char* pszName;
    const char* pszDescription; // null: no description
};

// Sorted by value; tools/hresult/gen_hresult_table.py writes the rows.
constexpr HResultRow s_aRows[] = {
#include "diagnostics/HResultTable.inc"
};
constexpr size_t s_nRows = sizeof(s_aRows) / sizeof(s_aRows[0]);

// Evaluated at compile time; equal neighbours fail too, so a repeated value stops the build.
constexpr bool IsStrictlySorted()
{
    for (size_t i = 1; i < s_nRows; ++i)
    {
        if (s_aRows[i - 1].uValue >= s_aRows[i].uValue)
            return false;
    }
    return true;
}
static_assert(IsStrictlySorted(), "the lookup is a binary search over unique values");

// Finds the first row not below the value. Codes compare as unsigned, so failures, whose top bit
// is set, sort after successes. Looking for 4 in rows 1, 3, 5 ends at index 2, and since 5 is not
// 4 the result is null.
const HResultRow* FindRow(HRESULT hr)
{
    const uint32_t uValue = (uint32_t)hr;
    size_t         nLow   = 0;
    size_t         nHigh  = s_nRows;
    while (nLow < nHigh)
    {
        size_t nMid = nLow + (nHigh - nLow) / 2;
        if (s_aRows[nMid].uValue < uValue)
            nLow = nMid + 1;
        else
            nHigh = nMid;
    }
    return (nLow < s_nRows && s_aRows[nLow].uValue == uValue) ? &s_aRows[nLow] : nullptr;
}

} // namespace

const char* GetDXErrorString(HRESULT hr)
{
    const HResultRow* pRow = FindRow(hr);
    return pRow ? pRow->pszName : "Unknown";
}

// A code can have a name and still give "n/a" here, when its row holds no description.
const char* GetDXErrorDescription(HRESULT hr)
{
    const HResultRow* pRow = FindRow(hr);
    return (pRow && pRow->pszDescription) ? pRow->pszDescription : "n/a";
}
