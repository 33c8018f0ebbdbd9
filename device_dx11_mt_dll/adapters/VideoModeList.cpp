/*
 * Builds the list of display modes one adapter can show, running from the constructor, so the
 * CDriver passed in must already hold its m_pAdapter. Enumerate walks the adapter's outputs, asks
 * each for its modes per back-buffer format, and passes every answer through _Merge, which keeps
 * one entry per width, height and format. If the outputs yield nothing, the fixed sizes go through
 * the same merge. GetCount and GetMode then read m_Modes, which keeps the order in which the
 * entries were first met.
 */
#include "adapters/VideoModeList.h"

#include <cstdlib>
#include <new>

#include "adapters/DriverList.h"
#include "diagnostics/ErrorTrace.h"
#include "diagnostics/NoThrow.h"
#include "platform/Platform.h"

namespace ko_graph_dx11
{

namespace
{

const UINT INITIAL_MODE_CAPACITY = 512;

// Back-buffer formats asked for. Only the first is asked for until an answer
// for it comes back empty.
const DXGI_FORMAT s_aeFormats[] = {
    DXGI_FORMAT_R8G8B8A8_UNORM,
    DXGI_FORMAT_R16G16B16A16_FLOAT,
    DXGI_FORMAT_R10G10B10A2_UNORM,
};
const UINT FORMAT_COUNT = sizeof(s_aeFormats) / sizeof(s_aeFormats[0]);

// Offered when no output lists a mode, e.g. on a render-only adapter.
const struct
{
    UINT uWidth;
    UINT uHeight;
} s_aFallbackSizes[] = {
    {1280, 768},  {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900},
    {1600, 900},  {1600, 1024}, {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200},
    {1920, 1440}, {2048, 1536}, {2560, 1440}, {2560, 1600}, {3840, 2160},
};

DXGI_MODE_DESC MakeMode(UINT uWidth, UINT uHeight)
{
    DXGI_MODE_DESC Mode   = {};
    Mode.Width            = uWidth;
    Mode.Height           = uHeight;
    Mode.RefreshRate      = {60, 1};
    Mode.Format           = DXGI_FORMAT_R8G8B8A8_UNORM;
    Mode.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE;
    Mode.Scaling          = DXGI_MODE_SCALING_CENTERED;
    return Mode;
}

// A denominator of 0 stands for 1.
float RefreshRateOf(const DXGI_RATIONAL& rRate)
{
    // A rate of 0 loses every comparison in _Merge against a known one; {60000, 1001} gives about
    // 59.94 and {60, 0} gives 60.
    if (rRate.Numerator == 0)
        return 0.0f;
    if (rRate.Denominator == 0)
        return (float)rRate.Numerator;
    return (float)rRate.Numerator / (float)rRate.Denominator;
}

// Over a remote desktop connection DXGI lists no modes; the desktop's own
// resolution stands in for them.
bool GetRemoteDesktopMode(DXGI_MODE_DESC* pMode)
{
    if (Platform().pfnGetSystemMetrics(SM_REMOTESESSION) == 0)
        return false;
    DEVMODEA DevMode = {};
    // EnumDisplaySettingsA requires dmSize to be set before the call.
    DevMode.dmSize   = sizeof(DevMode);
    if (!Platform().pfnEnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &DevMode))
        return false;
    *pMode = MakeMode(DevMode.dmPelsWidth, DevMode.dmPelsHeight);
    return true;
}

} // namespace

CVideoModeList::CVideoModeList(CDriver* pDriver) : m_pDriver(pDriver)
{
    Enumerate();
}

CVideoModeList::~CVideoModeList()
{
}

UINT CVideoModeList::GetCount() const
{
    return (UINT)m_Modes.size();
}

const CVideoMode* CVideoModeList::GetMode(UINT uIndex) const
{
    if (uIndex >= m_Modes.size())
        return nullptr;
    // The pointer leads into the vector, so it holds until Enumerate runs again.
    return &m_Modes[uIndex];
}

bool CVideoModeList::_Merge(const DXGI_MODE_DESC& rMode)
{
    for (CVideoMode& rStored : m_Modes)
    {
        // Scanline order and scaling are not compared: modes that differ in them share the entry,
        // which keeps those of the first one met.
        if (rStored.Width == rMode.Width && rStored.Height == rMode.Height && rStored.Format == rMode.Format)
        {
            if (RefreshRateOf(rMode.RefreshRate) > RefreshRateOf(rStored.RefreshRate))
                rStored.RefreshRate = rMode.RefreshRate;
            return true;
        }
    }
    CVideoMode NewMode;
    static_cast<DXGI_MODE_DESC&>(NewMode) = rMode;
    return TryInsert(m_Modes, NewMode);
}

