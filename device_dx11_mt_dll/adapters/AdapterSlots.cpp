// The adapter choice and the host's questions about the chosen adapter.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "adapters/DriverList.h"
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "platform/Platform.h"
#include "resources/DxgiFormats.h"

namespace ko_graph_dx11
{

namespace
{

// Returned by GetVideoMemorySize while no adapter is chosen. It fits an unsigned 32-bit value but
// not a signed one.
const UINT NO_ADAPTER_VIDEO_MEMORY_MB = 4000000000u;

// The desktop's current mode as "width x height, refresh rate, format";
// false when the desktop's settings cannot be read.
bool FormatDesktopMode(char* pszText, size_t uSize)
{
    // dmSize has to be set before the call, because it tells the system which layout of the
    // structure the caller was built with.
    DEVMODEA DevMode = {};
    DevMode.dmSize   = sizeof(DevMode);
    if (!Platform().pfnEnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &DevMode))
        return false;
    // The last number is a constant, not something read from the desktop: a 1920 by 1080 desktop
    // at 60 Hz gives "1920x1080,60,28".
    int nLength = snprintf(pszText, uSize, "%dx%d,%d,%d", (int)DevMode.dmPelsWidth, (int)DevMode.dmPelsHeight,
                           (int)DevMode.dmDisplayFrequency, (int)DXGI_FORMAT_R8G8B8A8_UNORM);
    // snprintf returns the length the whole text needs without its terminator, so a result equal
    // to uSize already means a cut text and is refused.
    return nLength >= 0 && (size_t)nLength < uSize;
}

bool Fits(const char* pszBuffer, INT nSize, const char* pszText)
{
    // Strictly less leaves room for the terminator: a text of 5 characters needs nSize 6. Testing
    // nSize > 0 first keeps a negative size from turning huge in the cast.
    return pszBuffer && nSize > 0 && strlen(pszText) < (size_t)nSize;
}

// Whole hertz, rounded up: 59.94 Hz is offered as 60.
UINT RefreshRateHz(const DXGI_RATIONAL& rRate)
{
    // Avoids the division by zero and takes the numerator as whole hertz, so 0/0 gives 0.
    if (rRate.Denominator == 0)
        return rRate.Numerator;
    const float fHz = ceilf((float)rRate.Numerator / (float)rRate.Denominator);
    // The largest numerators round up to 2^32 as floats, which no UINT holds.
    return fHz >= 4294967296.0f ? 0xFFFFFFFFu : (UINT)fHz;
}

} // namespace

// The size goes to the system in dmSize, so a build whose headers lay the structure out
// differently stops here.
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA of the desktop query");

bool CRenderDeviceD3D11::_IsPreferredDriver(CDriver* pDriver)
{
    if (!pDriver)
        return false;
    const char* pszDescription = pDriver->GetDescription();
    // An Intel adapter counts only when the high byte of its device id's low 16 bits is 0x56:
    // 0x56A0 passes, 0x4680 does not.
    if (strstr(pszDescription, "Intel"))
        return (pDriver->GetDeviceId() & 0xFF00) == 0x5600;
    return strstr(pszDescription, "Microsoft") == nullptr;
}

bool CRenderDeviceD3D11::_SelectDriver()
{
    if (!m_pDriverList)
        return false;
    const int nCount = m_pDriverList->GetCount();
    if (nCount <= 0)
    {
        LogPrintf(LOG_ERROR, "Not find the video driver.\n");
        return false;
    }

    LogPrintf(LOG_INFO, "Enum Video Driver:\n");
    for (int i = 0; i < nCount; ++i)
        LogPrintf(LOG_INFO, "  %s\n", m_pDriverList->GetDriver((UINT)i)->GetDescription());

    // The preferred adapter with the most video memory; of equals, the
    // record at the lower address.
    CDriver* pBest = nullptr;
    for (int i = 0; i < nCount; ++i)
    {
        CDriver* pDriver = m_pDriverList->GetDriver((UINT)i);
        if (!_IsPreferredDriver(pDriver))
            continue;
        // The memory figures are current here, since _IsPreferredDriver has just called
        // GetDescription, which refreshes them. The address rule makes the choice independent of
        // list order.
        if (!pBest || pDriver->dedicatedVideoMemoryMB > pBest->dedicatedVideoMemoryMB ||
            (pDriver->dedicatedVideoMemoryMB == pBest->dedicatedVideoMemoryMB &&
             (uintptr_t)pDriver < (uintptr_t)pBest))
            pBest = pDriver;
    }
    // With no preferred adapter the last one listed is taken; nCount is above zero here, so that
    // index exists.
    m_pCurDriver = pBest ? pBest : m_pDriverList->GetDriver((UINT)(nCount - 1));

    LogPrintf(LOG_INFO, "    %s %s\n", "Selected", m_pCurDriver->GetDescription());
    return true;
}

