// device_dx11_mt: the interface a host engine includes.
//
// This header is the binary interface as an MSVC-built host sees it: virtual
// slot k of CRenderDeviceDX is vtable entry k, with the destructor as entry 0,
// and the records below have fixed sizes and offsets (checked at compile time).
#pragma once

#include <windows.h>
#include <d3dcommon.h>

#include <cstddef>

#include "RenderDeviceDXVersion.h"

struct ID3D11ShaderReflection;

// An ignored argument of an interface slot: it keeps its position in the
// argument list and is never read.
typedef UINT_PTR KoIgnoredArg;

// MSVC gives a virtual destructor one vtable entry (the scalar deleting
// destructor, taking a flags word whose bit 0 asks for the memory to be freed);
// g++ gives it two. For g++ the interfaces declare that single entry
// explicitly, so both compilers lay out the same vtable.
#if defined(_MSC_VER)
#define KO_INTERFACE_DESTRUCTOR(Class) \
public:                                \
    virtual ~Class() {}
#else
#define KO_INTERFACE_DESTRUCTOR(Class)                                  \
public:                                                                 \
    virtual void* ScalarDeletingDestructor(unsigned int uFlags) = 0;    \
                                                                        \
protected:                                                              \
    ~Class() {}                                                         \
                                                                        \
public:
#endif

#pragma pack(push, 8)

// Capability record handed to the host through CRenderDeviceNotify::OnDeviceCaps.
struct DeviceCaps
{
    BYTE  byCap0;                   // 1
    UINT  uMaxTextureWidth;         // 16384
    UINT  uMaxTextureHeight;        // 16384
    UINT  uCap3;                    // 8
    UINT  uCap4;                    // 8
    UINT  uCap5;                    // 16
    BYTE  byCap6[4];                // 0, 1, 1, 1
    BYTE  byCap7[4];                // 1, 1, 1, 1
    BYTE  byCap8[4];                // 1, 1, 1, 1
    UINT  uCap9;                    // 0xFFFFFF
    UINT  uCap10;                   // 0xFFFFFF
    UINT  uCap11;                   // 16
    UINT  uCap12;                   // 255
    UINT  uCap13;                   // 0x30101
    UINT  uCap14;                   // 0x30000
    WORD  wCap15;                   // 0
    UINT  uCap16;                   // 4
    BYTE  byCap17[2];               // 1, 1
    UINT  uMaxAnisotropy;           // 16
    BYTE  byCap19[8];               // 1 each
    BYTE  byRenderTargetFormats[5]; // R16F, R16G16F, R16G16B16A16F, R32F, R32G32F
};

// Host image record; the device touches only the named fields.
struct CImageData
{
    INT   nWidth;           // 0
    INT   nHeight;          // 4
    INT   nDataSize;        // 8
    UINT  nFormat;          // 12, an image-format value
    BYTE  nFaces;           // 16, 6 for a cube map
    BYTE  nDepth;           // 17
    BYTE  nMipLevels;       // 18, 0 reads as 1
    BYTE  byHostData0[70];  // 19..88, the host's own
    BYTE  bBorrowed;        // 89
    BYTE  byHostData1[6];   // 90..95, the host's own
    void* pPixels;          // 96
};

struct DisplayModeInfo
{
    UINT uWidth;
    UINT uHeight;
    UINT uBitsPerPixel;
    UINT uRefreshRate;
};

struct ShaderParamDesc
{
    UINT stage;
    UINT offset;
    UINT kind;
    UINT startRegister;
    UINT registerCount;
    UINT zero;
    WORD rows;
    WORD columns;
    WORD elements;
    WORD members;
    WORD size;
};

struct ShaderParamKey
{
    unsigned long long key;
    ShaderParamDesc*   params[2];
};

#pragma pack(pop)

