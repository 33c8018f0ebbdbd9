// The draw path against Direct3D 11 used directly.
//
// One frame is 10,000 indexed draws of a small quad: a render-state change
// every 4th draw (blend, rasterizer, depth-stencil and sampler settings in
// turn), 8 vertex-shader and 2 pixel-shader float4 registers written per
// draw, two vertex buffers alternating, one index buffer. It is issued
//   A: by hand on Direct3D 11, as a careful renderer would: state objects
//      made in advance and bound only when they change, each stage's
//      constant buffer mapped once per draw, one draw call;
//   B: through the render device's interface slots, called through the
//      vtable as a host calls them, constants on the whole-buffer path;
//   ring: the same as B with the constants delivered through the ring of
//      constant-buffer windows, as on any device that offers offset binding;
//   capture: the ring way with every call captured into a trace file
//      (KO_DX11_CAPTURE's decorator), against the ring way without it, with
//      the trace's bytes per draw.
//   thread: the ring with the device's submission thread
//      (KO_DX11_SUBMIT_THREAD=1): the host thread records, the device's
//      thread makes the Direct3D calls. Its submit time is the host's calls
//      only; its frame time runs until the thread and the GPU are done.
// All run on a Direct3D device that does nothing (the render device's own
// cost) and on Wine's real device into a 64x64 target (a real frame,
// waited for on the GPU). Each way gives the host thread's submit time per
// draw (until the frame's last draw call returns) and the frame time per draw
// (until the GPU has finished). Every figure is the median of the runs.
//
// Last, whole frames through the window side (BeginFrame, the draws, EndFrame
// with Present), plain and with the GPU timing and the overlay the settings
// turn on: host-thread time and frame time per frame, for the full frame and,
// on Wine, a light one of 100 draws.
//
//     bench_draw.exe [runs] [frames per run on the idle device] [frames per run on Wine]
#include <windows.h>
#include <d3d11.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "capture/CaptureDevice.h"
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "IdleContext.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "harness/RecordingNotify.h"
#include "harness/TestWindow.h"
#include "platform/Platform.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;

namespace
{

const UINT s_uDraws        = 10000;
const UINT s_uTarget       = 64;
const UINT s_uVSRegisters  = 8;
const UINT s_uPSRegisters  = 2;
const UINT s_uConstantSets = 64;

// The idle device is the fakes' device with CIdleContext; the fakes' own
// context journals every call, and counts the calls per draw outside the
// timed runs.

// --- what both ways draw

const char s_szVertexShader[] =
    "float4 vScale; float4 vOffset; float4 v2; float4 v3; float4 v4; float4 v5; float4 v6; float4 v7;\n"
    "float4 main(float4 vPos : POSITION) : SV_Position\n"
    "{\n"
    "    float4 vSum = v2 + v3 + v4 + v5 + v6 + v7;\n"
    "    return float4(vPos.xy * vScale.xy + vOffset.xy + vSum.xy * 0.001, 0.5, 1.0);\n"
    "}\n";
const char s_szPixelShader[] =
    "float4 vColor; float4 vTint;\n"
    "float4 main() : SV_Target { return vColor * vTint; }\n";

struct CScene
{
    float afVS[s_uConstantSets][s_uVSRegisters][4];
    float afPS[s_uConstantSets][s_uPSRegisters][4];
    float afQuad[2][4][4];  // two vertex buffers' contents
    WORD  awIndices[6];

    CScene()
    {
        for (UINT i = 0; i < s_uConstantSets; ++i)
        {
            for (UINT r = 0; r < s_uVSRegisters; ++r)
                for (UINT c = 0; c < 4; ++c)
                    afVS[i][r][c] = (float)(r * 4 + c) * 0.01f;
            afVS[i][0][0] = afVS[i][0][1] = 0.1f;                 // scale
            afVS[i][1][0] = -0.9f + (float)(i % 8) * 0.25f;       // offset
            afVS[i][1][1] = -0.9f + (float)(i / 8) * 0.25f;
            for (UINT r = 0; r < s_uPSRegisters; ++r)
                for (UINT c = 0; c < 4; ++c)
                    afPS[i][r][c] = (float)((i + r + c) % 4) * 0.25f;
        }
        static const float s_afCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (UINT b = 0; b < 2; ++b)
            for (UINT v = 0; v < 4; ++v)
            {
                afQuad[b][v][0] = s_afCorners[v][0] * (b ? 0.5f : 1.0f);
                afQuad[b][v][1] = s_afCorners[v][1];
                afQuad[b][v][2] = 0.0f;
                afQuad[b][v][3] = 1.0f;
            }
        static const WORD s_awIndices[6] = {0, 1, 2, 2, 1, 3};
        memcpy(awIndices, s_awIndices, sizeof(awIndices));
    }
};

// The Direct3D device, its context and what both ways share.
struct CTarget
{
    ID3D11Device*           pDevice      = nullptr;
    ID3D11DeviceContext*    pContext     = nullptr;
    ko_test::CFakeD3D11Context* pJournaled = nullptr; // the fakes' own context: its journal counts
    ID3D11RenderTargetView* pRTV         = nullptr;
    ID3D11Query*            pDone        = nullptr; // null on the idle device
    ID3D10Blob*             pVSCode      = nullptr;
    ID3D10Blob*             pPSCode      = nullptr;

