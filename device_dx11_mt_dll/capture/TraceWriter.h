// Writes a trace: records are appended to memory blocks on the host's
// thread and a thread of the writer's own writes full blocks to the file.
// A failed write stops the capture with one log line; the host's calls never
// wait for the disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/TraceFormat.h"

namespace ko_graph_dx11
{
namespace trace
{

struct TraceHeaderInfo
{
    std::string LibraryVersion;
    std::string AdapterDescription;
    uint32_t    uFirstFrame = 0;
    uint32_t    uLastFrame  = 0xFFFFFFFFu;
};

class CTraceWriter
{
public:
    // Blocks of this size go to the writer thread when full.
    static const size_t BLOCK_SIZE = 1u << 20;
    // What may wait for the disk before the capture gives up.
    static const size_t MAX_QUEUED = 256u << 20;

    CTraceWriter() = default;
    ~CTraceWriter() { Close(0, 0); }
    CTraceWriter(const CTraceWriter&) = delete;
    CTraceWriter& operator=(const CTraceWriter&) = delete;

    // Opens the file and starts the writer thread; false (with one log
    // line) when the file cannot be made.
    bool Open(const char* pszPath, const TraceHeaderInfo& rInfo);
    // Writes what is left, patches the client size into the header and
    // closes the file. A second call does nothing.
    void Close(uint32_t uClientWidth, uint32_t uClientHeight);
    // False once the capture stopped (failed write, too much waiting).
    bool IsActive() const { return m_bActive; }
    // Hands over what is recorded and waits until the thread has written
    // it (benchmarks time the host's side alone).
    void Drain();
    // Bytes recorded so far (also those still in memory).
    uint64_t BytesRecorded() const { return m_uSubmitted + m_uUsed; }

    // One record: Begin, values, End. Between Begin and End nothing else
    // may start a record.
    void Begin(uint8_t byKind, uint8_t bySlot)
    {
        if (m_bFailed.load(std::memory_order_relaxed))
            _Stop();
        if (!m_bActive)
            return;
        m_uRecordStart = m_uUsed; // nothing of the record yet: a new block takes nothing along
        _Reserve(TRACE_RECORD_HEADER);
        if (!m_bActive)
            return;
        m_uRecordStart = m_uUsed;
        uint8_t* p     = m_pbyBlock + m_uUsed;
        memset(p, 0, TRACE_RECORD_HEADER);
        p[4] = byKind;
        p[5] = bySlot;
        m_uUsed += TRACE_RECORD_HEADER;
    }
    void End()
    {
        if (!m_bActive)
            return;
        uint32_t uLength = (uint32_t)(m_uUsed - m_uRecordStart - TRACE_RECORD_HEADER);
        memcpy(m_pbyBlock + m_uRecordStart, &uLength, 4);
        ++m_uRecords;
        if (m_uUsed >= BLOCK_SIZE)
            _Submit();
    }

    // The fast form for records of known size (the setters and draws): the
    // whole record is reserved at once and its values are written through
    // a pointer of the caller's, without a check per value. Null when the
    // capture stopped.
    uint8_t* BeginFixed(uint8_t byKind, uint8_t bySlot, size_t uMaxPayload)
    {
        Begin(byKind, bySlot);
        if (!m_bActive)
            return nullptr;
        _Reserve(uMaxPayload);
        return m_bActive ? m_pbyBlock + m_uUsed : nullptr;
    }
    void EndFixed(uint8_t* pEnd)
    {
        m_uUsed = (size_t)(pEnd - m_pbyBlock);
        End();
    }
    static uint8_t* PutU32(uint8_t* p, uint32_t u) { return _Put(p, VAL_U32, &u, 4); }
    static uint8_t* PutI32(uint8_t* p, int32_t n) { return _Put(p, VAL_I32, &n, 4); }
    static uint8_t* PutF32(uint8_t* p, float f) { return _Put(p, VAL_F32, &f, 4); }
    static uint8_t* PutBool(uint8_t* p, bool b)
    {
        uint8_t by = b ? 1 : 0;
        return _Put(p, VAL_BOOL, &by, 1);
    }
    // Bytes of host memory (null: VAL_NULL); counts in 5 + uBytes.
    static uint8_t* PutData(uint8_t* p, const void* pData, uint32_t uBytes)
    {
        if (!pData)
        {
            *p = VAL_NULL;
            return p + 1;
        }
        p[0] = VAL_DATA;
        memcpy(p + 1, &uBytes, 4);
        memcpy(p + 5, pData, uBytes);
        return p + 5 + uBytes;
    }

