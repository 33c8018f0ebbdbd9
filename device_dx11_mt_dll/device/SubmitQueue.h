// The submission thread's queue: the host's thread records immediate-context
// commands into fixed-size chunks, and one thread per device executes them in
// order on the real context.
//
// A command is a small record in a chunk (its run function, its size, then
// its arguments captured by value); data the host passes with a call lives
// in the same chunk, larger uploads in a renamed block that goes back to the
// pool with its chunk. Chunks are handed over when full or at a flush; a
// chunk lock is taken per chunk, never per command. Memory in flight is
// bounded: the host waits when too many chunks or block bytes are out.
//
// Every wait of the host's thread lets messages sent to its windows through
// (DXGI may send one from the presenting thread). A thread that ended
// without being asked is reported once in the log; from then on commands
// are dropped and every wait returns at once. A fault inside a call that
// nothing in the platform handles ends the thread (logged with its code and
// address), not the host's process.
#pragma once

#include <d3d11_1.h>

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

namespace ko_graph_dx11
{

// What commands run against: the real immediate context (Context1 null on a
// runtime without it) and the device's swap chain of the moment.
struct SubmitTarget
{
    ID3D11DeviceContext*  pContext;
    ID3D11DeviceContext1* pContext1;
};

struct SubmitCommand
{
    void (*pfnRun)(SubmitCommand* pCommand, SubmitTarget& rTarget);
    UINT uBytes; // the whole record, a multiple of 16
};

struct SubmitBlock
{
    SubmitBlock* pNext;
    UINT         uClass; // 2^uClass bytes of data after the header
    UINT         uPad[1];
    BYTE* Data() { return reinterpret_cast<BYTE*>(this) + 16; }
};

struct SubmitChunk
{
    enum
    {
        BYTES       = 256 * 1024 - 64,
        MAX_HELD    = 1024, // objects the chunk's commands name
        RECENT      = 64,   // the last ones held, so most are held once a chunk
        MAX_PER_CALL = 40,  // the most one command holds
    };
    SubmitChunk* pNext;
    SubmitBlock* pBlocks; // renamed memory of this chunk's uploads
    UINT         uUsed;
    UINT         uHeld;
    UINT         uPad[2];
    // One reference on each object the commands name, given back when the
    // chunk has run: a per-chunk reference instead of one per command.
    IUnknown*    apHeld[MAX_HELD];
    IUnknown*    apRecent[RECENT]; // the host's thread's, to skip repeats
    alignas(16) BYTE abData[BYTES];
};

// The thread's figures of one frame (the end of the frame record).
struct SubmitFigures
{
    UINT uChunks;           // handed to the thread
    UINT uWaits;            // waits of the host's thread for the thread
    UINT uWaitMicroseconds; // their time
    UINT uBusyMicroseconds; // the thread's time running commands
};

class CSubmitQueue
{
public:
    enum
    {
        MAX_CHUNKS_IN_FLIGHT      = 96,       // 24 MiB of commands, two heavy frames
        MIN_ROTATION              = 8,        // chunks the host writes in turn: 2 MiB, past a core's cache
        MAX_BLOCK_BYTES_IN_FLIGHT = 64 << 20, // renamed upload memory
        MIN_BLOCK_CLASS           = 8,
        MAX_BLOCK_CLASS           = 31,
    };

    CSubmitQueue();
    ~CSubmitQueue();
    CSubmitQueue(const CSubmitQueue&) = delete;
    CSubmitQueue& operator=(const CSubmitQueue&) = delete;

    // Starts the thread on the target (borrowed; the caller keeps it alive
    // until Stop). False when no thread can be made.
    bool Start(const SubmitTarget& rTarget);
    // Hands over what is recorded, waits for the thread to run it and joins.
    void Stop();
    bool Running() const { return m_hThread != nullptr && !m_bDead; }
    bool Dead() const { return m_bDead; }
    // The host's thread is inside a wait for the thread.
    bool HostWaiting() const { return m_bHostWaits.load(std::memory_order_acquire); }

    // Records a command whose body is a callable f(SubmitTarget&), captured
    // by value; nothing is recorded once the thread is dead.
    template <typename TBody>
    void Emit(TBody&& Body)
    {
        using TFunction = typename std::decay<TBody>::type;
        struct CCommand : SubmitCommand
        {
            TFunction Body;
        };
        static_assert(sizeof(CCommand) <= 192, "a command fits the room reserved for it");
        if (m_bDead || !m_hThread)
            return;
        void* pMemory = _Allocate(sizeof(CCommand));
        if (!pMemory)
            return;
        CCommand* pCommand = new (pMemory) CCommand{{&_Run<CCommand>, (UINT)_Round(sizeof(CCommand))},
                                                    std::forward<TBody>(Body)};
        (void)pCommand;
    }
    // Keeps pObject alive until the current chunk has run: right after the
    // Emit that names it, or after Reserve for the data that does.
    void Hold(IUnknown* pObject)
    {
        if (!pObject || !m_pCurrent)
            return;
        IUnknown*& rpRecent = m_pCurrent->apRecent[((UINT_PTR)pObject >> 4) % SubmitChunk::RECENT];
        if (rpRecent == pObject)
            return;
        rpRecent = pObject;
        pObject->AddRef();
        m_pCurrent->apHeld[m_pCurrent->uHeld++] = pObject;
    }
    // Room for uBytes of a command's data in the chunk the next Emit writes
    // into (call Reserve with both first). Null once the thread is dead.
    void* Data(UINT uBytes);
    // Makes sure the current chunk has room for uBytes of data and commands.
    bool Reserve(UINT uBytes)
    {
        return !m_bDead && _Fits(uBytes) ? true : _ReserveInNewChunk(uBytes);
    }
    static UINT MaxInline() { return SubmitChunk::BYTES / 2; }

