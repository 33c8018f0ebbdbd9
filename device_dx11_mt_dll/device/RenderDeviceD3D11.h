// The render device: every host call enters through one of its slots.
//
// Where each slot lives (folder/file):
//   0-2, 46, 57       device/RenderDeviceD3D11.cpp
//   3, 4              device/ModuleEntry.cpp
//   5-7               device/SwapChain.cpp
//   11, 17, 44, 51-53 device/Frame.cpp
//   50, 54-56         adapters/AdapterSlots.cpp
//   9, 10             state/StateSetters.cpp
//   12-16             state/Draw.cpp
//   20-21, 24-29      resources/Buffers.cpp
//   22-23, 32-33, 43, 48  resources/ResourceTables.cpp
//   36                resources/TextureFromImage.cpp
//   37-41             resources/TextureCreate.cpp
//   8, 42, 45         resources/TextureAccess.cpp
//   30-31, 34-35      shaders/Shaders.cpp
//   58-62             shaders/ShaderCompile.cpp
//   63                shaders/ShaderReflect.cpp
//   18-19             shaders/ShaderConstants.cpp
//   47, 49            shaders/VertexDecl.cpp
//   64-70             dlss/DLSSSlots.cpp
#pragma once

#include <d3d11.h>
#include <dxgi.h>
#include <d3d11_1.h>
#include <d3d11sdklayers.h>

#include <atomic>

#include "adapters/DriverList.h"
#include "device/RecordingContext.h"
#include "device/DeviceOptions.h"
#include "diagnostics/ComRef.h"
#include "diagnostics/FrameStats.h"
#include "diagnostics/ThreadCheck.h"
#include "diagnostics/GpuTimer.h"
#include "diagnostics/Overlay.h"
#include "RenderDeviceDX.h"
#include "resources/InputBindings.h"
#include "resources/ResourceTables.h"
#include "shaders/ShaderConstants.h"
#include "state/StateGroups.h"

namespace ko_graph_dx11
{

// What the bodies shared by several slots report, defined beside them.
struct CBufferKind;  // resources/Buffers.cpp
struct CImageLayout; // resources/TextureFromImage.cpp
struct CStateCommit; // state/StateCaches.cpp

class CRenderDeviceD3D11 final : public CRenderDeviceDX
{
public:
    CRenderDeviceD3D11();
    ~CRenderDeviceD3D11();

