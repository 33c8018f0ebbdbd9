// The scene, drawn the way an engine's renderer drives the device: targets,
// states, constants, buffers, textures, draws; then upscaling, post-processing
// and the copy to the back buffer.
#include "SampleHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "RenderDeviceDXNames.h"

namespace sample
{

using namespace ko_graph_dx11;

// Draws a frame into a scene target, upscales it when the device can, adds post-processing in a
// final target and copies that to the window. CreateResources has to run first, because it sets
// m_bUpscale, from which CreateTargets picks the render size; RenderFrame needs the results of
// both. The passes run in the order sky, mesh, ribbon, post, and later ones lean on states that
// earlier ones set. State changes go through two wrappers that keep a shadow copy, and _CountDraw
// turns that copy into keys after each draw, so StateObjectCount can report how many combinations
// were used.
const float g_fTanHalfY       = 1.0f; // a 90 degree vertical field of view
// The view matrix adds this to z, so the world origin lies 3.5 units in front of the eye and the
// eye stands at world z = -3.5.
const float g_fCameraDistance = 3.5f;
// The ribbon's edges are given in projected units, where the half height of the picture is 1 and
// up is positive. _DrawRibbon scales them by depth so that the projection brings them back to
// these values.
const float g_fRibbonTop      = -0.65f;
const float g_fRibbonBottom   = -0.85f;
const float g_fFrameWidth     = 0.02f;
const Rgb   g_FrameColour     = {255, 220, 0};
const Rgb   g_RibbonColour    = {32, 224, 96};
// Out of 255, so the blend takes about half from the ribbon and half from what lies behind it.
const int   g_nRibbonAlpha    = 128;

namespace
{

// 16 segments need 17 columns of two vertices, 34 in all, which a strip turns into 32 triangles.
const UINT     s_uRibbonSegments = 16;
const UINT     s_uRibbonVertices = 2 * (s_uRibbonSegments + 1);
const UINT     s_uQuadMask       = VERTEX_POSITION_FLOAT4 | VERTEX_TEXCOORD0;
// The strides below follow the structs through sizeof, but these masks do not: a field added to
// MeshVertex or RibbonVertex needs its mask changed as well.
const UINT     s_uMeshMask       = VERTEX_POSITION_FLOAT3 | VERTEX_NORMAL_FLOAT3 | VERTEX_TEXCOORD0;
const UINT     s_uRibbonMask     = VERTEX_POSITION_FLOAT3 | VERTEX_COLOR0;
const UINT     s_uMeshStride     = sizeof(MeshVertex);
const UINT     s_uRibbonStride   = sizeof(RibbonVertex);

// The render states of each group, as the device groups them into state objects.
const UINT s_auBlendStates[]  = {RS_BLEND_ENABLE, RS_SRC_BLEND, RS_DEST_BLEND, RS_BLEND_OP, RS_COLOR_WRITE_MASK,
                                 RS_BLEND_ENABLE_2, RS_DEST_BLEND_ALPHA, RS_BLEND_OP_ALPHA, RS_SRC_BLEND_ALPHA};
// The order in each table fixes the place of a value in the key. It may be changed freely, since
// every draw builds its keys from the same tables.
const UINT s_auRasterStates[] = {RS_CULL_MODE, RS_FILL_MODE, RS_DEPTH_BIAS};
const UINT s_auDepthStates[]  = {RS_DEPTH_ENABLE, RS_DEPTH_WRITE, RS_DEPTH_FUNC, RS_STENCIL_ENABLE, RS_STENCIL_FUNC,
                                 RS_STENCIL_PASS_OP};

} // namespace

// Sends the state to the device and mirrors it for _CountDraw. A state set on the device directly
// would take effect but be missing from the keys.
void CSampleRenderer::_SetRenderState(UINT uState, UINT uValue)
{
    m_pDevice->SetRenderState(uState, uValue);
    // States numbered 46 or higher still reach the device; they are just not mirrored.
    if (uState < 46)
        m_auRenderStates[uState] = uValue;
}

// The sampler counterpart of _SetRenderState: forwards first, then mirrors by sampler and state.
void CSampleRenderer::_SetSamplerState(UINT uSampler, UINT uState, UINT uValue)
{
    m_pDevice->SetSamplerState(uSampler, uState, uValue);
    // Keeps the write inside the mirror; anything beyond 16 samplers or 8 states is forwarded but
    // not recorded.
    if (uSampler < 16 && uState < 8)
        m_auSamplerStates[uSampler][uState] = uValue;
}

// Call this right after a draw, before the next state change: it records the mirrored states as
// they are now. Each group becomes a vector of values inserted in that group's set, so a
// combination seen before adds nothing.
void CSampleRenderer::_CountDraw()
{
    ++m_uDraws;
    std::vector<UINT> Key;
    for (UINT u : s_auBlendStates)
        Key.push_back(m_auRenderStates[u]);
    m_aDescriptions[0].insert(Key);
    Key.clear();
    for (UINT u : s_auRasterStates)
        Key.push_back(m_auRenderStates[u]);
    m_aDescriptions[1].insert(Key);
    Key.clear();
    for (UINT u : s_auDepthStates)
        Key.push_back(m_auRenderStates[u]);
    m_aDescriptions[2].insert(Key);
    // The passes here set sampler 0 alone, so its eight states are the whole sampler key. A pass
    // that used another sampler would need its own entry.
    m_aDescriptions[3].insert(std::vector<UINT>(m_auSamplerStates[0], m_auSamplerStates[0] + 8));
}

// Adds up the distinct keys of the four groups. A full frame, for example, gives two rasterizer
// keys (no culling, back-face culling) and three depth keys (test and writes off, both on, test on
// with writes off).
UINT CSampleRenderer::StateObjectCount() const
{
    UINT uCount = 0;
    for (const auto& rSet : m_aDescriptions)
        uCount += (UINT)rSet.size();
    return uCount;
}

// Finds the register by name in the program's reflected constants, then uploads to the vertex
// stage for nStage 0 and to the pixel stage otherwise. uCount is in registers of four floats, so a
// 16-float matrix is passed as 4. An unknown name fails the pass before its draw.
bool CSampleRenderer::_Constant(ProgramId eProgram, int nStage, const char* pszName, const float* pfData, UINT uCount)
{
    int nRegister = m_pShaders->Register(eProgram, pszName, nStage);
    if (nRegister < 0)
    {
        std::printf("sample_host: the %s shader has no constant %s\n", nStage ? "pixel" : "vertex", pszName);
        return Fail("ReflectShaderConstants");
    }
    if (nStage)
        m_pDevice->SetPixelShaderConstantF((UINT)nRegister, pfData, uCount);
    else
        m_pDevice->SetVertexShaderConstantF((UINT)nRegister, pfData, uCount);
    return true;
}

// Makes what does not depend on the window size. It stops at the first failure and leaves what was
// already made for ReleaseResources. The upscaling choice is made at the end, which is why
// CreateTargets has to come later.
bool CSampleRenderer::CreateResources()
{
    // Sky, post and blit share one vertex shader source and mask, yet each is built as a program
    // of its own, because shaders and declaration are stored under the program's id.
    if (!m_pShaders->Build(m_pDevice, PROGRAM_SKY, "QuadVS.hlsl", "SkyPS.hlsl", s_uQuadMask) ||
        !m_pShaders->Build(m_pDevice, PROGRAM_MESH, "MeshVS.hlsl", "MeshPS.hlsl", s_uMeshMask) ||
        !m_pShaders->Build(m_pDevice, PROGRAM_RIBBON, "RibbonVS.hlsl", "RibbonPS.hlsl", s_uRibbonMask) ||
        !m_pShaders->Build(m_pDevice, PROGRAM_POST, "QuadVS.hlsl", "PostPS.hlsl", s_uQuadMask) ||
        !m_pShaders->Build(m_pDevice, PROGRAM_BLIT, "QuadVS.hlsl", "BlitPS.hlsl", s_uQuadMask))
        return false;

    std::vector<MeshVertex> Vertices;
    std::vector<uint16_t>   Indices;
    MakeCubeMesh(0.7f, Vertices, Indices);
    // Kept for _DrawMesh, which derives the triangle count from it after this local vector is
    // gone.
    m_uMeshIndices = (UINT)Indices.size();
    if (!m_pDevice->CreateVertexBuffer((INT)(Vertices.size() * sizeof(MeshVertex)), 0, 0, ID_MESH_VB, 0,
                                       Vertices.data()))
        return Fail("CreateVertexBuffer (static mesh)");
    // The element size has to agree with INDEX_BITS_16, which _DrawMesh passes when it binds this
    // buffer.
    if (!m_pDevice->CreateIndexBuffer((INT)(Indices.size() * sizeof(uint16_t)), 0, 0, 0, ID_MESH_IB, 0,
                                      Indices.data()))
        return Fail("CreateIndexBuffer (static mesh)");
    // Created without data: _DrawRibbon fills all 34 vertices before each draw.
    if (!m_pDevice->CreateVertexBuffer((INT)(s_uRibbonVertices * sizeof(RibbonVertex)), USAGE_DYNAMIC, 0,
                                       ID_RIBBON_VB, 0, nullptr))
        return Fail("CreateVertexBuffer (dynamic ribbon)");

    HostImage Checker = MakeCheckerBC1(64, 7);
    // The record only points at the pixels. Checker owns them and has to stay alive and unresized
    // until the call below returns.
    Checker.Record.pPixels = Checker.Pixels.data();
    if (!m_pDevice->CreateTextureByMem(ID_MESH_TEXTURE, false, 0, 0, 0, 0, 0, 0, 0, &Checker.Record, false))
        return Fail("CreateTextureByMem (BC1 image with mip chain)");
    HostImage Sky = MakeSkyCube(16);
    Sky.Record.pPixels = Sky.Pixels.data();
    if (!m_pDevice->CreateTextureByMem(ID_SKY_TEXTURE, false, 0, 0, 0, 0, 0, 0, 0, &Sky.Record, false))
        return Fail("CreateTextureByMem (cube map)");

    // Upscaling when the device offers it; otherwise the scene renders at full size.
    m_bUpscale = m_pDevice->IsDLSSAvailable();
    if (m_bUpscale)
        std::printf("sample_host: DLSS available: the scene renders at a lower size and is upscaled\n");
    else
        std::printf("sample_host: DLSS not available: the scene renders at full size without upscaling\n");
    return true;
}

// Scene, motion vectors and low-size depth use the render size; the upscaled and final images use
// the output size. Without upscaling the two sizes are equal.
bool CSampleRenderer::CreateTargets(UINT uWidth, UINT uHeight)
{
    m_uWidth        = uWidth;
    m_uHeight       = uHeight;
    m_uRenderWidth  = uWidth;
    m_uRenderHeight = uHeight;
    if (m_bUpscale)
    {
        // Overwrites the render size set above, so it has to come before the feature and the
        // targets that are created from that size.
        if (!m_pDevice->QueryOptimalSettings(uWidth, uHeight, &m_uRenderWidth, &m_uRenderHeight, 0, DLSS_BALANCED))
            return Fail("QueryOptimalSettings");
        if (!m_pDevice->CreateDLSSFeature(m_uRenderWidth, m_uRenderHeight, uWidth, uHeight, DLSS_BALANCED))
            return Fail("CreateDLSSFeature");
        if (!m_pDevice->CreateTextureRenderTarget(ID_UPSCALED, TEXTURE_FORMAT_R8G8B8A8, uWidth, uHeight, false, true))
            return Fail("CreateTextureRenderTarget (upscaled output)");
        if (!m_pDevice->CreateTextureRenderTarget(ID_MOTION, TEXTURE_FORMAT_R16G16F, m_uRenderWidth, m_uRenderHeight,
                                                  false, false))
            return Fail("CreateTextureRenderTarget (motion vectors)");
        // The scene needs a depth buffer of its own size here. It is a texture because RenderFrame
        // also hands it to the upscaler.
        if (!m_pDevice->CreateTextureINTZ(ID_DEPTH_LOWRES, m_uRenderWidth, m_uRenderHeight))
            return Fail("CreateTextureINTZ (render-size depth)");
        // The camera stands still: the motion vectors are zero.
        if (!m_pDevice->SetRenderTarget(ID_MOTION, TARGET_NO_DEPTH, TARGET_NONE, TARGET_NONE, TARGET_NONE))
            return Fail("SetRenderTarget (motion vectors)");
        // One clear is enough for the life of the target, since no pass draws into it afterwards.
        // A moving camera would need real vectors each frame.
        m_pDevice->Clear(CLEAR_TARGET, 0, 1.0f, 0);
        // A new feature has no earlier frames to build on, so the first evaluation is told to
        // start afresh.
        m_bUpscaleReset = true;
        std::printf("sample_host: upscaling %ux%u to %ux%u\n", m_uRenderWidth, m_uRenderHeight, uWidth, uHeight);
    }
    // Drawn multisampled; bound as a texture it is resolved.
    if (!m_pDevice->CreateTextureRenderTarget(ID_SCENE, TEXTURE_FORMAT_R8G8B8A8, m_uRenderWidth, m_uRenderHeight,
                                              true, false))
        return Fail("CreateTextureRenderTarget (multisampled scene)");
    if (!m_pDevice->CreateTextureRenderTarget(ID_FINAL, TEXTURE_FORMAT_R8G8B8A8, uWidth, uHeight, false, false))
        return Fail("CreateTextureRenderTarget (final image)");

    // Widens the vertical half angle by the aspect ratio: 1280x720 gives 1.0 * 1280 / 720 = 1.78.
    // _DrawSky and _DrawRibbon repeat this formula and have to stay in step with it. The height
    // must not be 0.
    float fTanHalfX = g_fTanHalfY * (float)m_uRenderWidth / (float)m_uRenderHeight;
    // The view part is a plain shift without rotation. _DrawSky's axes and _DrawRibbon's depth
    // arithmetic both depend on that.
    m_ViewProj = Mat4::Translation(0.0f, 0.0f, g_fCameraDistance) * Mat4::Perspective(fTanHalfX, g_fTanHalfY, 0.1f, 20.0f);
    return true;
}

// Fills the viewport with depth test and writes off, so it has to be drawn first: the mesh and
// ribbon then paint over it, and the cleared depth stays as it was.
bool CSampleRenderer::_DrawSky()
{
    _SetRenderState(RS_DEPTH_ENABLE, 0);
    _SetRenderState(RS_DEPTH_WRITE, 0);
    // Has no effect on the sky itself, but the mesh and ribbon turn the depth test on without
    // choosing a function and so inherit this one.
    _SetRenderState(RS_DEPTH_FUNC, CMP_LESS_EQUAL);
    _SetRenderState(RS_CULL_MODE, CULL_NONE);
    _SetRenderState(RS_BLEND_ENABLE, 0);
    // Set here and nowhere else in the frame; the later draws depend on it.
    _SetRenderState(RS_COLOR_WRITE_MASK, COLOR_WRITE_ALL);
    _SetSamplerState(0, SS_ADDRESS_U, ADDRESS_CLAMP);
    _SetSamplerState(0, SS_ADDRESS_V, ADDRESS_CLAMP);
    _SetSamplerState(0, SS_ADDRESS_W, ADDRESS_CLAMP);
    _SetSamplerState(0, SS_MAG_FILTER, HOST_FILTER_LINEAR);
    _SetSamplerState(0, SS_MIN_FILTER, HOST_FILTER_LINEAR);
    _SetSamplerState(0, SS_MIP_FILTER, HOST_FILTER_LINEAR);

    m_pDevice->SetVertexShader(ProgramResId(PROGRAM_SKY));
    m_pDevice->SetPixelShader(ProgramResId(PROGRAM_SKY));
    m_pDevice->SetVertexDeclaration(ProgramResId(PROGRAM_SKY));
    m_pDevice->SetTexture(0, ID_SKY_TEXTURE);
    const float afTanHalf[4] = {g_fTanHalfY * (float)m_uRenderWidth / (float)m_uRenderHeight, g_fTanHalfY, 0, 0};
    // The camera is not rotated, so its axes are the world's. If m_ViewProj ever gains a rotation,
    // these three vectors have to follow, or the sky will not turn with the mesh.
    const float afRight[4]   = {1, 0, 0, 0};
    const float afUp[4]      = {0, 1, 0, 0};
    const float afForward[4] = {0, 0, 1, 0};
    if (!_Constant(PROGRAM_SKY, 1, "vTanHalf", afTanHalf, 1) || !_Constant(PROGRAM_SKY, 1, "vRight", afRight, 1) ||
        !_Constant(PROGRAM_SKY, 1, "vUp", afUp, 1) || !_Constant(PROGRAM_SKY, 1, "vForward", afForward, 1))
        return false;
    m_pDevice->DrawViewportPrimitive();
    _CountDraw();
    return true;
}

// Draws the opaque cube over the sky. Blending is off and the depth function is set because
// _DrawSky left them so.
bool CSampleRenderer::_DrawMesh(UINT uFrame)
{
    // The sky switched both off. The depth written here is what the ribbon is tested against
    // afterwards.
    _SetRenderState(RS_DEPTH_ENABLE, 1);
    _SetRenderState(RS_DEPTH_WRITE, 1);
    _SetRenderState(RS_CULL_MODE, CULL_BACK);
    _SetSamplerState(0, SS_ADDRESS_U, ADDRESS_WRAP);
    _SetSamplerState(0, SS_ADDRESS_V, ADDRESS_WRAP);
    _SetSamplerState(0, SS_MAG_FILTER, HOST_FILTER_ANISOTROPIC);
    _SetSamplerState(0, SS_MIN_FILTER, HOST_FILTER_ANISOTROPIC);
    _SetSamplerState(0, SS_MIP_FILTER, HOST_FILTER_ANISOTROPIC);

    m_pDevice->SetVertexShader(ProgramResId(PROGRAM_MESH));
    m_pDevice->SetPixelShader(ProgramResId(PROGRAM_MESH));
    m_pDevice->SetVertexDeclaration(ProgramResId(PROGRAM_MESH));
    const UINT uOffset = 0;
    const UINT uVB     = ID_MESH_VB;
    // The call takes arrays of buffers, strides and offsets; with a count of 1, the addresses of
    // single values will do.
    m_pDevice->HwSetStreamSource(0, 1, &uVB, &s_uMeshStride, &uOffset);
    m_pDevice->SetIndices(ID_MESH_IB, INDEX_BITS_16);
    m_pDevice->SetTexture(0, ID_MESH_TEXTURE);

    // The angle depends on the frame number alone, so a given frame looks the same on every run:
    // frame 10 is turned by 0.4 + 1.2 = 1.6 radians. The spin comes first and the fixed tilt
    // second, so the spin axis leans with the cube.
    Mat4  World = Mat4::RotationY(0.4f + 0.12f * (float)uFrame) * Mat4::RotationX(-0.45f);
    float afWorldViewProj[16], afWorld[16];
    (World * m_ViewProj).ToRegisters(afWorldViewProj);
    World.ToRegisters(afWorld);
    // Close to unit length already: 0.16 + 0.49 + 0.348 = 0.998. Keep it so when changing the
    // direction.
    const float afLightDir[4]   = {-0.40f, 0.70f, -0.59f, 0.0f};
    const float afLightTerms[4] = {0.45f, 0.7f, 0.0f, 0.0f};
    // The combined matrix takes four registers, while the world matrix sends only its first three,
    // 12 of the 16 floats.
    if (!_Constant(PROGRAM_MESH, 0, "vWorldViewProj0", afWorldViewProj, 4) ||
        !_Constant(PROGRAM_MESH, 0, "vWorld0", afWorld, 3) ||
        !_Constant(PROGRAM_MESH, 1, "vLightDir", afLightDir, 1) ||
        !_Constant(PROGRAM_MESH, 1, "vLightTerms", afLightTerms, 1))
        return false;
    // Three indices make a triangle, so 36 indices would be passed as 12.
    m_pDevice->DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, m_uMeshIndices / 3);
    _CountDraw();
    return true;
}

