/*
 * Moves chunks of recorded commands in a circle between the host's thread and one worker thread.
 * The host fills m_pCurrent, Flush links it to the queue under m_Lock, the worker runs it and puts
 * it on m_pReturned, and _TakeReturned brings it back to the host's free list along with its
 * upload blocks. A wait compares m_uExecuted, raised by the worker, with a count of submitted
 * chunks. The current chunk, the free lists and m_bDead have no lock, so recording, flushing and
 * waiting must not overlap on two threads.
 */
#include "device/SubmitQueue.h"

#include <excpt.h>

#include <cstdlib>
#include <cstring>

#include "diagnostics/Log.h"

namespace ko_graph_dx11
{

namespace
{

// The live queues of the process, for DrainSubmitThreads.
enum
{
    MAX_LIVE_QUEUES = 64
};
SRWLOCK       s_LiveLock = SRWLOCK_INIT;
thread_local bool t_bSubmissionThread = false; // a thread never waits for itself
CSubmitQueue* s_apLive[MAX_LIVE_QUEUES] = {};

void AddLive(CSubmitQueue* pQueue)
{
    AcquireSRWLockExclusive(&s_LiveLock);
    for (CSubmitQueue*& rpSlot : s_apLive)
    {
        if (!rpSlot)
        {
            rpSlot = pQueue;
            break;
        }
    }
    ReleaseSRWLockExclusive(&s_LiveLock);
}

// Taking the lock exclusively also waits out a DrainSubmitThreads in progress, which holds it
// shared, so a queue cannot be torn down under a drain.
void RemoveLive(CSubmitQueue* pQueue)
{
    AcquireSRWLockExclusive(&s_LiveLock);
    for (CSubmitQueue*& rpSlot : s_apLive)
    {
        if (rpSlot == pQueue)
            rpSlot = nullptr;
    }
    ReleaseSRWLockExclusive(&s_LiveLock);
}

enum
{
    IDLE_SPINS = 20000, // polls of an empty queue before the thread sleeps
};

// Rounds up to a power of two: 100 bytes give class 8 (256), 5000 give class 13 (8192). A size
// above 2^31 would stop at class 31 with too little room, so TakeBlock turns it away first.
UINT BlockClass(size_t uBytes)
{
    UINT uClass = CSubmitQueue::MIN_BLOCK_CLASS;
    while (uClass < CSubmitQueue::MAX_BLOCK_CLASS && ((size_t)1 << uClass) < uBytes)
        ++uClass;
    return uClass;
}

// The exception that ended the thread (the thread's own, read after its frame
// caught it).
thread_local DWORD t_dwFault        = 0;
thread_local void* t_pFaultAddress  = nullptr;

UINT Microseconds(UINT64 uTicks, const LARGE_INTEGER& rFrequency)
{
    if (rFrequency.QuadPart <= 0)
        return 0;
    return (UINT)(uTicks * 1000000ull / (UINT64)rFrequency.QuadPart);
}

} // namespace

// WaitIdle flushes a queue's current chunk without a lock, so the threads that record must not be
// doing so during the call. On a submission thread it returns at once, since that thread would
// wait for chunks it alone can run.
void DrainSubmitThreads()
{
    if (t_bSubmissionThread)
        return;
    AcquireSRWLockShared(&s_LiveLock);
    for (CSubmitQueue* pQueue : s_apLive)
    {
        if (pQueue)
            pQueue->WaitIdle();
    }
    ReleaseSRWLockShared(&s_LiveLock);
}

CSubmitQueue::CSubmitQueue()
{
    InitializeCriticalSection(&m_Lock);
    QueryPerformanceFrequency(&m_Frequency);
}

// Stop has put the returned and current chunks on m_pFree. The chunks go first because _Recycle
// moves their blocks to m_apFreeBlocks, which the second loop then empties.
CSubmitQueue::~CSubmitQueue()
{
    Stop();
    while (m_pFree)
    {
        SubmitChunk* pChunk = m_pFree;
        m_pFree             = pChunk->pNext;
        _Recycle(pChunk);
        _aligned_free(pChunk);
    }
    for (SubmitBlock*& rpList : m_apFreeBlocks)
    {
        while (rpList)
        {
            SubmitBlock* pBlock = rpList;
            rpList              = pBlock->pNext;
            free(pBlock);
        }
    }
    DeleteCriticalSection(&m_Lock);
}

bool CSubmitQueue::Start(const SubmitTarget& rTarget)
{
    m_Target = rTarget;
    m_hWork  = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hDone  = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hWork && m_hDone)
        m_hThread = CreateThread(nullptr, 0, &CSubmitQueue::_ThreadMain, this, 0, nullptr);
    // Without a thread both events are closed and cleared. m_hThread stays null, which makes Emit
    // drop commands and Stop return at once.
    if (!m_hThread)
    {
        if (m_hWork)
            CloseHandle(m_hWork);
        if (m_hDone)
            CloseHandle(m_hDone);
        m_hWork = m_hDone = nullptr;
        return false;
    }
    AddLive(this);
    return true;
}

