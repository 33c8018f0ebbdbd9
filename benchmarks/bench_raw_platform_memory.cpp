// The platform alone: the kinds of creations, draws and read-backs the random
// host makes through the device, made directly on Direct3D 11 with no device
// object, each group apart, with the process's resident set (its Unix side,
// as the kernel counts it) and its committed private bytes (the Windows side)
// printed every 1,000 operations. Shows which growth is the platform's.
//
//     bench_raw_platform_memory.exe GROUPS [operations (20000)] [seed (1)]
//         GROUPS: letters, one group each, taken in turn:
//           t textures (formats, sizes up to 16384 x 1, mips, multisampled
//             targets, depth) with their views    b buffers up to 16 MiB
//           s shaders and input layouts           r state objects
//           d draws under random states, shaders made for each
//           e draws under random states, shaders made once
//           f draws under fixed states, shaders made for each
//           c read-backs (staging copy, map)
//           w window sides: a swap chain presented and given back, a new one
//             made on the same window, at once a new texture cleared and read
//             back (a clear that does not reach it is counted)
//
// Everything made is released in the same operation: nothing is held.
#include <windows.h>
#include <d3d11.h>
#include <d3dcompiler.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "harness/SoakLoop.h"
#include "harness/TestWindow.h"

namespace
{

// Takes the pointer by reference so that it can be set to null afterwards. That makes a null
// pointer and a second release harmless, which the methods below count on: they release each local
// at the end whether or not its creation succeeded.
template <typename T>
void Release(T*& rpObject)
{
    if (rpObject)
        rpObject->Release();
    rpObject = nullptr;
}

// The working set, which Wine reads from the kernel's resident set of the
// process (all of it, Unix side included).
unsigned long ResidentKB()
{
    // A failed query gives 0, so a 0 in the "resident KB" column means that nothing was measured,
    // not that memory fell.
    PROCESS_MEMORY_COUNTERS Counters = {};
    Counters.cb = sizeof(Counters);
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &Counters, sizeof(Counters)))
        return 0;
    return (unsigned long)(Counters.WorkingSetSize / 1024);
}

// The one state of the random sequence, shared by every group. main sets it from the command line,
// so the same seed, letters and operation count make the same choices again. An added or removed
// call of Next() shifts every choice after it.
UINT s_uRandom = 1;
UINT Next()
{
    // Relies on unsigned arithmetic wrapping at 32 bits. From state 1 the new state is 1664525 +
    // 1013904223 = 1015568748.
    s_uRandom = s_uRandom * 1664525u + 1013904223u;
    // The low bits of such a sequence repeat after very few steps (the lowest one just
    // alternates), and the callers take % 2, % 4 or % 8, so the low eight are dropped. State
    // 1015568748 gives 3967065, and % 8 of that picks entry 1.
    return s_uRandom >> 8;
}

// Returns null when the source does not compile; the messages are not asked for, and main tests
// the result. The caller owns the blob.
ID3DBlob* Compile(const char* pszSource, const char* pszProfile)
{
    ID3DBlob* pCode = nullptr;
    D3DCompile(pszSource, strlen(pszSource), "raw", nullptr, nullptr, "main", pszProfile, 0, 0, &pCode, nullptr);
    return pCode;
}

// Passes positions through untouched, so the vertices in Draws are already in clip space.
const char* const s_pszVS = "float4 main(float4 vPos : POSITION) : SV_Position { return vPos; }\n";
// The one float4 at b0 is the 16-byte constant buffer that Draws fills with its colour.
const char* const s_pszPS = "cbuffer c : register(b0) { float4 vColor; };\n"
                            "float4 main() : SV_Target { return vColor; }\n";