// A text that does not fit its buffer is refused, not cut: nothing at all is
// written then.
bool CRenderDeviceD3D11::GetAdapterInfo(char* pszDescription, INT nDescriptionSize, KoIgnoredArg, KoIgnoredArg,
                                        char* pszMode, INT nModeSize, UINT* pVideoMemoryMB)
{
    m_ThreadCheck.Check("GetAdapterInfo");
    if (!m_pCurDriver)
        return false;

    // This call also refreshes dedicatedVideoMemoryMB, which is handed out at the end.
    const char* pszText = m_pCurDriver->GetDescription();
    if (!Fits(pszDescription, nDescriptionSize, pszText) || !pVideoMemoryMB)
        return false;

    char szMode[64];
    const bool bHasMode = FormatDesktopMode(szMode, sizeof(szMode));
    // An unreadable desktop mode is no failure: pszMode is then left untouched and may even be
    // null.
    if (bHasMode && !Fits(pszMode, nModeSize, szMode))
        return false;

    memcpy(pszDescription, pszText, strlen(pszText) + 1);
    if (bHasMode)
        memcpy(pszMode, szMode, strlen(szMode) + 1);
    *pVideoMemoryMB = m_pCurDriver->dedicatedVideoMemoryMB;
    return true;
}

UINT CRenderDeviceD3D11::GetDisplayMode(DisplayModeInfo* pModes, UINT nMaxModes)
{
    m_ThreadCheck.Check("GetDisplayMode");
    KO_FUNCTION("CRenderDeviceD3D11::GetDisplayMode");
    UINT            uResult        = 0;
    CVideoModeList* pVideoModeList = nullptr;
    UINT            uCount         = 0;

    LOG_PROCESS_ERROR_AT(m_pCurDriver, 3961);
    pVideoModeList = m_pCurDriver->GetVideoModeList();
    LOG_PROCESS_ERROR_AT(pVideoModeList, 3964);

    uCount = pVideoModeList->GetCount();
    // Without an array the call only asks for the number of modes, and nMaxModes is ignored.
    if (!pModes)
    {
        uResult = uCount;
        goto Exit0;
    }
    // With 40 modes and room for 10, the first 10 are written and 10 is returned, not 40.
    for (UINT i = 0; i < uCount && uResult < nMaxModes; ++i)
    {
        const CVideoMode* pMode = pVideoModeList->GetMode(i);
        DisplayModeInfo&  rInfo = pModes[uResult++];
        rInfo.uWidth            = pMode->Width;
        rInfo.uHeight           = pMode->Height;
        rInfo.uBitsPerPixel     = GetBitsPerPixel(pMode->Format);
        rInfo.uRefreshRate      = RefreshRateHz(pMode->RefreshRate);
    }
Exit0:
    return uResult;
}

UINT CRenderDeviceD3D11::GetVideoMemorySize()
{
    m_ThreadCheck.Check("GetVideoMemorySize");
    if (!m_pCurDriver)
        return NO_ADAPTER_VIDEO_MEMORY_MB;
    // This is the figure stored by the last successful GetDescription; the adapter is not asked
    // again.
    return m_pCurDriver->dedicatedVideoMemoryMB;
}

bool CRenderDeviceD3D11::IsPreferredAdapter()
{
    m_ThreadCheck.Check("IsPreferredAdapter");
    return _IsPreferredDriver(m_pCurDriver);
}

} // namespace ko_graph_dx11