void CSubmitQueue::Stop()
{
    if (!m_hThread)
        return;
    RemoveLive(this);
    WaitIdle();
    EnterCriticalSection(&m_Lock);
    // Set under m_Lock because the worker reads it there together with the queue's head;
    // m_bStopAsked is the copy it polls without the lock.
    m_bStop = true;
    LeaveCriticalSection(&m_Lock);
    m_bStopAsked.store(true);
    SetEvent(m_hWork); // the thread may sleep or be about to
    if (!m_bDead)
        WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    CloseHandle(m_hWork);
    CloseHandle(m_hDone);
    m_hThread = m_hWork = m_hDone = nullptr;
    _TakeReturned();
    if (m_pCurrent)
    {
        _Recycle(m_pCurrent);
        m_pCurrent->pNext = m_pFree;
        m_pFree           = m_pCurrent;
        m_pCurrent        = nullptr;
    }
}

// Flush leaves m_pCurrent null once the chunk is handed over, but keeps an empty chunk, which is
// then used again. uBytes arrives rounded to 16, and the caller keeps it within one chunk.
void* CSubmitQueue::_AllocateInNewChunk(size_t uBytes)
{
    if (m_pCurrent)
        Flush();
    if (!m_pCurrent)
    {
        m_pCurrent = _TakeChunk();
        if (!m_pCurrent)
            return nullptr;
    }
    void* pMemory = m_pCurrent->abData + m_pCurrent->uUsed;
    m_pCurrent->uUsed += (UINT)uBytes;
    return pMemory;
}

// Refuses more than one chunk can hold (262,080 bytes). Reserving data and command together keeps
// both in one chunk: data left in an earlier chunk could be overwritten once that chunk had run
// and was reused.
bool CSubmitQueue::_ReserveInNewChunk(UINT uBytes)
{
    if (m_bDead || uBytes > SubmitChunk::BYTES)
        return false;
    if (m_pCurrent)
        Flush();
    if (!m_pCurrent)
        m_pCurrent = _TakeChunk();
    return m_pCurrent != nullptr;
}

// Data is a command without a run function: the thread steps over it.
void* CSubmitQueue::Data(UINT uBytes)
{
    if (m_bDead)
        return nullptr;
    void* pMemory = _Allocate(sizeof(SubmitCommand) + (size_t)uBytes);
    if (!pMemory)
        return nullptr;
    SubmitCommand* pHeader = static_cast<SubmitCommand*>(pMemory);
    pHeader->pfnRun        = nullptr;
    // The length covers header, data and padding, so the worker's offset lands on the next record:
    // with a 16-byte header, 100 bytes of data make 116, rounded up to 128.
    pHeader->uBytes        = (UINT)_Round(sizeof(SubmitCommand) + (size_t)uBytes);
    return pHeader + 1;
}