    void Begin()
    {
        if (!pRTV)
            return;
        const FLOAT afClear[4] = {0, 0, 0, 1};
        D3D11_VIEWPORT Viewport = {0, 0, (FLOAT)s_uTarget, (FLOAT)s_uTarget, 0, 1};
        pContext->OMSetRenderTargets(1, &pRTV, nullptr);
        pContext->RSSetViewports(1, &Viewport);
        pContext->ClearRenderTargetView(pRTV, afClear);
    }
    // A hash of the target's texels (0 on the idle device), and how many are lit.
    UINT64 Checksum(UINT& ruLit)
    {
        ruLit = 0;
        if (!pRTV)
            return 0;
        ID3D11Resource* pResource = nullptr;
        ID3D11Texture2D* pStaging = nullptr;
        UINT64 uHash = 14695981039346656037ull;
        D3D11_TEXTURE2D_DESC Desc = {};
        pRTV->GetResource(&pResource);
        static_cast<ID3D11Texture2D*>(pResource)->GetDesc(&Desc);
        Desc.Usage = D3D11_USAGE_STAGING;
        Desc.BindFlags = 0;
        Desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        D3D11_MAPPED_SUBRESOURCE Mapped;
        if (SUCCEEDED(pDevice->CreateTexture2D(&Desc, nullptr, &pStaging)))
        {
            pContext->CopyResource(pStaging, pResource);
            if (SUCCEEDED(pContext->Map(pStaging, 0, D3D11_MAP_READ, 0, &Mapped)))
            {
                for (UINT y = 0; y < Desc.Height; ++y)
                    for (UINT x = 0; x < Desc.Width; ++x)
                    {
                        UINT uTexel = static_cast<const UINT*>(Mapped.pData)[y * Mapped.RowPitch / 4 + x];
                        ruLit += (uTexel & 0xFFFFFF) != 0;
                        uHash = (uHash ^ uTexel) * 1099511628211ull;
                    }
                pContext->Unmap(pStaging, 0);
            }
        }
        KO_RELEASE(pStaging);
        KO_RELEASE(pResource);
        return uHash;
    }
    // Waits until the GPU has finished the frame.
    void End()
    {
        if (!pDone)
            return;
        pContext->End(pDone);
        BOOL bDone = FALSE;
        while (pContext->GetData(pDone, &bDone, sizeof(bDone), 0) != S_OK)
            ;
    }
};

// --- A: by hand

class CHandRenderer
{
public:
    // uVSBytes, uPSBytes: the sizes of the two constant buffers.
    bool Init(CTarget& rTarget, const CScene& rScene, UINT uVSBytes, UINT uPSBytes)
    {
        m_pContext = rTarget.pContext;
        ID3D11Device* pDevice = rTarget.pDevice;
        D3D11_BUFFER_DESC Desc = {};
        D3D11_SUBRESOURCE_DATA Data = {};
        Desc.Usage = D3D11_USAGE_IMMUTABLE;
        Desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        Desc.ByteWidth = sizeof(rScene.afQuad[0]);
        for (UINT b = 0; b < 2; ++b)
        {
            Data.pSysMem = rScene.afQuad[b];
            if (FAILED(pDevice->CreateBuffer(&Desc, &Data, &m_apVB[b])))
                return false;
        }
        Desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
        Desc.ByteWidth = sizeof(rScene.awIndices);
        Data.pSysMem = rScene.awIndices;
        if (FAILED(pDevice->CreateBuffer(&Desc, &Data, &m_pIB)))
            return false;
        Desc.Usage = D3D11_USAGE_DYNAMIC;
        Desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        Desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        Desc.ByteWidth = uVSBytes;
        if (FAILED(pDevice->CreateBuffer(&Desc, nullptr, &m_pVSConstants)))
            return false;
        Desc.ByteWidth = uPSBytes;
        if (FAILED(pDevice->CreateBuffer(&Desc, nullptr, &m_pPSConstants)))
            return false;

        // The two settings of each group, made in advance.
        D3D11_BLEND_DESC Blend = {};
        Blend.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
        Blend.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
        Blend.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
        Blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
        Blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
        Blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
        Blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        D3D11_RASTERIZER_DESC Raster = {};
        Raster.FillMode = D3D11_FILL_SOLID;
        Raster.DepthClipEnable = TRUE;
        D3D11_DEPTH_STENCIL_DESC Depth = {};
        Depth.DepthEnable = TRUE;
        Depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
        Depth.StencilReadMask = Depth.StencilWriteMask = 0xFF;
        Depth.FrontFace.StencilFunc = Depth.BackFace.StencilFunc = D3D11_COMPARISON_ALWAYS;
        Depth.FrontFace.StencilFailOp = Depth.BackFace.StencilFailOp = D3D11_STENCIL_OP_KEEP;
        Depth.FrontFace.StencilDepthFailOp = Depth.BackFace.StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
        Depth.FrontFace.StencilPassOp = Depth.BackFace.StencilPassOp = D3D11_STENCIL_OP_KEEP;
        D3D11_SAMPLER_DESC Sampler = {};
        Sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        Sampler.AddressV = Sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        Sampler.MaxAnisotropy = 16;
        Sampler.MaxLOD = D3D11_FLOAT32_MAX;
        for (UINT s = 0; s < 2; ++s)
        {
            Blend.RenderTarget[0].BlendEnable = s ? TRUE : FALSE;
            Raster.CullMode = s ? D3D11_CULL_BACK : D3D11_CULL_NONE;
            Depth.DepthFunc = s ? D3D11_COMPARISON_ALWAYS : D3D11_COMPARISON_LESS_EQUAL;
            Sampler.AddressU = s ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
            if (FAILED(pDevice->CreateBlendState(&Blend, &m_apBlend[s])) ||
                FAILED(pDevice->CreateRasterizerState(&Raster, &m_apRaster[s])) ||
                FAILED(pDevice->CreateDepthStencilState(&Depth, &m_apDepth[s])) ||
                FAILED(pDevice->CreateSamplerState(&Sampler, &m_apSampler[s])))
                return false;
        }
        if (rTarget.pVSCode)
        {
            if (FAILED(pDevice->CreateVertexShader(rTarget.pVSCode->GetBufferPointer(),
                                                   rTarget.pVSCode->GetBufferSize(), nullptr, &m_pVS)) ||
                FAILED(pDevice->CreatePixelShader(rTarget.pPSCode->GetBufferPointer(),
                                                  rTarget.pPSCode->GetBufferSize(), nullptr, &m_pPS)))
                return false;
            const D3D11_INPUT_ELEMENT_DESC Element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                                                      D3D11_INPUT_PER_VERTEX_DATA, 0};
            if (FAILED(pDevice->CreateInputLayout(&Element, 1, rTarget.pVSCode->GetBufferPointer(),
                                                  rTarget.pVSCode->GetBufferSize(), &m_pLayout)))
                return false;
        }
        return true;
    }

