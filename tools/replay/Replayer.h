// Replays a trace through a render device's interface: every recorded call
// with its pointer arguments rebuilt from the trace, a notification object
// that answers as the host did, and the host's call-backs answered from the
// trace. Used by replay.exe and by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/TraceReader.h"
#include "RenderDeviceDX.h"

namespace ko_replay
{

struct ReplayOptions
{
    uint32_t    uFirstFrame = 0;
    uint32_t    uLastFrame  = 0xFFFFFFFFu;
    bool        bCompare    = false;
    bool        bStats      = false;
    uint32_t    uLoops      = 1; // the frame range this many times
    std::string ScreenshotDir;   // empty: no screenshots
};

// What the replayer needs of the program around it.
class CReplayPlatform
{
public:
    virtual ~CReplayPlatform() = default;
    // A window whose client area has this size (made or resized).
    virtual HWND Window(uint32_t uWidth, uint32_t uHeight) = 0;
    // Writes R8G8B8A8 pixels, tightly packed, as PNG; false on failure.
    virtual bool WritePng(const std::string& rPath, const uint8_t* pbyPixels, uint32_t uWidth, uint32_t uHeight) = 0;
    // The DLL's exports (the device's own, or the statically linked ones).
    virtual void DestroyDevice(CRenderDeviceDX* pDevice) = 0;
    virtual bool GetStats(CRenderDeviceDX* pDevice, RenderDeviceStatsDX* pStats) = 0;
    // Gives back memory the device allocated for the host (a borrowed
    // image's own copy of its pixels).
    virtual void FreeMemory(void* pMemory) = 0;
};

struct ReplayResult
{
    bool        bOk = false;     // the trace was read to its end
    std::string Error;           // why it stopped otherwise
    uint64_t    uCalls       = 0;
    uint32_t    uFrames      = 0;
    uint64_t    uDifferences = 0;
    std::string FirstDifference;
    std::vector<std::string> Screenshots;
};

class CReplayer;

class CReplayNotify final : public CRenderDeviceNotify
{
public:
    explicit CReplayNotify(CReplayer* pOwner) : m_pOwner(pOwner) {}
#if !defined(_MSC_VER)
    void* ScalarDeletingDestructor(unsigned int uFlags) override { return this; }
#endif
    void OnDeviceCreated() override;
    void CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId) override;
    void OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel, UINT uRefreshNumerator,
                       UINT uTextureFormat) override;
    void OnDeviceLost() override;
    void OnDeviceDestroyed() override;
    void OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize) override;

private:
    CReplayer* m_pOwner;
};

class CReplayer
{
public:
    // The trace's bytes stay the caller's for the replayer's life.
    CReplayer(const uint8_t* pbyTrace, size_t uBytes, const ReplayOptions& rOptions, CReplayPlatform* pPlatform);

    // Reads the header only (the window's size, versions).
    bool ReadHeader(ko_graph_dx11::trace::TraceHeader& rHeader, std::string& rError);
    // Replays every record onto pDevice (made by CreateRenderDeviceDX) and
    // destroys it at the end, as the trace did or, if it did not, itself.
    ReplayResult Run(CRenderDeviceDX* pDevice);

private:
    friend class CReplayNotify;
    friend bool ReplayIncludeLoader(const char*, const void**, UINT*);
    friend unsigned long long ReplayNameToKey(const char*);

    using TraceRecord = ko_graph_dx11::trace::TraceRecord;
    using Cursor      = ko_graph_dx11::trace::CValueCursor;

    bool _Fail(const TraceRecord& rRecord, const char* pszWhat);
    bool _Next(TraceRecord& rRecord);
    // Replays one record read at this level (a call, the start of a call
    // with call-backs, an export).
    bool _Dispatch(const TraceRecord& rRecord, int nDepth);
    bool _Call(const TraceRecord& rRecord);
    bool _CallWithCallBacks(const TraceRecord& rRecord, int nDepth);
    bool _Export(const TraceRecord& rRecord);
    // A notification the device sent: matched with the trace's next record.
    bool _Notify(uint8_t bySlot, const uint32_t* puArgs, size_t uArgs, const void* pCaps, uint32_t uCapsSize,
                 UINT* puResId);
    // Replays the records nested in a notification up to its end.
    bool _Nested(uint8_t byEndKind, uint8_t bySlot, int nDepth, TraceRecord& rEnd);
    void _Differ(const TraceRecord& rRecord, const std::string& rWhat, const std::string& rTrace,
                 const std::string& rReplay);
    void _CompareU32(const TraceRecord& rRecord, const char* pszWhat, uint64_t uTrace, uint64_t uReplay);
    void _CompareBytes(const TraceRecord& rRecord, const char* pszWhat, const uint8_t* pbyTrace, size_t uTrace,
                       const uint8_t* pbyReplay, size_t uReplay);
    bool _InRange() const { return m_uFrame >= m_Options.uFirstFrame && m_uFrame <= m_Options.uLastFrame; }
    void _Screenshot(const CImageData& rImage, const uint8_t* pbyPixels, const char* pszSuffix);
    void _BackBufferShot();
    void _PrintStats();

    const uint8_t*                      m_pbyTrace;
    size_t                              m_uBytes;
    ReplayOptions                       m_Options;
    CReplayPlatform*                    m_pPlatform;
    ko_graph_dx11::trace::CTraceReader  m_Reader;
    CRenderDeviceDX*                    m_pDevice = nullptr;
    CReplayNotify                       m_Notify;
    ReplayResult                        m_Result;
    bool                                m_bFailed   = false;
    bool                                m_bComparing = true; // off while a loop repeats frames
    bool                                m_bDestroyed = false;
    bool                                m_bBackBufferShots = true;
    uint32_t                            m_uBeginFrames = 0;
    uint32_t                            m_uFrame       = 0;
    int                                 m_nDepth       = 0;
    uint32_t                            m_uClientWidth = 0, m_uClientHeight = 0;
    // What the host held: COM objects by handle, buffer sizes and locks,
    // dynamic texture sizes, the targets to restore after a back-buffer shot.
    // A reflection is kept apart from a blob: a trace that names a blob
    // where a reflection is read is corrupt.
    struct CHeldObject
    {
        void* pObject;
        bool  bReflection;
    };
    std::unordered_map<uint32_t, CHeldObject> m_Handles;
    std::unordered_map<UINT, uint32_t>  m_VertexBufferBytes, m_IndexBufferBytes;
    std::unordered_map<UINT, void*>     m_LockedVertexBuffers, m_LockedIndexBuffers;
    std::unordered_map<UINT, size_t>    m_DynamicTextureBytes;
    UINT                                m_auLastTargets[5] = {};
    bool                                m_bTargetsSet      = false;
    bool                                m_bViewportAfter   = false;
    int32_t                             m_anLastViewport[4] = {};
    float                               m_afLastViewport[2] = {};
    // Timing of the frame range, for --loop.
    double                              m_dHostSeconds = 0.0;
};

} // namespace ko_replay