static_assert(sizeof(DeviceCaps) == 92, "DeviceCaps is 92 bytes");
static_assert(offsetof(DeviceCaps, uMaxTextureWidth) == 4, "DeviceCaps layout");
static_assert(offsetof(DeviceCaps, byCap6) == 24, "DeviceCaps layout");
static_assert(offsetof(DeviceCaps, uCap9) == 36, "DeviceCaps layout");
static_assert(offsetof(DeviceCaps, wCap15) == 60, "DeviceCaps layout");
static_assert(offsetof(DeviceCaps, uCap16) == 64, "DeviceCaps layout");
static_assert(offsetof(DeviceCaps, byCap17) == 68, "DeviceCaps layout");
static_assert(offsetof(DeviceCaps, uMaxAnisotropy) == 72, "DeviceCaps layout");
static_assert(offsetof(DeviceCaps, byCap19) == 76, "DeviceCaps layout");
static_assert(offsetof(DeviceCaps, byRenderTargetFormats) == 84, "DeviceCaps layout");
static_assert(offsetof(CImageData, nFormat) == 12, "CImageData layout");
static_assert(offsetof(CImageData, nFaces) == 16, "CImageData layout");
static_assert(offsetof(CImageData, nMipLevels) == 18, "CImageData layout");
static_assert(offsetof(CImageData, bBorrowed) == 89, "CImageData layout");
static_assert(offsetof(CImageData, pPixels) == 96, "CImageData layout");
static_assert(sizeof(DisplayModeInfo) == 16, "DisplayModeInfo layout");
static_assert(sizeof(ShaderParamDesc) == 36, "ShaderParamDesc layout");
static_assert(sizeof(ShaderParamKey) == 24, "ShaderParamKey layout");

// Host include loader: fills the file's bytes and their count, true on success.
typedef bool (*IncludeLoader)(const char* pszFileName, const void** ppData, UINT* puBytes);
// Host name-to-key function: equal names give equal keys.
typedef unsigned long long (*NameToKeyFn)(const char* pszName);

// Implemented by the host; the device calls slots 1 to 6 and ignores results.
class CRenderDeviceNotify
{
    KO_INTERFACE_DESTRUCTOR(CRenderDeviceNotify)

    virtual void OnDeviceCreated() = 0;                                           // 1
    virtual void CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId) = 0; // 2
    virtual void OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel,
                               UINT uRefreshNumerator, UINT uTextureFormat) = 0;  // 3
    virtual void OnDeviceLost() = 0;                                              // 4
    virtual void OnDeviceDestroyed() = 0;                                         // 5
    virtual void OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize) = 0;           // 6
};

class CRenderDeviceDX
{
    KO_INTERFACE_DESTRUCTOR(CRenderDeviceDX)                                     // 0