    CRenderDeviceD3D11(const CRenderDeviceD3D11&) = delete;
    CRenderDeviceD3D11& operator=(const CRenderDeviceD3D11&) = delete;

#if !defined(_MSC_VER)
    void* ScalarDeletingDestructor(unsigned int uFlags) override;                 // 0
#endif
    UINT ReturnOne() override;                                                    // 1
    HWND GetHWnd() override;                                                      // 2
    bool Init() override;                                                         // 3
    void UnInit() override;                                                       // 4
    bool CreateDevice(HWND hWnd, bool bVSync, bool bAutoGenMips, bool bMultisample) override; // 5
    bool DestroyDevice() override;                                                // 6
    bool ResetDevice() override;                                                  // 7
    bool SaveRenderTargetToImage(CImageData* pImage, KoIgnoredArg, bool bGamma) override; // 8
    void SetRenderState(UINT uState, UINT uValue) override;                       // 9
    void SetSamplerState(UINT uSampler, UINT uState, UINT uValue) override;       // 10
    void Clear(UINT uFlags, UINT uColor, float fZ, BYTE byStencil) override;      // 11
    void DrawPrimitive(UINT uPrimitiveType, UINT uStartVertex, UINT uPrimitiveCount) override; // 12
    void DrawIndexedPrimitive(UINT uPrimitiveType, UINT uIgnored, UINT uStartIndex,
                              UINT uPrimitiveCount) override;                     // 13
    void DrawPrimitiveInstanced(UINT uPrimitiveType, UINT uVerticesPerInstance, UINT uInstanceCount,
                                UINT uStartVertex, UINT uStartInstance) override; // 14
    void DrawIndexedPrimitiveInstanced(UINT uPrimitiveType, UINT uIndicesPerInstance, UINT uInstanceCount,
                                       UINT uStartIndex, INT nBaseVertex, UINT uStartInstance) override; // 15
    void DrawViewportPrimitive() override;                                        // 16
    void SetViewport(INT nX, INT nY, UINT uWidth, UINT uHeight, float fMinZ, float fMaxZ) override; // 17
    void SetVertexShaderConstantF(UINT uStartRegister, const float* pfData, UINT uCount) override; // 18
    void SetPixelShaderConstantF(UINT uStartRegister, const float* pfData, UINT uCount) override;  // 19
    bool CreateVertexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg, UINT uResId, KoIgnoredArg,
                            const void* pInitData) override;                      // 20
    bool CreateIndexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg, KoIgnoredArg, UINT uResId, KoIgnoredArg,
                           const void* pInitData) override;                       // 21
    void ReleaseVertexBuffer(UINT uResId) override;                               // 22
    void ReleaseIndexBuffer(UINT uResId) override;                                // 23
    void HwSetStreamSource(UINT uFirstSlot, INT numBuffers, const UINT* puResIds, const UINT* puStrides,
                           const UINT* puOffsets) override;                       // 24
    void SetIndices(UINT uResId, UINT uIndexBits) override;                       // 25
    bool LockVertexBuffer(UINT uResId, KoIgnoredArg, void** vbPtrStart) override; // 26
    void UnlockVertexBuffer(UINT uResId) override;                                // 27
    bool LockIndexBuffer(UINT uResId, KoIgnoredArg, void** ibPtrStart) override;  // 28
    void UnlockIndexBuffer(UINT uResId) override;                                 // 29
    bool CreateVertexShader(const void* pFunction, UINT uSize, UINT uResId) override; // 30
    bool CreatePixelShader(const void* pFunction, UINT uSize, UINT uResId) override;  // 31
    void ReleaseVertexShader(UINT uResId) override;                               // 32
    void ReleasePixelShader(UINT uResId) override;                                // 33
    void SetVertexShader(UINT uResId) override;                                   // 34
    void SetPixelShader(UINT uResId) override;                                    // 35
    bool CreateTextureByMem(UINT uResId, bool bSRGB, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg,
                            KoIgnoredArg, BYTE bySkipMipLevels, KoIgnoredArg, CImageData* pImage,
                            bool bGenerateMips) override;                         // 36
    bool CreateTextureDynamic(UINT uResId, UINT* puTextureFormat, UINT uWidth, UINT uHeight,
                              BYTE* pbyMipCount) override;                        // 37
    bool CreateTextureRenderTarget(UINT uResId, UINT uTextureFormat, UINT uWidth, UINT uHeight, bool bMultisample,
                                   bool bUnorderedAccess) override;               // 38
    bool CreateTextureINTZ(UINT uResId, UINT uWidth, UINT uHeight) override;      // 39
    bool CreateTextureRandom(UINT uResId, INT nWidth, INT numDir) override;       // 40
    bool CreateTextureDepthStencil(UINT uResId, UINT uWidth, UINT uHeight) override; // 41
    void SetTexture(UINT Stage, UINT uResId) override;                            // 42
    void ReleaseTexture(UINT uResId) override;                                    // 43
    bool SetRenderTarget(UINT uColor0, UINT uDepth, UINT uColor1, UINT uColor2, UINT uColor3) override; // 44
    bool UpdateDynamicTexture(UINT uResId, const void* pPixels) override;         // 45
    void NoOperation() override;                                                  // 46
    bool CreateVertexDeclaration(const void* pFunction, UINT uSize, UINT uComponentMask, UINT uResId) override; // 47
    void ReleaseVertexDeclaration(UINT uResId) override;                          // 48
    void SetVertexDeclaration(UINT uResId) override;                              // 49
    bool GetAdapterInfo(char* pszDescription, INT nDescriptionSize, KoIgnoredArg, KoIgnoredArg, char* pszMode,
                        INT nModeSize, UINT* pVideoMemoryMB) override;            // 50
    bool BeginFrame(INT nCurThreadProcess) override;                              // 51
    void EndFrame() override;                                                     // 52
    bool IsOccluded() override;                                                   // 53
    UINT GetDisplayMode(DisplayModeInfo* pModes, UINT nMaxModes) override;        // 54
    UINT GetVideoMemorySize() override;                                           // 55
    bool IsPreferredAdapter() override;                                           // 56
    void SetNotify(CRenderDeviceNotify* pNotify) override;                        // 57
    void ReflectShader(const void* pFunction, INT nSize, ID3D11ShaderReflection** ppReflection) override; // 58
    void ReleaseShaderReflection(IUnknown* pObject) override;                     // 59
    void ReleaseShaderBlob(IUnknown* pObject) override;                           // 60
    bool AssembleShader(KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg,
                        KoIgnoredArg, char* pszErrors, UINT uErrorsSize) override; // 61
    bool CompileShader(const char* pszSource, UINT uSourceLength, const D3D_SHADER_MACRO* pDefines,
                       IncludeLoader pfnLoader, const char* pszEntryPoint, const char* pszProfile, UINT uFlags,
                       ID3D10Blob** ppBlob, const void** ppByteCode, UINT* puByteCodeSize,
                       ID3D11ShaderReflection** ppReflection, char* pszErrors, UINT uErrorsSize) override; // 62
    bool ReflectShaderConstants(ID3D11ShaderReflection* const* ppReflections, const INT* pnStages, INT nReflections,
                                ShaderParamKey* pKeys, UINT uKeyCapacity, ShaderParamDesc* pDescs,
                                UINT uDescCapacity, NameToKeyFn pfnNameToKey, UINT* puKeyCount, UINT* puDescCount,
                                UINT* puFloatRegisters) override;                 // 63
    bool IsDLSSAvailable() override;                                              // 64
    bool CreateDLSS() override;                                                   // 65
    bool QueryOptimalSettings(UINT uOutputWidth, UINT uOutputHeight, UINT* pRenderWidth, UINT* pRenderHeight,
                              KoIgnoredArg, INT nQualityMode) override;           // 66
    bool CreateDLSSFeature(UINT uRenderWidth, UINT uRenderHeight, UINT uOutputWidth, UINT uOutputHeight,
                           INT nQualityMode) override;                            // 67
    bool EvaluateDLSS(KoIgnoredArg, UINT uColorTexId, UINT uOutputTexId, UINT uMotionVectorTexId, UINT uDepthTexId,
                      UINT uExposureTexId, bool bReset, float fSharpness, float fJitterOffsetX, float fJitterOffsetY,
                      UINT uRenderSubrectWidth, UINT uRenderSubrectHeight, float fPreExposure) override; // 68
    void ReleaseDLSSFeature() override;                                           // 69
    void ReleaseDLSS() override;                                                  // 70

    // Run once by CreateRenderDeviceDX: adapters, choice, Direct3D device.
    bool PreInit();

    // --- window side: swap chain, resize and reset ----------------------------
    // Resizes the buffers to the client area, makes the back-buffer view, takes
    // the host's depth texture and binds both with a full-window viewport.
    bool OnResize();
    // Tells the host, then gives back what a reset re-creates.
    void OnLostDevice();
    // Frame queries, cursor, default states, then tells the host.
    void OnResetDevice();
    bool _GetDeviceCaps();
    // Back-buffer view, device depth view, frame queries and constant buffers.
    void _ReleaseFrameObjects();
    // Unbinds the targets, gives back the frame objects and the swap chain
    // and marks the device occluded: the state before the first CreateDevice.
    void _ReleaseWindowSide();

    // --- resources: lookups lend pointers without references --------------
    ID3D11Buffer*       _GetVertexBuffer(UINT uResId) const;
    ID3D11Buffer*       _GetIndexBuffer(UINT uResId) const;
    ID3D11VertexShader* _GetVertexShader(UINT uResId) const;
    ID3D11PixelShader*  _GetPixelShader(UINT uResId) const;
    ID3D11InputLayout*  _GetVertexDecl(UINT uResId) const;
    HWTexView           _GetTexture(UINT uResId) const;
    // Replaces whatever is stored under uResId by a complete record, which it
    // takes; false (with the record's references given back, the old entry
    // untouched) for a null record or when the table cannot grow.
    bool                _StoreTexture(UINT uResId, HWTex&& rTex);
    // The finishing rule of every texture creation: the complete record, of
    // the kind, format and size given, replaces whatever is stored under the
    // ID. rTex is empty afterwards (stored, or its references given back).
    bool                _FinishTexture(UINT uResId, HWTex& rTex, UINT uType, UINT uFormat, UINT uWidth,
                                       UINT uHeight);
    // The two ways CreateTextureByMem makes its texture from a checked image
    // (resources/TextureFromImage.cpp): a top level with its chain generated
    // on the GPU, or the kept levels of every face uploaded as they lie.
    bool                _CreateImageTextureWithMips(const CImageLayout& rLayout, const BYTE* pbyPixels, UINT uResId);
    bool                _CreateImmutableImageTexture(const CImageLayout& rLayout, const CImageData* pImage,
                                                     UINT uResId);
    // The copies SaveRenderTargetToImage reads through (resources/
    // TextureAccess.cpp): a multisampled target resolved (*pDesc then
    // describes the copy), and the staging copy that is mapped.
    bool                _ResolveForReadBack(ID3D11Texture2D* pTexture, D3D11_TEXTURE2D_DESC* pDesc,
                                            CComRef<ID3D11Texture2D>* pResolved);
    bool                _StageForReadBack(ID3D11Texture2D* pCopySource, D3D11_TEXTURE2D_DESC Desc,
                                          CComRef<ID3D11Texture2D>* pStaging);
    // Samples of the targets drawn together with the back buffer.
    DXGI_SAMPLE_DESC    _TargetSampleDesc() const;
    // Maps a dynamic texture's top level for a full rewrite; false (traced
    // "LockRect error.") for any texture that cannot be mapped so.
    bool                _LockTexture(const HWTexView* pItem, TextureLock* pTexLock);
    void                _UnlockTexture(const HWTexView* pItem);

    // The bodies the vertex and index buffer slots share: rKind names what
    // they report, rMap is the kind's table.
    bool _CreateBuffer(const CBufferKind& rKind, BufferMap& rMap, INT dataSize, UINT uUsage, UINT uResId,
                       const void* pInitData);
    bool _LockBuffer(const CBufferKind& rKind, const BufferMap& rMap, UINT uResId, void** ppData);
    void _UnlockBuffer(ID3D11Buffer* pBuffer);

    // Binds vertex streams, calling Direct3D only for slots whose buffer,
    // stride or offset differ from what is bound (the slots were checked).
    void _BindVertexStreams(UINT uFirstSlot, UINT uCount, ID3D11Buffer* const* ppBuffers, const UINT* puStrides,
                            const UINT* puOffsets);

    // --- submission: the threaded path (device/SubmitPath.cpp) ---------------
    // Run once when the device gets its context (PreInit; the test wiring),
    // before the constant path is chosen: with the setting on (by default
    // where two logical processors are there) the context becomes a
    // CRecordingContext whose thread owns the real one.
    void _ChooseSubmitPath();
    // Before a call that needs the real context or the swap chain on the
    // host's thread: waits until the thread has run all that was recorded.
    void _SyncSubmission();
    // The context to hand to code outside the device (the DLSS core): the
    // real one, after the thread has caught up.
    ID3D11DeviceContext* _DirectContext();
    // Acts on a Present's result; rFigures are its frame's.
    void _OnPresentResult(HRESULT hr, const RenderDeviceStatsDX& rFigures);
    // The threaded path's Presents that have finished since the last call;
    // a window side being given back acts on a reset no more.
    void _TakePresentResults(bool bEnding = false);
    // The threaded path's frame pacing (BeginFrame, after its checks).
    void _PaceSubmission(UINT uQuery);

    // --- adapters ------------------------------------------------------------
    // Prints the adapter list and chooses m_pCurDriver (run once, by PreInit).
    bool _SelectDriver();
    // Discrete chips of any vendor, Intel only for device ids 0x56xx, never
    // Microsoft's software adapter.
    bool _IsPreferredDriver(CDriver* pDriver);

    // --- pipeline state ------------------------------------------------------
    // Restores every pending render and sampler state and raises all dirty flags.
    void _SetDefaultStates();
    // Draw-time commits: blend, rasterizer, depth-stencil, then the samplers,
    // each only when its bit of m_uDirtyStates is raised.
    void _CommitRenderStates();
    void _CommitSamplerStates();
    // One group's commit (state/StateCaches.cpp): the cached object of the
    // description, made on a miss, bound unless it is bound already.
    bool _CommitBlendState(const BlendState* pNewState);
    bool _CommitRasterState(const RasterState* pNewState);
    bool _CommitDepthState(const DepthState* pNewState, BYTE byStencilRef);
    void _CommitSamplerSlot(UINT Sampler);
    // The steps every group's commit shares; rCommit names what it reports.
    // pnBound is the group's (or slot's) bound entry; pbyBoundStencilRef,
    // for the depth-stencil group only, the reference bound with it.
    template <typename TEntry>
    bool _CommitState(const CStateCommit& rCommit, CStateCache<TEntry>& rCache, const TEntry* pNewState,
                      UINT Sampler, INT* pnBound, BYTE byStencilRef, BYTE* pbyBoundStencilRef);
    // The one draw-time entry, run before every draw's Direct3D call (order in
    // state/Draw.cpp). D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED commits the states
    // of a refused draw and leaves the topology.
    void _CommitDrawState(D3D11_PRIMITIVE_TOPOLOGY eTopology);
    // The common steps of the draws of slots 12 to 15 (pszFunction is the
    // draw's qualified name, nRefusedLine its line for a refused type):
    // false when the draw makes no Direct3D call.
    bool _PrepareDraw(const char* pszFunction, int nRefusedLine, UINT uPrimitiveType, bool bIndexed);
    // Whether an indexed draw has an index buffer to read (state/Draw.cpp).
    bool _IndexBufferBound();
    // Gives back every cached state object, then tells the host.
    void _ReleaseStateObjects();
    void _ReleaseStateCaches(); // _ReleaseStateObjects without the notification
    // Forgets what the device believes is bound on the context: the state
    // caches' bound entries, the bound constant buffers, the topology, the
    // vertex streams and the index buffer. Run right after anything clears or
    // replaces the context's state behind the device (ClearState, resize,
    // reset, DLSS evaluation), so the next commit or bind binds again. Every
    // new mirror of bound state is reset here too.
    void _ResetBindings();
    static D3D11_BLEND    ToD3D11Blend(INT nBlend);
    static D3D11_BLEND_OP ToD3D11BlendOp(UINT uBlendOp);

    // --- shaders ---------------------------------------------------------------
    // Writes uCount float4 registers of a stage (SHADER_STAGE_VERTEX or _PIXEL)
    // into its mapped constant buffer, or the ring's shadow; a range beyond the
    // stage's registers is dropped.
    void _SetShaderConstantF(UINT uStage, UINT uStartRegister, const float* pfData, UINT uCount);
    // Run by a draw while DIRTY_CONSTANTS is raised: unmaps the written
    // buffers and binds the ones that changed, or hands the written registers
    // to the ring (_CommitConstantRing). True when nothing is left to send.
    bool _CommitShaderConstants();
    // Before a device reset: gives back both stages' buffers, mapped or not,
    // and the ring (_ReleaseConstantRing).
    void _ReleaseShaderConstants();
    // Run once when the device gets its Direct3D device and context (PreInit;
    // the test wiring): takes the context's ID3D11DeviceContext1 for the ring
    // of constant windows when the device offers constant-buffer offsetting
    // and no-overwrite maps of dynamic constant buffers, and
    // KO_DX11_CONSTANT_RING is not 0; otherwise constants keep the
    // whole-buffer path.
    void _ChooseConstantPath();
    // The ring's draw-time commit (shaders/ConstantRing.cpp): copies the
    // pending stages' registers into the next windows and binds them; false
    // when the stages stay pending (the buffer or the map was refused).
    bool _CommitConstantRing();
    // Gives back the ring's buffer and forgets its bound windows; the
    // registers stay in the shadow and go out again with the next draw.
    void _ReleaseConstantRing();

    // --- DLSS ------------------------------------------------------------------
    // Run by UnInit before the Direct3D device goes: when NGX was started on
    // it, DLSS is released (feature, parameters, NGX) with an ERROR line.
    void _ReleaseDLSSOfDevice();

    // --- diagnostics (diagnostics/DeviceDiagnostics.cpp) ------------------------
    // Run once when the device gets its Direct3D device and context (PreInit;
    // the test wiring): the constant path (_ChooseConstantPath), the
    // context's annotation interface, and the debug layer's info queue when
    // KO_DX11_DEBUG_LAYER asked for it.
    void _AttachContext();
    // Gives back the annotation and the info queue (UnInit, before the context).
    void _ReleaseDiagnostics();
    // EndFrame: the info queue's messages into the log, with severity and ID,
    // at most a few lines of one ID per frame; the queue is emptied.
    void _CopyInfoQueue();
    // UnInit, before the Direct3D device goes: one line with the references
    // others still hold on it, and what the tables still hold.
    void _ReportLeaks();
    // EndFrame, before Present: the overlay's figures of this frame, drawn
    // into the back buffer (diagnostics/Overlay.h).
    void _DrawOverlay();
    // BeginFrame, after its pacing: the GPU timer's frame opened and what it
    // has collected put in the frame's record, when GPU time is asked for.
    // GPU time and the overlay work on the real context: on the threaded
    // path they wait for the thread to catch up.
    void _BeginGpuFrame();

    // --- members, in the order of construction -------------------------------
    DeviceOptions           m_Options; // read once, by the constructor
    CRenderDeviceNotify*    m_notify                = nullptr;
    ID3D11Device*           m_pD3DDevice            = nullptr;
    ID3D11DeviceContext*    m_pD3DImmediateContext  = nullptr;
    IDXGISwapChain*         m_pD3DSwapChain         = nullptr;
    ID3D11RenderTargetView* m_pRenderTargetView     = nullptr; // back buffer
    ID3D11DepthStencilView* m_pDepthStencilView     = nullptr;
    CDriverList*            m_pDriverList           = nullptr; // owned
    CDriver*                m_pCurDriver            = nullptr; // inside m_pDriverList
    bool                    m_bOccluded             = true;
    UINT                    m_nRenderTargetCount    = 1;
    HWND                    m_hWnd                  = nullptr;
    bool                    m_bVSync                = false;
    bool                    m_bAutoGenMips          = false;
    UINT                    m_nMsaaQualityLevels    = 0; // 4x R8G8B8A8_UNORM; 0: no multisampling
    DXGI_SWAP_CHAIN_DESC    m_SwapChainDesc         = {};
    ID3D11Query*            m_pQueryPerf[2]         = {nullptr, nullptr};
    CShaderConstantGroup    m_ShaderConstants;
    ID3D11Buffer*           m_pViewportQuadVB       = nullptr;
    UINT                    m_uTopology             = 0;
    CInputBindings          m_InputBindings;
    UINT                    m_uDirtyStates          = 0; // DIRTY_* bits of the groups below
    CBlendGroup             m_BlendGroup;
    CRasterGroup            m_RasterGroup;
    CDepthGroup             m_DepthGroup;
    CSamplerGroup           m_SamplerGroup;
    VertexBufferMap         m_VertexBufferMap;
    IndexBufferMap          m_IndexBufferMap;
    VertexShaderMap         m_VertexShaderMap;
    PixelShaderMap          m_PixelShaderMap;
    TextureMap              m_TextureMap;
    VertexDeclMap           m_VertexDeclMap;
    DeviceCaps              m_Caps                  = {};
    CFrameStats             m_Stats; // what this frame and the last did
    bool                    m_bRemovalReported      = false; // since the last Present that succeeded
    CThreadCheck            m_ThreadCheck; // the first slot of every call checks its thread
    // The threaded path (null: every call on the caller's thread). The same
    // object as m_pD3DImmediateContext, whose reference keeps it.
    CRecordingContext*      m_pSubmit               = nullptr;
    // Present results the thread hands back, read by the host's thread.
    struct PresentResult
    {
        HRESULT hr;
        UINT    uFrame;
    };
    enum
    {
        PRESENT_RESULTS = 8
    };
    PresentResult           m_aPresentResults[PRESENT_RESULTS] = {};
    std::atomic<UINT>       m_uPresentsDone{0};
    UINT                    m_uPresentsTaken        = 0;
    UINT64                  m_auFrameSubmitted[2]   = {0, 0}; // chunks handed over by the last two BeginFrames
    ID3DUserDefinedAnnotation* m_pAnnotation        = nullptr; // the context's, when it offers one
    ID3D11InfoQueue*        m_pInfoQueue            = nullptr; // with the debug layer
    CGpuTimer               m_GpuTimer;             // with KO_DX11_GPU_TIME or the overlay's GPU part
    COverlay                m_Overlay;              // with KO_DX11_HUD
    LONGLONG                m_llLastEndFrame        = 0; // performance counter at the overlay's last frame
    LONGLONG                m_llOverlayFrequency    = 0;
};

} // namespace ko_graph_dx11