SubmitChunk* CSubmitQueue::_TakeChunk()
{
    for (;;)
    {
        if (!m_pFree)
            _TakeReturned();
        if (m_pFree && m_uChunks >= MIN_ROTATION)
        {
            // The one the thread ran longest ago (the list's last): its lines
            // have left the thread's core by now.
            SubmitChunk** ppChunk = &m_pFree;
            while ((*ppChunk)->pNext)
                ppChunk = &(*ppChunk)->pNext;
            SubmitChunk* pChunk = *ppChunk;
            *ppChunk            = nullptr;
            pChunk->uUsed       = 0;
            // The old references were released when the chunk ran. A stale entry would make Hold
            // skip the AddRef for an object this chunk no longer keeps alive.
            memset(pChunk->apRecent, 0, sizeof(pChunk->apRecent));
            return pChunk;
        }
        if (m_uChunks < MAX_CHUNKS_IN_FLIGHT)
        {
            // Warming up: chunks are made until the pool covers what is in flight.
            SubmitChunk* pChunk = static_cast<SubmitChunk*>(_aligned_malloc(sizeof(SubmitChunk), 64));
            if (!pChunk)
                return nullptr;
            memset(pChunk, 0, offsetof(SubmitChunk, abData)); // no commands, nothing held
            ++m_uChunks;
            return pChunk;
        }
        // Too much in flight: the thread is far behind.
        UINT64 uWanted = m_uSubmitted - MAX_CHUNKS_IN_FLIGHT / 2;
        // Waiting for half the limit frees a batch instead of one chunk: with 500 submitted it
        // waits until 452 have run, then the loop collects them through _TakeReturned. A dead
        // thread gives null, and the command is dropped.
        if (!WaitFor(uWanted))
            return nullptr;
    }
}

void CSubmitQueue::_Recycle(SubmitChunk* pChunk)
{
    while (pChunk->pBlocks)
    {
        SubmitBlock* pBlock = pChunk->pBlocks;
        pChunk->pBlocks     = pBlock->pNext;
        GiveBackBlock(pBlock);
    }
    pChunk->uUsed = 0;
}

// The whole list is detached under the lock and recycled after it, so the worker is held up for no
// more than a pointer swap.
bool CSubmitQueue::_TakeReturned()
{
    EnterCriticalSection(&m_Lock);
    SubmitChunk* pReturned = m_pReturned;
    m_pReturned            = nullptr;
    LeaveCriticalSection(&m_Lock);
    if (!pReturned)
        return false;
    while (pReturned)
    {
        SubmitChunk* pChunk = pReturned;
        pReturned           = pChunk->pNext;
        _Recycle(pChunk);
        pChunk->pNext = m_pFree;
        m_pFree       = pChunk;
    }
    return true;
}

SubmitBlock* CSubmitQueue::TakeBlock(size_t uBytes)
{
    if (m_bDead || uBytes > ((size_t)1 << MAX_BLOCK_CLASS))
        return nullptr;
    UINT   uClass       = BlockClass(uBytes);
    size_t uClassBytes  = (size_t)1 << uClass;
    if (!m_apFreeBlocks[uClass])
        _TakeReturned();
    // The limit counts bytes by class: with 60 MiB out and no free block of its class, a 5 MiB
    // request counts as 8 MiB and waits. With nothing out even a block above the limit is allowed,
    // as waiting would free nothing.
    if (!m_apFreeBlocks[uClass] && m_uBlockBytesOut && m_uBlockBytesOut + uClassBytes > MAX_BLOCK_BYTES_IN_FLIGHT)
    {
        // Too much renamed memory in flight: the thread gives it back as it
        // runs the uploads. What open locks hold stays out.
        if (!WaitIdle())
            return nullptr;
        _TakeReturned();
    }
    SubmitBlock* pBlock = m_apFreeBlocks[uClass];
    if (pBlock)
    {
        m_apFreeBlocks[uClass] = pBlock->pNext;
    }
    else
    {
        pBlock = static_cast<SubmitBlock*>(malloc(16 + uClassBytes));
        if (!pBlock)
            return nullptr;
        pBlock->uClass = uClass;
    }
    pBlock->pNext = nullptr;
    m_uBlockBytesOut += uClassBytes;
    return pBlock;
}