// Writes this frame's vertices, then blends them over the picture. It has to come after the sky
// and mesh, because blending mixes with what the target already holds.
bool CSampleRenderer::_DrawRibbon(UINT uFrame)
{
    // Rewritten in full on every lock: the lock discards.
    void* pData = nullptr;
    if (!m_pDevice->LockVertexBuffer(ID_RIBBON_VB, 0, &pData) || !pData)
        return Fail("LockVertexBuffer (dynamic ribbon)");
    RibbonVertex* pVertices = static_cast<RibbonVertex*>(pData);
    const float   fDepth    = 1.5f; // in front of the mesh
    const float   fTanHalfX = g_fTanHalfY * (float)m_uRenderWidth / (float)m_uRenderHeight;
    // Red goes in the lowest byte and alpha in the highest: 32, 224, 96 and 128 pack to
    // 0x8060E020.
    const uint32_t uColour  = (uint32_t)g_RibbonColour.r | ((uint32_t)g_RibbonColour.g << 8) |
                             ((uint32_t)g_RibbonColour.b << 16) | ((uint32_t)g_nRibbonAlpha << 24);
    // The bound is inclusive: i runs from 0 to 16, and 17 columns of two fill the buffer exactly.
    for (UINT i = 0; i <= s_uRibbonSegments; ++i)
    {
        float fX    = -0.6f + 1.2f * (float)i / (float)s_uRibbonSegments;
        // Both edges of a column get the same shift of at most 0.03, so the band sways but keeps
        // its height of 0.2.
        float fWave = 0.03f * std::sin(0.5f * (float)uFrame + 4.0f * fX);
        for (UINT uEdge = 0; uEdge < 2; ++uEdge)
        {
            float         fY = (uEdge ? g_fRibbonBottom : g_fRibbonTop) + fWave;
            // Top and bottom alternate, at 2i and 2i + 1, which is the zigzag order a triangle
            // strip needs.
            RibbonVertex& rV = pVertices[2 * i + uEdge];
            // Undoes the perspective divide in advance. With a half width of 1.78, fX = 0.6
            // becomes 0.6 * 1.5 * 1.78 = 1.6, and dividing by 1.5 * 1.78 brings back 0.6.
            rV.afPos[0]      = fX * fDepth * fTanHalfX;
            rV.afPos[1]      = fY * fDepth * g_fTanHalfY;
            // The view matrix adds the camera distance again: world z is 1.5 - 3.5 = -2, which
            // ends up at depth 1.5.
            rV.afPos[2]      = fDepth - g_fCameraDistance;
            rV.uColor        = uColour;
        }
    }
    m_pDevice->UnlockVertexBuffer(ID_RIBBON_VB);

    // The depth test stays on from the mesh pass; only writing stops, as the ribbon is
    // see-through.
    _SetRenderState(RS_DEPTH_WRITE, 0);
    _SetRenderState(RS_CULL_MODE, CULL_NONE);
    _SetRenderState(RS_BLEND_ENABLE, 1);
    // Colour becomes source * alpha + destination * (1 - alpha).
    _SetRenderState(RS_SRC_BLEND, BLEND_SRC_ALPHA);
    _SetRenderState(RS_DEST_BLEND, BLEND_INV_SRC_ALPHA);
    _SetRenderState(RS_BLEND_OP, BLEND_OP_ADD);
    // Alpha is accumulated instead of being weighted by itself, so a destination alpha of 1 stays
    // 1: 0.5 + 1 * 0.5.
    _SetRenderState(RS_SRC_BLEND_ALPHA, BLEND_ONE);
    _SetRenderState(RS_DEST_BLEND_ALPHA, BLEND_INV_SRC_ALPHA);
    _SetRenderState(RS_BLEND_OP_ALPHA, BLEND_OP_ADD);

    m_pDevice->SetVertexShader(ProgramResId(PROGRAM_RIBBON));
    m_pDevice->SetPixelShader(ProgramResId(PROGRAM_RIBBON));
    m_pDevice->SetVertexDeclaration(ProgramResId(PROGRAM_RIBBON));
    const UINT uOffset = 0;
    const UINT uVB     = ID_RIBBON_VB;
    m_pDevice->HwSetStreamSource(0, 1, &uVB, &s_uRibbonStride, &uOffset);
    float afViewProj[16];
    m_ViewProj.ToRegisters(afViewProj);
    if (!_Constant(PROGRAM_RIBBON, 0, "vViewProj0", afViewProj, 4))
        return false;
    // A strip yields two triangles fewer than it has vertices: 34 - 2 = 32.
    m_pDevice->DrawPrimitive(PT_TRIANGLE_STRIP, 0, s_uRibbonVertices - 2);
    _CountDraw();

    // The next passes do not set up blending factors themselves. The factors are put back along
    // with the switch because they are part of the blend key even while blending is off.
    _SetRenderState(RS_BLEND_ENABLE, 0);
    _SetRenderState(RS_SRC_BLEND, BLEND_ONE);
    _SetRenderState(RS_DEST_BLEND, BLEND_ZERO);
    _SetRenderState(RS_SRC_BLEND_ALPHA, BLEND_ONE);
    _SetRenderState(RS_DEST_BLEND_ALPHA, BLEND_ZERO);
    return true;
}

