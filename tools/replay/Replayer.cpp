// Each slot's values are taken in the order the capture wrote them
// (docs/trace-format.md). A pointer the device reads through is rebuilt only
// from bytes of the length the device reads: a record whose lengths do not
// fit its arguments is corrupt and stops the replay, so a trace can never
// make the device read past what the replayer holds.
#include "Replayer.h"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "capture/TraceFormat.h"
#include "resources/DxgiFormats.h"
#include "RenderDeviceDXNames.h"
#include "resources/TextureCreate.h"

namespace ko_replay
{

using namespace ko_graph_dx11::trace;

namespace
{

// Stands in for a pointer the device is given but does not read through
// (lengths were checked: nothing is read from it).
alignas(16) const uint8_t s_abyNothing[64] = {};

// Sizes the replayer makes room for on the host's behalf; beyond them a
// record is taken as corrupt.
const uint32_t s_uMaxHostBuffer  = 256u << 20;
const uint32_t s_uMaxTableEntries = 1u << 20;
// Limits how deep records may nest. _Dispatch, _Nested and _CallWithCallBacks recurse into one
// another, and a corrupt trace of endless beginnings would otherwise use up the stack.
const int      s_nMaxDepth        = 8;

// The include loader and the name-to-key function are plain function pointers with no context
// argument, so they find their replayer here. It is set just around CompileShader and
// ReflectShaderConstants and put back afterwards; outside them it is null and the call-backs give
// up at once.
CReplayer* s_pCallingBack = nullptr;

// Keeps "no pointer" and "a pointer to nothing" apart: a missing value gives null, while an empty
// one gives a non-null address. The device may treat the two differently, so the replay must not
// merge them.
const uint8_t* Pointer(const TraceValue* pValue)
{
    if (!pValue)
        return nullptr;
    return pValue->uLength ? pValue->pbyData : s_abyNothing;
}

// The length comes from the record and not from a terminator, so zero bytes inside the text are
// kept. A null text becomes an empty string; callers that must tell them apart ask the cursor for
// its null flag.
std::string Text(const TraceValue* pValue)
{
    return pValue ? std::string(reinterpret_cast<const char*>(pValue->pbyData), pValue->uLength) : std::string();
}

std::string Number(uint64_t u)
{
    char sz[32];
    snprintf(sz, sizeof(sz), "%llu", (unsigned long long)u);
    return sz;
}

// Seconds on the performance counter's own scale. The value means nothing alone; callers subtract
// two of them.
double Now()
{
    LARGE_INTEGER Counter, Frequency;
    QueryPerformanceCounter(&Counter);
    QueryPerformanceFrequency(&Frequency);
    return (double)Counter.QuadPart / (double)Frequency.QuadPart;
}

// A copy of host bytes with the alignment the host's memory would have.
struct HostBytes
{
    std::vector<uint64_t> Words;
    void*                 Set(const uint8_t* pby, size_t uBytes)
    {
        // Rounds up to whole 64-bit words and adds one: 9 bytes take 3 words, and 0 bytes still
        // take 1, so the returned pointer is not null. The extra zero bytes also terminate text.
        // The pointer holds until the next Set or the end of this object.
        Words.assign((uBytes + 7) / 8 + 1, 0);
        if (uBytes)
            memcpy(Words.data(), pby, uBytes);
        return Words.data();
    }
};

} // namespace

// --- call-backs the device makes into the host --------------------------------------

bool ReplayIncludeLoader(const char* pszFileName, const void** ppData, UINT* puBytes)
{
    // Runs inside CompileShader, on behalf of the device. The answer is the next record in the
    // trace, so call-backs are matched by order and not by file name.
    CReplayer* pReplayer = s_pCallingBack;
    if (!pReplayer || pReplayer->m_bFailed)
        return false;
    TraceRecord Record;
    // The place is saved before reading because a record that is not an include has to be given
    // back to the reader.
    const CTraceReader::Place Back = pReplayer->m_Reader.Tell();
    if (!pReplayer->_Next(Record))
        return false;
    // The device asked for an include the capture did not ask for at this point. That is a
    // difference and not corruption: the record is left for whoever reads next, and the device is
    // told the file was not found.
    if (Record.byKind != REC_CALLBACK || Record.bySlot != CALLBACK_INCLUDE_LOADER)
    {
        pReplayer->_Differ(Record, "include loader", "no such call", pszFileName ? pszFileName : "(null)");
        pReplayer->m_Reader.Seek(Back);
        return false;
    }
    CValueCursor Values(Record);
    std::string Name   = Text(Values.Text());
    bool        bOk    = Values.Bool();
    const TraceValue* pBytes = Values.Data();
    if (!Values.Complete())
        return pReplayer->_Fail(Record, "the values do not fit the include loader");
    // A different name is reported, yet the captured bytes are still handed over, so the compile
    // can go on.
    if (pReplayer->m_bComparing && Name != (pszFileName ? pszFileName : ""))
        pReplayer->_Differ(Record, "include name", Name, pszFileName ? pszFileName : "(null)");
    if (!bOk || !pBytes)
        return false;
    // The included bytes stay in the trace for the replay's life.
    *ppData  = Pointer(pBytes);
    *puBytes = pBytes->uLength;
    return true;
}

// The same scheme as the include loader, for hashing a constant's name: take the next record, give
// it back if it is something else, otherwise return the key the host returned. Zero is returned
// whenever no key can be taken.
unsigned long long ReplayNameToKey(const char* pszName)
{
    CReplayer* pReplayer = s_pCallingBack;
    if (!pReplayer || pReplayer->m_bFailed)
        return 0;
    TraceRecord    Record;
    const CTraceReader::Place Back = pReplayer->m_Reader.Tell();
    if (!pReplayer->_Next(Record))
        return 0;
    if (Record.byKind != REC_CALLBACK || Record.bySlot != CALLBACK_NAME_TO_KEY)
    {
        pReplayer->_Differ(Record, "name to key", "no such call", pszName ? pszName : "(null)");
        pReplayer->m_Reader.Seek(Back);
        return 0;
    }
    CValueCursor Values(Record);
    std::string Name = Text(Values.Text());
    uint64_t    uKey = Values.U64();
    // _Fail returns a bool and this function a key, so the comma operator calls the first and
    // returns 0.
    if (!Values.Complete())
        return pReplayer->_Fail(Record, "the values do not fit the name-to-key call"), 0;
    if (pReplayer->m_bComparing && Name != (pszName ? pszName : ""))
        pReplayer->_Differ(Record, "constant name", Name, pszName ? pszName : "(null)");
    return uKey;
}

// --- notifications -----------------------------------------------------------------

void CReplayNotify::OnDeviceCreated()
{
    // The number is the notification's slot in the trace, 1 to 6 in this class. _Notify does the
    // matching, the comparing and the replay of the calls the host made in response.
    m_pOwner->_Notify(1, nullptr, 0, nullptr, 0, nullptr);
}

// puResId goes both ways: the device offers an id, and _Notify overwrites it with the host's
// captured answer. It is the one notification that hands an output pointer on.
void CReplayNotify::CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId)
{
    const uint32_t auArgs[3] = {uWidth, uHeight, puResId ? *puResId : 0};
    m_pOwner->_Notify(2, auArgs, 3, nullptr, 0, puResId);
}

void CReplayNotify::OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel, UINT uRefreshNumerator,
                                  UINT uTextureFormat)
{
    const uint32_t auArgs[5] = {uWidth, uHeight, uBitsPerPixel, uRefreshNumerator, uTextureFormat};
    m_pOwner->_Notify(3, auArgs, 5, nullptr, 0, nullptr);
}

void CReplayNotify::OnDeviceLost()
{
    m_pOwner->_Notify(4, nullptr, 0, nullptr, 0, nullptr);
}

void CReplayNotify::OnDeviceDestroyed()
{
    m_pOwner->_Notify(5, nullptr, 0, nullptr, 0, nullptr);
}

// The capabilities travel as a block with a size and not as numbers, so they use _Notify's other
// pair of arguments.
void CReplayNotify::OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize)
{
    m_pOwner->_Notify(6, nullptr, 0, pCaps, uSize, nullptr);
}

// --- the replayer --------------------------------------------------------------------

CReplayer::CReplayer(const uint8_t* pbyTrace, size_t uBytes, const ReplayOptions& rOptions,
                     CReplayPlatform* pPlatform)
    : m_pbyTrace(pbyTrace), m_uBytes(uBytes), m_Options(rOptions), m_pPlatform(pPlatform), m_Reader(pbyTrace, uBytes),
      m_Notify(this)
{
}

// Uses a reader of its own and leaves m_Reader where it is, so it may be called before Run, which
// reads the header again itself.
bool CReplayer::ReadHeader(TraceHeader& rHeader, std::string& rError)
{
    CTraceReader Reader(m_pbyTrace, m_uBytes);
    if (Reader.ReadHeader(rHeader))
        return true;
    rError = Reader.Error();
    return false;
}

// Only the first failure is kept, because later ones usually follow from it. It always returns
// false, so callers can write "return _Fail(...)" in one step. Once m_bFailed is set, _Next
// refuses to read and Run's loop stops.
bool CReplayer::_Fail(const TraceRecord& rRecord, const char* pszWhat)
{
    if (m_bFailed)
        return false;
    m_bFailed = true;
    char szText[200];
    snprintf(szText, sizeof(szText), "corrupt trace at offset %llu, record %llu (%s): %s",
             (unsigned long long)rRecord.uOffset, (unsigned long long)rRecord.uIndex,
             DescribeRecord(rRecord.byKind, rRecord.bySlot).c_str(), pszWhat);
    m_Result.Error = szText;
    return false;
}

// For records that must exist because a call or notification is still open: here the end of the
// trace is an error. Run's own loop reads through m_Reader directly, since between calls the end
// is judged later.
bool CReplayer::_Next(TraceRecord& rRecord)
{
    if (m_bFailed)
        return false;
    if (m_Reader.Next(rRecord))
        return true;
    m_bFailed      = true;
    m_Result.Error = m_Reader.AtEnd() ? "the trace ends inside a call" : m_Reader.Error();
    if (m_Reader.AtEnd())
    {
        char szText[160];
        snprintf(szText, sizeof(szText), "corrupt trace at offset %llu, record %llu: the trace ends inside a call",
                 (unsigned long long)m_Reader.Offset(), (unsigned long long)m_Reader.RecordIndex());
        m_Result.Error = szText;
    }
    return false;
}

// Counts each difference but describes only the first, as later ones are often its consequences.
// Nothing is counted without --compare or while m_bComparing is off, which is the case on repeated
// loop passes.
void CReplayer::_Differ(const TraceRecord& rRecord, const std::string& rWhat, const std::string& rTrace,
                        const std::string& rReplay)
{
    if (!m_Options.bCompare || !m_bComparing)
        return;
    if (m_Result.uDifferences++ == 0)
    {
        char szText[160];
        snprintf(szText, sizeof(szText), "call %llu, frame %u, %s: ", (unsigned long long)rRecord.uIndex, m_uFrame,
                 DescribeRecord(rRecord.byKind, rRecord.bySlot).c_str());
        m_Result.FirstDifference = szText + rWhat + ": trace " + rTrace + ", replay " + rReplay;
    }
}