// The device and what the operations share, with one method for each kind of operation. There is
// no destructor: main fills the members and releases them in the end. A method releases its own
// objects before it returns, the kept shaders of Draws excepted, so that growth between two
// samples cannot come from objects still held here.
struct CRaw
{
    ID3D11Device*           pDevice  = nullptr;
    ID3D11DeviceContext*    pContext = nullptr;
    ID3DBlob*               pVS      = nullptr;
    ID3DBlob*               pPS      = nullptr;
    ID3D11Texture2D*        pTarget  = nullptr;
    ID3D11RenderTargetView* pView    = nullptr;
    // Made by the first draw that asks for kept shaders and held until main releases them. They
    // stay null if the "e" group is not run.
    ID3D11VertexShader*     pKeptVertex = nullptr;
    ID3D11PixelShader*      pKeptPixel  = nullptr;
    ID3D11InputLayout*      pKeptLayout = nullptr;

    void Textures()
    {
        static const DXGI_FORMAT s_aFormats[] = {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
                                                 DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32_FLOAT,
                                                 DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC3_UNORM,
                                                 DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R24G8_TYPELESS};
        static const UINT s_auSides[] = {1, 4, 16, 64, 256, 1024, 2048, 16384};
        D3D11_TEXTURE2D_DESC Desc = {};
        Desc.Format     = s_aFormats[Next() % 8];
        Desc.Width      = s_auSides[Next() % 8];
        // The side 16384 is the last entry, so % 7 leaves it out for the height, and a width of
        // 16384 gets a height of 1 without a draw from the sequence.
        Desc.Height     = Desc.Width == 16384 ? 1 : s_auSides[Next() % 7];
        Desc.ArraySize  = 1;
        Desc.SampleDesc = {1, 0};
        Desc.Usage      = D3D11_USAGE_DEFAULT;
        Desc.BindFlags  = D3D11_BIND_SHADER_RESOURCE;
        // 0 asks for the full mip chain: a 256 x 64 texture gets 9 levels, 256 down to 1.
        Desc.MipLevels  = Next() % 2 ? 1 : 0;
        // 0 is a plain shader resource, 1 a render target, 2 a target with a multisampled twin, 3
        // a dynamic texture. Kind 3 applies only when one level was drawn, since Direct3D 11
        // refuses dynamic textures with mips. Block-compressed and depth formats ignore the kind,
        // but it is still drawn for them.
        const UINT uKind = Next() % 4;
        const bool bBlock = Desc.Format == DXGI_FORMAT_BC1_UNORM || Desc.Format == DXGI_FORMAT_BC3_UNORM;
        // Direct3D 11 wants the top level of a block-compressed texture in multiples of four. The
        // width is rounded up and replaces the height too: 1 x 64 becomes 4 x 4.
        if (bBlock)
            Desc.Width = Desc.Height = (Desc.Width + 3) / 4 * 4, Desc.MipLevels = 1;
        if (Desc.Format == DXGI_FORMAT_R24G8_TYPELESS)
            Desc.BindFlags |= D3D11_BIND_DEPTH_STENCIL, Desc.MipLevels = 1;
        else if (!bBlock && uKind == 1)
            Desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
        else if (!bBlock && uKind == 2 && Desc.Width <= 2048)
        {
            // A multisampled target and its single-sample twin, as the device makes them.
            Desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
            // Set before Desc is copied, because a multisampled texture may have just one level.
            // The single-sample twin gets the same.
            Desc.MipLevels  = 1;
            D3D11_TEXTURE2D_DESC Ms = Desc;
            Ms.SampleDesc = {4, 0};
            Ms.BindFlags  = D3D11_BIND_RENDER_TARGET;
            ID3D11Texture2D*        pMs   = nullptr;
            ID3D11RenderTargetView* pMsRT = nullptr;
            if (SUCCEEDED(pDevice->CreateTexture2D(&Ms, nullptr, &pMs)))
                pDevice->CreateRenderTargetView(pMs, nullptr, &pMsRT);
            Release(pMsRT);
            Release(pMs);
        }
        else if (!bBlock && uKind == 3 && Desc.MipLevels == 1)
            Desc.Usage = D3D11_USAGE_DYNAMIC, Desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        ID3D11Texture2D*          pTexture = nullptr;
        ID3D11ShaderResourceView* pSRV     = nullptr;
        ID3D11RenderTargetView*   pRTV     = nullptr;
        ID3D11DepthStencilView*   pDSV     = nullptr;
        // A combination the device refuses ends the operation without a message. Nothing is held
        // here yet, as the multisampled twin is already released.
        if (FAILED(pDevice->CreateTexture2D(&Desc, nullptr, &pTexture)))
            return;
        if (Desc.Format == DXGI_FORMAT_R24G8_TYPELESS)
        {
            // A typeless texture has no format that a view could inherit, so both views name
            // theirs: the shader reads the 24 depth bits, the depth view sees depth and stencil.
            // The level count must be set as well, since the initializer leaves it 0.
            D3D11_SHADER_RESOURCE_VIEW_DESC Srv = {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, D3D11_SRV_DIMENSION_TEXTURE2D};
            Srv.Texture2D.MipLevels = 1;
            D3D11_DEPTH_STENCIL_VIEW_DESC Dsv = {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_DSV_DIMENSION_TEXTURE2D};
            pDevice->CreateShaderResourceView(pTexture, &Srv, &pSRV);
            pDevice->CreateDepthStencilView(pTexture, &Dsv, &pDSV);
        }
        else
        {
            // Without a description the view takes the texture's own format and all its levels.
            pDevice->CreateShaderResourceView(pTexture, nullptr, &pSRV);
            if (Desc.BindFlags & D3D11_BIND_RENDER_TARGET)
                pDevice->CreateRenderTargetView(pTexture, nullptr, &pRTV);
        }
        D3D11_MAPPED_SUBRESOURCE Mapped;
        // Nothing is written. The map alone makes the platform provide memory for a discarded
        // texture, which is the cost to be measured.
        if (Desc.Usage == D3D11_USAGE_DYNAMIC && SUCCEEDED(pContext->Map(pTexture, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped)))
            pContext->Unmap(pTexture, 0);
        Release(pDSV);
        Release(pRTV);
        Release(pSRV);
        Release(pTexture);
    }

