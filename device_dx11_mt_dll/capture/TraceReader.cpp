/*
 * Walks a trace in memory: ReadHeader checks the header and places the reader at the first block,
 * then each Next call returns one record, entering a new block through _NextBlock when the current
 * one is used up. The offset, record index and block end are the shared position, moved past a
 * record only once all of it has been parsed. The first error is kept in m_Error and stops further
 * reading. CValueCursor then takes a parsed record's values in order, with a failure state of its
 * own.
 */
#include "capture/TraceReader.h"

#include <cstdio>
#include <cstring>

namespace ko_graph_dx11
{
namespace trace
{

namespace
{

// Signature 8, two versions 4 and five 32-bit fields 20 make 32 bytes; the texts start right
// after.
const uint32_t s_uFixedHeader = 32;

uint32_t Read32(const uint8_t* p)
{
    uint32_t u;
    // Fields follow texts and data of any length, so p may be unaligned.
    memcpy(&u, p, 4);
    return u;
}

// Whether a slot number is one the record's kind has.
bool SlotFits(uint8_t byKind, uint8_t bySlot)
{
    switch (byKind)
    {
    case REC_CALL:
        // A slot that calls back must come as a begin and end pair: slot 5 is refused as REC_CALL
        // and accepted as REC_CALL_BEGIN.
        return bySlot >= 1 && bySlot < TRACE_SLOT_COUNT && !SlotCallsBack(bySlot);
    case REC_CALL_BEGIN:
    case REC_CALL_END:
        return SlotCallsBack(bySlot);
    case REC_NOTIFY_BEGIN:
    case REC_NOTIFY_END:
        return bySlot >= 1 && bySlot <= 6;
    case REC_CALLBACK:
        return bySlot <= CALLBACK_NAME_TO_KEY;
    case REC_EXPORT:
        return bySlot <= EXPORT_GET_STATS;
    default:
        return false;
    }
}

// Bytes a scalar type carries after its type byte; -1 for the types with a
// length, -2 for an unknown type.
int ScalarBytes(uint8_t byType)
{
    switch (byType)
    {
    case VAL_U32:
    case VAL_I32:
    case VAL_F32:
    case VAL_HANDLE:
        return 4;
    case VAL_BOOL:
        return 1;
    case VAL_U64:
    case VAL_WINDOW:
        return 8;
    case VAL_NULL:
        return 0;
    case VAL_DATA:
    case VAL_TEXT:
        return -1;
    default:
        return -2;
    }
}

} // namespace

std::string DescribeRecord(uint8_t byKind, uint8_t bySlot)
{
    // Next calls this before the kind and slot are checked, so any pair of bytes must give a text.
    const char* pszSlot = "?";
    if (byKind == REC_CALL || byKind == REC_CALL_BEGIN || byKind == REC_CALL_END)
        pszSlot = SlotName(bySlot);
    else if (byKind == REC_NOTIFY_BEGIN || byKind == REC_NOTIFY_END)
        pszSlot = NotifySlotName(bySlot);
    else if (byKind == REC_CALLBACK)
        pszSlot = bySlot == CALLBACK_INCLUDE_LOADER ? "include loader" : bySlot == CALLBACK_NAME_TO_KEY ? "name to key" : "?";
    else if (byKind == REC_EXPORT)
        pszSlot = bySlot == EXPORT_DESTROY_DEVICE ? "DestroyRenderDeviceDX" : bySlot == EXPORT_GET_STATS ? "GetRenderDeviceStatsDX" : "?";
    char szText[128];
    snprintf(szText, sizeof(szText), "%s %u (%s)", RecordKindName(byKind), (unsigned)bySlot, pszSlot);
    return szText;
}

bool CTraceReader::_Fail(uint64_t uOffset, const std::string& rWhat, const char* pszRecord)
{
    char szText[160];
    snprintf(szText, sizeof(szText), "corrupt trace at offset %llu, record %llu", (unsigned long long)uOffset,
             (unsigned long long)m_uIndex);
    // Next refuses to go on while m_Error is set, so the first message stays. The result is always
    // false, which lets callers return this call directly.
    m_Error = std::string(szText) + (pszRecord && *pszRecord ? std::string(" (") + pszRecord + ")" : "") + ": " + rWhat;
    return false;
}

bool CTraceReader::ReadHeader(TraceHeader& rHeader)
{
    m_Error.clear();
    m_uOffset = 0;
    m_uIndex  = 0;
    // 12 bytes cover the signature and both version numbers, all that is read before the version
    // is known to match.
    if (m_uBytes < 12 || memcmp(m_pbyTrace, TRACE_MAGIC, sizeof(TRACE_MAGIC)) != 0)
    {
        m_Error = "not a trace: the file does not start with the trace's signature";
        return false;
    }
    memcpy(&rHeader.uMajor, m_pbyTrace + 8, 2);
    memcpy(&rHeader.uMinor, m_pbyTrace + 10, 2);
    if (rHeader.uMajor != TRACE_VERSION_MAJOR)
    {
        char szText[160];
        snprintf(szText, sizeof(szText), "trace format version %u.%u is %s than this reader's version %u.%u",
                 (unsigned)rHeader.uMajor, (unsigned)rHeader.uMinor,
                 rHeader.uMajor > TRACE_VERSION_MAJOR ? "newer" : "older", (unsigned)TRACE_VERSION_MAJOR,
                 (unsigned)TRACE_VERSION_MINOR);
        m_Error = szText;
        return false;
    }
    if (m_uBytes < s_uFixedHeader)
        return _Fail(m_uBytes, "the header is cut short", "header");
    uint32_t uHeaderSize = Read32(m_pbyTrace + 12);
    // The size must be exactly TRACE_HEADER_SIZE and lie within the file; the checksum at offset
    // 508 is read on the strength of this.
    if (uHeaderSize != TRACE_HEADER_SIZE || uHeaderSize > m_uBytes)
        return _Fail(12, "the header's size is wrong or past the end of the file", "header");
    uint32_t uCrc = Read32(m_pbyTrace + TRACE_HEADER_CRC);
    m_bClosed     = uCrc != 0;
    // Zero marks a trace that was never closed; it is still read, without the header check.
    // Otherwise the sum covers the 508 bytes before the field.
    if (m_bClosed && uCrc != Crc32(m_pbyTrace, TRACE_HEADER_CRC))
        return _Fail(0, "the header's checksum does not match", "header");
    rHeader.uClientWidth  = Read32(m_pbyTrace + 16);
    rHeader.uClientHeight = Read32(m_pbyTrace + 20);
    rHeader.uFirstFrame   = Read32(m_pbyTrace + 24);
    rHeader.uLastFrame    = Read32(m_pbyTrace + 28);

    // Two texts follow; a newer minor version may add values after them.
    std::string* apText[2] = {&rHeader.LibraryVersion, &rHeader.AdapterDescription};
    uint64_t     uAt       = s_uFixedHeader;
    for (std::string* pText : apText)
    {
        // Five bytes are the type and the length that precede each text.
        if (uAt + 5 > uHeaderSize || m_pbyTrace[uAt] != VAL_TEXT)
            return _Fail(uAt, "the header's texts are missing", "header");
        uint32_t uLength = Read32(m_pbyTrace + uAt + 1);
        // The check above keeps this subtraction from going below zero, and comparing this way
        // round means a huge length cannot wrap. A first text of 10 bytes moves uAt from 32 to 47.
        if (uLength > uHeaderSize - uAt - 5)
            return _Fail(uAt, "a header text runs past the header", "header");
        pText->assign(reinterpret_cast<const char*>(m_pbyTrace + uAt + 5), uLength);
        uAt += 5 + uLength;
    }
    m_uOffset   = uHeaderSize;
    // Offset and block end are equal, so the first Next enters a block. A file with nothing after
    // the header is at its end at once.
    m_uBlockEnd = uHeaderSize;
    return true;
}

bool CTraceReader::_NextBlock()
{
    const uint64_t uStart = m_uOffset;
    char           szRecord[48];
    snprintf(szRecord, sizeof(szRecord), "block of record %llu", (unsigned long long)m_uIndex);
    // Next has already made sure uStart is below m_uBytes, so the subtraction cannot wrap.
    if (m_uBytes - uStart < TRACE_BLOCK_HEADER)
        return _Fail(uStart, "the block's header is cut short", szRecord);
    const uint8_t* p = m_pbyTrace + uStart;
    if (Read32(p) != TRACE_BLOCK_MAGIC)
        return _Fail(uStart, "no block starts here", szRecord);
    uint32_t uLength = Read32(p + 4);
    if (uLength > m_uBytes - uStart - TRACE_BLOCK_HEADER)
        return _Fail(uStart, "the block runs past the end of the file", szRecord);
    // Blocks must continue the record count: after records 0 to 99 the next block has to say 100.
    // This catches a lost or repeated block whose own checksum is good.
    if (Read32(p + 12) != m_uIndex)
        return _Fail(uStart + 12, "the block's first record is out of sequence", szRecord);
    // Comes after the length check, since it reads the whole payload.
    if (Read32(p + 8) != Crc32(p + TRACE_BLOCK_HEADER, uLength))
        return _Fail(uStart, "the block's checksum does not match", szRecord);
    m_uOffset   = uStart + TRACE_BLOCK_HEADER;
    m_uBlockEnd = m_uOffset + uLength;
    return true;
}

bool CTraceReader::Next(TraceRecord& rRecord)
{
    // Both an earlier error and the plain end return false here; AtEnd() tells them apart.
    if (!m_Error.empty() || m_uOffset >= m_uBytes)
        return false;
    if (m_uOffset >= m_uBlockEnd && !_NextBlock())
        return false;
    const uint64_t uStart = m_uOffset;
    const uint64_t uLeft  = m_uBlockEnd - uStart; // records never span blocks
    // An empty block also ends here, with 0 bytes left, so a block must hold at least one record.
    if (uLeft < TRACE_RECORD_HEADER)
        return _Fail(uStart, "the record's header is cut short", "");
    const uint8_t* p       = m_pbyTrace + uStart;
    uint32_t       uLength = Read32(p);
    uint8_t        byKind  = p[4];
    uint8_t        bySlot  = p[5];
    std::string    Name    = DescribeRecord(byKind, bySlot);
    if (!SlotFits(byKind, bySlot))
        return _Fail(uStart, "no such record kind and slot", Name.c_str());
    if (p[6] != 0 || p[7] != 0)
        return _Fail(uStart + 6, "the reserved bytes are not zero", Name.c_str());
    if (uLength > uLeft - TRACE_RECORD_HEADER)
        return _Fail(uStart, "the record runs past the end of its block", Name.c_str());

    // rRecord is overwritten from here on. If a value below fails, it holds only part of the
    // record, so use it only when Next returns true.
    rRecord.byKind  = byKind;
    rRecord.bySlot  = bySlot;
    rRecord.uOffset = uStart;
    rRecord.uIndex  = m_uIndex;
    rRecord.Values.clear();
    const uint8_t* pby  = p + TRACE_RECORD_HEADER;
    const uint8_t* pEnd = pby + uLength;
    while (pby < pEnd)
    {
        const uint64_t uAt    = (uint64_t)(pby - m_pbyTrace);
        TraceValue     Value;
        Value.byType          = *pby++;
        int nBytes            = ScalarBytes(Value.byType);
        if (nBytes == -2)
            return _Fail(uAt, "unknown value type", Name.c_str());
        if (nBytes >= 0)
        {
            if ((size_t)(pEnd - pby) < (size_t)nBytes)
                return _Fail(uAt, "a value runs past the record", Name.c_str());
            // uBits starts at zero and the low bytes are filled, so shorter scalars are
            // zero-extended: an i32 of -1 is kept as 0xFFFFFFFF, and I32() restores the sign.
            memcpy(&Value.uBits, pby, (size_t)nBytes);
            pby += nBytes;
        }
        else
        {
            if (pEnd - pby < 4)
                return _Fail(uAt, "a length runs past the record", Name.c_str());
            Value.uLength = Read32(pby);
            pby += 4;
            if ((size_t)(pEnd - pby) < Value.uLength)
                return _Fail(uAt, "bytes run past the record", Name.c_str());
            // Points into the trace without copying, so the value is good only as long as the
            // caller's bytes.
            Value.pbyData = pby;
            pby += Value.uLength;
        }
        if (Value.byType == VAL_BOOL && Value.uBits > 1)
            return _Fail(uAt, "a bool is neither 0 nor 1", Name.c_str());
        rRecord.Values.push_back(Value);
    }
    // With a u32 (5 bytes) and a bool (2 bytes), a record at 528 has a payload of 7, and the next
    // starts at 528 + 8 + 7 = 543.
    m_uOffset = uStart + TRACE_RECORD_HEADER + uLength;
    ++m_uIndex;
    return true;
}

float CValueCursor::F32()
{
    uint32_t u = (uint32_t)_Take(VAL_F32).uBits;
    float    f;
    // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0f. After a failure
    // the bits are zero and the result is 0.0f.
    memcpy(&f, &u, 4);
    return f;
}

bool CValueCursor::NextIs(uint8_t byType) const
{
    return !m_bFailed && m_uNext < m_rRecord.Values.size() && m_rRecord.Values[m_uNext].byType == byType;
}

const TraceValue& CValueCursor::_Take(uint8_t byType)
{
    if (m_bFailed || m_uNext >= m_rRecord.Values.size() || m_rRecord.Values[m_uNext].byType != byType)
    {
        // The failure sticks and m_uNext stays put, so a caller can read a whole run of values,
        // check Failed() once, and find the offending place with Position().
        m_bFailed = true;
        return m_Zero;
    }
    // Refers into the record's Values, so it must not be kept once that record is passed to Next
    // again.
    return m_rRecord.Values[m_uNext++];
}

const TraceValue* CValueCursor::_TakeOrNull(uint8_t byType, bool* pbIsNull)
{
    // Set first so that a mismatch reports null too. A null return therefore means either a
    // recorded null or a failure, and Failed() tells which.
    if (pbIsNull)
        *pbIsNull = true;
    if (NextIs(VAL_NULL))
    {
        ++m_uNext;
        return nullptr;
    }
    const TraceValue& rValue = _Take(byType);
    if (m_bFailed)
        return nullptr;
    if (pbIsNull)
        *pbIsNull = false;
    return &rValue;
}

} // namespace trace
} // namespace ko_graph_dx11