// Both sides are widened to 64 bits, so results, counts and sizes share one function. The texts
// are built only when the values differ.
void CReplayer::_CompareU32(const TraceRecord& rRecord, const char* pszWhat, uint64_t uTrace, uint64_t uReplay)
{
    if (uTrace != uReplay)
        _Differ(rRecord, pszWhat, Number(uTrace), Number(uReplay));
}

// Reports at most one difference per call. Different lengths are reported as such and the contents
// left alone; otherwise the first unequal byte is named. With trace bytes 1, 2, 3 and replay bytes
// 1, 9, 8 the text is "byte 1 = 2" against "byte 1 = 9", and byte 2 is not looked at. The early
// return also avoids scanning pixels when nothing is compared.
void CReplayer::_CompareBytes(const TraceRecord& rRecord, const char* pszWhat, const uint8_t* pbyTrace,
                              size_t uTrace, const uint8_t* pbyReplay, size_t uReplay)
{
    if (!m_Options.bCompare || !m_bComparing)
        return;
    if (uTrace != uReplay)
    {
        _Differ(rRecord, std::string(pszWhat) + " length", Number(uTrace), Number(uReplay));
        return;
    }
    for (size_t i = 0; i < uTrace; ++i)
    {
        if (pbyTrace[i] != pbyReplay[i])
        {
            char szTrace[48], szReplay[48];
            snprintf(szTrace, sizeof(szTrace), "byte %zu = %u", i, (unsigned)pbyTrace[i]);
            snprintf(szReplay, sizeof(szReplay), "byte %zu = %u", i, (unsigned)pbyReplay[i]);
            _Differ(rRecord, pszWhat, szTrace, szReplay);
            return;
        }
    }
}

ReplayResult CReplayer::Run(CRenderDeviceDX* pDevice)
{
    m_pDevice = pDevice;
    m_Result  = ReplayResult();
    TraceHeader Header;
    if (!m_Reader.ReadHeader(Header))
    {
        m_Result.Error = m_Reader.Error();
        // The caller gave the device away, so it has to be destroyed even when not one record is
        // replayed.
        if (m_pDevice)
            m_pPlatform->DestroyDevice(m_pDevice);
        return m_Result;
    }
    // These are the back buffer's dimensions for the screenshots until a device creation or reset
    // in the trace replaces them.
    m_uClientWidth  = Header.uClientWidth;
    m_uClientHeight = Header.uClientHeight;

    CTraceReader::Place LoopStart = {};
    // The range's last frame, within the frames the trace has.
    uint32_t uLoopLast = m_Options.uLastFrame;
    // Looping needs the number of the last frame that really exists, because a pass ends when the
    // frame number equals uLoopLast. A separate reader counts the BeginFrame records (slot 51)
    // first: with 100 frames and a range of 10-500, uLoopLast becomes 99. Unclamped, the first
    // pass would never be seen to end.
    if (m_Options.uLoops > 1)
    {
        CTraceReader Scan(m_pbyTrace, m_uBytes);
        TraceHeader  ScanHeader;
        TraceRecord  ScanRecord;
        uint32_t     uFrames = 0;
        if (Scan.ReadHeader(ScanHeader))
            while (Scan.Next(ScanRecord))
                uFrames += ScanRecord.byKind == REC_CALL && ScanRecord.bySlot == 51;
        if (uFrames && uLoopLast > uFrames - 1)
            uLoopLast = uFrames - 1;
    }
    bool         bLoopStart  = false;
    uint32_t     uLoopsDone  = 0;
    uint32_t     uLoopFrames = 0;
    double       dLoopStart  = 0.0;
    TraceRecord  Record;
    while (!m_bFailed && !m_bDestroyed)
    {
        // Taken before the record is read, so that seeking back to it reads the same BeginFrame
        // again.
        const CTraceReader::Place Here = m_Reader.Tell();
        // False means either the end or damage. The end merely leaves the loop, and whether the
        // trace was allowed to end here is decided after it.
        if (!m_Reader.Next(Record))
        {
            if (!m_Reader.AtEnd())
            {
                m_bFailed      = true;
                m_Result.Error = m_Reader.Error();
            }
            break;
        }
        const bool bBegin = Record.byKind == REC_CALL && Record.bySlot == 51;
        if (bBegin)
        {
            // Frames are numbered from 0 by their BeginFrame. Whatever follows belongs to that
            // frame until the next BeginFrame, including calls made after EndFrame.
            m_uFrame = m_uBeginFrames++;
            // Passes start once, at the first BeginFrame of the range. When all are done
            // bLoopStart is false again, and the test on uLoopsDone keeps a new series from
            // starting.
            if (m_Options.uLoops > 1 && m_uFrame == m_Options.uFirstFrame && !bLoopStart && uLoopsDone == 0)
            {
                bLoopStart     = true;
                LoopStart      = Here;
                m_dHostSeconds = 0.0;
                dLoopStart     = Now();
            }
            // uLoopFrames starts over with each pass, while m_Result.uFrames keeps adding up: a
            // range of 10-19 with --loop 3 prints 10 frames per pass and 30 in the result.
            if (bLoopStart && _InRange())
                ++uLoopFrames;
            if (_InRange())
                ++m_Result.uFrames;
            // Read before this BeginFrame is dispatched, so the figures are those left by what ran
            // before it. Frame 0 has no frame before it.
            if (m_Options.bStats && _InRange() && m_uFrame > 0)
                _PrintStats();
        }
        // The return value is not needed here: a failure sets m_bFailed, which the loop's
        // condition tests.
        _Dispatch(Record, 0);
        // A pass over the range ends with its last frame's EndFrame: what
        // follows it (read-backs, the shutdown) is replayed once, after.
        const bool bEnd = Record.byKind == REC_CALL && Record.bySlot == 52;
        if (bLoopStart && bEnd && m_uFrame == uLoopLast && !m_bFailed)
        {
            // Two times are printed per frame: m_dHostSeconds adds up the time noted around device
            // calls, and dSeconds is the whole wall time of the pass, with reading, comparing and
            // screenshots.
            const double dSeconds = Now() - dLoopStart;
            ++uLoopsDone;
            std::printf("replay: loop %u: %u frames, host thread %.3f ms per frame, frame %.3f ms per frame\n",
                        uLoopsDone, uLoopFrames, uLoopFrames ? 1000.0 * m_dHostSeconds / uLoopFrames : 0.0,
                        uLoopFrames ? 1000.0 * dSeconds / uLoopFrames : 0.0);
            if (uLoopsDone < m_Options.uLoops)
            {
                // Once more from the range's first BeginFrame; results are
                // compared on the first pass only.
                m_Reader.Seek(LoopStart);
                // The counter must go back together with the reader. For a range starting at 10 it
                // becomes 10, so the BeginFrame read next is again frame 10 and the range and end
                // tests work as on the first pass.
                m_uBeginFrames = m_Options.uFirstFrame;
                m_bComparing   = false;
                uLoopFrames    = 0;
                m_dHostSeconds = 0.0;
                dLoopStart     = Now();
                continue;
            }
            // The passes are over. Comparing resumes for the records after the range, which have
            // not been replayed yet.
            bLoopStart   = false;
            m_bComparing = true;
        }
    }
    // Reached with bLoopStart still set when the trace ended or the device was destroyed before
    // the last frame's EndFrame. The unfinished pass is reported with the frames it did get.
    if (bLoopStart && !m_bFailed)
    {
        const double dSeconds = Now() - dLoopStart;
        std::printf("replay: loop %u: %u frames, host thread %.3f ms per frame, frame %.3f ms per frame\n",
                    uLoopsDone + 1, uLoopFrames, uLoopFrames ? 1000.0 * m_dHostSeconds / uLoopFrames : 0.0,
                    uLoopFrames ? 1000.0 * dSeconds / uLoopFrames : 0.0);
    }
    if (!m_bFailed)
    {
        // A whole trace ends with the device's destruction and nothing after.
        char szText[200] = "";
        // Two endings are wrong: records ran out while the device was alive, or records are left
        // after its destruction. Both turn an otherwise good replay into a failure, though what
        // was replayed stays counted in the result.
        if (!m_bDestroyed)
            snprintf(szText, sizeof(szText),
                     "the trace ends at offset %llu, record %llu, before DestroyRenderDeviceDX: it was cut short%s",
                     (unsigned long long)m_Reader.Offset(), (unsigned long long)m_Reader.RecordIndex(),
                     m_Reader.Closed() ? "" : " (its capture never closed)");
        else if (!m_Reader.AtEnd())
            snprintf(szText, sizeof(szText), "corrupt trace at offset %llu, record %llu: records after DestroyRenderDeviceDX",
                     (unsigned long long)m_Reader.Offset(), (unsigned long long)m_Reader.RecordIndex());
        if (szText[0])
        {
            m_bFailed      = true;
            m_Result.Error = szText;
        }
    }
    // When the trace destroyed the device, _Export already gave it back and cleared the pointer.
    // This covers failures and traces that were cut short, so the device is given back exactly
    // once.
    if (!m_bDestroyed && m_pDevice)
        m_pPlatform->DestroyDevice(m_pDevice);
    m_pDevice      = nullptr;
    m_Result.bOk   = !m_bFailed;
    return m_Result;
}

// uSize is filled in before the call so that the device can tell which layout the caller has. If
// no statistics are available, nothing is printed.
void CReplayer::_PrintStats()
{
    RenderDeviceStatsDX Stats = {};
    Stats.uSize               = sizeof(Stats);
    if (!m_pPlatform->GetStats(m_pDevice, &Stats))
        return;
    std::printf("replay: frame %u: %u draws, %u primitives, state binds %u/%u/%u/%u, created %u/%u/%u/%u, "
                "%u constant maps, %u constant bytes, %u textures, %u buffers created, waited %u ms\n",
                Stats.uFrame - 1,
                Stats.uDrawPrimitive + Stats.uDrawIndexedPrimitive + Stats.uDrawPrimitiveInstanced +
                    Stats.uDrawIndexedPrimitiveInstanced,
                Stats.uPrimitives, Stats.uBlendStateBinds, Stats.uRasterStateBinds, Stats.uDepthStateBinds,
                Stats.uSamplerStateBinds, Stats.uBlendStatesCreated, Stats.uRasterStatesCreated,
                Stats.uDepthStatesCreated, Stats.uSamplerStatesCreated, Stats.uConstantMaps, Stats.uConstantBytes,
                Stats.uTexturesCreated, Stats.uBuffersCreated, Stats.uWaitMilliseconds);
}