    void U32(uint32_t u) { _Scalar(VAL_U32, &u, 4); }
    void I32(int32_t n) { _Scalar(VAL_I32, &n, 4); }
    void Bool(bool b)
    {
        uint8_t by = b ? 1 : 0;
        _Scalar(VAL_BOOL, &by, 1);
    }
    void F32(float f) { _Scalar(VAL_F32, &f, 4); }
    void U64(uint64_t u) { _Scalar(VAL_U64, &u, 8); }
    void Handle(uint32_t u) { _Scalar(VAL_HANDLE, &u, 4); }
    void Window(uint64_t u) { _Scalar(VAL_WINDOW, &u, 8); }
    void Null() { _Scalar(VAL_NULL, nullptr, 0); }
    // Bytes of host memory; a null pointer is written as VAL_NULL.
    void Data(const void* p, size_t uBytes) { _Bytes(VAL_DATA, p, uBytes); }
    void Text(const char* psz) { _Bytes(VAL_TEXT, psz, psz ? strlen(psz) : 0); }
    // A text of at most uMax bytes (a host buffer that may lack its zero).
    void TextN(const char* psz, size_t uMax) { _Bytes(VAL_TEXT, psz, psz ? strnlen(psz, uMax) : 0); }

private:
    static uint8_t* _Put(uint8_t* p, uint8_t byType, const void* pValue, size_t uBytes)
    {
        p[0] = byType;
        memcpy(p + 1, pValue, uBytes);
        return p + 1 + uBytes;
    }
    void _Scalar(uint8_t byType, const void* p, size_t uBytes)
    {
        if (!m_bActive)
            return;
        _Reserve(1 + uBytes);
        if (!m_bActive)
            return;
        uint8_t* pOut = m_pbyBlock + m_uUsed;
        pOut[0]       = byType;
        memcpy(pOut + 1, p, uBytes);
        m_uUsed += 1 + uBytes;
    }
    void _Bytes(uint8_t byType, const void* p, size_t uBytes);
    void _Reserve(size_t uBytes)
    {
        if (m_uUsed + uBytes > m_uCapacity)
            _Grow(uBytes);
    }
    void _Grow(size_t uBytes);
    void _Submit();
    void _Stop();
    void _WriterThread();

    struct Block
    {
        uint8_t* pbyData = nullptr;
        size_t   uBytes  = 0;
        size_t   uCapacity = 0;
    };

    // The host thread's side.
    bool     m_bActive      = false;
    bool     m_bOpen        = false;
    uint8_t* m_pbyBlock     = nullptr;
    size_t   m_uCapacity    = 0;
    size_t   m_uUsed        = 0;
    size_t   m_uRecordStart = 0;
    uint64_t m_uSubmitted   = 0;
    uint32_t m_uRecords     = 0; // records ended so far
    uint32_t m_uBlockFirst  = 0; // index of the current block's first record
    std::vector<Block> m_Spare; // written blocks back from the thread, for reuse

    // Shared with the writer thread, under m_Lock.
    std::mutex              m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Written;
    std::deque<Block>       m_Queue;
    std::vector<Block>      m_Done;
    size_t                  m_uQueued = 0;
    bool                    m_bClosing = false;
    std::atomic<bool>       m_bFailed{false};

    FILE*                m_pFile = nullptr;
    std::vector<uint8_t> m_Header; // rewritten with the client size at the end
    std::string m_Path;
    std::thread m_Thread;
};

} // namespace trace
} // namespace ko_graph_dx11
