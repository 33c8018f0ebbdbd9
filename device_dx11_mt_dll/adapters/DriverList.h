// The display adapters of the machine and the choice among them.
#pragma once

#include <dxgi.h>

#include <vector>

#include "adapters/VideoModeList.h"

namespace ko_graph_dx11
{

// One adapter and the display modes of its outputs.
class CDriver
{
public:
    // Takes over the caller's reference to pAdapter and lists its modes.
    explicit CDriver(IDXGIAdapter* pAdapter);
    ~CDriver();

    CDriver(const CDriver&) = delete;
    CDriver& operator=(const CDriver&) = delete;

    // The adapter's description in the ANSI code page ("" without an
    // adapter); refreshes dedicatedVideoMemoryMB. The text stays valid until
    // the next call.
    const char*     GetDescription();
    UINT            GetDeviceId() const;
    // Made on first use if the record has none.
    CVideoModeList* GetVideoModeList();

    IDXGIAdapter*   m_pAdapter;               // owned
    CVideoModeList* m_pVideoModeList;         // owned
    UINT            dedicatedVideoMemoryMB;   // 0 until GetDescription has run

private:
    enum { DESCRIPTION_SIZE = 1024 };
    char m_szDescription[DESCRIPTION_SIZE];
};

// Every DXGI adapter of the machine, in enumeration order.
class CDriverList
{
public:
    CDriverList();
    ~CDriverList();

    CDriverList(const CDriverList&) = delete;
    CDriverList& operator=(const CDriverList&) = delete;

    bool     Enumerate();
    void     RemoveAll();
    int      GetCount() const;
    CDriver* GetDriver(UINT uIndex) const;

    IDXGIFactory*         m_pFactory; // owned
    std::vector<CDriver*> m_Drivers;  // owned
};

} // namespace ko_graph_dx11