// Sends a record to its handler. nDepth is 0 for records from Run's loop and grows with each level
// of nesting. uCalls counts each record that passes here, thus also nested calls, exports and
// unmatched call-backs, and repeats them on each loop pass.
bool CReplayer::_Dispatch(const TraceRecord& rRecord, int nDepth)
{
    ++m_Result.uCalls;
    switch (rRecord.byKind)
    {
    case REC_CALL:
        return _Call(rRecord);
    case REC_CALL_BEGIN:
        return _CallWithCallBacks(rRecord, nDepth);
    case REC_EXPORT:
        return _Export(rRecord);
    case REC_NOTIFY_BEGIN:
    {
        // A notification the replayed device did not send: its nested calls
        // still run, so the host's resources are made as they were.
        _Differ(rRecord, "notification", "sent", "not sent");
        if (nDepth >= s_nMaxDepth)
            return _Fail(rRecord, "notifications nest too deeply");
        // The end record is read to keep the trace in step, but the answer in it is dropped: no
        // device call is waiting for it.
        TraceRecord End;
        return _Nested(REC_NOTIFY_END, rRecord.bySlot, nDepth + 1, End);
    }
    case REC_CALLBACK:
        // A call-back the replayed device did not make.
        _Differ(rRecord, "call-back", "made", "not made");
        return true;
    // End records are consumed by _Nested, so one that arrives here has no beginning. Unknown
    // kinds land here as well.
    default:
        return _Fail(rRecord, "the record is out of place");
    }
}

// Replays records until the end that closes the current call or notification, and hands that end
// back in rEnd so the caller can read its results. On false, rEnd must not be used.
bool CReplayer::_Nested(uint8_t byEndKind, uint8_t bySlot, int nDepth, TraceRecord& rEnd)
{
    for (;;)
    {
        if (!_Next(rEnd))
            return false;
        if (rEnd.byKind == byEndKind)
        {
            // Kinds and slots must both match. Beginnings and ends are strictly paired, as each
            // nested beginning consumes its own end through a deeper _Nested.
            if (rEnd.bySlot != bySlot)
                return _Fail(rEnd, "the end does not match its beginning");
            return true;
        }
        // An end of the other kind closes something that was not opened at this level, for example
        // a call's end inside a notification.
        if (rEnd.byKind == REC_CALL_END || rEnd.byKind == REC_NOTIFY_END)
            return _Fail(rEnd, "the end does not match its beginning");
        TraceRecord Nested = rEnd;
        // Just a recorded failure stops the loop; a bare false without m_bFailed would not.
        if (!_Dispatch(Nested, nDepth) && m_bFailed)
            return false;
    }
}

// Called from m_Notify while the device is still inside one of its own methods. It matches the
// notification with the next record, compares the arguments, replays what the host did in
// response, and returns the host's answer through puResId.
bool CReplayer::_Notify(uint8_t bySlot, const uint32_t* puArgs, size_t uArgs, const void* pCaps, uint32_t uCapsSize,
                        UINT* puResId)
{
    if (m_bFailed)
        return false;
    TraceRecord               Record;
    const CTraceReader::Place Back = m_Reader.Tell();
    if (!_Next(Record))
        return false;
    if (Record.byKind != REC_NOTIFY_BEGIN || Record.bySlot != bySlot)
    {
        // Sent by the replayed device only: the host's answer is unknown.
        _Differ(Record, std::string("notification ") + NotifySlotName(bySlot), "not sent", "sent");
        // The record belongs to something later, so it is put back. True is returned because a
        // surplus notification is a difference and does not end the replay.
        m_Reader.Seek(Back);
        return true;
    }
    // m_nDepth is used in place of a parameter because the call came in through the device, which
    // cannot pass the depth on.
    if (m_nDepth >= s_nMaxDepth)
        return _Fail(Record, "notifications nest too deeply");
    Cursor Values(Record);
    // The cursor must take each value in the order it was written, even those not compared. The
    // offered resource id is taken by Optional and dropped: comparing stops at width and height.
    if (bySlot == 2)
    {
        uint32_t uWidth = Values.U32(), uHeight = Values.U32();
        Values.Optional(VAL_U32);
        _CompareU32(Record, "width", uWidth, puArgs[0]);
        _CompareU32(Record, "height", uHeight, puArgs[1]);
    }
    else if (bySlot == 3)
    {
        const char* apszWhat[5] = {"width", "height", "bits per pixel", "refresh rate", "texture format"};
        for (size_t i = 0; i < 5 && i < uArgs; ++i)
            _CompareU32(Record, apszWhat[i], Values.U32(), puArgs[i]);
    }
    else if (bySlot == 6)
    {
        // The bytes compared on the replay's side are limited to the smaller of the reported size
        // and sizeof(DeviceCaps). Should the device report more than this program's structure has,
        // the excess is not read.
        const TraceValue* pRecord = Values.Data();
        uint32_t          uSize   = Values.U32();
        _CompareU32(Record, "record size", uSize, uCapsSize);
        if (pRecord && pCaps)
            _CompareBytes(Record, "capabilities", pRecord->pbyData, pRecord->uLength,
                          static_cast<const uint8_t*>(pCaps),
                          uCapsSize < sizeof(DeviceCaps) ? uCapsSize : sizeof(DeviceCaps));
    }
    if (!Values.Complete())
        return _Fail(Record, "the values do not fit the notification");

    // The host's calls are replayed into a device that is in the middle of an outer call, just as
    // during the capture. The depth is raised first so that notifications sent by those calls are
    // counted as nested.
    ++m_nDepth;
    TraceRecord End;
    bool        bOk = _Nested(REC_NOTIFY_END, bySlot, m_nDepth, End);
    --m_nDepth;
    if (!bOk)
        return false;
    Cursor EndValues(End);
    if (bySlot == 2)
    {
        const TraceValue* pId = EndValues.Optional(VAL_U32);
        // Written only after the nested calls have run, since the id may name a resource which
        // those calls create. If either side had no pointer, nothing is written.
        if (pId && puResId)
            *puResId = (UINT)pId->uBits; // the host's answer
    }
    if (!EndValues.Complete())
        return _Fail(End, "the values do not fit the notification's end");
    return true;
}

// Handles the DLL's exported functions as the host called them. Destroying the device is one slot;
// any other slot is read as a statistics query.
bool CReplayer::_Export(const TraceRecord& rRecord)
{
    Cursor Values(rRecord);
    if (rRecord.bySlot == EXPORT_DESTROY_DEVICE)
    {
        if (!Values.Complete())
            return _Fail(rRecord, "the values do not fit the export");
        m_pPlatform->DestroyDevice(m_pDevice);
        // The null pointer makes _Call refuse later records, and m_bDestroyed ends Run's loop and
        // keeps it from destroying the device a second time.
        m_pDevice    = nullptr;
        m_bDestroyed = true;
        return true;
    }
    const TraceValue* pSize   = Values.Optional(VAL_U32);
    bool              bResult = Values.Bool();
    const TraceValue* pStats  = Values.Data();
    // The size came from the trace and decides an allocation, so anything above 4096 bytes is
    // refused.
    if (!Values.Complete() || (pSize && pSize->uBits > 4096))
        return _Fail(rRecord, "the values do not fit the export");
    // Statistics describe the work of the frames. Outside the range that work was skipped, and the
    // figures could not match.
    if (!_InRange())
        return true;
    // Four bytes are added because the size itself is stored in the first four: a captured size of
    // 2 gives 6 bytes, and the copy below still fits.
    std::vector<uint8_t> Buffer(pSize ? (size_t)pSize->uBits + 4 : 4, 0);
    RenderDeviceStatsDX* pReplayStats = nullptr;
    if (pSize)
    {
        memcpy(Buffer.data(), &pSize->uBits, 4);
        pReplayStats = reinterpret_cast<RenderDeviceStatsDX*>(Buffer.data());
    }
    bool bReplay = m_pPlatform->GetStats(m_pDevice, pReplayStats);
    _CompareU32(rRecord, "result", bResult, bReplay);
    // The wait for the GPU is the one figure that depends on the machine's
    // timing: it is not compared.
    if (pStats && bReplay && pSize)
    {
        std::vector<uint8_t> Trace(pStats->pbyData, pStats->pbyData + pStats->uLength);
        const size_t uWait = offsetof(RenderDeviceStatsDX, uWaitMilliseconds);
        // Both sides are zeroed so the field compares equal. The limits on i cover a captured
        // structure that ends before or inside this field.
        for (size_t i = uWait; i < uWait + 4 && i < Trace.size() && i < pSize->uBits; ++i)
            Trace[i] = Buffer[i] = 0;
        _CompareBytes(rRecord, "statistics", Trace.data(), Trace.size(), Buffer.data(), (size_t)pSize->uBits);
    }
    return true;
}