    void Frame(const CScene& rScene)
    {
        ID3D11DeviceContext* pContext = m_pContext;
        const UINT uStride = sizeof(rScene.afQuad[0][0]);
        const UINT uOffset = 0;
        UINT auSetting[4] = {0, 0, 0, 0};

        pContext->IASetIndexBuffer(m_pIB, DXGI_FORMAT_R16_UINT, 0);
        pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        if (m_pVS)
        {
            pContext->IASetInputLayout(m_pLayout);
            pContext->VSSetShader(m_pVS, nullptr, 0);
            pContext->PSSetShader(m_pPS, nullptr, 0);
        }
        pContext->VSSetConstantBuffers(0, 1, &m_pVSConstants);
        pContext->PSSetConstantBuffers(0, 1, &m_pPSConstants);
        pContext->OMSetBlendState(m_apBlend[0], nullptr, 0xFFFFFFFF);
        pContext->RSSetState(m_apRaster[0]);
        pContext->OMSetDepthStencilState(m_apDepth[0], 0);
        pContext->PSSetSamplers(0, 1, &m_apSampler[0]);

        for (UINT i = 0; i < s_uDraws; ++i)
        {
            if (i % 4 == 0)
            {
                UINT uGroup = (i / 4) % 4;
                UINT s = auSetting[uGroup] ^= 1;
                switch (uGroup)
                {
                case 0: pContext->OMSetBlendState(m_apBlend[s], nullptr, 0xFFFFFFFF); break;
                case 1: pContext->RSSetState(m_apRaster[s]); break;
                case 2: pContext->OMSetDepthStencilState(m_apDepth[s], 0); break;
                default: pContext->PSSetSamplers(0, 1, &m_apSampler[s]); break;
                }
            }
            pContext->IASetVertexBuffers(0, 1, &m_apVB[i & 1], &uStride, &uOffset);
            // Both stages mapped and written before either is unmapped: on
            // Wine the faster order.
            D3D11_MAPPED_SUBRESOURCE MappedVS, MappedPS;
            bool bVS = SUCCEEDED(pContext->Map(m_pVSConstants, 0, D3D11_MAP_WRITE_DISCARD, 0, &MappedVS));
            if (bVS)
                memcpy(MappedVS.pData, rScene.afVS[i % s_uConstantSets], sizeof(rScene.afVS[0]));
            bool bPS = SUCCEEDED(pContext->Map(m_pPSConstants, 0, D3D11_MAP_WRITE_DISCARD, 0, &MappedPS));
            if (bPS)
                memcpy(MappedPS.pData, rScene.afPS[i % s_uConstantSets], sizeof(rScene.afPS[0]));
            if (bVS)
                pContext->Unmap(m_pVSConstants, 0);
            if (bPS)
                pContext->Unmap(m_pPSConstants, 0);
            pContext->DrawIndexed(6, 0, 0);
        }
    }

    void Release()
    {
        for (UINT s = 0; s < 2; ++s)
        {
            KO_RELEASE(m_apVB[s]);
            KO_RELEASE(m_apBlend[s]);
            KO_RELEASE(m_apRaster[s]);
            KO_RELEASE(m_apDepth[s]);
            KO_RELEASE(m_apSampler[s]);
        }
        KO_RELEASE(m_pIB);
        KO_RELEASE(m_pVSConstants);
        KO_RELEASE(m_pPSConstants);
        KO_RELEASE(m_pVS);
        KO_RELEASE(m_pPS);
        KO_RELEASE(m_pLayout);
    }

    void Finish() {}

private:
    ID3D11DeviceContext*     m_pContext     = nullptr;
    ID3D11Buffer*            m_apVB[2]      = {};
    ID3D11Buffer*            m_pIB          = nullptr;
    ID3D11Buffer*            m_pVSConstants = nullptr;
    ID3D11Buffer*            m_pPSConstants = nullptr;
    ID3D11BlendState*        m_apBlend[2]   = {};
    ID3D11RasterizerState*   m_apRaster[2]  = {};
    ID3D11DepthStencilState* m_apDepth[2]   = {};
    ID3D11SamplerState*      m_apSampler[2] = {};
    ID3D11VertexShader*      m_pVS          = nullptr;
    ID3D11PixelShader*       m_pPS          = nullptr;
    ID3D11InputLayout*       m_pLayout      = nullptr;
};

// --- B: through the interface

enum
{
    ID_VB0 = 1, ID_VB1 = 2, ID_IB = 3, ID_VS = 4, ID_PS = 5, ID_DECL = 6,
};

