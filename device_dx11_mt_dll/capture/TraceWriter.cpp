/*
 * Moves trace data through two threads: the host's thread fills a memory block and queues it, and
 * a writer thread adds the CRC, writes the block and returns it for reuse. Open writes a
 * provisional header and starts that thread; Close lets it empty the queue, joins it and then
 * rewrites the header with its CRC. Whichever side fails first sets m_bFailed and logs; the host's
 * side then drops its block in _Stop while the writer goes on emptying the queue. The current
 * block and its counters belong to the host's thread and need no lock.
 */
#include "capture/TraceWriter.h"

#include <cerrno>
#include <cstdlib>

#include "diagnostics/Log.h"

namespace ko_graph_dx11
{
namespace trace
{

namespace
{

void Put(std::vector<uint8_t>& rOut, const void* p, size_t uBytes)
{
    const uint8_t* pby = static_cast<const uint8_t*>(p);
    rOut.insert(rOut.end(), pby, pby + uBytes);
}

// Same layout as CTraceWriter::_Bytes: a type byte, a four-byte length, then the characters
// without a closing zero. "abc" takes 1 + 4 + 3 = 8 bytes.
void PutText(std::vector<uint8_t>& rOut, const std::string& rText)
{
    uint8_t  byType  = VAL_TEXT;
    uint32_t uLength = (uint32_t)rText.size();
    Put(rOut, &byType, 1);
    Put(rOut, &uLength, 4);
    Put(rOut, rText.data(), rText.size());
}

} // namespace

bool CTraceWriter::Open(const char* pszPath, const TraceHeaderInfo& rInfo)
{
    m_Path  = pszPath ? pszPath : "";
    m_pFile = pszPath ? fopen(pszPath, "wb") : nullptr;
    if (!m_pFile)
    {
        LogPrintf(LOG_ERROR, "Capture off: cannot create the trace file \"%s\" (%s).\n", m_Path.c_str(),
                  strerror(errno));
        return false;
    }
    // Texts longer than the header allows are cut: the header has a fixed size.
    std::string Version = rInfo.LibraryVersion.substr(0, 64);
    std::string Adapter = rInfo.AdapterDescription.substr(0, 256);

    std::vector<uint8_t>& Header = m_Header;
    Header.clear();
    Put(Header, TRACE_MAGIC, sizeof(TRACE_MAGIC));
    Put(Header, &TRACE_VERSION_MAJOR, 2);
    Put(Header, &TRACE_VERSION_MINOR, 2);
    Put(Header, &TRACE_HEADER_SIZE, 4);
    uint32_t auFixed[4] = {0, 0, rInfo.uFirstFrame, rInfo.uLastFrame};
    Put(Header, auFixed, sizeof(auFixed));
    PutText(Header, Version);
    PutText(Header, Adapter);
    // The CRC stays 0 until the trace is closed: a trace without it was cut
    // short by the end of its process.
    Header.resize(TRACE_HEADER_SIZE, 0);
    if (fwrite(Header.data(), 1, Header.size(), m_pFile) != Header.size())
    {
        LogPrintf(LOG_ERROR, "Capture off: cannot write the trace file \"%s\" (%s).\n", m_Path.c_str(),
                  strerror(errno));
        fclose(m_pFile);
        m_pFile = nullptr;
        return false;
    }

    // The two flags part ways after a failure: _Stop clears m_bActive alone, so Close still joins
    // the thread and closes the file.
    m_bOpen   = true;
    m_bActive = true;
    m_Thread  = std::thread(&CTraceWriter::_WriterThread, this);
    return true;
}

void CTraceWriter::_Bytes(uint8_t byType, const void* p, size_t uBytes)
{
    if (!m_bActive)
        return;
    if (!p)
    {
        _Scalar(VAL_NULL, nullptr, 0);
        return;
    }
    // The length field has 32 bits. A larger size is recorded as an empty value, so the length
    // still agrees with the bytes that follow.
    if (uBytes > 0xFFFFFFF0u)
        uBytes = 0; // no call reads 4 GiB; never seen
    // This may replace the block or stop the capture, so m_bActive is tested again and the output
    // pointer is taken only afterwards.
    _Reserve(5 + uBytes);
    if (!m_bActive)
        return;
    uint8_t* pOut    = m_pbyBlock + m_uUsed;
    uint32_t uLength = (uint32_t)uBytes;
    pOut[0]          = byType;
    memcpy(pOut + 1, &uLength, 4);
    if (uBytes)
        memcpy(pOut + 5, p, uBytes);
    m_uUsed += 5 + uBytes;
}

// Runs when the current block lacks room or there is none yet. With m_uUsed at 1000 and the record
// begun at 900, 100 bytes move behind the new block's header and the old block is submitted with
// 900.
void CTraceWriter::_Grow(size_t uBytes)
{
    // The record being written moves to the new block whole: a record never
    // spans two blocks, so a block ends where a record does.
    size_t uPartial = m_pbyBlock ? m_uUsed - m_uRecordStart : 0;
    size_t uNeeded  = TRACE_BLOCK_HEADER + uPartial + uBytes;
    Block  New;
    if (!m_Spare.empty() && m_Spare.back().uCapacity >= uNeeded)
    {
        New = m_Spare.back();
        m_Spare.pop_back();
    }
    else
    {
        New.uCapacity = uNeeded > BLOCK_SIZE ? uNeeded : BLOCK_SIZE;
        New.pbyData   = static_cast<uint8_t*>(malloc(New.uCapacity));
        if (!New.pbyData)
        {
            if (!m_bFailed.exchange(true))
                LogPrintf(LOG_ERROR, "Capture stopped: no memory for the trace's next %zu bytes.\n", New.uCapacity);
            _Stop();
            return;
        }
    }
    // Must come before _Submit, which gives the old block away to the writer thread or to the
    // spares.
    if (uPartial)
        memcpy(New.pbyData + TRACE_BLOCK_HEADER, m_pbyBlock + m_uRecordStart, uPartial);
    if (m_pbyBlock)
    {
        // Cuts the unfinished record off the old block. If it was the only record there, the block
        // is now empty and _Submit keeps it as a spare.
        m_uUsed = m_uRecordStart;
        _Submit();
    }
    // Also reached when _Submit has just stopped the capture. m_bActive is then false, so callers
    // write nothing, and a later _Stop or Close frees this block.
    m_pbyBlock     = New.pbyData;
    m_uCapacity    = New.uCapacity;
    m_uRecordStart = TRACE_BLOCK_HEADER;
    m_uUsed        = TRACE_BLOCK_HEADER + uPartial;
    // Set after _Submit, which still needed the old block's index. m_uRecords counts ended
    // records: after 40 of them, the record being moved has index 40.
    m_uBlockFirst  = m_uRecords;
}

void CTraceWriter::_Submit()
{
    if (!m_pbyBlock)
        return;
    if (m_uUsed <= TRACE_BLOCK_HEADER)
    {
        // Nothing recorded in it: kept for the next block.
        Block Empty;
        Empty.pbyData   = m_pbyBlock;
        Empty.uCapacity = m_uCapacity;
        m_Spare.push_back(Empty);
        m_pbyBlock  = nullptr;
        m_uCapacity = 0;
        m_uUsed     = 0;
        return;
    }
    // Magic, length and first record here; the writer thread adds the CRC.
    uint32_t auHeader[4] = {TRACE_BLOCK_MAGIC, (uint32_t)(m_uUsed - TRACE_BLOCK_HEADER), 0, m_uBlockFirst};
    memcpy(m_pbyBlock, auHeader, sizeof(auHeader));
    Block Full;
    Full.pbyData   = m_pbyBlock;
    Full.uBytes    = m_uUsed;
    Full.uCapacity = m_uCapacity;
    m_uSubmitted += m_uUsed;
    m_pbyBlock     = nullptr;
    m_uCapacity    = 0;
    m_uUsed        = 0;
    m_uRecordStart = 0;
    size_t uQueued = 0; // read under the lock: the writer thread lowers it
    {
        std::lock_guard<std::mutex> Guard(m_Lock);
        m_Queue.push_back(Full);
        m_uQueued += Full.uBytes;
        uQueued = m_uQueued;
        for (Block& rDone : m_Done)
            m_Spare.push_back(rDone);
        m_Done.clear();
    }
    m_Wake.notify_one();
    // If the writer thread has already failed, nothing is logged here and the next Begin calls
    // _Stop.
    if (uQueued > MAX_QUEUED && !m_bFailed.exchange(true))
    {
        LogPrintf(LOG_ERROR, "Capture stopped: the trace file \"%s\" does not keep up (%zu bytes waiting).\n",
                  m_Path.c_str(), uQueued);
        _Stop();
    }
}

void CTraceWriter::_Stop()
{
    // The session goes on without capture; what the thread still holds is
    // dropped by it.
    m_bActive = false;
    free(m_pbyBlock);
    m_pbyBlock  = nullptr;
    m_uCapacity = 0;
    m_uUsed     = 0;
}

void CTraceWriter::_WriterThread()
{
    for (;;)
    {
        Block Next;
        {
            std::unique_lock<std::mutex> Guard(m_Lock);
            m_Wake.wait(Guard, [this] { return !m_Queue.empty() || m_bClosing; });
            // Reached with an empty queue only when closing, so blocks queued before Close are
            // still handled.
            if (m_Queue.empty())
                return;
            Next = m_Queue.front();
            m_Queue.pop_front();
        }
        bool bFailed = m_bFailed.load();
        if (!bFailed)
        {
            // The CRC covers only the bytes behind the block header. It goes to byte 8, the third
            // header word, which _Submit left at 0.
            uint32_t uCrc = Crc32(Next.pbyData + TRACE_BLOCK_HEADER, Next.uBytes - TRACE_BLOCK_HEADER);
            memcpy(Next.pbyData + 8, &uCrc, 4);
        }
        if (!bFailed && (fwrite(Next.pbyData, 1, Next.uBytes, m_pFile) != Next.uBytes || fflush(m_pFile) != 0))
        {
            int nError = errno;
            if (!m_bFailed.exchange(true))
                LogPrintf(LOG_ERROR, "Capture stopped: writing the trace file \"%s\" failed (%s).\n", m_Path.c_str(),
                          strerror(nError));
        }
        {
            std::lock_guard<std::mutex> Guard(m_Lock);
            // Lowered only after the write, so 0 means nothing is queued or in progress. It is
            // lowered after a failure too, or Drain would wait forever.
            m_uQueued -= Next.uBytes;
            if (m_bFailed.load())
                free(Next.pbyData);
            else
                m_Done.push_back(Next);
        }
        m_Written.notify_all();
    }
}

void CTraceWriter::Drain()
{
    if (!m_bActive)
        return;
    _Submit();
    std::unique_lock<std::mutex> Guard(m_Lock);
    m_Written.wait(Guard, [this] { return m_uQueued == 0; });
}

void CTraceWriter::Close(uint32_t uClientWidth, uint32_t uClientHeight)
{
    if (!m_bOpen)
        return;
    // Cleared first, so the destructor's Close(0, 0) does nothing after an explicit Close.
    m_bOpen = false;
    if (m_bActive)
        _Submit();
    {
        std::lock_guard<std::mutex> Guard(m_Lock);
        // Set under the lock: otherwise the writer thread could test its wait condition just
        // before the change and then sleep through the notify.
        m_bClosing = true;
    }
    m_Wake.notify_one();
    if (m_Thread.joinable())
        m_Thread.join();
    if (!m_bFailed.load())
    {
        // The header once more, now with the client size and its CRC.
        uint32_t auSize[2] = {uClientWidth, uClientHeight};
        memcpy(m_Header.data() + TRACE_HEADER_CLIENT_SIZE, auSize, sizeof(auSize));
        uint32_t uCrc = Crc32(m_Header.data(), TRACE_HEADER_CRC);
        memcpy(m_Header.data() + TRACE_HEADER_CRC, &uCrc, 4);
        if (fflush(m_pFile) != 0 || fseek(m_pFile, 0, SEEK_SET) != 0 ||
            fwrite(m_Header.data(), 1, m_Header.size(), m_pFile) != m_Header.size())
        {
            if (!m_bFailed.exchange(true))
                LogPrintf(LOG_ERROR, "Capture stopped: writing the trace file \"%s\" failed (%s).\n", m_Path.c_str(),
                          strerror(errno));
        }
    }
    // fclose may still have buffered bytes to write, so its failure counts as a failed write.
    if (fclose(m_pFile) != 0 && !m_bFailed.exchange(true))
        LogPrintf(LOG_ERROR, "Capture stopped: closing the trace file \"%s\" failed (%s).\n", m_Path.c_str(),
                  strerror(errno));
    m_pFile = nullptr;
    for (Block& rBlock : m_Spare)
        free(rBlock.pbyData);
    for (Block& rBlock : m_Done)
        free(rBlock.pbyData);
    for (Block& rBlock : m_Queue)
        free(rBlock.pbyData);
    m_Spare.clear();
    m_Done.clear();
    m_Queue.clear();
    free(m_pbyBlock);
    m_pbyBlock = nullptr;
    m_bActive  = false;
}

} // namespace trace
} // namespace ko_graph_dx11