// Handles calls during which the device may call the host. Such a call is stored as a beginning
// with the arguments, then the records of what happened inside, then an end with the results. The
// device method runs first and consumes the inner records through _Notify and the call-backs;
// Finish then takes what is left, up to the end.
bool CReplayer::_CallWithCallBacks(const TraceRecord& rRecord, int nDepth)
{
    if (nDepth >= s_nMaxDepth)
        return _Fail(rRecord, "calls nest too deeply");
    Cursor       Values(rRecord);
    const uint8_t bySlot = rRecord.bySlot;
    const double  dStart = Now();
    TraceRecord   End;
    auto          Finish = [&]() -> bool {
        // Records the replayed device did not consume (notifications it did
        // not send) are replayed up to the call's end.
        ++m_nDepth;
        bool bOk = _Nested(REC_CALL_END, bySlot, nDepth + 1, End);
        --m_nDepth;
        return bOk;
    };

    switch (bySlot)
    {
    case 4:
    {
        if (!Values.Complete())
            return _Fail(rRecord, "the values do not fit the slot");
        // Raised around the device method, so that notifications sent from within it see the
        // nesting level.
        ++m_nDepth;
        m_pDevice->UnInit();
        --m_nDepth;
        m_dHostSeconds += Now() - dStart;
        if (!Finish())
            return false;
        Cursor EndValues(End);
        if (!EndValues.Complete())
            return _Fail(End, "the values do not fit the slot");
        return true;
    }
    case 5:
    case 7:
    {
        bool     bVSync = false, bAutoGenMips = false, bMultisample = false;
        // Only CreateDevice carries a window and the three flags. The captured window handle is
        // taken to keep the cursor in step and then dropped, as it means nothing in this process.
        if (bySlot == 5)
        {
            Values.Window();
            bVSync       = Values.Bool();
            bAutoGenMips = Values.Bool();
            bMultisample = Values.Bool();
        }
        uint32_t uWidth = Values.U32(), uHeight = Values.U32();
        if (!Values.Complete())
            return _Fail(rRecord, "the values do not fit the slot");
        // The window gets the captured client size first: the device sizes
        // its buffers from it.
        HWND hWnd = m_pPlatform->Window(uWidth, uHeight);
        // The window side binds the back buffer and a full-window viewport.
        m_bTargetsSet    = false;
        m_bViewportAfter = false;
        // Later back buffer screenshots use this size, so it has to follow each creation and
        // reset.
        m_uClientWidth  = uWidth;
        m_uClientHeight = uHeight;
        ++m_nDepth;
        // Measured from here and not from dStart, so that making or resizing the window is not
        // charged to the device.
        const double dCall   = Now();
        bool         bResult = bySlot == 5 ? m_pDevice->CreateDevice(hWnd, bVSync, bAutoGenMips, bMultisample)
                                           : m_pDevice->ResetDevice();
        m_dHostSeconds += Now() - dCall;
        --m_nDepth;
        if (!Finish())
            return false;
        Cursor EndValues(End);
        bool   bTrace = EndValues.Bool();
        if (!EndValues.Complete())
            return _Fail(End, "the values do not fit the slot");
        _CompareU32(End, "result", bTrace, bResult);
        return true;
    }
    case 6:
    {
        if (!Values.Complete())
            return _Fail(rRecord, "the values do not fit the slot");
        ++m_nDepth;
        bool bResult = m_pDevice->DestroyDevice();
        --m_nDepth;
        m_dHostSeconds += Now() - dStart;
        if (!Finish())
            return false;
        Cursor EndValues(End);
        bool   bTrace = EndValues.Bool();
        if (!EndValues.Complete())
            return _Fail(End, "the values do not fit the slot");
        _CompareU32(End, "result", bTrace, bResult);
        return true;
    }
    // CompileShader. Flags in the record tell which pointers the host passed, and the replay
    // passes null in the same places. The loader flag decides whether the device may ask for
    // includes, each of which consumes a record of its own.
    case 62:
    {
        bool              bNullSource = true;
        const TraceValue* pSource     = Values.Data(&bNullSource);
        uint32_t          uLength     = Values.U32();
        uint32_t          uMacros     = Values.U32();
        // 0xFFFFFFFF stands for a null macro list, which differs from a count of 0: that one
        // yields a list holding only the terminator.
        if (uMacros != 0xFFFFFFFFu && uMacros > 4096)
            return _Fail(rRecord, "too many macros");
        std::vector<std::string>      MacroTexts;
        std::vector<D3D_SHADER_MACRO> Macros;
        std::vector<bool>             MacroNull;
        if (uMacros != 0xFFFFFFFFu)
        {
            MacroTexts.reserve((size_t)uMacros * 2);
            for (uint32_t u = 0; u < uMacros && !Values.Failed(); ++u)
            {
                // Names and definitions alternate in MacroTexts: macro 3 has its name at index 6
                // and its definition at 7. A null definition is noted separately, because as a
                // string it would look like an empty one.
                MacroTexts.push_back(Text(Values.Text()));
                bool bNull = true;
                MacroTexts.push_back(Text(Values.Text(&bNull)));
                MacroNull.push_back(bNull);
            }
            // A second loop, because c_str() may be taken only once MacroTexts has stopped
            // growing: short strings keep their characters inside the string object, which moves
            // when a vector reallocates.
            for (uint32_t u = 0; u < uMacros && !Values.Failed(); ++u)
                Macros.push_back({MacroTexts[u * 2].c_str(), MacroNull[u] ? nullptr : MacroTexts[u * 2 + 1].c_str()});
            // D3D reads macros up to an entry with null members, so this terminator must be last.
            Macros.push_back({nullptr, nullptr});
        }
        bool        bLoader  = Values.Bool();
        bool        bNullEntry = true, bNullProfile = true;
        std::string Entry    = Text(Values.Text(&bNullEntry));
        std::string Profile  = Text(Values.Text(&bNullProfile));
        uint32_t    uFlags   = Values.U32();
        bool        bBlob    = Values.Bool();
        bool        bCode    = Values.Bool();
        bool        bSize    = Values.Bool();
        bool        bReflect = Values.Bool();
        bool        bErrors  = Values.Bool();
        uint32_t    uErrorsSize = Values.U32();
        if (!Values.Complete())
            return _Fail(rRecord, "the values do not fit the slot");
        // The device reads the source's whole length only with every out place given.
        const bool bReads = bBlob && bCode && bSize && !bNullSource;
        // Tested only when the source will be read. A call that lacks an out place was captured as
        // it was made and may carry a length that does not fit.
        if (bReads && (uLength > (uint32_t)INT_MAX || pSource->uLength != uLength))
            return _Fail(rRecord, "the source's bytes do not match its length");
        if (bErrors && uErrorsSize > s_uMaxHostBuffer)
            return _Fail(rRecord, "the error buffer is too large");
        // One byte more than the device is told of, so that the buffer is not empty for a size of
        // 0 and a zero follows the text.
        std::vector<char> Errors(bErrors ? (size_t)uErrorsSize + 1 : 1, 0);
        ID3D10Blob*             pBlob       = nullptr;
        const void*             pByteCode   = nullptr;
        UINT                    uCodeSize   = 0;
        ID3D11ShaderReflection* pReflection = nullptr;
        // Sources are bytes with a length: a copy gives the compiler memory that
        // ends where the trace's bytes do.
        HostBytes Source;
        const char* pszSource = bNullSource ? nullptr : (const char*)Source.Set(pSource->pbyData, pSource->uLength);

        // The previous value is kept and put back afterwards, so a compile reached from inside
        // another one leaves the outer call's replayer in place.
        CReplayer* pOuter = s_pCallingBack;
        s_pCallingBack    = this;
        ++m_nDepth;
        const double dCall = Now();
        bool bResult = m_pDevice->CompileShader(
            pszSource, uLength, uMacros == 0xFFFFFFFFu ? nullptr : Macros.data(),
            bLoader ? ReplayIncludeLoader : nullptr, bNullEntry ? nullptr : Entry.c_str(),
            bNullProfile ? nullptr : Profile.c_str(), uFlags, bBlob ? &pBlob : nullptr, bCode ? &pByteCode : nullptr,
            bSize ? &uCodeSize : nullptr, bReflect ? &pReflection : nullptr, bErrors ? Errors.data() : nullptr,
            uErrorsSize);
        m_dHostSeconds += Now() - dCall;
        --m_nDepth;
        s_pCallingBack = pOuter;
        // A call-back may have failed while the device was compiling. The device knows nothing of
        // that, so the flag is tested before more records are read.
        if (m_bFailed || !Finish())
            return false;
        Cursor            EndValues(End);
        bool              bTrace     = EndValues.Bool();
        const TraceValue* pBlobH     = EndValues.Optional(VAL_HANDLE);
        const TraceValue* pCode      = EndValues.Data();
        const TraceValue* pCodeSize  = EndValues.Optional(VAL_U32);
        const TraceValue* pReflectH  = EndValues.Optional(VAL_HANDLE);
        const TraceValue* pErrorText = EndValues.Text();
        if (!EndValues.Complete())
            return _Fail(End, "the values do not fit the slot");
        _CompareU32(End, "result", bTrace, bResult);
        // Objects are filed under the number the trace gave them, which is how later records refer
        // to them. The false marks a blob, the true below a reflection. When the replay's compile
        // failed nothing is filed, and later lookups find no object.
        if (bResult && pBlobH)
            m_Handles[(uint32_t)pBlobH->uBits] = {pBlob, false};
        if (bResult && pReflectH && pReflectH->uBits)
            m_Handles[(uint32_t)pReflectH->uBits] = {pReflection, true};
        // Bytecode can be compared only if both compiles succeeded; a differing result has already
        // been reported above.
        if (bResult && bTrace && pCode && pByteCode)
            _CompareBytes(End, "bytecode", pCode->pbyData, pCode->uLength, (const uint8_t*)pByteCode, uCodeSize);
        if (bTrace && pCodeSize)
            _CompareU32(End, "bytecode size", pCodeSize->uBits, uCodeSize);
        // The error text counts only where the captured compile failed. strnlen stops at the size
        // the device was given, should it have filled the buffer without a terminator.
        if (!bTrace && pErrorText && bErrors)
            _CompareBytes(End, "error text", pErrorText->pbyData, pErrorText->uLength, (const uint8_t*)Errors.data(),
                          strnlen(Errors.data(), uErrorsSize));
        return true;
    }
    // ReflectShaderConstants. The reflections arrive as handle numbers and are turned back into
    // the replay's objects. The tables the device fills are then put into the trace's layout
    // before they are compared.
    case 63:
    {
        int32_t           nReflections = Values.I32();
        const TraceValue* pHandles     = Values.Data();
        const TraceValue* pStages      = Values.Data();
        bool              bKeys        = Values.Bool();
        uint32_t          uKeyCapacity = Values.U32();
        bool              bDescs       = Values.Bool();
        uint32_t          uDescCapacity = Values.U32();
        bool              bNameToKey   = Values.Bool();
        bool              bKeyCount    = Values.Bool();
        bool              bDescCount   = Values.Bool();
        bool              bFloatRegs   = Values.Bool();
        if (!Values.Complete())
            return _Fail(rRecord, "the values do not fit the slot");
        // Only a call with all its pointers and a positive count has its arrays rebuilt and their
        // lengths checked. Any other call gets placeholders, which keep null and non-null as
        // captured.
        const bool bReads = bKeyCount && bDescCount && bFloatRegs && pHandles && pStages && bKeys && bDescs &&
                            bNameToKey && nReflections > 0;
        // One handle and one stage take 4 bytes each, so 3 reflections need 12 bytes in both
        // arrays. The product is formed in 64 bits so that a large count cannot wrap round to a
        // fitting length.
        if (bReads && ((uint64_t)nReflections * 4 != pHandles->uLength || (uint64_t)nReflections * 4 != pStages->uLength))
            return _Fail(rRecord, "the reflections do not match their count");
        if (uKeyCapacity > s_uMaxTableEntries || uDescCapacity > s_uMaxTableEntries)
            return _Fail(rRecord, "the tables are too large");
        std::vector<ID3D11ShaderReflection*> Reflections;
        std::vector<INT>                     Stages;
        if (bReads)
        {
            for (int32_t i = 0; i < nReflections; ++i)
            {
                uint32_t uHandle, uStage;
                memcpy(&uHandle, pHandles->pbyData + 4 * i, 4);
                memcpy(&uStage, pStages->pbyData + 4 * i, 4);
                auto it = m_Handles.find(uHandle);
                // A blob passed as a reflection would be used through the wrong interface, so the
                // trace is refused. An unknown handle becomes a null pointer instead, as happens
                // after a reflection that failed in the replay.
                if (it != m_Handles.end() && !it->second.bReflection)
                    return _Fail(rRecord, "a reflection's handle names a blob");
                Reflections.push_back(it != m_Handles.end() ? static_cast<ID3D11ShaderReflection*>(it->second.pObject)
                                                            : nullptr);
                Stages.push_back((INT)uStage);
            }
        }
        // One entry more than the capacity keeps data() from being null when the captured capacity
        // was 0. The device is still told the captured capacity.
        std::vector<ShaderParamKey>  Keys(bKeys ? (size_t)uKeyCapacity + 1 : 1);
        std::vector<ShaderParamDesc> Descs(bDescs ? (size_t)uDescCapacity + 1 : 1);
        UINT uKeyCount = 0, uDescCount = 0, uFloatRegs = 0;
        CReplayer* pOuter = s_pCallingBack;
        s_pCallingBack    = this;
        ++m_nDepth;
        const double dCall = Now();
        bool bResult = m_pDevice->ReflectShaderConstants(
            bReads ? Reflections.data() : (pHandles ? (ID3D11ShaderReflection* const*)s_abyNothing : nullptr),
            bReads ? Stages.data() : (pStages ? (const INT*)s_abyNothing : nullptr), nReflections,
            bKeys ? Keys.data() : nullptr, uKeyCapacity, bDescs ? Descs.data() : nullptr, uDescCapacity,
            bNameToKey ? ReplayNameToKey : nullptr, bKeyCount ? &uKeyCount : nullptr,
            bDescCount ? &uDescCount : nullptr, bFloatRegs ? &uFloatRegs : nullptr);
        m_dHostSeconds += Now() - dCall;
        --m_nDepth;
        s_pCallingBack = pOuter;
        if (m_bFailed || !Finish())
            return false;
        Cursor            EndValues(End);
        bool              bTrace      = EndValues.Bool();
        const TraceValue* pKeyCount   = EndValues.Optional(VAL_U32);
        const TraceValue* pDescCount  = EndValues.Optional(VAL_U32);
        const TraceValue* pFloatRegs  = EndValues.Optional(VAL_U32);
        const TraceValue* pKeysTrace  = EndValues.Data();
        const TraceValue* pDescsTrace = EndValues.Data();
        if (!EndValues.Complete())
            return _Fail(End, "the values do not fit the slot");
        _CompareU32(End, "result", bTrace, bResult);
        if (pKeyCount)
            _CompareU32(End, "key count", pKeyCount->uBits, uKeyCount);
        if (pDescCount)
            _CompareU32(End, "description count", pDescCount->uBits, uDescCount);
        if (pFloatRegs)
            _CompareU32(End, "float registers", pFloatRegs->uBits, uFloatRegs);
        if (pKeysTrace && pDescsTrace)
        {
            // The reported count is cut to the capacity before the tables are read: a count of 40
            // with room for 32 compares 32 entries. If the host passed no table, nothing of it is
            // compared.
            UINT uKeys  = bKeys ? (uKeyCount < uKeyCapacity ? uKeyCount : uKeyCapacity) : 0;
            UINT uDescs = bDescs ? (uDescCount < uDescCapacity ? uDescCount : uDescCapacity) : 0;
            // Keys hold pointers into the description table, and addresses differ between runs, so
            // they are compared as indices. Each key takes 16 bytes: the key itself in 8, then two
            // 4-byte indices. Key 2 starts at byte 32, with its indices at 40 and 44.
            std::vector<uint8_t> KeyBytes((size_t)uKeys * 16);
            for (UINT k = 0; k < uKeys; ++k)
            {
                memcpy(KeyBytes.data() + (size_t)k * 16, &Keys[k].key, 8);
                for (int s = 0; s < 2; ++s)
                {
                    const ShaderParamDesc* pDesc = Keys[k].params[s];
                    // A null pointer, or one outside the descriptions that were returned, becomes
                    // -1.
                    int32_t nIndex = pDesc && pDesc >= Descs.data() && pDesc < Descs.data() + uDescs
                                         ? (int32_t)(pDesc - Descs.data())
                                         : -1;
                    memcpy(KeyBytes.data() + (size_t)k * 16 + 8 + 4 * s, &nIndex, 4);
                }
            }
            _CompareBytes(End, "keys", pKeysTrace->pbyData, pKeysTrace->uLength, KeyBytes.data(), KeyBytes.size());
            _CompareBytes(End, "descriptions", pDescsTrace->pbyData, pDescsTrace->uLength,
                          (const uint8_t*)Descs.data(), (size_t)uDescs * sizeof(ShaderParamDesc));
        }
        return true;
    }
    default:
        return _Fail(rRecord, "no such slot");
    }
}

