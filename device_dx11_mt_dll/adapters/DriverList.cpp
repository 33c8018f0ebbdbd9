/*
 * Builds the list of DXGI adapters, one CDriver record for each, holding the adapter reference and
 * a video mode list. Constructing a CDriverList runs Enumerate, which drops earlier records and
 * the factory before it asks DXGI again. The constructor ignores its result, so a failed
 * enumeration shows only as an empty or shorter list. A record's memory size stays 0 until
 * GetDescription has succeeded once.
 */
#include "adapters/DriverList.h"

#include <cwchar>
#include <new>

#include "diagnostics/ErrorTrace.h"
#include "diagnostics/NoThrow.h"
#include "platform/Platform.h"

namespace ko_graph_dx11
{

// Takes over the caller's adapter reference without adding one; the destructor releases it. The
// mode list may be null after a failed allocation, and GetVideoModeList then tries again.
CDriver::CDriver(IDXGIAdapter* pAdapter)
    : m_pAdapter(pAdapter), m_pVideoModeList(nullptr), dedicatedVideoMemoryMB(0)
{
    m_szDescription[0] = '\0';
    m_pVideoModeList   = new (std::nothrow) CVideoModeList(this);
}

CDriver::~CDriver()
{
    delete m_pVideoModeList;
    m_pVideoModeList = nullptr;
    KO_RELEASE(m_pAdapter);
}

// Returns the record's own buffer, which each call rewrites. On failure the text is empty and the
// memory size keeps its previous value.
const char* CDriver::GetDescription()
{
    m_szDescription[0] = '\0';
    if (!m_pAdapter)
        return m_szDescription;

    DXGI_ADAPTER_DESC Desc = {};
    if (FAILED(m_pAdapter->GetDesc(&Desc)))
        return m_szDescription;

    // The description need not be terminated within its array.
    int nWideLength = (int)wcsnlen(Desc.Description, sizeof(Desc.Description) / sizeof(Desc.Description[0]));
    int nLength     = 0;
    // Given an explicit length, the conversion writes no terminator, so one is added below. It
    // returns 0 on failure, which leaves the text empty.
    if (nWideLength > 0)
        nLength = WideCharToMultiByte(CP_ACP, 0, Desc.Description, nWideLength, m_szDescription,
                                      DESCRIPTION_SIZE - 1, nullptr, nullptr);
    if (nLength < 0)
        nLength = 0;
    if (nLength > DESCRIPTION_SIZE - 2)
        nLength = DESCRIPTION_SIZE - 2;
    m_szDescription[nLength] = '\0';

    // Bytes to whole megabytes, rounded down: 8589934592 becomes 8192.
    dedicatedVideoMemoryMB = (UINT)(Desc.DedicatedVideoMemory >> 20);
    return m_szDescription;
}

UINT CDriver::GetDeviceId() const
{
    if (!m_pAdapter)
        return 0;
    DXGI_ADAPTER_DESC Desc = {};
    if (FAILED(m_pAdapter->GetDesc(&Desc)))
        return 0;
    return Desc.DeviceId;
}

CVideoModeList* CDriver::GetVideoModeList()
{
    if (!m_pVideoModeList)
        m_pVideoModeList = new (std::nothrow) CVideoModeList(this);
    return m_pVideoModeList;
}

CDriverList::CDriverList() : m_pFactory(nullptr)
{
    Enumerate();
}

CDriverList::~CDriverList()
{
    RemoveAll();
    KO_RELEASE(m_pFactory);
}

void CDriverList::RemoveAll()
{
    for (CDriver* pDriver : m_Drivers)
        delete pDriver;
    m_Drivers.clear();
}

int CDriverList::GetCount() const
{
    return (int)m_Drivers.size();
}

CDriver* CDriverList::GetDriver(UINT uIndex) const
{
    if (uIndex >= m_Drivers.size())
        return nullptr;
    return m_Drivers[uIndex];
}

bool CDriverList::Enumerate()
{
    KO_FUNCTION("CDriverList::Enumerate");
    bool          bResult   = false;
    bool          bAppended = false;
    HRESULT       hr        = S_OK;
    IDXGIAdapter* pAdapter  = nullptr;
    CDriver*      pDriver   = nullptr;
    UINT          uIndex    = 0;

    // Pointers handed out earlier by GetDriver dangle from here on.
    RemoveAll();
    KO_RELEASE(m_pFactory);

    hr = Platform().pfnCreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&m_pFactory));
    if (FAILED(hr))
        m_pFactory = nullptr;
    LOG_COM_PROCESS_ERROR_AT(hr, "CreateDXGIFactory", 41);
    LOG_PROCESS_ERROR_AT(m_pFactory, 42);

    for (uIndex = 0;; ++uIndex)
    {
        pAdapter = nullptr;
        hr       = m_pFactory->EnumAdapters(uIndex, &pAdapter);
        if (FAILED(hr))
            pAdapter = nullptr; // a failed call hands out nothing to release
        // Tested before the error check because the normal end of the list is itself a failure
        // code; a machine with no adapters thus still succeeds.
        if (hr == DXGI_ERROR_NOT_FOUND)
            break;
        // Any other failure ends the list too: the adapters found so far stay.
        LOG_COM_PROCESS_ERROR(hr, "EnumAdapters");
        LOG_PROCESS_ERROR(pAdapter);

        pDriver = new (std::nothrow) CDriver(pAdapter);
        if (pDriver)
            pAdapter = nullptr; // the record holds the reference now
        LOG_PROCESS_ERROR_AT(pDriver, 47);

        bAppended = TryInsert(m_Drivers, pDriver);
        // Deleting the record also releases the adapter, whose reference it already holds.
        if (!bAppended)
            delete pDriver;
        pDriver = nullptr;
        LOG_PROCESS_ERROR(bAppended);
    }

    bResult = true;
Exit0:
    // Still set only when no record took the reference over.
    KO_RELEASE(pAdapter);
    return bResult;
}

} // namespace ko_graph_dx11