    void Buffers()
    {
        static const UINT s_auBytes[] = {16, 256, 4096, 65536, 1u << 20, 16u << 20};
        D3D11_BUFFER_DESC Desc = {};
        Desc.ByteWidth = s_auBytes[Next() % 6];
        const bool bDynamic = Next() % 2;
        Desc.Usage          = bDynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
        Desc.BindFlags      = Next() % 2 ? D3D11_BIND_VERTEX_BUFFER : D3D11_BIND_INDEX_BUFFER;
        // CPU access has to agree with the usage: a dynamic buffer needs write access, a default
        // one must have none, or the creation fails.
        Desc.CPUAccessFlags = bDynamic ? D3D11_CPU_ACCESS_WRITE : 0;
        ID3D11Buffer* pBuffer = nullptr;
        if (FAILED(pDevice->CreateBuffer(&Desc, nullptr, &pBuffer)))
            return;
        D3D11_MAPPED_SUBRESOURCE Mapped;
        if (bDynamic && SUCCEEDED(pContext->Map(pBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped)))
        {
            // Touches at most the first 4096 bytes: a 16-byte buffer is filled whole, a 16 MiB one
            // just at its start.
            memset(Mapped.pData, 0x3F, Desc.ByteWidth < 4096 ? Desc.ByteWidth : 4096);
            pContext->Unmap(pBuffer, 0);
        }
        Release(pBuffer);
    }