class CHostRenderer
{
public:
    // bRing: the constant path chosen as the device chooses it when it gets
    // its Direct3D device (the ring, where offered); else the whole buffers.
    // pszTrace: the calls go through a capture into that file.
    bool Init(CTarget& rTarget, const CScene& rScene, bool bRing, const char* pszTrace = nullptr,
              bool bThread = false)
    {
        m_pDevice = new CRenderDeviceD3D11;
        m_pDevice->m_pD3DDevice = rTarget.pDevice;
        m_pDevice->m_pD3DImmediateContext = rTarget.pContext;
        rTarget.pDevice->AddRef();
        rTarget.pContext->AddRef();
        if (bThread)
        {
            m_pDevice->m_Options.bSubmitThread = true;
            m_pDevice->_ChooseSubmitPath();
            if (!m_pDevice->m_pSubmit)
                return false;
        }
        if (bRing)
        {
            m_pDevice->_ChooseConstantPath();
            if (!m_pDevice->m_ShaderConstants.m_Ring.m_pContext1)
                return false; // not offered, or KO_DX11_CONSTANT_RING=0
        }
        m_pDevice->m_Caps.uMaxAnisotropy = 16;
        m_pDevice->_SetDefaultStates();
        m_pHost = m_pDevice;
        if (pszTrace)
        {
            ko_graph_dx11::CaptureSettings Settings;
            Settings.File = pszTrace;
            m_pCapture    = new ko_graph_dx11::CCaptureDevice(m_pDevice, Settings);
            if (!m_pCapture->IsCapturing())
                return false;
            m_pHost = m_pCapture;
        }

        CRenderDeviceDX* pHost = m_pHost;
        if (!pHost->CreateVertexBuffer(sizeof(rScene.afQuad[0]), 0, 0, ID_VB0, 0, rScene.afQuad[0]) ||
            !pHost->CreateVertexBuffer(sizeof(rScene.afQuad[1]), 0, 0, ID_VB1, 0, rScene.afQuad[1]) ||
            !pHost->CreateIndexBuffer(sizeof(rScene.awIndices), 0, 0, 0, ID_IB, 0, rScene.awIndices))
            return false;
        m_bShaders = rTarget.pVSCode != nullptr;
        if (m_bShaders)
        {
            const void* pVS = rTarget.pVSCode->GetBufferPointer();
            UINT uVS = (UINT)rTarget.pVSCode->GetBufferSize();
            if (!pHost->CreateVertexShader(pVS, uVS, ID_VS) ||
                !pHost->CreatePixelShader(rTarget.pPSCode->GetBufferPointer(),
                                          (UINT)rTarget.pPSCode->GetBufferSize(), ID_PS) ||
                !pHost->CreateVertexDeclaration(pVS, uVS, 0x2, ID_DECL))
                return false;
        }
        // The fixed part of the blend setting that the frame toggles.
        pHost->SetRenderState(RS_SRC_BLEND, D3D11_BLEND_SRC_ALPHA);
        pHost->SetRenderState(RS_DEST_BLEND, D3D11_BLEND_INV_SRC_ALPHA);
        return true;
    }

    void Frame(const CScene& rScene, UINT uDraws = s_uDraws)
    {
        CRenderDeviceDX* pHost = m_pHost;
        const UINT uStride = sizeof(rScene.afQuad[0][0]);
        const UINT uOffset = 0;
        const UINT auVB[2] = {ID_VB0, ID_VB1};
        UINT auSetting[4] = {0, 0, 0, 0};

        pHost->SetIndices(ID_IB, 16);
        if (m_bShaders)
        {
            pHost->SetVertexDeclaration(ID_DECL);
            pHost->SetVertexShader(ID_VS);
            pHost->SetPixelShader(ID_PS);
        }
        for (UINT i = 0; i < uDraws; ++i)
        {
            if (i % 4 == 0)
            {
                UINT uGroup = (i / 4) % 4;
                UINT s = auSetting[uGroup] ^= 1;
                switch (uGroup)
                {
                case 0: pHost->SetRenderState(RS_BLEND_ENABLE, s); break;
                case 1: pHost->SetRenderState(RS_CULL_MODE, s ? D3D11_CULL_BACK : D3D11_CULL_NONE); break;
                case 2:
                    pHost->SetRenderState(RS_DEPTH_FUNC, s ? D3D11_COMPARISON_ALWAYS : D3D11_COMPARISON_LESS_EQUAL);
                    break;
                default:
                    pHost->SetSamplerState(0, SS_ADDRESS_U,
                                           s ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP);
                    break;
                }
            }
            pHost->HwSetStreamSource(0, 1, &auVB[i & 1], &uStride, &uOffset);
            pHost->SetVertexShaderConstantF(0, &rScene.afVS[i % s_uConstantSets][0][0], s_uVSRegisters);
            pHost->SetPixelShaderConstantF(0, &rScene.afPS[i % s_uConstantSets][0][0], s_uPSRegisters);
            pHost->DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, 2);
        }
    }

    // The thread has made every call of the frame (the target's own calls
    // on the context come after).
    void Finish()
    {
        if (!m_pDevice->m_pSubmit)
            return;
        m_pDevice->m_pSubmit->Synchronise();
        SubmitFigures Figures = m_pDevice->m_pSubmit->Queue().TakeFigures();
        m_uChunks += Figures.uChunks;
        m_uWaits += Figures.uWaits;
        ++m_uFrames;
    }
    // The thread's chunks (full ones are what was recorded) and the host's
    // waits per frame since the last call.
    void TakeThreadFigures(double& rdChunks, double& rdWaits)
    {
        rdChunks  = m_uFrames ? (double)m_uChunks / m_uFrames : 0.0;
        rdWaits   = m_uFrames ? (double)m_uWaits / m_uFrames : 0.0;
        m_uChunks = m_uWaits = m_uFrames = 0;
    }

    CRenderDeviceD3D11* Device() { return m_pDevice; }

    void Release()
    {
        if (!m_pDevice)
            return;
        CRenderDeviceDX* pHost = m_pHost;
        pHost->ReleaseVertexBuffer(ID_VB0);
        pHost->ReleaseVertexBuffer(ID_VB1);
        pHost->ReleaseIndexBuffer(ID_IB);
        pHost->ReleaseVertexShader(ID_VS);
        pHost->ReleasePixelShader(ID_PS);
        pHost->ReleaseVertexDeclaration(ID_DECL);
        m_pDevice->_ReleaseStateObjects();
        pHost->UnInit();
        if (m_pCapture)
        {
            m_pCapture->Detach();
            delete m_pCapture;
            m_pCapture = nullptr;
        }
        delete m_pDevice;
        m_pDevice = nullptr;
    }

    // Bytes the capture has recorded so far (0 without one).
    double TraceBytes() const { return m_pCapture ? (double)m_pCapture->TraceBytes() : 0.0; }
    void   DrainTrace()
    {
        if (m_pCapture)
            m_pCapture->DrainTrace();
    }
    bool   Capturing() const { return m_pCapture && m_pCapture->IsCapturing(); }

private:
    ko_graph_dx11::CCaptureDevice* m_pCapture = nullptr;
    CRenderDeviceD3D11* m_pDevice  = nullptr;
    CRenderDeviceDX*    m_pHost    = nullptr;
    bool                m_bShaders = false;
    UINT64              m_uChunks  = 0;
    UINT64              m_uWaits   = 0;
    UINT64              m_uFrames  = 0;
};

// --- timing

LARGE_INTEGER s_Frequency;