    virtual UINT ReturnOne() = 0;                                                 // 1
    virtual HWND GetHWnd() = 0;                                                   // 2
    virtual bool Init() = 0;                                                      // 3
    virtual void UnInit() = 0;                                                    // 4
    virtual bool CreateDevice(HWND hWnd, bool bVSync, bool bAutoGenMips, bool bMultisample) = 0; // 5
    virtual bool DestroyDevice() = 0;                                             // 6
    virtual bool ResetDevice() = 0;                                               // 7
    virtual bool SaveRenderTargetToImage(CImageData* pImage, KoIgnoredArg, bool bGamma) = 0; // 8
    virtual void SetRenderState(UINT uState, UINT uValue) = 0;                    // 9
    virtual void SetSamplerState(UINT uSampler, UINT uState, UINT uValue) = 0;    // 10
    virtual void Clear(UINT uFlags, UINT uColor, float fZ, BYTE byStencil) = 0;   // 11
    virtual void DrawPrimitive(UINT uPrimitiveType, UINT uStartVertex, UINT uPrimitiveCount) = 0; // 12
    virtual void DrawIndexedPrimitive(UINT uPrimitiveType, UINT uIgnored, UINT uStartIndex,
                                      UINT uPrimitiveCount) = 0;                  // 13
    virtual void DrawPrimitiveInstanced(UINT uPrimitiveType, UINT uVerticesPerInstance,
                                        UINT uInstanceCount, UINT uStartVertex,
                                        UINT uStartInstance) = 0;                 // 14
    virtual void DrawIndexedPrimitiveInstanced(UINT uPrimitiveType, UINT uIndicesPerInstance,
                                               UINT uInstanceCount, UINT uStartIndex,
                                               INT nBaseVertex, UINT uStartInstance) = 0; // 15
    virtual void DrawViewportPrimitive() = 0;                                     // 16
    virtual void SetViewport(INT nX, INT nY, UINT uWidth, UINT uHeight, float fMinZ, float fMaxZ) = 0; // 17
    virtual void SetVertexShaderConstantF(UINT uStartRegister, const float* pfData, UINT uCount) = 0; // 18
    virtual void SetPixelShaderConstantF(UINT uStartRegister, const float* pfData, UINT uCount) = 0;  // 19
    virtual bool CreateVertexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg, UINT uResId,
                                    KoIgnoredArg, const void* pInitData) = 0;     // 20
    virtual bool CreateIndexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg, KoIgnoredArg, UINT uResId,
                                   KoIgnoredArg, const void* pInitData) = 0;      // 21
    virtual void ReleaseVertexBuffer(UINT uResId) = 0;                            // 22
    virtual void ReleaseIndexBuffer(UINT uResId) = 0;                             // 23
    virtual void HwSetStreamSource(UINT uFirstSlot, INT numBuffers, const UINT* puResIds,
                                   const UINT* puStrides, const UINT* puOffsets) = 0; // 24
    virtual void SetIndices(UINT uResId, UINT uIndexBits) = 0;                    // 25
    virtual bool LockVertexBuffer(UINT uResId, KoIgnoredArg, void** vbPtrStart) = 0; // 26
    virtual void UnlockVertexBuffer(UINT uResId) = 0;                             // 27
    virtual bool LockIndexBuffer(UINT uResId, KoIgnoredArg, void** ibPtrStart) = 0; // 28
    virtual void UnlockIndexBuffer(UINT uResId) = 0;                              // 29
    virtual bool CreateVertexShader(const void* pFunction, UINT uSize, UINT uResId) = 0; // 30
    virtual bool CreatePixelShader(const void* pFunction, UINT uSize, UINT uResId) = 0;  // 31
    virtual void ReleaseVertexShader(UINT uResId) = 0;                            // 32
    virtual void ReleasePixelShader(UINT uResId) = 0;                             // 33
    virtual void SetVertexShader(UINT uResId) = 0;                                // 34
    virtual void SetPixelShader(UINT uResId) = 0;                                 // 35
    virtual bool CreateTextureByMem(UINT uResId, bool bSRGB, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg,
                                    KoIgnoredArg, KoIgnoredArg, BYTE bySkipMipLevels, KoIgnoredArg,
                                    CImageData* pImage, bool bGenerateMips) = 0;  // 36
    virtual bool CreateTextureDynamic(UINT uResId, UINT* puTextureFormat, UINT uWidth, UINT uHeight,
                                      BYTE* pbyMipCount) = 0;                     // 37
    virtual bool CreateTextureRenderTarget(UINT uResId, UINT uTextureFormat, UINT uWidth, UINT uHeight,
                                           bool bMultisample, bool bUnorderedAccess) = 0; // 38
    virtual bool CreateTextureINTZ(UINT uResId, UINT uWidth, UINT uHeight) = 0;   // 39
    virtual bool CreateTextureRandom(UINT uResId, INT nWidth, INT numDir) = 0;    // 40
    virtual bool CreateTextureDepthStencil(UINT uResId, UINT uWidth, UINT uHeight) = 0; // 41
    virtual void SetTexture(UINT Stage, UINT uResId) = 0;                         // 42
    virtual void ReleaseTexture(UINT uResId) = 0;                                 // 43
    virtual bool SetRenderTarget(UINT uColor0, UINT uDepth, UINT uColor1, UINT uColor2, UINT uColor3) = 0; // 44
    virtual bool UpdateDynamicTexture(UINT uResId, const void* pPixels) = 0;      // 45
    virtual void NoOperation() = 0;                                               // 46
    virtual bool CreateVertexDeclaration(const void* pFunction, UINT uSize, UINT uComponentMask,
                                         UINT uResId) = 0;                        // 47
    virtual void ReleaseVertexDeclaration(UINT uResId) = 0;                       // 48
    virtual void SetVertexDeclaration(UINT uResId) = 0;                           // 49
    virtual bool GetAdapterInfo(char* pszDescription, INT nDescriptionSize, KoIgnoredArg, KoIgnoredArg,
                                char* pszMode, INT nModeSize, UINT* pVideoMemoryMB) = 0; // 50
    virtual bool BeginFrame(INT nCurThreadProcess) = 0;                           // 51
    virtual void EndFrame() = 0;                                                  // 52
    virtual bool IsOccluded() = 0;                                                // 53
    virtual UINT GetDisplayMode(DisplayModeInfo* pModes, UINT nMaxModes) = 0;     // 54
    virtual UINT GetVideoMemorySize() = 0;                                        // 55
    virtual bool IsPreferredAdapter() = 0;                                        // 56
    virtual void SetNotify(CRenderDeviceNotify* pNotify) = 0;                     // 57
    virtual void ReflectShader(const void* pFunction, INT nSize, ID3D11ShaderReflection** ppReflection) = 0; // 58
    virtual void ReleaseShaderReflection(IUnknown* pObject) = 0;                  // 59
    virtual void ReleaseShaderBlob(IUnknown* pObject) = 0;                        // 60
    virtual bool AssembleShader(KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg,
                                KoIgnoredArg, KoIgnoredArg, char* pszErrors, UINT uErrorsSize) = 0; // 61
    virtual bool CompileShader(const char* pszSource, UINT uSourceLength, const D3D_SHADER_MACRO* pDefines,
                               IncludeLoader pfnLoader, const char* pszEntryPoint, const char* pszProfile,
                               UINT uFlags, ID3D10Blob** ppBlob, const void** ppByteCode, UINT* puByteCodeSize,
                               ID3D11ShaderReflection** ppReflection, char* pszErrors,
                               UINT uErrorsSize) = 0;                             // 62
    virtual bool ReflectShaderConstants(ID3D11ShaderReflection* const* ppReflections, const INT* pnStages,
                                        INT nReflections, ShaderParamKey* pKeys, UINT uKeyCapacity,
                                        ShaderParamDesc* pDescs, UINT uDescCapacity, NameToKeyFn pfnNameToKey,
                                        UINT* puKeyCount, UINT* puDescCount, UINT* puFloatRegisters) = 0; // 63
    virtual bool IsDLSSAvailable() = 0;                                           // 64
    virtual bool CreateDLSS() = 0;                                                // 65
    virtual bool QueryOptimalSettings(UINT uOutputWidth, UINT uOutputHeight, UINT* pRenderWidth,
                                      UINT* pRenderHeight, KoIgnoredArg, INT nQualityMode) = 0; // 66
    virtual bool CreateDLSSFeature(UINT uRenderWidth, UINT uRenderHeight, UINT uOutputWidth,
                                   UINT uOutputHeight, INT nQualityMode) = 0;     // 67
    virtual bool EvaluateDLSS(KoIgnoredArg, UINT uColorTexId, UINT uOutputTexId, UINT uMotionVectorTexId,
                              UINT uDepthTexId, UINT uExposureTexId, bool bReset, float fSharpness,
                              float fJitterOffsetX, float fJitterOffsetY, UINT uRenderSubrectWidth,
                              UINT uRenderSubrectHeight, float fPreExposure) = 0; // 68
    virtual void ReleaseDLSSFeature() = 0;                                        // 69
    virtual void ReleaseDLSS() = 0;                                               // 70
};