// Draws twice: the source with its frame into ID_FINAL, then ID_FINAL into the window. The
// intermediate image is what ReadBack fetches later.
bool CSampleRenderer::_PostProcess()
{
    UINT uSource = m_bUpscale ? ID_UPSCALED : ID_SCENE;
    // Changing the target first also takes the scene off the output, which Direct3D 11 requires
    // before it can be read as a texture.
    if (!m_pDevice->SetRenderTarget(ID_FINAL, TARGET_NO_DEPTH, TARGET_NONE, TARGET_NONE, TARGET_NONE))
        return Fail("SetRenderTarget (final image)");
    _SetRenderState(RS_DEPTH_ENABLE, 0);
    _SetRenderState(RS_DEPTH_WRITE, 0);
    _SetRenderState(RS_CULL_MODE, CULL_NONE);
    _SetSamplerState(0, SS_ADDRESS_U, ADDRESS_CLAMP);
    _SetSamplerState(0, SS_ADDRESS_V, ADDRESS_CLAMP);
    // Source and target have the same size in either mode, so each pixel takes exactly one texel
    // and filtering could only blur.
    _SetSamplerState(0, SS_MAG_FILTER, HOST_FILTER_POINT);
    _SetSamplerState(0, SS_MIN_FILTER, HOST_FILTER_POINT);
    _SetSamplerState(0, SS_MIP_FILTER, HOST_FILTER_POINT);

    m_pDevice->SetVertexShader(ProgramResId(PROGRAM_POST));
    m_pDevice->SetPixelShader(ProgramResId(PROGRAM_POST));
    m_pDevice->SetVertexDeclaration(ProgramResId(PROGRAM_POST));
    m_pDevice->SetTexture(0, uSource); // resolves the multisampled scene
    const float afFrame[4]  = {g_fFrameWidth, 0, 0, 0};
    const float afColour[4] = {g_FrameColour.r / 255.0f, g_FrameColour.g / 255.0f, g_FrameColour.b / 255.0f, 1.0f};
    if (!_Constant(PROGRAM_POST, 1, "vFrame", afFrame, 1) || !_Constant(PROGRAM_POST, 1, "vFrameColour", afColour, 1))
        return false;
    m_pDevice->DrawViewportPrimitive();
    _CountDraw();

    // To the window.
    if (!m_pDevice->SetRenderTarget(TARGET_DEFAULT, TARGET_NO_DEPTH, TARGET_NONE, TARGET_NONE, TARGET_NONE))
        return Fail("SetRenderTarget (back buffer)");
    // The copy reuses the depth, cull and sampler states set for the post pass and needs no
    // constants.
    m_pDevice->SetVertexShader(ProgramResId(PROGRAM_BLIT));
    m_pDevice->SetPixelShader(ProgramResId(PROGRAM_BLIT));
    m_pDevice->SetVertexDeclaration(ProgramResId(PROGRAM_BLIT));
    m_pDevice->SetTexture(0, ID_FINAL);
    m_pDevice->DrawViewportPrimitive();
    _CountDraw();
    // Leaves ID_FINAL free to be bound as a target again, by the next frame or by ReadBack.
    m_pDevice->SetTexture(0, TEXTURE_NONE);
    return true;
}