    // Renamed memory for an upload of uBytes: taken when a lock hands it out,
    // attached to the chunk of the command that reads it (it goes back to
    // the pool with that chunk), or given back unused.
    SubmitBlock* TakeBlock(size_t uBytes);
    void         AttachBlock(SubmitBlock* pBlock);
    void         GiveBackBlock(SubmitBlock* pBlock);

    // Hands the current chunk to the thread (nothing when it is empty).
    void Flush();
    // Flush, then wait until the thread has run everything handed over.
    // False when the thread is dead.
    bool WaitIdle();
    // Chunks handed over so far; the thread has run WaitFor's argument's
    // chunks when it returns true.
    UINT64 Submitted() const { return m_uSubmitted; }
    bool   WaitFor(UINT64 uSubmitted);

    // The figures since the last call.
    SubmitFigures TakeFigures();

private:
    template <typename TCommand>
    static void _Run(SubmitCommand* pCommand, SubmitTarget& rTarget)
    {
        static_cast<TCommand*>(pCommand)->Body(rTarget);
    }
    static size_t _Round(size_t uBytes) { return (uBytes + 15) & ~(size_t)15; }

    // The current chunk takes uBytes more, and the objects of one more call.
    bool _Fits(size_t uBytes) const
    {
        return m_pCurrent && m_pCurrent->uUsed + uBytes <= SubmitChunk::BYTES &&
               m_pCurrent->uHeld + SubmitChunk::MAX_PER_CALL <= SubmitChunk::MAX_HELD;
    }
    void* _Allocate(size_t uBytes)
    {
        uBytes = _Round(uBytes);
        if (!_Fits(uBytes))
            return _AllocateInNewChunk(uBytes);
        BYTE* pMemory = m_pCurrent->abData + m_pCurrent->uUsed;
        m_pCurrent->uUsed += (UINT)uBytes;
        return pMemory;
    }
    void*        _AllocateInNewChunk(size_t uBytes);
    bool         _ReserveInNewChunk(UINT uBytes);
    SubmitChunk* _TakeChunk();
    void         _Recycle(SubmitChunk* pChunk);
    bool         _TakeReturned();
    // Waits until pfnDone(this) holds or the thread dies.
    bool         _Wait(bool (*pfnDone)(CSubmitQueue*), UINT64 uArg);
    void         _OnThreadEnded();
    static DWORD WINAPI _ThreadMain(void* pQueue);
    // The thread's loop; never inlined, so that the guard of _ThreadMain
    // frames exactly this call.
#if defined(_MSC_VER)
    __declspec(noinline) static void _RunThread(void* pQueue);
#else
    __attribute__((noinline)) static void _RunThread(void* pQueue);
#endif
    void         _Execute(SubmitChunk* pChunk);
    // Runs the commands from uOffset on with a null target: they only give
    // back what they hold (the thread is gone).
    static void  _Discard(SubmitChunk* pChunk, UINT uOffset);
    static void  _ReleaseHeld(SubmitChunk* pChunk);

    SubmitTarget     m_Target = {};
    HANDLE           m_hThread = nullptr;
    HANDLE           m_hWork   = nullptr; // work queued or stop asked
    HANDLE           m_hDone   = nullptr; // a chunk was run
    CRITICAL_SECTION m_Lock;              // the queue and the returned list

    // Host side, on cache lines of its own: the thread writes its fields at
    // every command.
    alignas(64) SubmitChunk* m_pCurrent = nullptr;
    SubmitChunk* m_pFree        = nullptr;
    SubmitBlock* m_apFreeBlocks[MAX_BLOCK_CLASS + 1] = {};
    UINT         m_uChunks      = 0; // made
    size_t       m_uBlockBytesOut = 0;
    UINT64       m_uSubmitted   = 0;
    UINT64       m_uReserved    = 0; // for WaitFor's predicate
    bool         m_bDead        = false;
    SubmitFigures m_Figures     = {};

    // Shared, under m_Lock.
    alignas(64) SubmitChunk* m_pQueueHead = nullptr;
    SubmitChunk* m_pQueueTail = nullptr;
    SubmitChunk* m_pReturned  = nullptr;
    bool         m_bStop      = false;

    // Written by the thread.
    alignas(64) std::atomic<UINT64> m_uExecuted{0};
    std::atomic<bool>   m_bThreadSleeps{false}; // the thread waits for m_hWork
    std::atomic<UINT64> m_uPushed{0};           // chunks queued, polled by the thread
    std::atomic<bool>   m_bStopAsked{false};
    std::atomic<bool>   m_bHostWaits{false};    // the host's thread waits for m_hDone
    alignas(64) std::atomic<SubmitChunk*> m_pRunning{nullptr}; // the chunk being run
    std::atomic<UINT>   m_uResume{0};              // its next command
    alignas(64) BYTE    m_abEnd[1] = {};
    std::atomic<UINT64> m_uBusyTicks{0};
    LARGE_INTEGER       m_Frequency = {};
    UINT64              m_uBusyTaken = 0;
};

// Waits until every live submission thread of the process has run what its
// device recorded (the tests read fakes and textures after it).
void DrainSubmitThreads();

} // namespace ko_graph_dx11