// Belongs after the Emit that reads the block: if that Emit opened a new chunk, a block attached
// earlier would go back to the pool before the command ran. If no chunk can be had, the block is
// given back here.
void CSubmitQueue::AttachBlock(SubmitBlock* pBlock)
{
    if (!m_pCurrent && !Reserve(16))
    {
        GiveBackBlock(pBlock);
        return;
    }
    pBlock->pNext       = m_pCurrent->pBlocks;
    m_pCurrent->pBlocks = pBlock;
}

void CSubmitQueue::GiveBackBlock(SubmitBlock* pBlock)
{
    m_uBlockBytesOut -= (size_t)1 << pBlock->uClass;
    pBlock->pNext                  = m_apFreeBlocks[pBlock->uClass];
    m_apFreeBlocks[pBlock->uClass] = pBlock;
}

void CSubmitQueue::Flush()
{
    if (!m_pCurrent || !m_pCurrent->uUsed)
        return;
    if (m_bDead)
    {
        _Discard(m_pCurrent, 0);
        _Recycle(m_pCurrent);
        return;
    }
    SubmitChunk* pChunk = m_pCurrent;
    m_pCurrent          = nullptr;
    pChunk->pNext       = nullptr;
    EnterCriticalSection(&m_Lock);
    if (m_pQueueTail)
        m_pQueueTail->pNext = pChunk;
    else
        m_pQueueHead = pChunk;
    m_pQueueTail = pChunk;
    LeaveCriticalSection(&m_Lock);
    // Raised after the chunk is linked, so a worker that sees the new count finds the chunk in the
    // queue.
    m_uPushed.fetch_add(1, std::memory_order_seq_cst);
    ++m_uSubmitted;
    ++m_Figures.uChunks;
    // An event costs a trip to the kernel (Wine: to its server): signalled
    // only when the thread has gone to sleep.
    if (m_bThreadSleeps.exchange(false, std::memory_order_seq_cst))
        SetEvent(m_hWork);
}

bool CSubmitQueue::WaitIdle()
{
    if (!m_hThread)
        return false;
    Flush();
    return WaitFor(m_uSubmitted);
}

bool CSubmitQueue::WaitFor(UINT64 uSubmitted)
{
    if (!m_hThread || m_bDead)
        return false;
    if (m_uExecuted.load(std::memory_order_acquire) >= uSubmitted)
        return true;
    // A lambda without captures converts to the plain function pointer _Wait takes, so the wanted
    // count reaches it through m_uReserved.
    return _Wait([](CSubmitQueue* pQueue) { return pQueue->m_uExecuted.load(std::memory_order_acquire) >= pQueue->m_uReserved; },
                 uSubmitted);
}