// Runs the whole frame and gives up at the first step that fails, so a false result means the
// window may not have been updated.
bool CSampleRenderer::RenderFrame(UINT uFrame)
{
    UINT uDepth = m_bUpscale ? (UINT)ID_DEPTH_LOWRES : (UINT)TARGET_DEFAULT; // the device's own depth buffer
    if (!m_pDevice->SetRenderTarget(ID_SCENE, uDepth, TARGET_NONE, TARGET_NONE, TARGET_NONE))
        return Fail("SetRenderTarget (scene)");
    m_pDevice->SetViewport(0, 0, m_uRenderWidth, m_uRenderHeight, 0.0f, 1.0f);
    // Depth 1.0 is the far end of the viewport's range, so the first mesh pixel passes the
    // less-or-equal test.
    m_pDevice->Clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    if (!_DrawSky() || !_DrawMesh(uFrame) || !_DrawRibbon(uFrame))
        return false;
    if (m_bUpscale)
    {
        // The upscaler reads the single-sample texture: bind it once to resolve.
        m_pDevice->SetTexture(0, ID_SCENE);
        m_pDevice->SetTexture(0, TEXTURE_NONE);
        if (!m_pDevice->EvaluateDLSS(0, ID_SCENE, ID_UPSCALED, ID_MOTION, ID_DEPTH_LOWRES, 0, m_bUpscaleReset, 0.0f,
                                     0.0f, 0.0f, m_uRenderWidth, m_uRenderHeight, 1.0f))
            return Fail("EvaluateDLSS");
        // Cleared only after a successful evaluation; until then the request to start afresh stays
        // pending.
        m_bUpscaleReset = false;
    }
    return _PostProcess();
}

