// The sample host: a game engine's renderer in miniature, driving
// device_dx11_mt.dll through its interface only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "RenderDeviceDX.h"
#include "RenderDeviceDXHost.h"
#include "SampleMath.h"

namespace sample
{

// Every step that can fail says which one it was; the run stops there.
bool Fail(const char* pszStep);

// Resource IDs are the host's to choose.
enum ResourceId : UINT
{
    ID_DEPTH         = 1,  // the device's depth buffer, asked for by the device
    ID_DEPTH_LOWRES  = 2,  // depth at the upscaler's render size
    ID_SCENE         = 3,  // multisampled scene target
    ID_FINAL         = 4,  // post-processed image, read back for screenshots
    ID_UPSCALED      = 5,  // the upscaler's output
    ID_MOTION        = 6,  // motion vectors for the upscaler (a still camera: zero)
    ID_MESH_TEXTURE  = 10,
    ID_SKY_TEXTURE   = 11,
    ID_MESH_VB       = 20,
    ID_MESH_IB       = 21,
    ID_RIBBON_VB     = 22,
};

// One shader pair and where its constants live.
enum ProgramId
{
    PROGRAM_SKY,
    PROGRAM_MESH,
    PROGRAM_RIBBON,
    PROGRAM_POST,
    PROGRAM_BLIT,
    PROGRAM_COUNT,
};
// The ID of a program's vertex shader, pixel shader and vertex declaration.
inline UINT ProgramResId(ProgramId eProgram)
{
    return 100u + (UINT)eProgram;
}

// The images and meshes the sample makes itself.
struct HostImage
{
    CImageData            Record = {};
    std::vector<uint8_t>  Pixels;
};
struct MeshVertex
{
    float afPos[3];
    float afNormal[3];
    float afUV[2];
};
struct RibbonVertex
{
    float    afPos[3];
    uint32_t uColor; // R8G8B8A8: red in the lowest byte
};
void MakeCubeMesh(float fHalf, std::vector<MeshVertex>& rVertices, std::vector<uint16_t>& rIndices);
HostImage MakeCheckerBC1(UINT uSize, UINT uLevels);
HostImage MakeSkyCube(UINT uSize);

// The colours the scene is built from; the probes expect them.
struct Rgb
{
    int r, g, b;
};
extern const Rgb g_aSkyFaces[6];    // +X, -X, +Y, -Y, +Z, -Z
extern const Rgb g_CheckerA, g_CheckerB;
extern const Rgb g_FrameColour;
extern const Rgb g_RibbonColour;
extern const int g_nRibbonAlpha;

// Host side of the device's notifications: the depth buffer is the host's.
class CSampleNotify final : public CRenderDeviceNotifyBase
{
public:
    void OnDeviceCreated() override;
    void CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId) override;
    void OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel, UINT uRefreshNumerator,
                       UINT uTextureFormat) override;
    void OnDeviceLost() override;
    void OnDeviceDestroyed() override;
    void OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize) override;

    CRenderDeviceDX* m_pDevice       = nullptr;
    bool             m_bDepthFailed  = false;
    UINT             m_uResetWidth   = 0;
    UINT             m_uResetHeight  = 0;
    UINT             m_uResets       = 0;
    DeviceCaps       m_Caps          = {};
};

// Compiles the shipped HLSL through the device, with includes from the same folder.
class CShaderLibrary
{
public:
    explicit CShaderLibrary(const std::string& rDir) : m_Dir(rDir) {}

    // Compiles and creates one shader pair, its vertex declaration and its constant table.
    bool Build(CRenderDeviceDX* pDevice, ProgramId eProgram, const char* pszVS, const char* pszPS,
               UINT uComponentMask);
    // Float4 register of a named constant of the vertex (stage 0) or pixel
    // (stage 1) shader, or -1.
    int Register(ProgramId eProgram, const char* pszName, int nStage) const;

private:
    struct Program
    {
        std::vector<ShaderParamKey>  Keys;
        std::vector<ShaderParamDesc> Descs;
        UINT                         uKeys = 0;
    };
    bool _Compile(CRenderDeviceDX* pDevice, const char* pszFile, const char* pszProfile, ID3D10Blob** ppBlob,
                  const void** ppCode, UINT* puSize, ID3D11ShaderReflection** ppReflection);

    std::string m_Dir;
    Program     m_aPrograms[PROGRAM_COUNT];
};

// What each group of frames did.
struct FrameStats
{
    UINT   uFrames  = 0;
    UINT   uDraws   = 0;
    double dSeconds = 0.0;
};

// The scene: sky, lit mesh, translucent ribbon, post-processing, upscaling.
class CSampleRenderer
{
public:
    CSampleRenderer(CRenderDeviceDX* pDevice, CShaderLibrary* pShaders) : m_pDevice(pDevice), m_pShaders(pShaders) {}

    bool CreateResources();
    // Targets that follow the window's size; also after every resize.
    bool CreateTargets(UINT uWidth, UINT uHeight);
    bool RenderFrame(UINT uFrame);
    // Reads the finished image back (R8G8B8A8, tightly packed).
    bool ReadBack(std::vector<uint8_t>& rPixels, UINT& ruWidth, UINT& ruHeight);
    void ReleaseResources();

    bool UsesUpscaler() const { return m_bUpscale; }
    UINT DrawCount() const { return m_uDraws; }
    UINT StateObjectCount() const;

private:
    void _SetRenderState(UINT uState, UINT uValue);
    void _SetSamplerState(UINT uSampler, UINT uState, UINT uValue);
    void _CountDraw();
    // Writes a named constant of the vertex (stage 0) or pixel (stage 1) shader.
    bool _Constant(ProgramId eProgram, int nStage, const char* pszName, const float* pfData, UINT uCount);
    bool _DrawSky();
    bool _DrawMesh(UINT uFrame);
    bool _DrawRibbon(UINT uFrame);
    bool _PostProcess();

    CRenderDeviceDX* m_pDevice;
    CShaderLibrary*  m_pShaders;
    UINT             m_uWidth        = 0;
    UINT             m_uHeight       = 0;
    UINT             m_uRenderWidth  = 0;
    UINT             m_uRenderHeight = 0;
    bool             m_bUpscale      = false;
    bool             m_bUpscaleReset = true;
    UINT             m_uMeshIndices  = 0;
    UINT             m_uDraws        = 0;
    Mat4             m_ViewProj      = Mat4::Identity();

    // What the host asked for, by group: the device makes one state object
    // per distinct description, so these sets count them.
    UINT                            m_auRenderStates[46]     = {};
    UINT                            m_auSamplerStates[16][8] = {};
    std::set<std::vector<UINT>>     m_aDescriptions[4];
};

// The camera and the layout of the scene, shared by the renderer and the probes.
extern const float g_fTanHalfY;
extern const float g_fCameraDistance;
extern const float g_fRibbonTop, g_fRibbonBottom; // ribbon band in normalized device y
extern const float g_fFrameWidth;                 // coloured frame, in texture coordinates

// Checks one pixel of each kind of object in a finished image; prints each.
bool CheckProbes(const std::vector<uint8_t>& rPixels, UINT uWidth, UINT uHeight);
// Writes an R8G8B8A8 image as PNG.
bool WritePng(const std::string& rPath, const std::vector<uint8_t>& rPixels, UINT uWidth, UINT uHeight);

} // namespace sample
