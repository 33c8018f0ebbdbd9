/*
 * Turns a trace file back into a list of calls and compares their values with what a test expects.
 * The file's bytes go through ReadCalls, which joins the begin and end records of a call and lists
 * what happened inside it by name; MatchValues then checks one call's values against a list built
 * with the one-letter helpers. The map of handles passed to MatchValues is shared state: used for
 * a whole trace, it ties a handle's later uses to its first. The platform class at the end gives a
 * replay its window and passes its other requests on to the device's exports.
 */
#include "CaptureTestKit.h"

#include <cstdio>
#include <cstring>

#include "harness/TestWindow.h"

using namespace ko_graph_dx11::trace;

namespace ko_test
{

std::vector<uint8_t> ReadWholeFile(const char* pszPath)
{
    std::vector<uint8_t> Bytes;
    FILE*                pFile = std::fopen(pszPath, "rb");
    // A file that cannot be opened gives the same empty result as an empty one; the caller notices
    // when the header is read.
    if (!pFile)
        return Bytes;
    uint8_t abyChunk[65536];
    size_t  uRead;
    while ((uRead = std::fread(abyChunk, 1, sizeof(abyChunk), pFile)) > 0)
        Bytes.insert(Bytes.end(), abyChunk, abyChunk + uRead);
    std::fclose(pFile);
    return Bytes;
}

// Adds the calls to rCalls in the order they began. On failure rError says why, and the calls read
// so far stay in the list.
bool ReadCalls(const std::vector<uint8_t>& rTrace, std::vector<CapturedCall>& rCalls, std::string& rError)
{
    CTraceReader Reader(rTrace.data(), rTrace.size());
    TraceHeader  Header;
    if (!Reader.ReadHeader(Header))
    {
        rError = Reader.Error();
        return false;
    }
    // Calls of the host at the top level; what nests inside a call that
    // calls back is listed with it.
    std::vector<size_t> Open; // indexes into rCalls of the calls begun
    // Above zero while the records lie inside a notification. Calls made there are the notify's
    // own and not the test's.
    int                 nNotifyDepth = 0;
    TraceRecord         Record;
    while (Reader.Next(Record))
    {
        char szNested[32];
        if (Record.byKind == REC_NOTIFY_BEGIN || Record.byKind == REC_CALLBACK ||
            ((Record.byKind == REC_CALL || Record.byKind == REC_CALL_BEGIN) && nNotifyDepth > 0))
        {
            // A nested record is listed by kind and number, such as "notify 2", with the innermost
            // open call; its values are dropped. Outside any open call it is passed over.
            if (!Open.empty())
            {
                snprintf(szNested, sizeof(szNested), "%s %u",
                         Record.byKind == REC_NOTIFY_BEGIN ? "notify" : Record.byKind == REC_CALLBACK ? "callback" : "call",
                         (unsigned)Record.bySlot);
                rCalls[Open.back()].Nested.push_back(szNested);
            }
            if (Record.byKind == REC_NOTIFY_BEGIN)
                ++nNotifyDepth;
            continue;
        }
        if (Record.byKind == REC_NOTIFY_END)
        {
            --nNotifyDepth;
            continue;
        }
        // The beginning of such a call was never put in Open, so letting its end through would
        // close the outer call too early.
        if (nNotifyDepth > 0 && Record.byKind == REC_CALL_END)
            continue;
        if (Record.byKind == REC_CALL_END)
        {
            if (Open.empty())
            {
                rError = "a call's end without its beginning";
                return false;
            }
            CapturedCall& rCall = rCalls[Open.back()];
            // The end's values follow those of the beginning, so a test sees one list: arguments
            // first, then results.
            rCall.Values.insert(rCall.Values.end(), Record.Values.begin(), Record.Values.end());
            Open.pop_back();
            continue;
        }
        CapturedCall Call;
        Call.byKind = Record.byKind;
        Call.bySlot = Record.bySlot;
        Call.Values = Record.Values;
        rCalls.push_back(Call);
        // An index and not a pointer, because rCalls moves its elements as it grows.
        if (Record.byKind == REC_CALL_BEGIN)
            Open.push_back(rCalls.size() - 1);
    }
    // Next also stops at a damaged record; reaching the end tells a complete trace from a broken
    // one.
    if (!Reader.AtEnd())
    {
        rError = Reader.Error();
        return false;
    }
    return true;
}

ExpectedValue U(uint32_t u)
{
    ExpectedValue V;
    V.byType = VAL_U32;
    V.uBits  = u;
    return V;
}
ExpectedValue I(int32_t n)
{
    ExpectedValue V;
    V.byType = VAL_I32;
    V.uBits  = (uint32_t)n;
    return V;
}
ExpectedValue B(bool b)
{
    ExpectedValue V;
    V.byType = VAL_BOOL;
    V.uBits  = b ? 1 : 0;
    return V;
}
ExpectedValue F(float f)
{
    ExpectedValue V;
    V.byType   = VAL_F32;
    uint32_t u = 0;
    // Floats are compared by their bits, so 1.0f is expected as 0x3F800000, and 0.0f does not
    // match -0.0f.
    memcpy(&u, &f, 4);
    V.uBits = u;
    return V;
}
ExpectedValue Q(uint64_t u)
{
    ExpectedValue V;
    V.byType = VAL_U64;
    V.uBits  = u;
    return V;
}
ExpectedValue W(const void* p)
{
    ExpectedValue V;
    V.byType = VAL_WINDOW;
    V.uBits  = (uint64_t)(uintptr_t)p;
    return V;
}
ExpectedValue H(const char* pszName)
{
    ExpectedValue V;
    V.byType = VAL_HANDLE;
    // The number is not known beforehand; MatchValues learns it where the name first appears.
    V.bAny   = true;
    V.Name   = pszName;
    return V;
}
ExpectedValue N()
{
    ExpectedValue V;
    V.byType = VAL_NULL;
    return V;
}
ExpectedValue D(const void* p, size_t uBytes)
{
    ExpectedValue V;
    V.byType = VAL_DATA;
    const uint8_t* pby = static_cast<const uint8_t*>(p);
    // Copies the bytes, so the caller may change or free its memory afterwards.
    V.Bytes.assign(pby, pby + uBytes);
    return V;
}
ExpectedValue DAny()
{
    ExpectedValue V;
    V.byType = VAL_DATA;
    V.bAny   = true;
    return V;
}
ExpectedValue S(const std::string& rText)
{
    ExpectedValue V;
    V.byType = VAL_TEXT;
    V.Bytes.assign(rText.begin(), rText.end());
    return V;
}
ExpectedValue SAny()
{
    ExpectedValue V;
    V.byType = VAL_TEXT;
    V.bAny   = true;
    return V;
}

// Returns an empty text when all values match, otherwise a description of the first that does not.
// Types are compared before contents, so an I32 of 1 does not pass for a U32 of 1.
std::string MatchValues(const std::vector<TraceValue>& rValues, const std::vector<ExpectedValue>& rExpected,
                        std::map<std::string, uint64_t>& rHandles)
{
    char szText[160];
    if (rValues.size() != rExpected.size())
    {
        snprintf(szText, sizeof(szText), "%zu values, expected %zu", rValues.size(), rExpected.size());
        return szText;
    }
    for (size_t i = 0; i < rValues.size(); ++i)
    {
        const TraceValue&    rValue = rValues[i];
        const ExpectedValue& rWant  = rExpected[i];
        if (rValue.byType != rWant.byType)
        {
            snprintf(szText, sizeof(szText), "value %zu is of type '%c', expected '%c'", i, rValue.byType,
                     rWant.byType);
            return szText;
        }
        if (rWant.byType == VAL_DATA || rWant.byType == VAL_TEXT)
        {
            // The length is checked first, and memcmp is left out for zero bytes, where the
            // pointers may be null.
            if (!rWant.bAny && (rValue.uLength != rWant.Bytes.size() ||
                                (rValue.uLength && memcmp(rValue.pbyData, rWant.Bytes.data(), rValue.uLength) != 0)))
            {
                snprintf(szText, sizeof(szText), "value %zu: %u bytes, not the %zu expected (or others)", i,
                         rValue.uLength, rWant.Bytes.size());
                return szText;
            }
            continue;
        }
        if (rWant.byType == VAL_HANDLE)
        {
            if (rValue.uBits == 0)
                return "value " + std::to_string(i) + ": a null handle";
            // The first use of a name stores its number; later uses must bring the same one.
            auto it = rHandles.find(rWant.Name);
            if (it == rHandles.end())
                rHandles[rWant.Name] = rValue.uBits;
            else if (it->second != rValue.uBits)
                return "value " + std::to_string(i) + ": handle " + rWant.Name + " is not the one seen before";
            continue;
        }
        if (rValue.uBits != rWant.uBits)
        {
            snprintf(szText, sizeof(szText), "value %zu is %llu, expected %llu", i, (unsigned long long)rValue.uBits,
                     (unsigned long long)rWant.uBits);
            return szText;
        }
    }
    return "";
}

CTestReplayPlatform::~CTestReplayPlatform()
{
    delete m_pWindow;
}

HWND CTestReplayPlatform::Window(uint32_t uWidth, uint32_t uHeight)
{
    // Made on the first request and resized on later ones, so a replay keeps one window until the
    // platform is destroyed.
    if (!m_pWindow)
        m_pWindow = new CTestWindow(uWidth, uHeight);
    else
        m_pWindow->Resize(uWidth, uHeight);
    return m_pWindow->Handle();
}

bool CTestReplayPlatform::WritePng(const std::string&, const uint8_t*, uint32_t, uint32_t)
{
    // Counts the pictures and writes no file.
    ++m_uPngs;
    return true;
}

void CTestReplayPlatform::DestroyDevice(CRenderDeviceDX* pDevice)
{
    // With the flag off, the device is left alive for the test to destroy.
    if (m_bDestroys)
        DestroyRenderDeviceDX(pDevice);
}

bool CTestReplayPlatform::GetStats(CRenderDeviceDX* pDevice, RenderDeviceStatsDX* pStats)
{
    return GetRenderDeviceStatsDX(pDevice, pStats);
}

void CTestReplayPlatform::FreeMemory(void* pMemory)
{
    FreeRenderDeviceMemoryDX(pMemory);
}

} // namespace ko_test