double Now()
{
    LARGE_INTEGER Counter;
    QueryPerformanceCounter(&Counter);
    return (double)Counter.QuadPart / (double)s_Frequency.QuadPart;
}

double Median(std::vector<double> adValues)
{
    std::sort(adValues.begin(), adValues.end());
    size_t n = adValues.size();
    return n % 2 ? adValues[n / 2] : 0.5 * (adValues[n / 2 - 1] + adValues[n / 2]);
}

// Host-thread submit time and frame time of one run, ns per draw.
struct CRunTime
{
    double dSubmit = 0.0;
    double dFrame  = 0.0;
};

template <typename TRenderer>
CRunTime TimeRun(TRenderer& rRenderer, CTarget& rTarget, const CScene& rScene, UINT uFrames)
{
    double dSubmit = 0.0;
    double dStart  = Now();
    for (UINT f = 0; f < uFrames; ++f)
    {
        rTarget.Begin();
        double dFrameStart = Now();
        rRenderer.Frame(rScene);
        dSubmit += Now() - dFrameStart;
        rRenderer.Finish();
        rTarget.End();
    }
    const double dDraws = (double)uFrames * s_uDraws;
    CRunTime     Time;
    Time.dSubmit = dSubmit * 1e9 / dDraws;
    Time.dFrame  = (Now() - dStart) * 1e9 / dDraws;
    return Time;
}

// Direct3D 11 calls per draw of one frame, as the fake context's journal counts them.
template <typename TRenderer>
double CallsPerDraw(TRenderer& rRenderer, CTarget& rTarget, const CScene& rScene)
{
    ko_test::CFakeCallJournal& rJournal = rTarget.pJournaled->Journal();
    rJournal.SetRecording(false);
    rJournal.Clear();
    rRenderer.Frame(rScene);
    rRenderer.Finish();
    UINT64 uCalls = 0;
    for (int i = 0; i < (int)ko_test::EFakeCall::Count; ++i)
        uCalls += rJournal.Count((ko_test::EFakeCall)i);
    return (double)uCalls / s_uDraws;
}

// The medians of one way's runs.
struct CWayTimes
{
    std::vector<double> adSubmit, adFrame;

    void   Add(const CRunTime& rTime) { adSubmit.push_back(rTime.dSubmit), adFrame.push_back(rTime.dFrame); }
    double Submit() const { return adSubmit.empty() ? 0.0 : Median(adSubmit); }
    double Frame() const { return adFrame.empty() ? 0.0 : Median(adFrame); }
};

// A, B and the ring each get a Direct3D device of their own: on one context,
// the bindings one way makes would be another's, and the render device keeps
// a record of what it bound that nothing else may change behind it.
bool Measure(const char* pszName, CTarget& rA, CTarget& rB, CTarget& rR, CTarget& rT, const CScene& rScene,
             UINT uRuns, UINT uFrames, UINT uVSBytes, UINT uPSBytes)
{
    CHandRenderer Hand;
    CHostRenderer Host, Ring, Thread;
    bool bOk = Hand.Init(rA, rScene, uVSBytes, uPSBytes) && Host.Init(rB, rScene, false) &&
               Ring.Init(rR, rScene, true) && Thread.Init(rT, rScene, true, nullptr, true);
    if (bOk)
    {
        // Warm: buffers made, caches filled, first binds done; all ways
        // must leave the same picture.
        UINT uLitA = 0, uLitB = 0, uLitR = 0;
        TimeRun(Hand, rA, rScene, 1);
        TimeRun(Host, rB, rScene, 1);
        TimeRun(Ring, rR, rScene, 1);
        TimeRun(Thread, rT, rScene, 1);
        UINT   uLitT   = 0;
        UINT64 uImageA = rA.Checksum(uLitA);
        UINT64 uImageB = rB.Checksum(uLitB);
        UINT64 uImageR = rR.Checksum(uLitR);
        UINT64 uImageT = rT.Checksum(uLitT);
        if (rA.pRTV)
            printf("%-24s pictures %s (%u, %u, %u and %u of %u texels lit)\n", pszName,
                   uImageA == uImageB && uImageA == uImageR && uImageA == uImageT ? "identical" : "DIFFER", uLitA,
                   uLitB, uLitR, uLitT, s_uTarget * s_uTarget);
        if (rA.pJournaled && rB.pJournaled && rR.pJournaled)
            printf("%-24s Direct3D 11 calls per draw: A %.4f   B %.4f   ring %.4f   thread %.4f\n", pszName,
                   CallsPerDraw(Hand, rA, rScene), CallsPerDraw(Host, rB, rScene), CallsPerDraw(Ring, rR, rScene),
                   CallsPerDraw(Thread, rT, rScene));
        // Interleaved, so that all see the machine in the same moods, and
        // each in turn first: on Wine a run right after another device's
        // frame is slower while that device's threads wind down.
        CWayTimes A, B, R, T;
        std::vector<double> adRatioB, adRatioR;
        for (UINT r = 0; r < uRuns && !rA.pJournaled; ++r)
        {
            CRunTime Times[4];
            for (UINT w = 0; w < 4; ++w)
            {
                UINT uWay = (w + r) % 4;
                if (uWay == 0)
                    Times[0] = TimeRun(Hand, rA, rScene, uFrames);
                else if (uWay == 1)
                    Times[1] = TimeRun(Host, rB, rScene, uFrames);
                else if (uWay == 2)
                    Times[2] = TimeRun(Ring, rR, rScene, uFrames);
                else
                    Times[3] = TimeRun(Thread, rT, rScene, uFrames);
            }
            A.Add(Times[0]);
            B.Add(Times[1]);
            R.Add(Times[2]);
            T.Add(Times[3]);
            adRatioB.push_back(Times[1].dFrame / Times[0].dFrame);
            adRatioR.push_back(Times[2].dSubmit / Times[0].dSubmit);
        }
        if (!A.adFrame.empty())
        {
            printf("%-24s submit ns/draw: A %9.1f   B %9.1f   ring %9.1f   ring-A %+8.1f   ring/A %.3f (median "
                   "of ratios %.3f)\n",
                   pszName, A.Submit(), B.Submit(), R.Submit(), R.Submit() - A.Submit(), R.Submit() / A.Submit(),
                   Median(adRatioR));
            printf("%-24s frame  ns/draw: A %9.1f   B %9.1f   ring %9.1f   B/A %.3f (median of ratios %.3f)   "
                   "ring/A %.3f\n",
                   pszName, A.Frame(), B.Frame(), R.Frame(), B.Frame() / A.Frame(), Median(adRatioB),
                   R.Frame() / A.Frame());
            double dChunks = 0.0, dWaits = 0.0;
            Thread.TakeThreadFigures(dChunks, dWaits);
            printf("%-24s thread: submit ns/draw %9.1f (thread-ring %+8.1f, thread/ring %.3f)   frame ns/draw "
                   "%9.1f (thread/ring %.3f)   recorded bytes/draw %.0f, host waits/frame %.1f\n",
                   pszName, T.Submit(), T.Submit() - R.Submit(), T.Submit() / R.Submit(), T.Frame(),
                   T.Frame() / R.Frame(), dChunks * SubmitChunk::BYTES / s_uDraws, dWaits);
        }
    }
    else
        printf("%-24s could not set up the frame\n", pszName);
    Thread.Release();
    Ring.Release();
    Host.Release();
    Hand.Release();
    return bOk;
}