// Writes an image only if a directory was asked for, the format is ARGB, and the data covers width
// * height * 4 bytes; otherwise it does nothing. The product is formed in 64 bits to avoid an
// overflow.
void CReplayer::_Screenshot(const CImageData& rImage, const uint8_t* pbyPixels, const char* pszSuffix)
{
    if (m_Options.ScreenshotDir.empty() || rImage.nFormat != ko_graph_dx11::IMAGE_FORMAT_ARGB || rImage.nWidth <= 0 ||
        rImage.nHeight <= 0 || (uint64_t)rImage.nDataSize < (uint64_t)rImage.nWidth * rImage.nHeight * 4)
        return;
    // The result is ignored because the directory usually exists from the second image on. One
    // that cannot be made shows up when the PNG is written.
    CreateDirectoryA(m_Options.ScreenshotDir.c_str(), nullptr);
    char szName[96];
    // Frame 7 at 1280x720 with the suffix "back_" gives frame_007_back_1280x720.png. Another image
    // of the same frame, size and suffix, as on a further loop pass, gets the same name and
    // replaces the file.
    snprintf(szName, sizeof(szName), "/frame_%03u_%s%dx%d.png", m_uFrame, pszSuffix, rImage.nWidth, rImage.nHeight);
    std::string Path = m_Options.ScreenshotDir + szName;
    if (m_pPlatform->WritePng(Path, pbyPixels, (uint32_t)rImage.nWidth, (uint32_t)rImage.nHeight))
        m_Result.Screenshots.push_back(Path);
}

// Called from EndFrame's slot. It uses the device's public methods and so changes the bound
// target, which is why slots 17 and 44 note what the trace last set.
void CReplayer::_BackBufferShot()
{
    // The back buffer before the present, read through the interface; the
    // host's targets and viewport are put back after.
    if (m_Options.ScreenshotDir.empty() || !m_bBackBufferShots || !m_uClientWidth || !m_uClientHeight)
        return;
    using namespace ko_graph_dx11;
    std::vector<uint8_t> Pixels((size_t)m_uClientWidth * m_uClientHeight * 4);
    CImageData           Image = {};
    Image.nWidth               = (INT)m_uClientWidth;
    Image.nHeight              = (INT)m_uClientHeight;
    Image.nDataSize            = (INT)Pixels.size();
    Image.nFormat              = IMAGE_FORMAT_ARGB;
    Image.nFaces = Image.nDepth = Image.nMipLevels = 1;
    Image.pPixels                                  = Pixels.data();
    // The image needs colour alone, so the back buffer is bound without a depth target.
    if (!m_pDevice->SetRenderTarget(TARGET_DEFAULT, TARGET_NO_DEPTH, 0, 0, 0))
        return;
    if (m_pDevice->SaveRenderTargetToImage(&Image, 0, false))
        _Screenshot(Image, Pixels.data(), "back_");
    else
    {
        // A multisampled back buffer on a device without resolve for
        // read-back (Wine's): the host's own read-backs are the screenshots.
        std::printf("replay: the back buffer cannot be read back; screenshots are the host's read-backs only\n");
        // Turning the attempts off makes the message appear once and leaves the targets alone in
        // later frames.
        m_bBackBufferShots = false;
    }
    // Without a SetRenderTarget since the window side was made, the device's
    // own binding: the back buffer with the device's depth.
    if (m_bTargetsSet)
        m_pDevice->SetRenderTarget(m_auLastTargets[0], m_auLastTargets[1], m_auLastTargets[2], m_auLastTargets[3],
                                   m_auLastTargets[4]);
    else
        m_pDevice->SetRenderTarget(TARGET_DEFAULT, TARGET_DEFAULT, 0, 0, 0);
    // Targets first, then the viewport, which is the order the trace used when m_bViewportAfter is
    // set. A viewport from before the last SetRenderTarget is not set again.
    if (m_bViewportAfter)
        m_pDevice->SetViewport(m_anLastViewport[0], m_anLastViewport[1], (UINT)m_anLastViewport[2],
                               (UINT)m_anLastViewport[3], m_afLastViewport[0], m_afLastViewport[1]);
}