#define KO_RENDER_DEVICE_SLOT_COUNT 71

// The library itself, and programs that link its code statically, define
// KO_DEVICE_BUILD; a host that links the import library gets dllimport.
#if defined(KO_DEVICE_BUILD)
#define KO_DEVICE_API
#else
#define KO_DEVICE_API __declspec(dllimport)
#endif

extern "C" {
// Returns a new device with a Direct3D 11 device of feature level 11_0, or null.
KO_DEVICE_API CRenderDeviceDX* CreateRenderDeviceDX();
// Destroys a device made by CreateRenderDeviceDX; null is ignored.
KO_DEVICE_API void DestroyRenderDeviceDX(CRenderDeviceDX* pDevice);
}
typedef CRenderDeviceDX* (*PFN_CreateRenderDeviceDX)();
typedef void (*PFN_DestroyRenderDeviceDX)(CRenderDeviceDX*);

// What the device did in one frame, from one BeginFrame to the next, as
// GetRenderDeviceStatsDX hands it out. The record only grows at its end: a
// host sets uSize to the size of the record it was built with, and the device
// fills that many bytes, with zeros where the host's record is longer than
// the device's.
#pragma pack(push, 8)
struct RenderDeviceStatsDX
{
    UINT uSize;                          // 0, set by the host
    UINT uFrame;                         // 4, 1 for the first frame; 0: before the first BeginFrame
    // Direct3D draws issued, by slot; a viewport quad is drawn through
    // DrawPrimitive and counts there too.
    UINT uDrawPrimitive;                 // 8
    UINT uDrawIndexedPrimitive;          // 12
    UINT uDrawPrimitiveInstanced;        // 16
    UINT uDrawIndexedPrimitiveInstanced; // 20
    UINT uDrawViewportPrimitive;         // 24
    UINT uDrawsRefused;                  // 28, primitive types a draw does not accept
    UINT uPrimitives;                    // 32, of all instances
    UINT uTopologyChanges;               // 36
    // State objects bound and created, by group.
    UINT uBlendStateBinds;               // 40
    UINT uRasterStateBinds;              // 44
    UINT uDepthStateBinds;               // 48
    UINT uSamplerStateBinds;             // 52, one per sampler slot bound
    UINT uBlendStatesCreated;            // 56
    UINT uRasterStatesCreated;           // 60
    UINT uDepthStatesCreated;            // 64
    UINT uSamplerStatesCreated;          // 68
    // Shader constants: buffer maps and float4 register bytes written.
    UINT uConstantMaps;                  // 72
    UINT uConstantBytes;                 // 76
    // Platform resources made and given back.
    UINT uTexturesCreated;               // 80
    UINT uTexturesReleased;              // 84
    UINT uBuffersCreated;                // 88
    UINT uBuffersReleased;               // 92
    UINT uShadersCreated;                // 96
    UINT uInputLayoutsCreated;           // 100
    UINT uTextureLookups;                // 104, SetTexture calls resolved to a texture
    UINT uWaitMilliseconds;              // 108, BeginFrame's wait for the GPU
    // The submission thread (zeros on the direct path): chunks of commands
    // handed over, waits of the host's thread for it and their time, the
    // thread's time running commands.
    UINT uSubmitChunks;                  // 112
    UINT uSubmitWaits;                   // 116
    UINT uSubmitWaitMicroseconds;        // 120
    UINT uSubmitBusyMicroseconds;        // 124
    // GPU time of the last frame whose timestamps the GPU has delivered
    // (one to three frames before this one), when KO_DX11_GPU_TIME=1 or the
    // overlay shows it; both 0 otherwise or while none has arrived.
    UINT uGpuMicroseconds;               // 128
    UINT uGpuFrame;                      // 132, the frame it belongs to
};
#pragma pack(pop)