bool CSubmitQueue::_Wait(bool (*pfnDone)(CSubmitQueue*), UINT64 uArg)
{
    LARGE_INTEGER Start, End;
    QueryPerformanceCounter(&Start);
    m_uReserved = uArg;
    bool bResult = true;
    // Set before the first check, while the worker raises m_uExecuted before it reads this flag.
    // Either the check sees the new count or the worker signals m_hDone.
    m_bHostWaits.store(true, std::memory_order_seq_cst);
    while (!pfnDone(this))
    {
        HANDLE ahWait[2] = {m_hDone, m_hThread};
        DWORD  dwWait    = MsgWaitForMultipleObjects(2, ahWait, FALSE, INFINITE, QS_SENDMESSAGE);
        if (dwWait == WAIT_OBJECT_0 + 1)
        {
            if (pfnDone(this))
                break; // it ran the last chunk, then stopped
            _OnThreadEnded();
            bResult = false;
            break;
        }
        if (dwWait == WAIT_OBJECT_0 + 2)
        {
            // Sent messages are delivered inside PeekMessage; nothing is removed.
            MSG Message;
            PeekMessageW(&Message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        else if (dwWait == WAIT_FAILED)
        {
            Sleep(0);
        }
    }
    m_bHostWaits.store(false, std::memory_order_relaxed);
    QueryPerformanceCounter(&End);
    ++m_Figures.uWaits;
    m_Figures.uWaitMicroseconds += Microseconds((UINT64)(End.QuadPart - Start.QuadPart), m_Frequency);
    return bResult;
}

void CSubmitQueue::_OnThreadEnded()
{
    if (m_bDead)
        return;
    m_bDead = true;
    LogPrintf(LOG_ERROR, "Submission thread ended unexpectedly: the device submits nothing more.\n");
    // What it had not run gives back its objects; the command it died in
    // keeps them.
    SubmitChunk* pRunning = m_pRunning.load(std::memory_order_acquire);
    if (pRunning)
        _Discard(pRunning, m_uResume.load(std::memory_order_acquire));
    EnterCriticalSection(&m_Lock);
    SubmitChunk* pQueued = m_pQueueHead;
    m_pQueueHead = m_pQueueTail = nullptr;
    LeaveCriticalSection(&m_Lock);
    while (pQueued)
    {
        SubmitChunk* pChunk = pQueued;
        pQueued             = pChunk->pNext;
        _Discard(pChunk, 0);
        _Recycle(pChunk);
        pChunk->pNext = m_pFree;
        m_pFree       = pChunk;
    }
}

// Running the bodies is what releases the references they own, so a command must accept a null
// pContext and still give back what it holds.
void CSubmitQueue::_Discard(SubmitChunk* pChunk, UINT uOffset)
{
    SubmitTarget Nothing = {};
    while (uOffset < pChunk->uUsed)
    {
        SubmitCommand* pCommand = reinterpret_cast<SubmitCommand*>(pChunk->abData + uOffset);
        uOffset += pCommand->uBytes;
        if (pCommand->pfnRun)
            pCommand->pfnRun(pCommand, Nothing);
    }
    pChunk->uUsed = 0;
    _ReleaseHeld(pChunk);
}

void CSubmitQueue::_ReleaseHeld(SubmitChunk* pChunk)
{
    for (UINT i = 0; i < pChunk->uHeld; ++i)
        pChunk->apHeld[i]->Release();
    pChunk->uHeld = 0;
}

// m_uBusyTicks keeps growing and the host subtracts the total it saw last time, so it need not
// reset a counter the worker adds to. A chunk's time appears once the whole chunk has run.
SubmitFigures CSubmitQueue::TakeFigures()
{
    SubmitFigures Figures = m_Figures;
    UINT64        uBusy   = m_uBusyTicks.load(std::memory_order_relaxed);
    Figures.uBusyMicroseconds = Microseconds(uBusy - m_uBusyTaken, m_Frequency);
    m_uBusyTaken             = uBusy;
    m_Figures                = SubmitFigures{};
    return Figures;
}

} // namespace ko_graph_dx11

// What nothing inside the platform handled ends the thread here instead of
// the host's process: the host's thread sees a thread that ended. Debugger
// events pass on.
extern "C" LONG KoSubmitThreadFilter(EXCEPTION_POINTERS* pPointers, void*)
{
    DWORD dwCode = pPointers->ExceptionRecord->ExceptionCode;
    if (dwCode == EXCEPTION_BREAKPOINT || dwCode == EXCEPTION_SINGLE_STEP)
        return EXCEPTION_CONTINUE_SEARCH;
    ko_graph_dx11::t_dwFault       = dwCode;
    ko_graph_dx11::t_pFaultAddress = pPointers->ExceptionRecord->ExceptionAddress;
    return EXCEPTION_EXECUTE_HANDLER;
}

namespace ko_graph_dx11
{

DWORD WINAPI CSubmitQueue::_ThreadMain(void* pArg)
{
#if defined(_MSC_VER)
    __try
    {
        _RunThread(pArg);
    }
    __except (KoSubmitThreadFilter(GetExceptionInformation(), nullptr))
    {
    }
#else
    // The toolchain's frame-based handler: the filter above, then a jump
    // behind the call with the stack unwound.
    __try1(KoSubmitThreadFilter)
    _RunThread(pArg);
    __except1
    __asm__ __volatile__("" : : : "memory"); // the filter's writes are read after the jump
#endif
    if (!t_dwFault)
        return 0;
    LogPrintf(LOG_ERROR, "Submission thread: exception 0x%08lx at %p inside a Direct3D call.\n",
              (unsigned long)t_dwFault, t_pFaultAddress);
    return 1;
}

void CSubmitQueue::_RunThread(void* pArg)
{
    CSubmitQueue* pQueue = static_cast<CSubmitQueue*>(pArg);
    t_bSubmissionThread  = true;
    UINT uIdleSpins      = 0;
    UINT64 uTaken        = 0;
    for (;;)
    {
        // Polled without the lock: a contended lock costs Wine a server call.
        if (pQueue->m_uPushed.load(std::memory_order_acquire) == uTaken && !pQueue->m_bStopAsked.load())
        {
            // After 20,000 polls without news the worker falls through to the locked check and, if
            // the queue is empty, goes to sleep.
            if (++uIdleSpins < IDLE_SPINS)
            {
                YieldProcessor();
                continue;
            }
        }
        EnterCriticalSection(&pQueue->m_Lock);
        SubmitChunk* pChunk = pQueue->m_pQueueHead;
        if (pChunk)
        {
            pQueue->m_pQueueHead = pChunk->pNext;
            if (!pQueue->m_pQueueHead)
                pQueue->m_pQueueTail = nullptr;
        }
        bool bStop = pQueue->m_bStop;
        LeaveCriticalSection(&pQueue->m_Lock);
        if (!pChunk)
        {
            // The stop flag counts once the queue is empty, so chunks still queued are run first.
            if (bStop)
                return;
            uIdleSpins = 0;
            // The flag goes up before the queue is checked again, and Flush links its chunk before
            // it reads the flag. Either the chunk is seen here or Flush signals m_hWork, so no
            // wake-up is lost.
            pQueue->m_bThreadSleeps.store(true, std::memory_order_seq_cst);
            EnterCriticalSection(&pQueue->m_Lock);
            bool bEmpty = pQueue->m_pQueueHead == nullptr && !pQueue->m_bStop;
            LeaveCriticalSection(&pQueue->m_Lock);
            if (bEmpty)
                WaitForSingleObject(pQueue->m_hWork, INFINITE);
            pQueue->m_bThreadSleeps.store(false, std::memory_order_seq_cst);
            continue;
        }
        uIdleSpins = 0;
        ++uTaken;
        pQueue->_Execute(pChunk);
        // The chunk is on the returned list before m_uExecuted rises: a host whose wait ends on
        // that count goes on to _TakeReturned and must find the chunk there.
        EnterCriticalSection(&pQueue->m_Lock);
        pChunk->pNext        = pQueue->m_pReturned;
        pQueue->m_pReturned  = pChunk;
        LeaveCriticalSection(&pQueue->m_Lock);
        pQueue->m_uExecuted.fetch_add(1, std::memory_order_seq_cst);
        if (pQueue->m_bHostWaits.load(std::memory_order_seq_cst))
            SetEvent(pQueue->m_hDone);
    }
}

void CSubmitQueue::_Execute(SubmitChunk* pChunk)
{
    LARGE_INTEGER Start, End;
    QueryPerformanceCounter(&Start);
    UINT uOffset = 0;
    m_pRunning.store(pChunk, std::memory_order_release);
    while (uOffset < pChunk->uUsed)
    {
        SubmitCommand* pCommand = reinterpret_cast<SubmitCommand*>(pChunk->abData + uOffset);
        uOffset += pCommand->uBytes;
        // Stored before the command runs and already past it, so after a fault _OnThreadEnded goes
        // on with the next command instead of running the failed one again.
        m_uResume.store(uOffset, std::memory_order_relaxed);
        // A body's destructor is not called after this, so a body that owns a reference releases
        // it itself.
        if (pCommand->pfnRun)
            pCommand->pfnRun(pCommand, m_Target);
    }
    _ReleaseHeld(pChunk);
    m_pRunning.store(nullptr, std::memory_order_release);
    QueryPerformanceCounter(&End);
    m_uBusyTicks.fetch_add((UINT64)(End.QuadPart - Start.QuadPart), std::memory_order_relaxed);
}

} // namespace ko_graph_dx11
