/*
 * Builds the device's settings in layers: the constructor's defaults, then the settings file, then
 * the environment, each overriding the one before. Both sources look settings up in the table
 * s_aRows and pass through Apply, which runs the row's parser and notes the outcome. A parser that
 * rejects a value leaves the record alone, so the earlier layer's value stays in force. Notes are
 * held in COptionNotes until its Log method is called, which prints and clears them.
 */
#include "device/DeviceOptions.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

// The build's defaults of two settings.
#if !defined(KO_DX11_STATS_INTERVAL)
#define KO_DX11_STATS_INTERVAL 0
#endif
#if !defined(KO_DX11_THREAD_CHECK)
#define KO_DX11_THREAD_CHECK 0
#endif

namespace ko_graph_dx11
{

namespace
{

enum
{
    FILE_BYTES  = 16384, // a settings file is a few lines
    VALUE_CHARS = 1024,  // the longest value: a folder
};

// pszA need not end after uLength characters, so a part can be compared inside a longer list. The
// length test stops "gp" from matching "gpu".
bool EqualNoCase(const char* pszA, const char* pszB, size_t uLength)
{
    return strlen(pszB) == uLength && _strnicmp(pszA, pszB, uLength) == 0;
}

// Decimal digits, or 0x and hexadecimal ones when bHex; nothing else, so a
// sign or a blank is a bad value rather than a surprise.
bool ParseNumber(const char* pszValue, bool bHex, UINT* puValue)
{
    // The base is fixed rather than detected, so "010" is 10, not octal 8. Without bHex, "0x10"
    // fails because parsing stops at the 'x'.
    int nBase = 10;
    if (bHex && pszValue[0] == '0' && (pszValue[1] == 'x' || pszValue[1] == 'X'))
    {
        nBase = 16;
        pszValue += 2;
    }
    // strtoull itself would skip leading blanks and accept a sign, so the first character is
    // checked beforehand. This also rejects an empty value and a bare "0x".
    if (!(nBase == 16 ? isxdigit((unsigned char)pszValue[0]) : isdigit((unsigned char)pszValue[0])))
        return false;
    char*              pszEnd = nullptr;
    unsigned long long uValue = strtoull(pszValue, &pszEnd, nBase);
    // Rejects trailing characters, as in "60s", and values beyond 32 bits. On overflow strtoull
    // returns its largest value, which fails the same test.
    if (*pszEnd != 0 || uValue > 0xFFFFFFFFull)
        return false;
    *puValue = (UINT)uValue;
    return true;
}

// Words match in any letter case, so "On" and "TRUE" work; "yes" is a bad value and leaves
// *pbValue as it was.
bool ParseSwitch(const char* pszValue, bool* pbValue)
{
    if (strcmp(pszValue, "1") == 0 || _stricmp(pszValue, "on") == 0 || _stricmp(pszValue, "true") == 0)
        *pbValue = true;
    else if (strcmp(pszValue, "0") == 0 || _stricmp(pszValue, "off") == 0 || _stricmp(pszValue, "false") == 0)
        *pbValue = false;
    else
        return false;
    return true;
}

// A level mask (1 to 255), or a level's name: that level and all below it.
bool ParseLogLevel(const char* pszValue, UINT* puMask)
{
    static const struct
    {
        const char* pszName;
        int         nLevel;
    } s_aNames[] = {{"error", LOG_ERROR}, {"warn", LOG_WARN}, {"warning", LOG_WARN}, {"info", LOG_INFO},
                    {"debug", LOG_DEBUG}};
    // A name sets the bits from 0 up to its level: a level numbered 2 gives (2 << 2) - 1 = 7, bits
    // 0 to 2.
    for (const auto& rName : s_aNames)
    {
        if (_stricmp(pszValue, rName.pszName) == 0)
        {
            *puMask = (2u << rName.nLevel) - 1;
            return true;
        }
    }
    UINT uMask = 0;
    if (!ParseNumber(pszValue, true, &uMask) || uMask == 0 || uMask > 255)
        return false; // the log reads a mask of 0 as "unchanged"
    *puMask = uMask;
    return true;
}

// Room is left for the log's own name and day folders below it.
bool ParseFolder(const char* pszValue, char* pszFolder)
{
    size_t uLength = strlen(pszValue);
    // An empty folder can come only from the file, as ReadDeviceOptions skips empty environment
    // values; it is noted as bad and the folder set before stays.
    if (uLength == 0 || uLength > LOG_MAX_PATH - 64)
        return false;
    memcpy(pszFolder, pszValue, uLength + 1);
    return true;
}

// "1" or "all", "0" or "none", or a comma list of parts.
bool ParseHud(const char* pszValue, UINT* puHud)
{
    static const struct
    {
        const char* pszName;
        UINT        uBit;
    } s_aParts[] = {{"fps", HUD_FPS},     {"frametime", HUD_FRAMETIME}, {"gpu", HUD_GPU},
                    {"draws", HUD_DRAWS}, {"states", HUD_STATES},       {"all", HUD_ALL}};
    if (strcmp(pszValue, "1") == 0)
    {
        *puHud = HUD_ALL;
        return true;
    }
    if (strcmp(pszValue, "0") == 0 || _stricmp(pszValue, "none") == 0)
    {
        *puHud = 0;
        return true;
    }
    // Collected in a local, so one unknown part rejects the whole list without changing *puHud.
    // "fps,gpu" gives HUD_FPS | HUD_GPU.
    UINT uHud = 0;
    for (const char* pszPart = pszValue;;)
    {
        const char* pszComma = strchr(pszPart, ',');
        size_t      uLength  = pszComma ? (size_t)(pszComma - pszPart) : strlen(pszPart);
        UINT        uBit     = 0;
        for (const auto& rPart : s_aParts)
            if (EqualNoCase(pszPart, rPart.pszName, uLength))
                uBit = rPart.uBit;
        // Empty parts and blanks end here as well: "fps," and "fps, gpu" are both bad values.
        if (!uBit)
            return false;
        uHud |= uBit;
        if (!pszComma)
            break;
        pszPart = pszComma + 1;
    }
    *puHud = uHud;
    return true;
}

// One row per setting: its key and the parse of a value into the record
// (false: a bad value, the record untouched). Defaults are the constructor's.
struct OptionRow
{
    const char* pszKey;
    bool (*pfnParse)(const char* pszValue, DeviceOptions& rOptions);
};

// A new row is enough to make a setting readable from both the file and the environment. The
// lambdas capture nothing, which lets them convert to plain function pointers.
const OptionRow s_aRows[] = {
    {"KO_DX11_CONSTANT_RING",
     [](const char* v, DeviceOptions& r) { return ParseSwitch(v, &r.bConstantRing); }},
    {"KO_DX11_STATS_INTERVAL",
     [](const char* v, DeviceOptions& r) { return ParseNumber(v, false, &r.uStatsInterval); }},
    {"KO_DX11_THREAD_CHECK", [](const char* v, DeviceOptions& r) { return ParseSwitch(v, &r.bThreadCheck); }},
    {"KO_DX11_LOG_LEVEL",
     [](const char* v, DeviceOptions& r) { return ParseLogLevel(v, &r.uLogLevelMask); }},
    {"KO_DX11_LOG_DIR", [](const char* v, DeviceOptions& r) { return ParseFolder(v, r.szLogDir); }},
    {"KO_DX11_DEBUG_LAYER", [](const char* v, DeviceOptions& r) { return ParseSwitch(v, &r.bDebugLayer); }},
    {"KO_DX11_GPU_TIME", [](const char* v, DeviceOptions& r) { return ParseSwitch(v, &r.bGpuTime); }},
    {"KO_DX11_HUD", [](const char* v, DeviceOptions& r) { return ParseHud(v, &r.uHud); }},
    {"KO_DX11_SUBMIT_THREAD", [](const char* v, DeviceOptions& r) { return ParseSwitch(v, &r.bSubmitThread); }},
};

void Apply(const OptionRow& rRow, const char* pszValue, const char* pszSource, DeviceOptions& rOptions,
            COptionNotes& rNotes)
{
    if (rRow.pfnParse(pszValue, rOptions))
        rNotes.Add(LOG_INFO, "Setting %s = %s (%s)\n", rRow.pszKey, pszValue, pszSource);
    else
        rNotes.Add(LOG_WARN, "Setting %s: bad value \"%.64s\" (%s) ignored\n", rRow.pszKey, pszValue, pszSource);
}

// Writes its zero at the trimmed end, which may be *pszEnd itself, so that position must be
// writable and any separator there is lost. Dropping '\r' handles files with CRLF line ends.
char* Trim(char* pszBegin, char* pszEnd)
{
    while (pszBegin < pszEnd && (*pszBegin == ' ' || *pszBegin == '\t'))
        ++pszBegin;
    while (pszEnd > pszBegin && (pszEnd[-1] == ' ' || pszEnd[-1] == '\t' || pszEnd[-1] == '\r'))
        --pszEnd;
    *pszEnd = 0;
    return pszBegin;
}

// "key = value" lines; blank lines and lines starting with '#' or ';' are
// skipped. The text is cut up in place.
void ApplyFile(char* pszText, const char* pszPath, DeviceOptions& rOptions, COptionNotes& rNotes)
{
    UINT uLine = 0;
    for (char* pszLine = pszText; pszLine && *pszLine;)
    {
        ++uLine;
        // The next line and the '=' are located before Trim runs, because Trim may overwrite the
        // newline or the '=' with a zero.
        char* pszNext = strchr(pszLine, '\n');
        char* pszEnd  = pszNext ? pszNext : pszLine + strlen(pszLine);
        if (pszNext)
            ++pszNext;
        // The search stops at the line's end and finds the first '=', so later ones belong to the
        // value. "KO_DX11_HUD = fps" splits into "KO_DX11_HUD" and "fps".
        char* pszEqual = (char*)memchr(pszLine, '=', (size_t)(pszEnd - pszLine));
        char* pszKey   = Trim(pszLine, pszEqual ? pszEqual : pszEnd);
        if (*pszKey == 0 && !pszEqual)
        {
            pszLine = pszNext;
            continue;
        }
        // Only a line's start marks a comment: in "KO_DX11_GPU_TIME = 1 # on" the value is "1 #
        // on", which is rejected.
        if (*pszKey == '#' || *pszKey == ';')
        {
            pszLine = pszNext;
            continue;
        }
        if (!pszEqual)
        {
            rNotes.Add(LOG_WARN, "Settings file %s, line %u: no '=' (\"%.64s\"), ignored\n", pszPath, uLine,
                       pszKey);
            pszLine = pszNext;
            continue;
        }
        char*            pszValue = Trim(pszEqual + 1, pszEnd);
        const OptionRow* pRow     = nullptr;
        // Keys are compared with their letter case, unlike most values. If a key appears twice in
        // the file, the later good value wins.
        for (const OptionRow& rRow : s_aRows)
            if (strcmp(rRow.pszKey, pszKey) == 0)
                pRow = &rRow;
        if (pRow)
            Apply(*pRow, pszValue, pszPath, rOptions, rNotes);
        else
            rNotes.Add(LOG_WARN, "Settings file %s, line %u: unknown setting \"%.64s\", ignored\n", pszPath, uLine,
                       pszKey);
        pszLine = pszNext;
    }
}

} // namespace

// One line per setting, as in the table.
DeviceOptions::DeviceOptions()
    : bConstantRing(true),
      uStatsInterval(KO_DX11_STATS_INTERVAL),
      bThreadCheck(KO_DX11_THREAD_CHECK != 0),
      uLogLevelMask(127),
      szLogDir("log"),
      bDebugLayer(false),
      bGpuTime(false),
      uHud(0),
      bSubmitThread(false)
{
}

void COptionNotes::Add(int nLevel, const char* pszFormat, ...)
{
    // Once the array is full, further notes are only counted, and Log reports how many.
    if (m_uCount == MAX_NOTES)
    {
        ++m_uDropped;
        return;
    }
    Note& rNote  = m_aNotes[m_uCount++];
    rNote.nLevel = nLevel;
    va_list Args;
    va_start(Args, pszFormat);
    vsnprintf(rNote.szText, sizeof(rNote.szText), pszFormat, Args);
    va_end(Args);
}

void COptionNotes::Log()
{
    // The text goes through "%s" because it contains setting values, and a '%' in one must not be
    // read as a format.
    for (UINT i = 0; i < m_uCount; ++i)
        LogPrintf(m_aNotes[i].nLevel, "%s", m_aNotes[i].szText);
    if (m_uDropped)
        LogPrintf(LOG_WARN, "Settings: %u more notes not shown\n", m_uDropped);
    m_uCount   = 0;
    m_uDropped = 0;
}

void ReadDeviceOptions(DeviceOptions& rOptions, COptionNotes& rNotes)
{
    const PlatformFunctions& rPlatform = Platform();
    rOptions                           = DeviceOptions();
    // The thread pays for itself only beside the host's thread, not instead of it.
    rOptions.bSubmitThread = rPlatform.pfnLogicalProcessors() >= 2;

    char szPath[MAX_PATH] = {};
    char szText[FILE_BYTES];
    if (rPlatform.pfnReadOptionsFile(szPath, sizeof(szPath), szText, sizeof(szText)))
        ApplyFile(szText, szPath, rOptions, rNotes);

    // Runs after the file so that the environment wins. These values are not trimmed: "1 " with a
    // trailing blank is bad here but good in the file.
    for (const OptionRow& rRow : s_aRows)
    {
        char  szValue[VALUE_CHARS];
        DWORD dwLength = rPlatform.pfnGetEnvironmentVariableA(rRow.pszKey, szValue, sizeof(szValue));
        if (dwLength == 0)
            continue; // unset, or set to nothing
        // GetEnvironmentVariableA returns the length without the zero when the value fits,
        // otherwise the size it needs. So 1023 characters pass, while at 1024 or more szValue
        // holds nothing usable.
        if (dwLength >= sizeof(szValue))
        {
            rNotes.Add(LOG_WARN, "Setting %s: value of %u characters (environment) ignored\n", rRow.pszKey,
                       (unsigned)dwLength);
            continue;
        }
        Apply(rRow, szValue, "environment", rOptions, rNotes);
    }
}

} // namespace ko_graph_dx11