// The ring way with and without capture, each on a Direct3D device of its own.
bool MeasureCapture(const char* pszName, CTarget& rOff, CTarget& rOn, const CScene& rScene, UINT uRuns, UINT uFrames)
{
    CHostRenderer Off, On;
    bool bOk = Off.Init(rOff, rScene, true) && On.Init(rOn, rScene, true, "bench_draw.trace");
    if (bOk)
    {
        TimeRun(Off, rOff, rScene, 1);
        TimeRun(On, rOn, rScene, 1);
        CWayTimes TOff, TOn;
        std::vector<double> adRatio;
        const double dBytesStart = On.TraceBytes();
        UINT         uOnFrames   = 0;
        for (UINT r = 0; r < uRuns; ++r)
        {
            CRunTime Times[2];
            for (UINT w = 0; w < 2; ++w)
            {
                if ((w + r) % 2 == 0)
                    Times[0] = TimeRun(Off, rOff, rScene, uFrames);
                else
                {
                    Times[1] = TimeRun(On, rOn, rScene, uFrames);
                    uOnFrames += uFrames;
                    // The file catches up outside the timing: a run of the
                    // idle device records faster than a disk writes.
                    On.DrainTrace();
                }
            }
            TOff.Add(Times[0]);
            TOn.Add(Times[1]);
            adRatio.push_back(Times[1].dSubmit / Times[0].dSubmit);
        }
        printf("%-24s capture submit ns/draw: off %9.1f   on %9.1f   on/off %.3f (median of ratios %.3f)   "
               "frame ns/draw: off %9.1f   on %9.1f   trace bytes/draw %.1f%s\n",
               pszName, TOff.Submit(), TOn.Submit(), TOn.Submit() / TOff.Submit(), Median(adRatio), TOff.Frame(),
               TOn.Frame(), uOnFrames ? (On.TraceBytes() - dBytesStart) / ((double)uOnFrames * s_uDraws) : 0.0,
               On.Capturing() ? "" : "   (CAPTURE STOPPED: figures invalid)");
    }
    else
        printf("%-24s could not set up the captured frame\n", pszName);
    On.Release();
    Off.Release();
    return bOk;
}

// bJournaled: the fakes' own context, which journals every call; else the idle one.
void MakeFakeTarget(CTarget& rTarget, bool bJournaled)
{
    ko_test::CFakeD3D11Device* pDevice = new ko_test::CFakeD3D11Device;
    D3D11_FEATURE_DATA_D3D11_OPTIONS Options = {};
    Options.ConstantBufferOffsetting              = TRUE; // the ring's options, as Wine's device offers them
    Options.MapNoOverwriteOnDynamicConstantBuffer = TRUE;
    pDevice->SetFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &Options, sizeof(Options));
    rTarget.pDevice = pDevice;
    if (bJournaled)
    {
        rTarget.pJournaled = pDevice->Context();
        rTarget.pContext   = rTarget.pJournaled;
        rTarget.pContext->AddRef();
    }
    else
        rTarget.pContext = new ko_bench::CIdleContext(pDevice);
}

ID3D10Blob* Compile(const char* pszSource, const char* pszProfile)
{
    ID3D10Blob* pCode = nullptr;
    ID3D10Blob* pErrors = nullptr;
    HRESULT hr = Platform().pfnD3DX11CompileFromMemory(pszSource, strlen(pszSource), "bench", nullptr, nullptr,
                                                       "main", pszProfile, 0, 0, nullptr, &pCode, &pErrors,
                                                       nullptr);
    if (FAILED(hr))
    {
        printf("%s: %s\n", pszProfile, pErrors ? (const char*)pErrors->GetBufferPointer() : "compilation failed");
        KO_RELEASE(pCode);
    }
    KO_RELEASE(pErrors);
    return pCode;
}

// Wine's device with a 64x64 target, the shaders and a query to wait on.
bool MakeWineTarget(CTarget& rTarget)
{
    const D3D_FEATURE_LEVEL eLevel = D3D_FEATURE_LEVEL_11_0;
    ID3D11Texture2D* pTexture = nullptr;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &eLevel, 1, D3D11_SDK_VERSION,
                                   &rTarget.pDevice, nullptr, &rTarget.pContext);
    if (FAILED(hr))
        return false;
    D3D11_TEXTURE2D_DESC Desc = {};
    Desc.Width = Desc.Height = s_uTarget;
    Desc.MipLevels = Desc.ArraySize = 1;
    Desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    Desc.SampleDesc.Count = 1;
    Desc.Usage = D3D11_USAGE_DEFAULT;
    Desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    D3D11_QUERY_DESC QueryDesc = {D3D11_QUERY_EVENT, 0};
    rTarget.pVSCode = Compile(s_szVertexShader, "vs_4_0");
    rTarget.pPSCode = Compile(s_szPixelShader, "ps_4_0");
    bool bOk = rTarget.pVSCode && rTarget.pPSCode &&
               SUCCEEDED(rTarget.pDevice->CreateTexture2D(&Desc, nullptr, &pTexture)) &&
               SUCCEEDED(rTarget.pDevice->CreateRenderTargetView(pTexture, nullptr, &rTarget.pRTV)) &&
               SUCCEEDED(rTarget.pDevice->CreateQuery(&QueryDesc, &rTarget.pDone));
    KO_RELEASE(pTexture); // the view keeps it
    return bOk;
}