// Replays one call that needs no call-backs. Each slot takes its arguments in the order written,
// checks that the record is used up, calls the device, and compares the result if there is one.
// Slots with a result return by themselves; the others break and have their time added at the end.
bool CReplayer::_Call(const TraceRecord& rRecord)
{
    Cursor        Values(rRecord);
    const uint8_t bySlot    = rRecord.bySlot;
    const bool    bInRange  = _InRange();
    CRenderDeviceDX* const p = m_pDevice;
    // _Export clears the pointer, so a call found after the destruction is corrupt and does not
    // reach a dead object.
    if (!p)
        return _Fail(rRecord, "a call after the device was destroyed");
    const double dStart = Now();
    // The checks every slot ends with: all values taken, none of the wrong type.
#define KO_VALUES_COMPLETE()                                            \
    do                                                                  \
    {                                                                   \
        if (!Values.Complete())                                         \
            return _Fail(rRecord, "the values do not fit the slot");    \
    } while (0)
// Makes the device call before taking the captured result from the record. It returns from _Call
// on each path, so the cases that use it need no break.
#define KO_RESULT_BOOL(Call)                                            \
    do                                                                  \
    {                                                                   \
        bool bReplay = (Call);                                          \
        m_dHostSeconds += Now() - dStart;                               \
        bool bTrace  = Values.Bool();                                   \
        KO_VALUES_COMPLETE();                                           \
        _CompareU32(rRecord, "result", bTrace, bReplay);                \
        return true;                                                    \
    } while (0)
    // The frame's work outside the frames asked for is not replayed.
    const bool bFrameWork = bySlot == 8 || (bySlot >= 11 && bySlot <= 16) || bySlot == 51 || bySlot == 52 ||
                            bySlot == 68;
    // Clears, draws, frame begins and ends, read-backs and the DLSS evaluation are left out,
    // without looking at their values. State and resource calls still run in skipped frames, so
    // the first frame of the range finds the textures, buffers and bindings it expects.
    if (bFrameWork && !bInRange)
        return true;

    switch (bySlot)
    {
    case 1:
    {
        UINT uReplay = p->ReturnOne();
        uint32_t uTrace = Values.U32();
        KO_VALUES_COMPLETE();
        _CompareU32(rRecord, "result", uTrace, uReplay);
        return true;
    }
    case 2:
    {
        HWND     hWnd   = p->GetHWnd();
        uint64_t uTrace = Values.Window();
        KO_VALUES_COMPLETE();
        // Windows differ between sessions: only whether there is one compares.
        _CompareU32(rRecord, "window", uTrace != 0, hWnd != nullptr);
        return true;
    }
    case 3:
        KO_RESULT_BOOL(p->Init());
    // SaveRenderTargetToImage. The image record is a raw copy of the host's structure, and the
    // pixels the device returned follow separately.
    case 8:
    {
        bool              bNullImage = true;
        const TraceValue* pImage     = Values.Data(&bNullImage);
        uint64_t          uIgnored   = Values.U64();
        bool              bGamma     = Values.Bool();
        bool              bTrace     = Values.Bool();
        const TraceValue* pPixels    = Values.Data();
        KO_VALUES_COMPLETE();
        // The record is copied over a structure below, so any other length would leave it half
        // filled or overrun it.
        if (pImage && pImage->uLength != sizeof(CImageData))
            return _Fail(rRecord, "the image record has the wrong size");
        CImageData           Image = {};
        std::vector<uint8_t> Pixels;
        if (pImage)
        {
            memcpy(&Image, pImage->pbyData, sizeof(Image));
            // The captured pointer is an address from another process and serves only to tell null
            // from non-null. The replay's own buffer takes its place before the device sees it.
            if (Image.pPixels)
            {
                if (Image.nDataSize > 0 && (uint32_t)Image.nDataSize > s_uMaxHostBuffer)
                    return _Fail(rRecord, "the image is too large");
                // A data size of zero or less still gets one byte, so the pointer stays non-null
                // as captured.
                Pixels.assign(Image.nDataSize > 0 ? (size_t)Image.nDataSize : 1, 0);
                Image.pPixels = Pixels.data();
            }
        }
        bool bReplay = p->SaveRenderTargetToImage(bNullImage ? nullptr : &Image, (KoIgnoredArg)uIgnored, bGamma);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        // A borrowed image gets pixels of its own from the device.
        const uint8_t* pbyOut = static_cast<const uint8_t*>(Image.pPixels);
        if (bReplay && pbyOut && pPixels && Image.nDataSize > 0)
            _CompareBytes(rRecord, "pixels", pPixels->pbyData, pPixels->uLength, pbyOut, (size_t)Image.nDataSize);
        if (bReplay && pbyOut)
            _Screenshot(Image, pbyOut, "");
        // If the pointer is no longer ours, the device allocated the pixels, and they go back
        // through the DLL's own free function. This comes last because the comparison and the
        // screenshot read them.
        if (pbyOut && !Pixels.empty() && pbyOut != Pixels.data())
            m_pPlatform->FreeMemory(Image.pPixels);
        return true;
    }
    case 9:
    {
        // Values are taken in a declaration, whose parts run from left to right. Written as
        // arguments of the call, the reads could happen in any order and mix the values up.
        uint32_t u0 = Values.U32(), u1 = Values.U32();
        KO_VALUES_COMPLETE();
        p->SetRenderState(u0, u1);
        break;
    }
    case 10:
    {
        uint32_t u0 = Values.U32(), u1 = Values.U32(), u2 = Values.U32();
        KO_VALUES_COMPLETE();
        p->SetSamplerState(u0, u1, u2);
        break;
    }
    case 11:
    {
        uint32_t uFlags = Values.U32(), uColor = Values.U32();
        float    fZ     = Values.F32();
        uint32_t uStencil = Values.U32();
        KO_VALUES_COMPLETE();
        p->Clear(uFlags, uColor, fZ, (BYTE)uStencil);
        break;
    }
    case 12:
    {
        uint32_t u0 = Values.U32(), u1 = Values.U32(), u2 = Values.U32();
        KO_VALUES_COMPLETE();
        p->DrawPrimitive(u0, u1, u2);
        break;
    }
    case 13:
    {
        uint32_t u0 = Values.U32(), u1 = Values.U32(), u2 = Values.U32(), u3 = Values.U32();
        KO_VALUES_COMPLETE();
        p->DrawIndexedPrimitive(u0, u1, u2, u3);
        break;
    }
    case 14:
    {
        uint32_t a[5];
        // The array is filled in index order, so a[0] is the first value written, and the call
        // below can name them freely.
        for (uint32_t& u : a)
            u = Values.U32();
        KO_VALUES_COMPLETE();
        p->DrawPrimitiveInstanced(a[0], a[1], a[2], a[3], a[4]);
        break;
    }
    case 15:
    {
        uint32_t u0 = Values.U32(), u1 = Values.U32(), u2 = Values.U32(), u3 = Values.U32();
        int32_t  n4 = Values.I32();
        uint32_t u5 = Values.U32();
        KO_VALUES_COMPLETE();
        p->DrawIndexedPrimitiveInstanced(u0, u1, u2, u3, n4, u5);
        break;
    }
    case 16:
        KO_VALUES_COMPLETE();
        p->DrawViewportPrimitive();
        break;
    case 17:
    {
        int32_t  nX = Values.I32(), nY = Values.I32();
        uint32_t uW = Values.U32(), uH = Values.U32();
        float    fMin = Values.F32(), fMax = Values.F32();
        KO_VALUES_COMPLETE();
        p->SetViewport(nX, nY, uW, uH, fMin, fMax);
        // Remembered so that _BackBufferShot can restore the viewport. Width and height are kept
        // as signed numbers and cast back there, which preserves their bits.
        m_anLastViewport[0] = nX;
        m_anLastViewport[1] = nY;
        m_anLastViewport[2] = (int32_t)uW;
        m_anLastViewport[3] = (int32_t)uH;
        m_afLastViewport[0] = fMin;
        m_afLastViewport[1] = fMax;
        m_bViewportAfter    = true;
        break;
    }
    // Shader constants for the vertex (18) or pixel (19) stage.
    case 18:
    case 19:
    {
        uint32_t          uStart = Values.U32();
        const TraceValue* pData  = Values.Data();
        uint32_t          uCount = Values.U32();
        KO_VALUES_COMPLETE();
        // A register is four floats, 16 bytes. In 32 bits a count of 0x10000000 would give 0
        // bytes; in 64 bits it does not.
        const uint64_t uBytes = (uint64_t)uCount * 16;
        if (pData && uCount <= 4096 && pData->uLength != uBytes)
            return _Fail(rRecord, "the registers' bytes do not match their count");
        // More than 4096 registers: refused by the device before it reads.
        HostBytes Copy;
        const float* pf = pData ? (const float*)Copy.Set(pData->pbyData, pData->uLength) : nullptr;
        if (bySlot == 18)
            p->SetVertexShaderConstantF(uStart, pf, uCount);
        else
            p->SetPixelShaderConstantF(uStart, pf, uCount);
        break;
    }
    // Vertex (20) and index (21) buffers share this code. The index buffer's record holds one more
    // ignored value, which must be taken here or all later ones shift by one.
    case 20:
    case 21:
    {
        int32_t  nSize  = Values.I32();
        uint32_t uUsage = Values.U32();
        uint64_t u1 = Values.U64(), u2 = bySlot == 21 ? Values.U64() : 0;
        uint32_t uResId = Values.U32();
        uint64_t u3     = Values.U64();
        const TraceValue* pData = Values.Data();
        bool bTrace = Values.Bool();
        KO_VALUES_COMPLETE();
        // The length is checked only when the initial data counts: for a positive size without the
        // dynamic flag.
        const bool bReads = pData && nSize > 0 && !(uUsage & ko_graph_dx11::USAGE_DYNAMIC);
        if (bReads && pData->uLength != (uint32_t)nSize)
            return _Fail(rRecord, "the initial data does not match the buffer's size");
        HostBytes   Copy;
        const void* pInit  = pData ? Copy.Set(pData->pbyData, pData->uLength) : nullptr;
        bool bReplay = bySlot == 20 ? p->CreateVertexBuffer(nSize, uUsage, (KoIgnoredArg)u1, uResId, (KoIgnoredArg)u3, pInit)
                                    : p->CreateIndexBuffer(nSize, uUsage, (KoIgnoredArg)u1, (KoIgnoredArg)u2, uResId,
                                                           (KoIgnoredArg)u3, pInit);
        m_dHostSeconds += Now() - dStart;
        // The size is kept so that the bytes of a later unlock can be checked against it. Creating
        // the same id again replaces the entry.
        if (bReplay)
            (bySlot == 20 ? m_VertexBufferBytes : m_IndexBufferBytes)[uResId] = (uint32_t)nSize;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 22:
    case 23:
    {
        uint32_t uResId = Values.U32();
        KO_VALUES_COMPLETE();
        if (bySlot == 22)
        {
            p->ReleaseVertexBuffer(uResId);
            // The noted size and any open lock go with the buffer; a new buffer under the same id
            // must not be matched with either.
            m_VertexBufferBytes.erase(uResId);
            m_LockedVertexBuffers.erase(uResId);
        }
        else
        {
            p->ReleaseIndexBuffer(uResId);
            m_IndexBufferBytes.erase(uResId);
            m_LockedIndexBuffers.erase(uResId);
        }
        break;
    }
    case 24:
    {
        uint32_t          uFirst = Values.U32();
        int32_t           nNum   = Values.I32();
        // A braced list is evaluated from left to right, so the three arrays are taken in the
        // order they were written.
        const TraceValue* apArrays[3] = {Values.Data(), Values.Data(), Values.Data()};
        KO_VALUES_COMPLETE();
        // Up to four streams fit the local arrays. With any other count, or with an array missing,
        // nothing is copied, and the arrays that were non-null in the trace are passed as zeros.
        const bool bReads = nNum > 0 && nNum <= 4 && apArrays[0] && apArrays[1] && apArrays[2];
        UINT       auArrays[3][4] = {};
        for (int a = 0; a < 3; ++a)
        {
            if (bReads && apArrays[a]->uLength != (uint32_t)nNum * 4)
                return _Fail(rRecord, "the stream arrays do not match their count");
            if (bReads)
                memcpy(auArrays[a], apArrays[a]->pbyData, (size_t)nNum * 4);
        }
        p->HwSetStreamSource(uFirst, nNum, apArrays[0] ? auArrays[0] : nullptr, apArrays[1] ? auArrays[1] : nullptr,
                             apArrays[2] ? auArrays[2] : nullptr);
        break;
    }
    case 25:
    {
        uint32_t u0 = Values.U32(), u1 = Values.U32();
        KO_VALUES_COMPLETE();
        p->SetIndices(u0, u1);
        break;
    }
    // Locks a vertex (26) or index (28) buffer. The captured address is of no use here; the one
    // the replay's device returned is kept under the buffer's id until the unlock.
    case 26:
    case 28:
    {
        uint32_t uResId   = Values.U32();
        uint64_t uIgnored = Values.U64();
        bool     bOut     = Values.Bool();
        bool     bTrace   = Values.Bool();
        KO_VALUES_COMPLETE();
        void* pLocked = nullptr;
        bool  bReplay = bySlot == 26 ? p->LockVertexBuffer(uResId, (KoIgnoredArg)uIgnored, bOut ? &pLocked : nullptr)
                                     : p->LockIndexBuffer(uResId, (KoIgnoredArg)uIgnored, bOut ? &pLocked : nullptr);
        m_dHostSeconds += Now() - dStart;
        // If the host passed no place for the pointer, a null is stored. The unlock then finds an
        // entry but has nowhere to write.
        if (bReplay)
            (bySlot == 26 ? m_LockedVertexBuffers : m_LockedIndexBuffers)[uResId] = pLocked;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 27:
    case 29:
    {
        uint32_t          uResId = Values.U32();
        const TraceValue* pData  = Values.Data();
        KO_VALUES_COMPLETE();
        // The captured bytes sit in the unlock record, because only then was the host done
        // writing. They must be copied before the device's unlock, after which the pointer is no
        // longer valid.
        auto& rLocked = bySlot == 27 ? m_LockedVertexBuffers : m_LockedIndexBuffers;
        auto& rSizes  = bySlot == 27 ? m_VertexBufferBytes : m_IndexBufferBytes;
        auto  it      = rLocked.find(uResId);
        // Without a lock in the replay there is no memory to write to, and the bytes are passed
        // over.
        if (pData && it != rLocked.end())
        {
            // What the host wrote through the lock, into the replay's lock.
            auto itSize = rSizes.find(uResId);
            // The record must hold exactly the buffer's bytes. More would write past the locked
            // memory, and fewer would mean the record belongs to another buffer.
            if (itSize == rSizes.end() || itSize->second != pData->uLength)
                return _Fail(rRecord, "the written bytes do not match the buffer's size");
            if (it->second)
                memcpy(it->second, pData->pbyData, pData->uLength);
        }
        if (it != rLocked.end())
            rLocked.erase(it);
        if (bySlot == 27)
            p->UnlockVertexBuffer(uResId);
        else
            p->UnlockIndexBuffer(uResId);
        break;
    }
    // Vertex shader (30), pixel shader (31) and vertex declaration (47) all come as bytecode with
    // a size. Only the declaration has a mask, which stands between the size and the id.
    case 30:
    case 31:
    case 47:
    {
        const TraceValue* pCode  = Values.Data();
        uint32_t          uSize  = Values.U32();
        uint32_t          uMask  = bySlot == 47 ? Values.U32() : 0;
        uint32_t          uResId = Values.U32();
        bool              bTrace = Values.Bool();
        KO_VALUES_COMPLETE();
        if (pCode && pCode->uLength != uSize)
            return _Fail(rRecord, "the bytecode does not match its size");
        HostBytes   Copy;
        const void* pFunction = pCode ? Copy.Set(pCode->pbyData, pCode->uLength) : nullptr;
        bool        bReplay   = bySlot == 30   ? p->CreateVertexShader(pFunction, uSize, uResId)
                                : bySlot == 31 ? p->CreatePixelShader(pFunction, uSize, uResId)
                                               : p->CreateVertexDeclaration(pFunction, uSize, uMask, uResId);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    // Releases and bindings that take nothing but an id, so one check serves all. Releasing a
    // texture also drops its noted size, in case the id comes back as another kind of texture.
    case 32:
    case 33:
    case 34:
    case 35:
    case 43:
    case 48:
    case 49:
    {
        uint32_t uResId = Values.U32();
        KO_VALUES_COMPLETE();
        switch (bySlot)
        {
        case 32: p->ReleaseVertexShader(uResId); break;
        case 33: p->ReleasePixelShader(uResId); break;
        case 34: p->SetVertexShader(uResId); break;
        case 35: p->SetPixelShader(uResId); break;
        case 43:
            p->ReleaseTexture(uResId);
            m_DynamicTextureBytes.erase(uResId);
            break;
        case 48: p->ReleaseVertexDeclaration(uResId); break;
        default: p->SetVertexDeclaration(uResId); break;
        }
        break;
    }
    // CreateTextureByMem. As with read-backs, the image structure comes as raw bytes and its
    // pixels separately.
    case 36:
    {
        uint32_t uResId = Values.U32();
        bool     bSRGB  = Values.Bool();
        uint64_t au[5];
        for (uint64_t& u : au)
            u = Values.U64();
        uint32_t          uSkip    = Values.U32();
        uint64_t          u8       = Values.U64();
        bool              bNullImage = true;
        const TraceValue* pImage   = Values.Data(&bNullImage);
        const TraceValue* pPixels  = Values.Data();
        bool              bMips    = Values.Bool();
        bool              bTrace   = Values.Bool();
        KO_VALUES_COMPLETE();
        CImageData Image = {};
        HostBytes  Copy;
        if (pImage)
        {
            if (pImage->uLength != sizeof(CImageData))
                return _Fail(rRecord, "the image record has the wrong size");
            memcpy(&Image, pImage->pbyData, sizeof(Image));
            // A negative data size counts as 0, so only an empty pixel record fits it.
            if (pPixels && pPixels->uLength != (uint32_t)(Image.nDataSize > 0 ? Image.nDataSize : 0))
                return _Fail(rRecord, "the image's bytes do not match its data size");
            // Replaces the captured address. Without captured pixels the device gets null and not
            // a stale pointer.
            Image.pPixels = pPixels ? Copy.Set(pPixels->pbyData, pPixels->uLength) : nullptr;
        }
        bool bReplay = p->CreateTextureByMem(uResId, bSRGB, (KoIgnoredArg)au[0], (KoIgnoredArg)au[1],
                                             (KoIgnoredArg)au[2], (KoIgnoredArg)au[3], (KoIgnoredArg)au[4], (BYTE)uSkip,
                                             (KoIgnoredArg)u8, bNullImage ? nullptr : &Image, bMips);
        m_dHostSeconds += Now() - dStart;
        // The id now names an ordinary texture. An old entry from a dynamic one would make slot 45
        // demand the wrong number of bytes.
        if (bReplay)
            m_DynamicTextureBytes.erase(uResId);
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    // CreateTextureDynamic. Format and mip count are passed by pointer and may be changed by the
    // device, so the record holds both the values going in and those coming out.
    case 37:
    {
        uint32_t          uResId  = Values.U32();
        const TraceValue* pFormat = Values.Data();
        uint32_t          uWidth  = Values.U32(), uHeight = Values.U32();
        const TraceValue* pMips   = Values.Data();
        bool              bTrace  = Values.Bool();
        const TraceValue* pFormatOut = Values.Optional(VAL_U32);
        const TraceValue* pMipsOut   = Values.Optional(VAL_U32);
        KO_VALUES_COMPLETE();
        if ((pFormat && pFormat->uLength != 4) || (pMips && pMips->uLength != 1))
            return _Fail(rRecord, "the format or mip count has the wrong size");
        UINT uFormat = 0;
        BYTE byMips  = 0;
        if (pFormat)
            memcpy(&uFormat, pFormat->pbyData, 4);
        if (pMips)
            byMips = pMips->pbyData[0];
        bool bReplay = p->CreateTextureDynamic(uResId, pFormat ? &uFormat : nullptr, uWidth, uHeight,
                                               pMips ? &byMips : nullptr);
        m_dHostSeconds += Now() - dStart;
        if (bReplay)
        {
            m_DynamicTextureBytes.erase(uResId);
            // uses the format as the device left it, which may differ from the one asked for.
            DXGI_FORMAT eFormat = ko_graph_dx11::TextureFormatToDXGI(uFormat);
            // Only uncompressed formats of 4 bytes per pixel get an entry, for example 256 x 128 x
            // 4 = 131072 bytes. Any other format has none, and slot 45 then accepts no pixel bytes
            // for it.
            if (!ko_graph_dx11::IsBlockCompressed(eFormat) && ko_graph_dx11::GetBytesPerBlock(eFormat) == 4)
                m_DynamicTextureBytes[uResId] = (size_t)uWidth * uHeight * 4;
        }
        _CompareU32(rRecord, "result", bTrace, bReplay);
        if (pFormatOut && pFormat)
            _CompareU32(rRecord, "texture format", pFormatOut->uBits, uFormat);
        if (pMipsOut && pMips)
            _CompareU32(rRecord, "mip count", pMipsOut->uBits, byMips);
        return true;
    }
    case 38:
    {
        uint32_t a[4];
        for (uint32_t& u : a)
            u = Values.U32();
        bool bMsaa = Values.Bool(), bUav = Values.Bool();
        bool bTrace = Values.Bool();
        KO_VALUES_COMPLETE();
        bool bReplay = p->CreateTextureRenderTarget(a[0], a[1], a[2], a[3], bMsaa, bUav);
        m_dHostSeconds += Now() - dStart;
        if (bReplay)
            m_DynamicTextureBytes.erase(a[0]);
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 39:
    case 40:
    case 41:
    {
        uint32_t uResId = Values.U32();
        // The values of slot 40 were written as signed numbers and have to be taken as such,
        // because the cursor checks types. The cast keeps their bits and is undone in the call.
        uint32_t u1 = bySlot == 40 ? (uint32_t)Values.I32() : Values.U32();
        uint32_t u2 = bySlot == 40 ? (uint32_t)Values.I32() : Values.U32();
        bool     bTrace = Values.Bool();
        KO_VALUES_COMPLETE();
        bool bReplay = bySlot == 39   ? p->CreateTextureINTZ(uResId, u1, u2)
                       : bySlot == 40 ? p->CreateTextureRandom(uResId, (INT)u1, (INT)u2)
                                      : p->CreateTextureDepthStencil(uResId, u1, u2);
        m_dHostSeconds += Now() - dStart;
        if (bReplay)
            m_DynamicTextureBytes.erase(uResId);
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 42:
    {
        uint32_t u0 = Values.U32(), u1 = Values.U32();
        KO_VALUES_COMPLETE();
        p->SetTexture(u0, u1);
        break;
    }
    case 44:
    {
        uint32_t a[5];
        for (uint32_t& u : a)
            u = Values.U32();
        bool bTrace = Values.Bool();
        KO_VALUES_COMPLETE();
        bool bReplay = p->SetRenderTarget(a[0], a[1], a[2], a[3], a[4]);
        m_dHostSeconds += Now() - dStart;
        // Noted whatever the result, for _BackBufferShot to bind again. A viewport set earlier no
        // longer counts as the latest, so its flag is cleared.
        memcpy(m_auLastTargets, a, sizeof(a));
        m_bTargetsSet    = true;
        m_bViewportAfter = false;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 45:
    {
        uint32_t          uResId  = Values.U32();
        const TraceValue* pPixels = Values.Data();
        bool              bTrace  = Values.Bool();
        KO_VALUES_COMPLETE();
        // The record carries no size for the device to check, so the number of bytes must equal
        // what was noted at creation. With no entry the expected number is 0.
        auto   it      = m_DynamicTextureBytes.find(uResId);
        size_t uNeeded = it != m_DynamicTextureBytes.end() ? it->second : 0;
        if (pPixels && pPixels->uLength != uNeeded)
            return _Fail(rRecord, "the pixels do not match the dynamic texture's size");
        HostBytes Copy;
        bool bReplay = p->UpdateDynamicTexture(uResId, pPixels ? Copy.Set(pPixels->pbyData, pPixels->uLength) : nullptr);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 46:
        KO_VALUES_COMPLETE();
        p->NoOperation();
        break;
    case 50:
    {
        bool     bDesc = Values.Bool();
        int32_t  nDescSize = Values.I32();
        uint64_t u2 = Values.U64(), u3 = Values.U64();
        bool     bMode = Values.Bool();
        int32_t  nModeSize = Values.I32();
        bool     bMem = Values.Bool();
        bool     bTrace = Values.Bool();
        // The texts and the memory size are results, stored after the return value, but they have
        // to be taken before Complete can judge the record.
        const TraceValue* pDescText = Values.Text();
        const TraceValue* pModeText = Values.Text();
        const TraceValue* pMemOut   = Values.Optional(VAL_U32);
        KO_VALUES_COMPLETE();
        if ((nDescSize > 0 && (uint32_t)nDescSize > s_uMaxHostBuffer) ||
            (nModeSize > 0 && (uint32_t)nModeSize > s_uMaxHostBuffer))
            return _Fail(rRecord, "the text buffers are too large");
        // At least one byte each, so a pointer the host gave stays non-null even with a size of 0.
        // The device gets the captured sizes.
        std::vector<char> Desc(nDescSize > 0 ? (size_t)nDescSize : 1, 0), Mode(nModeSize > 0 ? (size_t)nModeSize : 1, 0);
        UINT uMemory = 0;
        bool bReplay = p->GetAdapterInfo(bDesc ? Desc.data() : nullptr, nDescSize, (KoIgnoredArg)u2, (KoIgnoredArg)u3,
                                         bMode ? Mode.data() : nullptr, nModeSize, bMem ? &uMemory : nullptr);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        // The contents mean something only when both calls succeeded. A trace replayed on another
        // graphics card will differ here.
        if (bReplay && bTrace)
        {
            if (pDescText)
                _CompareBytes(rRecord, "adapter description", pDescText->pbyData, pDescText->uLength,
                              (const uint8_t*)Desc.data(), strnlen(Desc.data(), Desc.size()));
            if (pModeText && bMode)
                _CompareBytes(rRecord, "desktop mode", pModeText->pbyData, pModeText->uLength,
                              (const uint8_t*)Mode.data(), strnlen(Mode.data(), Mode.size()));
            if (pMemOut)
                _CompareU32(rRecord, "video memory", pMemOut->uBits, uMemory);
        }
        return true;
    }
    case 51:
    {
        int32_t nSlot = Values.I32();
        bool    bTrace = Values.Bool();
        KO_VALUES_COMPLETE();
        bool bReplay = p->BeginFrame(nSlot);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 52:
        KO_VALUES_COMPLETE();
        // Has to come before EndFrame, which presents the back buffer. The timing starts after it,
        // so the read-back is not counted as the host's time.
        _BackBufferShot();
        {
            const double dCall = Now();
            p->EndFrame();
            m_dHostSeconds += Now() - dCall;
        }
        return true;
    case 53:
        KO_RESULT_BOOL(p->IsOccluded());
    case 54:
    {
        bool     bModes = Values.Bool();
        uint32_t uMax   = Values.U32();
        uint32_t uTrace = Values.U32();
        const TraceValue* pModes = Values.Data();
        KO_VALUES_COMPLETE();
        if (bModes && uMax > s_uMaxTableEntries)
            return _Fail(rRecord, "the mode table is too large");
        // One spare entry keeps the table non-empty when the captured maximum was 0.
        std::vector<DisplayModeInfo> Modes(bModes ? (size_t)uMax + 1 : 1);
        UINT uReplay = p->GetDisplayMode(bModes ? Modes.data() : nullptr, uMax);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", uTrace, uReplay);
        // The device may report more modes than the table holds; only the entries that fit are
        // compared. With 50 modes and room for 32 that is 32.
        if (pModes && bModes)
            _CompareBytes(rRecord, "modes", pModes->pbyData, pModes->uLength, (const uint8_t*)Modes.data(),
                          (size_t)(uReplay < uMax ? uReplay : uMax) * sizeof(DisplayModeInfo));
        return true;
    }
    case 55:
    {
        UINT     uReplay = p->GetVideoMemorySize();
        uint32_t uTrace  = Values.U32();
        KO_VALUES_COMPLETE();
        _CompareU32(rRecord, "result", uTrace, uReplay);
        return true;
    }
    case 56:
        KO_RESULT_BOOL(p->IsPreferredAdapter());
    case 57:
    {
        bool bNotify = Values.Bool();
        KO_VALUES_COMPLETE();
        // The host's object does not exist here, so m_Notify stands in for it and routes each
        // notification to _Notify. If the host passed null, notifications are switched off as
        // well.
        p->SetNotify(bNotify ? &m_Notify : nullptr);
        break;
    }
    case 58:
    {
        const TraceValue* pCode = Values.Data();
        int32_t           nSize = Values.I32();
        bool              bOut  = Values.Bool();
        const TraceValue* pHandle = Values.Optional(VAL_HANDLE);
        KO_VALUES_COMPLETE();
        if (pCode && pCode->uLength != (uint32_t)(nSize > 0 ? nSize : 0))
            return _Fail(rRecord, "the bytecode does not match its size");
        HostBytes               Copy;
        ID3D11ShaderReflection* pReflection = nullptr;
        p->ReflectShader(pCode ? Copy.Set(pCode->pbyData, pCode->uLength) : nullptr, nSize,
                         bOut ? &pReflection : nullptr);
        m_dHostSeconds += Now() - dStart;
        // Filed under the captured number even if the replay got null, so a later release finds
        // the entry and passes null on.
        if (pHandle && pHandle->uBits)
            m_Handles[(uint32_t)pHandle->uBits] = {pReflection, true};
        // Handle numbers belong to the trace and cannot equal an address, so the comparison is
        // whether both sides got an object.
        if (pHandle)
            _CompareU32(rRecord, "reflection", pHandle->uBits != 0, pReflection != nullptr);
        return true;
    }
    case 59:
    case 60:
    {
        uint32_t uHandle = Values.Handle();
        KO_VALUES_COMPLETE();
        auto      it      = m_Handles.find(uHandle);
        // A handle that was never filed becomes a null pointer, and the device is still called.
        // The entry is erased afterwards, since the device has released the object.
        IUnknown* pObject = it != m_Handles.end() ? static_cast<IUnknown*>(it->second.pObject) : nullptr;
        if (bySlot == 59)
            p->ReleaseShaderReflection(pObject);
        else
            p->ReleaseShaderBlob(pObject);
        if (it != m_Handles.end())
            m_Handles.erase(it);
        break;
    }
    case 61:
    {
        uint64_t au[7];
        for (uint64_t& u : au)
            u = Values.U64();
        bool     bErrors = Values.Bool();
        uint32_t uSize   = Values.U32();
        bool     bTrace  = Values.Bool();
        // The captured error text is taken so that the record is used up, but it is not compared.
        Values.Text();
        KO_VALUES_COMPLETE();
        if (bErrors && uSize > s_uMaxHostBuffer)
            return _Fail(rRecord, "the error buffer is too large");
        std::vector<char> Errors(bErrors ? (size_t)uSize + 1 : 1, 0);
        bool bReplay = p->AssembleShader((KoIgnoredArg)au[0], (KoIgnoredArg)au[1], (KoIgnoredArg)au[2],
                                         (KoIgnoredArg)au[3], (KoIgnoredArg)au[4], (KoIgnoredArg)au[5],
                                         (KoIgnoredArg)au[6], bErrors ? Errors.data() : nullptr, uSize);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 64:
        KO_RESULT_BOOL(p->IsDLSSAvailable());
    case 65:
        KO_RESULT_BOOL(p->CreateDLSS());
    case 66:
    {
        uint32_t uW = Values.U32(), uH = Values.U32();
        bool     bW = Values.Bool(), bH = Values.Bool();
        uint64_t uIgnored = Values.U64();
        int32_t  nQuality = Values.I32();
        bool     bTrace   = Values.Bool();
        const TraceValue* pW = Values.Optional(VAL_U32);
        const TraceValue* pH = Values.Optional(VAL_U32);
        KO_VALUES_COMPLETE();
        UINT uRW = 0, uRH = 0;
        bool bReplay = p->QueryOptimalSettings(uW, uH, bW ? &uRW : nullptr, bH ? &uRH : nullptr,
                                               (KoIgnoredArg)uIgnored, nQuality);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        // The sizes are compared only when the replay's query succeeded; otherwise uRW and uRH
        // would still hold their starting zeros.
        if (bReplay && pW)
            _CompareU32(rRecord, "render width", pW->uBits, uRW);
        if (bReplay && pH)
            _CompareU32(rRecord, "render height", pH->uBits, uRH);
        return true;
    }
    case 67:
    {
        uint32_t a[4];
        for (uint32_t& u : a)
            u = Values.U32();
        int32_t nQuality = Values.I32();
        bool    bTrace   = Values.Bool();
        KO_VALUES_COMPLETE();
        bool bReplay = p->CreateDLSSFeature(a[0], a[1], a[2], a[3], nQuality);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 68:
    {
        uint64_t uIgnored = Values.U64();
        uint32_t a[5];
        for (uint32_t& u : a)
            u = Values.U32();
        bool  bReset = Values.Bool();
        float f0 = Values.F32(), f1 = Values.F32(), f2 = Values.F32();
        uint32_t uW = Values.U32(), uH = Values.U32();
        float    f3 = Values.F32();
        bool     bTrace = Values.Bool();
        KO_VALUES_COMPLETE();
        bool bReplay = p->EvaluateDLSS((KoIgnoredArg)uIgnored, a[0], a[1], a[2], a[3], a[4], bReset, f0, f1, f2, uW,
                                       uH, f3);
        m_dHostSeconds += Now() - dStart;
        _CompareU32(rRecord, "result", bTrace, bReplay);
        return true;
    }
    case 69:
        KO_VALUES_COMPLETE();
        p->ReleaseDLSSFeature();
        break;
    case 70:
        KO_VALUES_COMPLETE();
        p->ReleaseDLSS();
        break;
    // Slots 4 to 7, 62 and 63 end here too. They may call the host, so they must arrive as a call
    // beginning and go through _CallWithCallBacks.
    default:
        return _Fail(rRecord, "no such slot");
    }
    // Reached by the slots that break, meaning those without a result to compare. The time
    // includes taking the values out of the record.
    m_dHostSeconds += Now() - dStart;
    return true;
#undef KO_RESULT_BOOL
#undef KO_VALUES_COMPLETE
}

} // namespace ko_replay