// Copies the last finished image into rPixels. The width and height are written on success only,
// and ID_FINAL remains the bound target afterwards.
bool CSampleRenderer::ReadBack(std::vector<uint8_t>& rPixels, UINT& ruWidth, UINT& ruHeight)
{
    if (!m_pDevice->SetRenderTarget(ID_FINAL, TARGET_NO_DEPTH, TARGET_NONE, TARGET_NONE, TARGET_NONE))
        return Fail("SetRenderTarget (screenshot)");
    // Four bytes per pixel, so 1280x720 takes 3,686,400. The cast makes the product size_t from
    // the start instead of a 32-bit UINT.
    rPixels.assign((size_t)m_uWidth * m_uHeight * 4, 0);
    CImageData Image = {};
    Image.nWidth     = (INT)m_uWidth;
    Image.nHeight    = (INT)m_uHeight;
    Image.nDataSize  = (INT)rPixels.size();
    Image.nFormat    = IMAGE_FORMAT_ARGB;
    Image.nFaces     = 1;
    Image.nDepth     = 1;
    Image.nMipLevels = 1;
    // The image is saved straight into the caller's vector, which is why it gets its full size
    // beforehand.
    Image.pPixels    = rPixels.data();
    if (!m_pDevice->SaveRenderTargetToImage(&Image, 0, false))
        return Fail("SaveRenderTargetToImage");
    ruWidth  = m_uWidth;
    ruHeight = m_uHeight;
    return true;
}

