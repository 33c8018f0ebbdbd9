// Reads a trace held in memory, record by record. Every length is checked
// against what is left of the record and of the file before it is used: a
// truncated or corrupt trace ends with a message naming the offset and the
// record, never with a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/TraceFormat.h"

namespace ko_graph_dx11
{
namespace trace
{

struct TraceHeader
{
    uint16_t    uMajor        = 0;
    uint16_t    uMinor        = 0;
    uint32_t    uClientWidth  = 0;
    uint32_t    uClientHeight = 0;
    uint32_t    uFirstFrame   = 0;
    uint32_t    uLastFrame    = 0;
    std::string LibraryVersion;
    std::string AdapterDescription;
};

struct TraceValue
{
    uint8_t        byType = 0;
    uint64_t       uBits  = 0;       // scalars
    const uint8_t* pbyData = nullptr; // VAL_DATA, VAL_TEXT: inside the trace
    uint32_t       uLength = 0;
};

struct TraceRecord
{
    uint8_t                 byKind  = 0;
    uint8_t                 bySlot  = 0;
    uint64_t                uOffset = 0; // of the record's header in the file
    uint64_t                uIndex  = 0; // 0 for the first record
    std::vector<TraceValue> Values;
};

// "call 13 (DrawIndexedPrimitive)", "notify begin 2 (CreateDepthTexture)".
std::string DescribeRecord(uint8_t byKind, uint8_t bySlot);

class CTraceReader
{
public:
    // The trace's bytes stay the caller's and must outlive the reader.
    CTraceReader(const uint8_t* pbyTrace, size_t uBytes) : m_pbyTrace(pbyTrace), m_uBytes(uBytes) {}

    // Reads and checks the header; false with Error() set.
    bool ReadHeader(TraceHeader& rHeader);
    // The next record: true with rRecord filled; false at the end of the
    // trace (AtEnd()) or on an error (Error() set).
    bool Next(TraceRecord& rRecord);
    bool AtEnd() const { return m_Error.empty() && m_uOffset == m_uBytes; }
    // Whether the capture closed the trace (its header's CRC is set).
    bool Closed() const { return m_bClosed; }

    const std::string& Error() const { return m_Error; }
    uint64_t           Offset() const { return m_uOffset; }
    uint64_t           RecordIndex() const { return m_uIndex; }
    // Where the next record is read from; Seek goes back to such a place.
    struct Place
    {
        uint64_t uOffset, uIndex, uBlockEnd;
    };
    Place Tell() const { return {m_uOffset, m_uIndex, m_uBlockEnd}; }
    void  Seek(const Place& rPlace)
    {
        m_uOffset   = rPlace.uOffset;
        m_uIndex    = rPlace.uIndex;
        m_uBlockEnd = rPlace.uBlockEnd;
    }

private:
    bool _Fail(uint64_t uOffset, const std::string& rWhat, const char* pszRecord);
    bool _NextBlock();

    const uint8_t* m_pbyTrace;
    size_t         m_uBytes;
    uint64_t       m_uOffset = 0;
    uint64_t       m_uIndex  = 0;
    uint64_t       m_uBlockEnd = 0; // end of the block being read
    bool           m_bClosed   = false;
    std::string    m_Error;
};

// Takes the values of one record in order, checking each one's type; the
// first mismatch (or a missing value) makes Failed() true and every later
// value read as zero or null.
class CValueCursor
{
public:
    explicit CValueCursor(const TraceRecord& rRecord) : m_rRecord(rRecord) {}

    uint32_t U32() { return (uint32_t)_Take(VAL_U32).uBits; }
    int32_t  I32() { return (int32_t)(uint32_t)_Take(VAL_I32).uBits; }
    bool     Bool() { return _Take(VAL_BOOL).uBits != 0; }
    float    F32();
    uint64_t U64() { return _Take(VAL_U64).uBits; }
    uint32_t Handle() { return (uint32_t)_Take(VAL_HANDLE).uBits; }
    uint64_t Window() { return _Take(VAL_WINDOW).uBits; }
    // VAL_DATA or VAL_NULL: null for VAL_NULL (*pbIsNull set).
    const TraceValue* Data(bool* pbIsNull = nullptr) { return _TakeOrNull(VAL_DATA, pbIsNull); }
    const TraceValue* Text(bool* pbIsNull = nullptr) { return _TakeOrNull(VAL_TEXT, pbIsNull); }
    // A scalar of the given type or VAL_NULL (an out place the host left out).
    const TraceValue* Optional(uint8_t byType) { return _TakeOrNull(byType, nullptr); }
    // Whether the next value is of this type (nothing is taken).
    bool              NextIs(uint8_t byType) const;

    bool   Failed() const { return m_bFailed; }
    // All values taken and none of the wrong type.
    bool   Complete() const { return !m_bFailed && m_uNext == m_rRecord.Values.size(); }
    size_t Position() const { return m_uNext; }

private:
    const TraceValue& _Take(uint8_t byType);
    const TraceValue* _TakeOrNull(uint8_t byType, bool* pbIsNull);

    const TraceRecord& m_rRecord;
    size_t             m_uNext   = 0;
    bool               m_bFailed = false;
    TraceValue         m_Zero;
};

} // namespace trace
} // namespace ko_graph_dx11
