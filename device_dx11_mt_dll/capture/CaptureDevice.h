// Capture at the interface: a render device that records every call the
// host makes (and every notification and call-back the device makes in
// return) into a trace, and hands the call on to the real device.
// CreateRenderDeviceDX puts it in front of the device when KO_DX11_CAPTURE
// names a file; the device itself knows nothing of it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "capture/TraceWriter.h"
#include "RenderDeviceDX.h"

namespace ko_graph_dx11
{

// The capture settings of the host's environment: KO_DX11_CAPTURE=FILE and
// KO_DX11_CAPTURE_FRAMES=A-B (frames counted from 0 by BeginFrame).
struct CaptureSettings
{
    std::string File;
    uint32_t    uFirstFrame = 0;
    uint32_t    uLastFrame  = 0xFFFFFFFFu;
};
// False when no capture is asked for. A frame range that does not read as
// A-B or A is logged and every frame is captured.
bool ReadCaptureSettings(CaptureSettings& rSettings);

// The device CreateRenderDeviceDX hands out: pDevice itself, or a capture in
// front of it when the environment asks for one and the trace file can be
// made. The capture owns pDevice then.
CRenderDeviceDX* WrapForCapture(CRenderDeviceDX* pDevice);

class CCaptureDevice;

// Stands between the device and the host's notification object.
class CCaptureNotify final : public CRenderDeviceNotify
{
public:
    explicit CCaptureNotify(CCaptureDevice* pOwner) : m_pOwner(pOwner) {}
#if !defined(_MSC_VER)
    void* ScalarDeletingDestructor(unsigned int uFlags) override { return this; } // never deleted through this
#endif
    void OnDeviceCreated() override;
    void CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId) override;
    void OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel, UINT uRefreshNumerator,
                       UINT uTextureFormat) override;
    void OnDeviceLost() override;
    void OnDeviceDestroyed() override;
    void OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize) override;

    CRenderDeviceNotify* m_pHost = nullptr;

private:
    CCaptureDevice* m_pOwner;
};

class CCaptureDevice final : public CRenderDeviceDX
{
public:
    // Takes pInner; false from IsCapturing when the trace file cannot be made.
    CCaptureDevice(CRenderDeviceDX* pInner, const CaptureSettings& rSettings);
    ~CCaptureDevice();
    CCaptureDevice(const CCaptureDevice&) = delete;
    CCaptureDevice& operator=(const CCaptureDevice&) = delete;

    bool             IsCapturing() const { return m_Writer.IsActive(); }
    CRenderDeviceDX* Inner() const { return m_pInner; }
    // Bytes recorded so far, also those not yet written.
    uint64_t         TraceBytes() const { return m_Writer.BytesRecorded(); }
    void             DrainTrace() { m_Writer.Drain(); }
    // GetRenderDeviceStatsDX on a captured device: recorded, then answered
    // by the device behind.
    bool             GetStats(RenderDeviceStatsDX* pStats);
    // Gives back the device behind, which the capture's end then leaves
    // alive (tests, benchmarks); its notifications go to the host directly.
    CRenderDeviceDX* Detach();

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

private:
    friend class CCaptureNotify;
    friend bool CaptureIncludeLoader(const char*, const void**, UINT*);
    friend unsigned long long CaptureNameToKey(const char*);

    // Whether this call is written: the frame's work (draws, clears,
    // presents, read-backs, DLSS evaluation) only inside the frame range;
    // what later frames start from (resources, states, bindings) always.
    bool     _Rec() const { return m_Writer.IsActive(); }
    bool     _RecFrameWork() const { return m_bInRange && m_Writer.IsActive(); }
    uint32_t _Handle(const void* pObject);
    void     _ForgetHandle(const void* pObject);
    void     _ClientSize(HWND hWnd, uint32_t& ruWidth, uint32_t& ruHeight);
    void     _TextureMade(UINT uResId, bool bMade) { if (bMade) m_DynamicTextureBytes.erase(uResId); }
    void     _Unlock(std::unordered_map<UINT, uint32_t>& rSizes, std::unordered_map<UINT, void*>& rLocked,
                     UINT uResId, uint8_t bySlot);

    CRenderDeviceDX*    m_pInner;
    trace::CTraceWriter m_Writer;
    CCaptureNotify      m_Notify;
    uint32_t            m_uFirstFrame;
    uint32_t            m_uLastFrame;
    uint32_t            m_uBeginFrames = 0;
    bool                m_bInRange     = false;
    uint32_t            m_uClientWidth  = 0;
    uint32_t            m_uClientHeight = 0;
    // What the device reads from host memory later than the call that
    // made it: the size of each buffer, what is locked, the dynamic textures.
    std::unordered_map<UINT, uint32_t> m_VertexBufferBytes, m_IndexBufferBytes;
    std::unordered_map<UINT, void*>    m_LockedVertexBuffers, m_LockedIndexBuffers;
    std::unordered_map<UINT, size_t>   m_DynamicTextureBytes;
    // COM objects the device handed out, by the number the trace gives them.
    std::unordered_map<const void*, uint32_t> m_Handles;
    uint32_t                                  m_uNextHandle = 1;
    // The host's call-backs of the compilation or reflection in progress.
    IncludeLoader m_pfnHostLoader    = nullptr;
    NameToKeyFn   m_pfnHostNameToKey = nullptr;
};

} // namespace ko_graph_dx11
