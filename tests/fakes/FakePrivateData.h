// The private data of a fake object (SetPrivateData, GetPrivateData), kept
// as Direct3D and DXGI keep it: bytes by GUID, replaced by a later set and
// removed by a set without data. Debug names arrive here
// (WKPDID_D3DDebugObjectName).
#pragma once

#include <windows.h>
#include <dxgi.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

namespace ko_test
{

class CFakePrivateData
{
public:
    HRESULT Set(REFGUID guid, UINT uSize, const void* pData)
    {
        ++m_uSets;
        if (!uSize || !pData)
        {
            m_Data.erase(guid);
            return S_OK;
        }
        m_Data[guid].assign((const BYTE*)pData, (const BYTE*)pData + uSize);
        return S_OK;
    }
    HRESULT Get(REFGUID guid, UINT* puSize, void* pData) const
    {
        if (!puSize)
            return E_INVALIDARG;
        std::map<GUID, std::vector<BYTE>, GuidLess>::const_iterator it = m_Data.find(guid);
        if (it == m_Data.end())
        {
            *puSize = 0;
            return DXGI_ERROR_NOT_FOUND;
        }
        const UINT uHeld = (UINT)it->second.size();
        if (!pData)
        {
            *puSize = uHeld;
            return S_OK;
        }
        if (*puSize < uHeld)
        {
            *puSize = uHeld;
            return DXGI_ERROR_MORE_DATA;
        }
        memcpy(pData, it->second.data(), uHeld);
        *puSize = uHeld;
        return S_OK;
    }
    // The bytes held under guid as text; empty when there are none.
    std::string Text(REFGUID guid) const
    {
        std::map<GUID, std::vector<BYTE>, GuidLess>::const_iterator it = m_Data.find(guid);
        return it == m_Data.end() ? std::string() : std::string(it->second.begin(), it->second.end());
    }
    // Sets so far, removals included.
    UINT Sets() const { return m_uSets; }

private:
    struct GuidLess
    {
        bool operator()(const GUID& rA, const GUID& rB) const { return memcmp(&rA, &rB, sizeof(GUID)) < 0; }
    };
    std::map<GUID, std::vector<BYTE>, GuidLess> m_Data;
    UINT                                        m_uSets = 0;
};

} // namespace ko_test