void FreeTarget(CTarget& rTarget)
{
    if (rTarget.pContext)
        rTarget.pContext->ClearState();
    KO_RELEASE(rTarget.pDone);
    KO_RELEASE(rTarget.pRTV);
    KO_RELEASE(rTarget.pVSCode);
    KO_RELEASE(rTarget.pPSCode);
    KO_RELEASE(rTarget.pContext);
    KO_RELEASE(rTarget.pDevice);
    rTarget.pJournaled = nullptr;
}

enum ETarget
{
    TARGET_IDLE,      // timed
    TARGET_JOURNALED, // counted
    TARGET_WINE,      // timed
};

bool Run(const char* pszName, ETarget eTarget, const CScene& rScene, UINT uRuns, UINT uFrames, UINT uVSBytes,
         UINT uPSBytes)
{
    CTarget A, B, R, T;
    bool bOk = true;
    if (eTarget == TARGET_WINE)
        bOk = MakeWineTarget(A) && MakeWineTarget(B) && MakeWineTarget(R) && MakeWineTarget(T);
    else
    {
        MakeFakeTarget(A, eTarget == TARGET_JOURNALED);
        MakeFakeTarget(B, eTarget == TARGET_JOURNALED);
        MakeFakeTarget(R, eTarget == TARGET_JOURNALED);
        MakeFakeTarget(T, eTarget == TARGET_JOURNALED);
    }
    if (bOk)
        bOk = Measure(pszName, A, B, R, T, rScene, uRuns, uFrames, uVSBytes, uPSBytes);
    if (bOk && eTarget != TARGET_JOURNALED && uVSBytes == s_uVSRegisters * 16)
        bOk = MeasureCapture(pszName, B, R, rScene, uRuns, uFrames);
    else if (!bOk)
        printf("%-24s no device, target or shaders\n", pszName);
    FreeTarget(T);
    FreeTarget(R);
    FreeTarget(B);
    FreeTarget(A);
    return bOk;
}

// --- whole frames: B's draws between BeginFrame and EndFrame, presented

// What a frame may carry besides the host's draws, as the settings ask.
struct CFrameExtras
{
    const char* pszName;
    const char* pszHud;     // KO_DX11_HUD, null: unset
    const char* pszGpuTime; // KO_DX11_GPU_TIME
};
const CFrameExtras s_aExtras[] = {
    {"plain", nullptr, nullptr},
    {"GPU time", nullptr, "1"},
    {"overlay without GPU", "fps,frametime,draws,states", nullptr},
    {"overlay, all parts", "1", nullptr},
};
const UINT s_uExtras = sizeof(s_aExtras) / sizeof(s_aExtras[0]);

const UINT s_uWindowWidth  = 640;
const UINT s_uWindowHeight = 400;
const UINT s_uDepthId      = 0x7001; // the host's depth texture

