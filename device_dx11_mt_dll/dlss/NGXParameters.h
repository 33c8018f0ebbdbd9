// The NGX parameter block: names to typed values, kept in the order in which
// each name was first set. It never allocates after its construction: a block
// has room for NGX_MAX_PARAMETERS names of up to NGX_MAX_PARAMETER_NAME - 1
// characters; a set beyond that is dropped and the name reads as missing.
#pragma once

#include "dlss/NGX.h"

namespace ko_graph_dx11
{

enum
{
    NGX_MAX_PARAMETERS     = 160,
    NGX_MAX_PARAMETER_NAME = 64,
};

enum NGXValueKind : unsigned char
{
    NGX_VALUE_UNSIGNED = 0,
    NGX_VALUE_INT      = 1,
    NGX_VALUE_FLOAT    = 2,
    NGX_VALUE_DOUBLE   = 3,
    NGX_VALUE_RESOURCE = 4,
};

struct NGXParameterEntry
{
    unsigned int uHash;
    NGXValueKind eKind;
    char         szName[NGX_MAX_PARAMETER_NAME];
    union
    {
        unsigned int    uValue;
        int             nValue;
        float           fValue;
        double          dValue;
        ID3D11Resource* pResource;
    };
};

class CNGXParameterBlock
{
public:
    CNGXParameterBlock() = default;
    CNGXParameterBlock(const CNGXParameterBlock&) = delete;
    CNGXParameterBlock& operator=(const CNGXParameterBlock&) = delete;

    void SetUI(const char* pszName, unsigned int uValue);
    void SetI(const char* pszName, int nValue);
    void SetF(const char* pszName, float fValue);
    void SetD(const char* pszName, double dValue);
    void SetResource(const char* pszName, ID3D11Resource* pResource);

    // FAIL_InvalidParameter for a null name or output, or a number read as a
    // resource (and the reverse); FAIL_UnsupportedParameter for a name never set.
    NVSDK_NGX_Result GetUI(const char* pszName, unsigned int* puValue) const;
    NVSDK_NGX_Result GetI(const char* pszName, int* pnValue) const;
    NVSDK_NGX_Result GetF(const char* pszName, float* pfValue) const;
    NVSDK_NGX_Result GetD(const char* pszName, double* pdValue) const;
    NVSDK_NGX_Result GetResource(const char* pszName, ID3D11Resource** ppResource) const;

    // The entries, in the order their names were first set.
    unsigned int             GetCount() const { return m_uCount; }
    const NGXParameterEntry& GetEntry(unsigned int uIndex) const { return m_aEntries[uIndex]; }
    // The entry of a name, or null.
    const NGXParameterEntry* Find(const char* pszName) const;

private:
    const NGXParameterEntry* _Find(const char* pszName, unsigned int uHash) const;
    NGXParameterEntry*       _Entry(const char* pszName);
    template <typename T>
    void                     _Set(const char* pszName, NGXValueKind eKind, T NGXParameterEntry::*pValue, T Value);
    NVSDK_NGX_Result         _GetNumber(const char* pszName, NGXValueKind eKind, void* pValue) const;

    unsigned int      m_uCount   = 0;
    unsigned int      m_uNextSet = 0; // the entry after the last one set
    NGXParameterEntry m_aEntries[NGX_MAX_PARAMETERS];
};

} // namespace ko_graph_dx11

// The SDK's name for the block; the layer keeps its live blocks in a list.
struct NVSDK_NGX_Parameter final : public ko_graph_dx11::CNGXParameterBlock
{
    NVSDK_NGX_Parameter* m_pNextLive = nullptr;
};