bool CVideoModeList::_AppendFallbackModes()
{
    for (const auto& rSize : s_aFallbackSizes)
    {
        if (!_Merge(MakeMode(rSize.uWidth, rSize.uHeight)))
            return false;
    }
    return true;
}

bool CVideoModeList::Enumerate()
{
    KO_FUNCTION("CVideoModeList::Enumerate");
    bool            bResult   = false;
    bool            bRetCode  = false;
    HRESULT         hr        = S_OK;
    IDXGIOutput*    pOutput   = nullptr;
    DXGI_MODE_DESC* pDesc     = nullptr;
    UINT            uCapacity = INITIAL_MODE_CAPACITY;
    UINT            uFormats  = 1;
    UINT            uOutput   = 0;

    // A second run starts from an empty list, and a run that fails on its first checks leaves it
    // empty.
    m_Modes.clear();

    LOG_PROCESS_ERROR_AT(m_pDriver, 32);
    LOG_PROCESS_ERROR_AT(m_pDriver->m_pAdapter, 33);

    pDesc = static_cast<DXGI_MODE_DESC*>(malloc(sizeof(DXGI_MODE_DESC) * uCapacity));
    LOG_PROCESS_ERROR_AT(pDesc, 36);

    for (uOutput = 0;; ++uOutput)
    {
        // Lets the output of the previous round go before EnumOutputs overwrites the pointer.
        KO_RELEASE(pOutput);
        hr = m_pDriver->m_pAdapter->EnumOutputs(uOutput, &pOutput);
        if (FAILED(hr))
            pOutput = nullptr; // a failed call hands out nothing to release
        if (hr == DXGI_ERROR_NOT_FOUND)
            break;
        LOG_COM_PROCESS_ERROR_AT(hr, "EnumOutputs", 44);
        LOG_PROCESS_ERROR(pOutput);

        for (UINT uFormat = 0; uFormat < uFormats; ++uFormat)
        {
            const DXGI_FORMAT eFormat = s_aeFormats[uFormat];
            UINT uCount = uCapacity;
            hr = pOutput->GetDisplayModeList(eFormat, DXGI_ENUM_MODES_SCALING, &uCount, pDesc);
            if (hr == DXGI_ERROR_NOT_FOUND)
                break;
            // The desktop's mode is put into the buffer as an answer of one entry, so it takes the
            // same way through _Merge as a real answer.
            if (hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE && eFormat == DXGI_FORMAT_R8G8B8A8_UNORM &&
                GetRemoteDesktopMode(&pDesc[0]))
            {
                hr     = S_OK;
                uCount = 1;
            }
            // The buffer was too small: ask for the count alone, make a buffer of that size and
            // ask again. With 700 modes the 512 entries give way to 700.
            if (hr == DXGI_ERROR_MORE_DATA)
            {
                uCount = 0;
                hr     = pOutput->GetDisplayModeList(eFormat, DXGI_ENUM_MODES_SCALING, &uCount, nullptr);
                if (FAILED(hr))
                    uCount = 0;
                if (uCount > 0)
                {
                    free(pDesc);
                    uCapacity = uCount;
                    pDesc     = static_cast<DXGI_MODE_DESC*>(malloc(sizeof(DXGI_MODE_DESC) * (size_t)uCapacity));
                    LOG_PROCESS_ERROR_AT(pDesc, 83);
                    hr = pOutput->GetDisplayModeList(eFormat, DXGI_ENUM_MODES_SCALING, &uCount, pDesc);
                }
            }
            // A failed answer lists nothing, whatever it left in the count.
            if (FAILED(hr))
                uCount = 0;
            // The list may change between the calls, so the count is held to what pDesc has room
            // for.
            if (uCount > uCapacity)
                uCount = uCapacity;

            // The loop condition reads uFormats again, so the other two formats are tried on this
            // output at once, and on each later output too.
            if (uCount == 0 && uFormat == 0)
                uFormats = FORMAT_COUNT;

            for (UINT uMode = 0; uMode < uCount; ++uMode)
            {
                bRetCode = _Merge(pDesc[uMode]);
                LOG_PROCESS_ERROR(bRetCode);
            }
        }
    }

    if (m_Modes.empty())
    {
        bRetCode = _AppendFallbackModes();
        LOG_PROCESS_ERROR(bRetCode);
    }

    bResult = true;
Exit0:
    // pDesc may be null here, after a failed check or allocation; free accepts that.
    free(pDesc);
    KO_RELEASE(pOutput);
    return bResult;
}

} // namespace ko_graph_dx11