static_assert(sizeof(RenderDeviceStatsDX) == 136, "RenderDeviceStatsDX layout");
static_assert(offsetof(RenderDeviceStatsDX, uDrawPrimitive) == 8, "RenderDeviceStatsDX layout");
static_assert(offsetof(RenderDeviceStatsDX, uBlendStateBinds) == 40, "RenderDeviceStatsDX layout");
static_assert(offsetof(RenderDeviceStatsDX, uConstantMaps) == 72, "RenderDeviceStatsDX layout");
static_assert(offsetof(RenderDeviceStatsDX, uWaitMilliseconds) == 108, "RenderDeviceStatsDX layout");
static_assert(offsetof(RenderDeviceStatsDX, uSubmitChunks) == 112, "RenderDeviceStatsDX layout");
static_assert(offsetof(RenderDeviceStatsDX, uGpuFrame) == 132, "RenderDeviceStatsDX layout");

extern "C" {
// Copies the figures of the last frame ended (by the BeginFrame that began the
// next one) into pStats, whose uSize the host has set and which the device
// leaves as it was. False, with nothing written, for a null device or record
// or a uSize below 4.
KO_DEVICE_API bool GetRenderDeviceStatsDX(CRenderDeviceDX* pDevice, RenderDeviceStatsDX* pStats);
}
typedef bool (*PFN_GetRenderDeviceStatsDX)(CRenderDeviceDX*, RenderDeviceStatsDX*);

// The module's version and the memory it hands to the host.
extern "C" {
// The DLL's version, KO_DEVICE_VERSION as the DLL was built; a host compares
// KO_DEVICE_VERSION_GET_MAJOR of it with its own KO_DEVICE_VERSION_MAJOR.
KO_DEVICE_API UINT GetRenderDeviceVersionDX();
// Frees memory the device allocated and handed to the host: the pixels
// SaveRenderTargetToImage copies a borrowed image into (CImageData::pPixels
// once bBorrowed went from 1 to 0). A host built with another C runtime
// cannot free it itself. Null is ignored.
KO_DEVICE_API void FreeRenderDeviceMemoryDX(void* pMemory);
}
typedef UINT (*PFN_GetRenderDeviceVersionDX)();
typedef void (*PFN_FreeRenderDeviceMemoryDX)(void*);

// Events and markers for graphics debuggers (PIX, RenderDoc, Nsight): sent
// through the context's ID3DUserDefinedAnnotation, and nothing without it (a
// Direct3D 11.0 runtime) or for a null device. The device's own passes
// (viewport quad, DLSS evaluation, read-back, overlay) carry events of their
// own, nested in the host's. Begin and End return the annotation's answer
// (the nesting depth), or -1 when nothing was sent.
extern "C" {
KO_DEVICE_API int RenderDeviceBeginEventDX(CRenderDeviceDX* pDevice, const wchar_t* pszName);
KO_DEVICE_API int RenderDeviceEndEventDX(CRenderDeviceDX* pDevice);
KO_DEVICE_API void RenderDeviceSetMarkerDX(CRenderDeviceDX* pDevice, const wchar_t* pszName);
}
typedef int (*PFN_RenderDeviceBeginEventDX)(CRenderDeviceDX*, const wchar_t*);
typedef int (*PFN_RenderDeviceEndEventDX)(CRenderDeviceDX*);
typedef void (*PFN_RenderDeviceSetMarkerDX)(CRenderDeviceDX*, const wchar_t*);