// A render device with a window side: on Wine a real window and swap chain;
// on the idle device a swap chain that presents nothing and a fake back buffer.
class CWindowFrames
{
public:
    bool Init(CTarget& rTarget, const CScene& rScene, const CFrameExtras& rExtras, bool bWine)
    {
        // The settings are read when the device is made.
        SetEnvironmentVariableA("KO_DX11_HUD", rExtras.pszHud);
        SetEnvironmentVariableA("KO_DX11_GPU_TIME", rExtras.pszGpuTime);
        bool bOk = m_Host.Init(rTarget, rScene, true);
        SetEnvironmentVariableA("KO_DX11_HUD", nullptr);
        SetEnvironmentVariableA("KO_DX11_GPU_TIME", nullptr);
        CRenderDeviceD3D11* d = m_Host.Device();
        if (!bOk)
            return false;
        if (bWine)
        {
            m_pWindow = new ko_test::CTestWindow(s_uWindowWidth, s_uWindowHeight, true);
            m_Notify.emplace(d, s_uDepthId); // makes the depth texture asked for
            d->SetNotify(&*m_Notify);
            d->m_pDriverList = new CDriverList;
            d->m_pDriverList->Enumerate();
            return d->_SelectDriver() && d->CreateDevice(m_pWindow->Handle(), false, false, false);
        }
        D3D11_TEXTURE2D_DESC Desc = {s_uWindowWidth, s_uWindowHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                     D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        ID3D11Texture2D* pBackBuffer = nullptr;
        const D3D11_QUERY_DESC QueryDesc = {D3D11_QUERY_EVENT, 0};
        bOk = SUCCEEDED(rTarget.pDevice->CreateTexture2D(&Desc, nullptr, &pBackBuffer)) &&
              SUCCEEDED(rTarget.pDevice->CreateRenderTargetView(pBackBuffer, nullptr, &d->m_pRenderTargetView)) &&
              SUCCEEDED(rTarget.pDevice->CreateQuery(&QueryDesc, &d->m_pQueryPerf[0])) &&
              SUCCEEDED(rTarget.pDevice->CreateQuery(&QueryDesc, &d->m_pQueryPerf[1]));
        KO_RELEASE(pBackBuffer);
        d->m_pD3DSwapChain                  = new ko_test::CFakeDXGISwapChain(nullptr);
        d->m_SwapChainDesc.BufferDesc.Width  = s_uWindowWidth;
        d->m_SwapChainDesc.BufferDesc.Height = s_uWindowHeight;
        return bOk;
    }

    // The host thread's time in the frame (from BeginFrame's return to
    // EndFrame's), added to rdHost.
    void Frame(const CScene& rScene, UINT uDraws, UINT uFrame, double& rdHost)
    {
        CRenderDeviceD3D11* d = m_Host.Device();
        d->BeginFrame((INT)(uFrame & 1));
        const double dStart = Now();
        d->SetRenderTarget(0, 0xFFFFFFFF, 0, 0, 0);
        m_Host.Frame(rScene, uDraws);
        d->EndFrame();
        rdHost += Now() - dStart;
    }

    void Release()
    {
        if (m_Host.Device())
        {
            m_Host.Device()->DestroyDevice();
            m_Host.Device()->ReleaseTexture(s_uDepthId);
            m_Host.Device()->SetNotify(nullptr);
        }
        m_Host.Release();
        m_Notify.reset();
        delete m_pWindow;
        m_pWindow = nullptr;
    }

private:
    CHostRenderer             m_Host;
    ko_test::CTestWindow*     m_pWindow = nullptr;
    std::optional<ko_test::CRecordingNotify> m_Notify;
};

// Each kind of frame on a device of its own, the runs interleaved; host ms
// and frame ms per frame (the frame: a run's time over its frames, GPU
// pacing included).
bool MeasureFrames(const char* pszName, bool bWine, const CScene& rScene, UINT uDraws, UINT uRuns, UINT uFrames)
{
    CTarget       aTargets[s_uExtras];
    CWindowFrames aFrames[s_uExtras];
    bool          bOk = true;
    for (UINT e = 0; e < s_uExtras && bOk; ++e)
    {
        if (bWine)
            bOk = MakeWineTarget(aTargets[e]);
        else
            MakeFakeTarget(aTargets[e], false);
        bOk = bOk && aFrames[e].Init(aTargets[e], rScene, s_aExtras[e], bWine);
    }
    if (bOk)
    {
        std::vector<double> aadHost[s_uExtras], aadFrame[s_uExtras];
        UINT                auFrame[s_uExtras] = {};
        for (UINT e = 0; e < s_uExtras; ++e) // warm: the first presents test, the overlay is made
            for (UINT f = 0; f < 3; ++f)
            {
                double dIgnored = 0.0;
                aFrames[e].Frame(rScene, uDraws, auFrame[e]++, dIgnored);
            }
        for (UINT r = 0; r < uRuns; ++r)
            for (UINT w = 0; w < s_uExtras; ++w)
            {
                const UINT   e      = (w + r) % s_uExtras;
                double       dHost  = 0.0;
                const double dStart = Now();
                for (UINT f = 0; f < uFrames; ++f)
                    aFrames[e].Frame(rScene, uDraws, auFrame[e]++, dHost);
                aadHost[e].push_back(dHost * 1e3 / uFrames);
                aadFrame[e].push_back((Now() - dStart) * 1e3 / uFrames);
            }
        for (UINT e = 0; e < s_uExtras; ++e)
        {
            const double dHost = Median(aadHost[e]), dFrame = Median(aadFrame[e]);
            const double dHost0 = Median(aadHost[0]), dFrame0 = Median(aadFrame[0]);
            printf("%-24s %5u draws  %-20s host ms/frame %8.3f (%+7.3f)   frame ms %8.3f (%+7.3f)\n", pszName,
                   uDraws, s_aExtras[e].pszName, dHost, dHost - dHost0, dFrame, dFrame - dFrame0);
        }
    }
    else
        printf("%-24s whole frames: no device, window or swap chain\n", pszName);
    for (UINT e = 0; e < s_uExtras; ++e)
    {
        aFrames[e].Release();
        FreeTarget(aTargets[e]);
    }
    return bOk;
}

UINT Argument(int argc, char** argv, int n, UINT uDefault)
{
    long nValue = argc > n ? atol(argv[n]) : 0;
    return nValue > 0 ? (UINT)nValue : uDefault;
}

} // namespace

int main(int argc, char** argv)
{
    UINT uRuns       = Argument(argc, argv, 1, 11);
    UINT uIdleFrames = Argument(argc, argv, 2, 20);
    UINT uWineFrames = Argument(argc, argv, 3, 2);
    QueryPerformanceFrequency(&s_Frequency);

    static CScene s_Scene;
    printf("frame: %u draws; %u runs, medians; %u frames per run on the idle device, %u on Wine\n", s_uDraws,
           uRuns, uIdleFrames, uWineFrames);
    // A's constant buffers hold what the shaders read; the device's hold the
    // whole register file of each stage (512 and 256 float4). The second Wine
    // line gives A buffers of that size too, which separates the cost of the
    // size from the cost of the device's code.
    const UINT uVSBytes = s_uVSRegisters * 16, uPSBytes = s_uPSRegisters * 16;
    bool bOk = Run("idle device", TARGET_IDLE, s_Scene, uRuns, uIdleFrames, uVSBytes, uPSBytes);
    bOk = Run("journaling fake device", TARGET_JOURNALED, s_Scene, 1, 1, uVSBytes, uPSBytes) && bOk;
    bOk = Run("Wine's Direct3D 11", TARGET_WINE, s_Scene, uRuns, uWineFrames, uVSBytes, uPSBytes) && bOk;
    bOk = Run("Wine, A's buffers 8K/4K", TARGET_WINE, s_Scene, uRuns, uWineFrames, 512 * 16, 256 * 16) && bOk;
    // Whole frames, presented: what the overlay and the GPU timing add.
    printf("whole frames (B with the ring, %ux%u back buffer): host ms = BeginFrame's return to EndFrame's\n",
           s_uWindowWidth, s_uWindowHeight);
    // The light frame shows the overlay's own cost, which a full one's noise hides.
    bOk = MeasureFrames("idle device", false, s_Scene, s_uDraws, uRuns, uIdleFrames) && bOk;
    bOk = MeasureFrames("Wine's Direct3D 11", true, s_Scene, s_uDraws, uRuns, uWineFrames * 2) && bOk;
    bOk = MeasureFrames("Wine's Direct3D 11", true, s_Scene, 100, uRuns, uWineFrames * 50) && bOk;
    return bOk ? 0 : 1;
}