    // Makes the three objects from the bytecode main compiled once, so the compiler's own memory
    // does not show in this group.
    void Shaders()
    {
        ID3D11VertexShader* pVertex = nullptr;
        ID3D11PixelShader*  pPixel  = nullptr;
        ID3D11InputLayout*  pLayout = nullptr;
        const D3D11_INPUT_ELEMENT_DESC Element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                                                  D3D11_INPUT_PER_VERTEX_DATA, 0};
        pDevice->CreateVertexShader(pVS->GetBufferPointer(), pVS->GetBufferSize(), nullptr, &pVertex);
        pDevice->CreatePixelShader(pPS->GetBufferPointer(), pPS->GetBufferSize(), nullptr, &pPixel);
        // The layout is checked against the input signature in the vertex shader's bytecode, hence
        // the blob of pVS.
        pDevice->CreateInputLayout(&Element, 1, pVS->GetBufferPointer(), pVS->GetBufferSize(), &pLayout);
        Release(pLayout);
        Release(pPixel);
        Release(pVertex);
    }

    // Creates one state object of each kind from the random sequence and hands them to the caller,
    // who releases them. The pointers passed in are not released first. The numbers drawn depend
    // on s_uRandom alone, which Draws uses to get the same states again.
    void RandomStates(ID3D11BlendState** ppBlend, ID3D11RasterizerState** ppRaster, ID3D11DepthStencilState** ppDepth,
                      ID3D11SamplerState** ppSampler)
    {
        // Zeroed, so independent blending is off and target 0 speaks for all targets.
        D3D11_BLEND_DESC Blend = {};
        Blend.RenderTarget[0].BlendEnable           = Next() % 2;
        // These enumerations start at 1, hence the 1 + in each cast. 1 to 11 are the plain
        // factors, from zero to saturated source alpha; the constant factor and those for a second
        // shader output lie above.
        Blend.RenderTarget[0].SrcBlend              = (D3D11_BLEND)(1 + Next() % 11);
        Blend.RenderTarget[0].DestBlend             = (D3D11_BLEND)(1 + Next() % 11);
        Blend.RenderTarget[0].BlendOp               = (D3D11_BLEND_OP)(1 + Next() % 5);
        // The alpha factors are fixed because Direct3D 11 refuses colour factors there, and the
        // range drawn above contains some.
        Blend.RenderTarget[0].SrcBlendAlpha         = D3D11_BLEND_ONE;
        Blend.RenderTarget[0].DestBlendAlpha        = D3D11_BLEND_ZERO;
        Blend.RenderTarget[0].BlendOpAlpha          = D3D11_BLEND_OP_ADD;
        Blend.RenderTarget[0].RenderTargetWriteMask = (UINT8)(Next() % 16);
        D3D11_RASTERIZER_DESC Raster = {};
        Raster.FillMode        = Next() % 2 ? D3D11_FILL_SOLID : D3D11_FILL_WIREFRAME;
        Raster.CullMode        = (D3D11_CULL_MODE)(1 + Next() % 3);
        Raster.DepthBias       = (INT)(Next() % 8);
        Raster.DepthClipEnable = Next() % 2;
        Raster.ScissorEnable   = Next() % 4 == 0;
        D3D11_DEPTH_STENCIL_DESC Depth = {};
        Depth.DepthEnable    = Next() % 2;
        Depth.DepthWriteMask = Next() % 2 ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
        Depth.DepthFunc      = (D3D11_COMPARISON_FUNC)(1 + Next() % 8);
        Depth.StencilEnable  = Next() % 2;
        Depth.StencilReadMask = Depth.StencilWriteMask = 0xFF;
        // Inside braces the two numbers are drawn from left to right, the operation before the
        // comparison, so the sequence does not depend on the compiler. Both faces get the same
        // values.
        Depth.FrontFace = Depth.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                            (D3D11_STENCIL_OP)(1 + Next() % 8), (D3D11_COMPARISON_FUNC)(1 + Next() % 8)};
        D3D11_SAMPLER_DESC Sampler = {};
        Sampler.Filter   = Next() % 2 ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_MIP_POINT;
        Sampler.AddressU = Sampler.AddressV = Sampler.AddressW = (D3D11_TEXTURE_ADDRESS_MODE)(1 + Next() % 5);
        // 0 to 15, never below the minimum LOD, which stays 0.
        Sampler.MaxLOD         = (float)(Next() % 16);
        Sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
        pDevice->CreateBlendState(&Blend, ppBlend);
        pDevice->CreateRasterizerState(&Raster, ppRaster);
        pDevice->CreateDepthStencilState(&Depth, ppDepth);
        pDevice->CreateSamplerState(&Sampler, ppSampler);
    }

    void States()
    {
        ID3D11BlendState*        pBlend   = nullptr;
        ID3D11RasterizerState*   pRaster  = nullptr;
        ID3D11DepthStencilState* pDepth   = nullptr;
        ID3D11SamplerState*      pSampler = nullptr;
        RandomStates(&pBlend, &pRaster, &pDepth, &pSampler);
        Release(pSampler);
        Release(pDepth);
        Release(pRaster);
        Release(pBlend);
    }

    // A triangle with a vertex buffer made for it, as the random host's draws
    // meet them: under random states or fixed ones, with shaders made for it
    // or made once.
    void Draws(bool bRandomStates, bool bNewShaders)
    {
        // Three vertices of x, y, z, w that cover the lower left half of the target. They run
        // clockwise, which is the front by default, so a state that culls front faces drops the
        // triangle.
        const float afTriangle[12] = {-1, -1, 0.5f, 1, -1, 1, 0.5f, 1, 1, -1, 0.5f, 1};
        const float afColor[4]     = {0, 1, 0, 1};
        D3D11_BUFFER_DESC      VBDesc = {sizeof(afTriangle), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_BUFFER_DESC      CBDesc = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA VBData = {afTriangle, 0, 0}, CBData = {afColor, 0, 0};
        ID3D11Buffer*            pVB = nullptr, *pCB = nullptr;
        ID3D11VertexShader*      pVertex = nullptr;
        ID3D11PixelShader*       pPixel  = nullptr;
        ID3D11InputLayout*       pLayout = nullptr;
        ID3D11BlendState*        pBlend   = nullptr;
        ID3D11RasterizerState*   pRaster  = nullptr;
        ID3D11DepthStencilState* pDepth   = nullptr;
        ID3D11SamplerState*      pSampler = nullptr;
        const D3D11_INPUT_ELEMENT_DESC Element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                                                  D3D11_INPUT_PER_VERTEX_DATA, 0};
        pDevice->CreateBuffer(&VBDesc, &VBData, &pVB);
        pDevice->CreateBuffer(&CBDesc, &CBData, &pCB);
        // Without new shaders this runs for the first such draw alone; the creation references
        // then pass to the kept pointers.
        if (bNewShaders || !pKeptVertex)
        {
            pDevice->CreateVertexShader(pVS->GetBufferPointer(), pVS->GetBufferSize(), nullptr, &pVertex);
            pDevice->CreatePixelShader(pPS->GetBufferPointer(), pPS->GetBufferSize(), nullptr, &pPixel);
            pDevice->CreateInputLayout(&Element, 1, pVS->GetBufferPointer(), pVS->GetBufferSize(), &pLayout);
            if (!bNewShaders)
                pKeptVertex = pVertex, pKeptPixel = pPixel, pKeptLayout = pLayout;
        }
        // A reference for this draw, so that the releases at the end serve both cases. After the
        // first draw the count goes from 1 to 2 and back to 1, and the kept pointer stays valid.
        if (!bNewShaders)
        {
            pVertex = pKeptVertex, pPixel = pKeptPixel, pLayout = pKeptLayout;
            pVertex->AddRef(), pPixel->AddRef(), pLayout->AddRef();
        }
        // For fixed states the sequence is set to 7 for one call and put back afterwards, so each
        // draw gets equal descriptions and the other groups' choices are not disturbed. From 7 the
        // first number is 4006077, which is odd, so blending is on every time. The state objects
        // are still created and released with each draw.
        const UINT uSeed = s_uRandom;
        if (!bRandomStates)
            s_uRandom = 7;
        RandomStates(&pBlend, &pRaster, &pDepth, &pSampler);
        if (!bRandomStates)
            s_uRandom = uSeed;
        const UINT           uStride = 16, uOffset = 0;
        const D3D11_VIEWPORT Viewport = {0, 0, 64, 64, 0, 1};
        const FLOAT          afBlack[4] = {0, 0, 0, 0};
        // The whole pipeline is set for each draw, as ClearState below wipes it. No depth view is
        // bound, so the depth and stencil state is bound but rejects no pixels.
        pContext->OMSetRenderTargets(1, &pView, nullptr);
        pContext->RSSetViewports(1, &Viewport);
        pContext->ClearRenderTargetView(pView, afBlack);
        pContext->IASetInputLayout(pLayout);
        pContext->IASetVertexBuffers(0, 1, &pVB, &uStride, &uOffset);
        pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        pContext->VSSetShader(pVertex, nullptr, 0);
        pContext->PSSetShader(pPixel, nullptr, 0);
        pContext->PSSetConstantBuffers(0, 1, &pCB);
        pContext->PSSetSamplers(0, 1, &pSampler);
        pContext->OMSetBlendState(pBlend, nullptr, 0xFFFFFFFF);
        pContext->RSSetState(pRaster);
        pContext->OMSetDepthStencilState(pDepth, 0);
        pContext->Draw(3, 0);
        // The context holds references to whatever is bound. Without this the releases below would
        // not be the last ones, and the objects would live on until something else was bound in
        // their place.
        pContext->ClearState();
        // Direct3D 11 may put off destroying objects until the context is flushed, so work is
        // submitted here instead of piling up over many draws.
        pContext->Flush();
        Release(pSampler);
        Release(pDepth);
        Release(pRaster);
        Release(pBlend);
        Release(pLayout);
        Release(pPixel);
        Release(pVertex);
        Release(pCB);
        Release(pVB);
    }

    // Borrowed from the test window in main, which outlives all the operations.
    HWND hWnd      = nullptr;
    UINT uLostReads = 0; // clears read back as something else

    // Returns null if any step fails. The factory is reached through the device's own adapter,
    // because the swap chain has to come from the factory the device was made with. The caller
    // owns the result.
    IDXGISwapChain* SwapChain()
    {
        IDXGIDevice*    pDXGIDevice = nullptr;
        IDXGIAdapter*   pAdapter    = nullptr;
        IDXGIFactory*   pFactory    = nullptr;
        IDXGISwapChain* pSwapChain  = nullptr;
        DXGI_SWAP_CHAIN_DESC Desc = {};
        Desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        Desc.SampleDesc        = {1, 0};
        Desc.BufferUsage       = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        Desc.BufferCount       = 2;
        Desc.OutputWindow      = hWnd;
        Desc.Windowed          = TRUE;
        // Width and height are left 0, which takes the size from the window. The discard effect
        // copies to the window, and unlike the flip effects it does not limit a window to one swap
        // chain.
        Desc.SwapEffect        = DXGI_SWAP_EFFECT_DISCARD;
        if (SUCCEEDED(pDevice->QueryInterface(__uuidof(IDXGIDevice), (void**)&pDXGIDevice)) &&
            SUCCEEDED(pDXGIDevice->GetAdapter(&pAdapter)) &&
            SUCCEEDED(pAdapter->GetParent(__uuidof(IDXGIFactory), (void**)&pFactory)))
            pFactory->CreateSwapChain(pDevice, &Desc, &pSwapChain);
        Release(pFactory);
        Release(pAdapter);
        Release(pDXGIDevice);
        return pSwapChain;
    }

    // The order is the point: one swap chain is presented and released, the next is made on the
    // same window, and at once a small texture is cleared and read back while the second chain is
    // alive. If the first chain cannot be made, the rest still runs.
    void WindowSides()
    {
        IDXGISwapChain* pSwapChain = SwapChain();
        if (pSwapChain)
        {
            ID3D11Texture2D*        pBack     = nullptr;
            ID3D11RenderTargetView* pBackView = nullptr;
            const FLOAT             afGrey[4] = {0.5f, 0.5f, 0.5f, 1};
            if (SUCCEEDED(pSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&pBack)))
                pDevice->CreateRenderTargetView(pBack, nullptr, &pBackView);
            if (pBackView)
                pContext->ClearRenderTargetView(pBackView, afGrey);
            pSwapChain->Present(0, 0);
            pContext->OMSetRenderTargets(0, nullptr, nullptr);
            Release(pBackView);
            Release(pBack);
            Release(pSwapChain);
        }
        pSwapChain = SwapChain();
        D3D11_TEXTURE2D_DESC Desc = {16, 16, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_RENDER_TARGET, 0, 0};
        ID3D11Texture2D*        pTexture = nullptr;
        // Hides the member of the same name, so the clear and the release below act on this 16 x
        // 16 texture and not on the shared target.
        ID3D11RenderTargetView* pView    = nullptr;
        ID3D11Texture2D*        pStaging = nullptr;
        if (SUCCEEDED(pDevice->CreateTexture2D(&Desc, nullptr, &pTexture)))
            pDevice->CreateRenderTargetView(pTexture, nullptr, &pView);
        // Reuses the description so that size and format match, as CopyResource demands. A staging
        // texture may have no bind flags.
        Desc.Usage = D3D11_USAGE_STAGING, Desc.BindFlags = 0, Desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        pDevice->CreateTexture2D(&Desc, nullptr, &pStaging);
        if (pView && pStaging)
        {
            const FLOAT afBlue[4] = {0, 0, 1, 1};
            pContext->ClearRenderTargetView(pView, afBlue);
            pContext->CopyResource(pStaging, pTexture);
            D3D11_MAPPED_SUBRESOURCE Mapped = {};
            // Without the do-not-wait flag, Map returns once the copy is done, so the value read
            // is the finished one.
            if (SUCCEEDED(pContext->Map(pStaging, 0, D3D11_MAP_READ, 0, &Mapped)))
            {
                // Blue as R8G8B8A8 is the bytes 00 00 FF FF, read as 0xFFFF0000 on a little-endian
                // machine. Only the first pixel is compared, and a failed map does not count as a
                // lost clear.
                uLostReads += *(const DWORD*)Mapped.pData != 0xFFFF0000u;
                pContext->Unmap(pStaging, 0);
            }
        }
        Release(pStaging);
        Release(pView);
        Release(pTexture);
        Release(pSwapChain);
    }

    void ReadBacks()
    {
        D3D11_TEXTURE2D_DESC Desc;
        // Starts from the target's own description because CopyResource needs equal size, format
        // and levels. The pixels are not checked: the copy and the wait in Map are what is
        // exercised.
        pTarget->GetDesc(&Desc);
        Desc.BindFlags      = 0;
        Desc.Usage          = D3D11_USAGE_STAGING;
        Desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* pStaging = nullptr;
        if (FAILED(pDevice->CreateTexture2D(&Desc, nullptr, &pStaging)))
            return;
        pContext->CopyResource(pStaging, pTarget);
        D3D11_MAPPED_SUBRESOURCE Mapped;
        if (SUCCEEDED(pContext->Map(pStaging, 0, D3D11_MAP_READ, 0, &Mapped)))
            pContext->Unmap(pStaging, 0);
        Release(pStaging);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The default leaves out e, f and w; they run only when named. A letter may be repeated to
    // weigh a group: "ttb" makes two textures for each buffer.
    const char* pszGroups = argc > 1 ? argv[1] : "tbsrdc";
    const UINT  uOps      = argc > 2 ? (UINT)atoi(argv[2]) : 20000;
    s_uRandom             = argc > 3 ? (UINT)atoi(argv[3]) : 1;
    CRaw Raw;
    const D3D_FEATURE_LEVEL Level = D3D_FEATURE_LEVEL_11_0;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &Level, 1, D3D11_SDK_VERSION,
                                 &Raw.pDevice, nullptr, &Raw.pContext)))
    {
        printf("bench_raw_platform_memory: no Direct3D 11 device\n");
        return 1;
    }
    // Compiled once, before the first sample, so the compiler's memory is part of the starting
    // level and not of the growth.
    Raw.pVS = Compile(s_pszVS, "vs_4_0");
    Raw.pPS = Compile(s_pszPS, "ps_4_0");
    D3D11_TEXTURE2D_DESC Desc = {64, 64, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_RENDER_TARGET, 0, 0};
    if (!Raw.pVS || !Raw.pPS || FAILED(Raw.pDevice->CreateTexture2D(&Desc, nullptr, &Raw.pTarget)) ||
        FAILED(Raw.pDevice->CreateRenderTargetView(Raw.pTarget, nullptr, &Raw.pView)))
    {
        printf("bench_raw_platform_memory: no shaders or no target\n");
        return 1;
    }
    printf("groups %s, %u operations, seed %u\n", pszGroups, uOps, s_uRandom);
    ko_test::CTestWindow Window(64, 64, true);
    Raw.hWnd = Window.Handle();
    printf("%10s %12s %14s %12s\n", "operations", "resident KB", "private bytes", "lost clears");
    const size_t uGroups = strlen(pszGroups);
    // The <= brings the last sample: 20000 operations print 21 lines, from 0 to 20000. The line
    // for 0 is the level before any operation, and each line is taken before the operation of its
    // number.
    for (UINT uOp = 0; uOp <= uOps; ++uOp)
    {
        if (uOp % 1000 == 0)
        {
            // Lets the platform finish destructions it has put off, so that objects already
            // released are less likely to be counted as growth.
            Raw.pContext->Flush();
            printf("%10u %12lu %14llu %12u\n", uOp, ResidentKB(),
                   (unsigned long long)ko_test::TakeSoakSample(uOp, nullptr).uPrivateBytes, Raw.uLostReads);
            // Gets the line out even if a later operation ends the process while the output goes
            // to a file.
            fflush(stdout);
        }
        switch (pszGroups[uOp % uGroups])
        {
        case 't': Raw.Textures(); break;
        case 'b': Raw.Buffers(); break;
        case 's': Raw.Shaders(); break;
        case 'r': Raw.States(); break;
        case 'd': Raw.Draws(true, true); break;
        case 'e': Raw.Draws(true, false); break;
        case 'f': Raw.Draws(false, true); break;
        case 'c': Raw.ReadBacks(); break;
        // The window's messages are handled first, on the thread that presents to it.
        case 'w': Window.PumpMessages(), Raw.WindowSides(); break;
        // An unknown letter does nothing but still takes its turn and counts as an operation.
        default: break;
        }
    }
    Release(Raw.pKeptLayout);
    Release(Raw.pKeptPixel);
    Release(Raw.pKeptVertex);
    Release(Raw.pView);
    Release(Raw.pTarget);
    Release(Raw.pPS);
    Release(Raw.pVS);
    Raw.pContext->Release();
    // Release returns the count that remains. With everything else released before it, a number
    // above 0 points to a reference still held somewhere; it is printed but does not change the
    // exit code.
    const ULONG uLeft = Raw.pDevice->Release();
    printf("references left on the device: %lu\n", uLeft);
    return 0;
}