// Releases by id and uses the same list in both modes, so without upscaling it also names three
// textures that CreateTargets did not make.
void CSampleRenderer::ReleaseResources()
{
    const UINT auTextures[] = {ID_DEPTH_LOWRES, ID_SCENE, ID_FINAL, ID_UPSCALED, ID_MOTION, ID_MESH_TEXTURE,
                               ID_SKY_TEXTURE};
    for (UINT u : auTextures)
        m_pDevice->ReleaseTexture(u);
    m_pDevice->ReleaseVertexBuffer(ID_MESH_VB);
    m_pDevice->ReleaseVertexBuffer(ID_RIBBON_VB);
    m_pDevice->ReleaseIndexBuffer(ID_MESH_IB);
    // Relies on the program ids running from 0 without gaps, and on Build having used the same id
    // for both shaders and the declaration.
    for (int e = 0; e < PROGRAM_COUNT; ++e)
    {
        m_pDevice->ReleaseVertexShader(ProgramResId((ProgramId)e));
        m_pDevice->ReleasePixelShader(ProgramResId((ProgramId)e));
        m_pDevice->ReleaseVertexDeclaration(ProgramResId((ProgramId)e));
    }
    // The feature exists only when upscaling was chosen, and it goes before the final ReleaseDLSS.
    if (m_bUpscale)
        m_pDevice->ReleaseDLSSFeature();
    m_pDevice->ReleaseDLSS();
}

} // namespace sample
