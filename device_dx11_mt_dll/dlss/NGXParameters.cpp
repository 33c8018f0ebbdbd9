/*
 * Stores named, typed values in a fixed array of entries and reads them back, converting between
 * the numeric kinds. All setters pass through _Set and _Entry, which find or append the entry for
 * a name; the numeric getters share _GetNumber, and GetResource does its own check of the kind.
 * Entries are not removed or reordered here, so an entry keeps its index, and m_uNextSet relies on
 * that to guess which one is set next.
 */
#include "dlss/NGXParameters.h"

#include <cstring>

namespace ko_graph_dx11
{

namespace
{

// FNV-1a: the hash is compared before the name, so a set rarely compares text.
unsigned int HashName(const char* pszName, size_t* puLength)
{
    unsigned int uHash   = 2166136261u;
    size_t       uLength = 0;
    for (; pszName[uLength]; ++uLength)
    {
        // The cast keeps characters above 127 from being sign-extended, which would flip the upper
        // bits of the hash as well.
        uHash ^= (unsigned char)pszName[uLength];
        uHash *= 16777619u;
    }
    *puLength = uLength;
    return uHash;
}

// Plain C++ casts: a float 1.75 reads as int 1, an int -1 as unsigned 4294967295. The default case
// takes the entry for a double, so a resource must be ruled out by the caller, as _GetNumber does.
template <typename T>
T ConvertEntry(const NGXParameterEntry& rEntry)
{
    switch (rEntry.eKind)
    {
    case NGX_VALUE_UNSIGNED: return (T)rEntry.uValue;
    case NGX_VALUE_INT:      return (T)rEntry.nValue;
    case NGX_VALUE_FLOAT:    return (T)rEntry.fValue;
    default:                 return (T)rEntry.dValue;
    }
}

} // namespace

const NGXParameterEntry* CNGXParameterBlock::_Find(const char* pszName, unsigned int uHash) const
{
    for (unsigned int i = 0; i < m_uCount; ++i)
    {
        const NGXParameterEntry& rEntry = m_aEntries[i];
        // Different names can share a hash, so the text still decides.
        if (rEntry.uHash == uHash && strcmp(rEntry.szName, pszName) == 0)
            return &rEntry;
    }
    return nullptr;
}

const NGXParameterEntry* CNGXParameterBlock::Find(const char* pszName) const
{
    if (!pszName)
        return nullptr;
    size_t uLength = 0;
    return _Find(pszName, HashName(pszName, &uLength));
}

// Returns the entry to write for a name, appending one if it is new, or null if the name is null,
// too long or finds the block full. The value and kind of a new entry are not set here; _Set must
// fill them in at once.
NGXParameterEntry* CNGXParameterBlock::_Entry(const char* pszName)
{
    if (!pszName)
        return nullptr;
    size_t             uLength = 0;
    unsigned int       uHash   = HashName(pszName, &uLength);
    // A frame sets the same names in the same order: try the entry after the
    // last one set before searching.
    NGXParameterEntry* pEntry = m_uNextSet < m_uCount ? &m_aEntries[m_uNextSet] : nullptr;
    // Example: A, B and C were set, so m_uNextSet is 3 and equals m_uCount. Setting A again has no
    // guess and searches; it finds index 0 and m_uNextSet becomes 1. B and C then match at the
    // first try.
    if (!pEntry || pEntry->uHash != uHash || strcmp(pEntry->szName, pszName) != 0)
        pEntry = const_cast<NGXParameterEntry*>(_Find(pszName, uHash));
    if (pEntry)
    {
        m_uNextSet = (unsigned int)(pEntry - m_aEntries) + 1;
        return pEntry;
    }
    // Tested only after the search, so known names can still be changed in a full block. A name of
    // exactly NGX_MAX_PARAMETER_NAME characters is refused, because its terminator needs a place
    // too.
    if (uLength >= NGX_MAX_PARAMETER_NAME || m_uCount >= NGX_MAX_PARAMETERS)
        return nullptr;
    pEntry        = &m_aEntries[m_uCount++];
    m_uNextSet    = m_uCount;
    pEntry->uHash = uHash;
    memcpy(pEntry->szName, pszName, uLength + 1);
    return pEntry;
}

// pValue selects the field to write and eKind records it for the readers, so the two must always
// belong together. A name that _Entry refuses is dropped without notice.
template <typename T>
void CNGXParameterBlock::_Set(const char* pszName, NGXValueKind eKind, T NGXParameterEntry::*pValue, T Value)
{
    if (NGXParameterEntry* pEntry = _Entry(pszName))
    {
        pEntry->eKind   = eKind;
        pEntry->*pValue = Value;
    }
}

void CNGXParameterBlock::SetUI(const char* pszName, unsigned int uValue)
{
    _Set(pszName, NGX_VALUE_UNSIGNED, &NGXParameterEntry::uValue, uValue);
}

void CNGXParameterBlock::SetI(const char* pszName, int nValue)
{
    _Set(pszName, NGX_VALUE_INT, &NGXParameterEntry::nValue, nValue);
}

void CNGXParameterBlock::SetF(const char* pszName, float fValue)
{
    _Set(pszName, NGX_VALUE_FLOAT, &NGXParameterEntry::fValue, fValue);
}

void CNGXParameterBlock::SetD(const char* pszName, double dValue)
{
    _Set(pszName, NGX_VALUE_DOUBLE, &NGXParameterEntry::dValue, dValue);
}

void CNGXParameterBlock::SetResource(const char* pszName, ID3D11Resource* pResource)
{
    _Set(pszName, NGX_VALUE_RESOURCE, &NGXParameterEntry::pResource, pResource);
}

// eKind is the type the caller wants, not the stored one, and pValue must point to exactly that
// type because it is cast without a check. *pValue is written only on success.
NVSDK_NGX_Result CNGXParameterBlock::_GetNumber(const char* pszName, NGXValueKind eKind, void* pValue) const
{
    // Find would also answer null for a null name, but that would be reported as an unknown
    // parameter instead of a bad argument.
    if (!pszName || !pValue)
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    const NGXParameterEntry* pEntry = Find(pszName);
    if (!pEntry)
        return NVSDK_NGX_Result_FAIL_UnsupportedParameter;
    if (pEntry->eKind == NGX_VALUE_RESOURCE)
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    switch (eKind)
    {
    case NGX_VALUE_UNSIGNED: *static_cast<unsigned int*>(pValue) = ConvertEntry<unsigned int>(*pEntry); break;
    case NGX_VALUE_INT:      *static_cast<int*>(pValue) = ConvertEntry<int>(*pEntry); break;
    case NGX_VALUE_FLOAT:    *static_cast<float*>(pValue) = ConvertEntry<float>(*pEntry); break;
    default:                 *static_cast<double*>(pValue) = ConvertEntry<double>(*pEntry); break;
    }
    return NVSDK_NGX_Result_Success;
}

NVSDK_NGX_Result CNGXParameterBlock::GetUI(const char* pszName, unsigned int* puValue) const
{
    return _GetNumber(pszName, NGX_VALUE_UNSIGNED, puValue);
}

NVSDK_NGX_Result CNGXParameterBlock::GetI(const char* pszName, int* pnValue) const
{
    return _GetNumber(pszName, NGX_VALUE_INT, pnValue);
}

NVSDK_NGX_Result CNGXParameterBlock::GetF(const char* pszName, float* pfValue) const
{
    return _GetNumber(pszName, NGX_VALUE_FLOAT, pfValue);
}

NVSDK_NGX_Result CNGXParameterBlock::GetD(const char* pszName, double* pdValue) const
{
    return _GetNumber(pszName, NGX_VALUE_DOUBLE, pdValue);
}

// No reference is added for the caller, who must not release the pointer on account of this call.
// A resource that was set to null reads back as null with Success; only a name never set gives
// UnsupportedParameter.
NVSDK_NGX_Result CNGXParameterBlock::GetResource(const char* pszName, ID3D11Resource** ppResource) const
{
    if (!pszName || !ppResource)
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    const NGXParameterEntry* pEntry = Find(pszName);
    if (!pEntry)
        return NVSDK_NGX_Result_FAIL_UnsupportedParameter;
    if (pEntry->eKind != NGX_VALUE_RESOURCE)
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    *ppResource = pEntry->pResource;
    return NVSDK_NGX_Result_Success;
}

} // namespace ko_graph_dx11
