/*
 * Draws a small diagnostic panel over a render target with one indexed draw call. Each Draw first
 * stores the frame time in a ring, then makes the Direct3D objects if they are missing, formats
 * the text, and lays out panel, bars and glyphs as quads in a CPU scratch buffer, in unscaled
 * pixels. The quads are converted to clip space while they are copied into a dynamic vertex
 * buffer; then the context state is saved, replaced for the draw and restored. A failed creation
 * is remembered and turns drawing off, while a failed map only skips that frame.
 */
#include "diagnostics/Overlay.h"

#include <cstdio>
#include <cstring>

#include "device/ContextState.h"
#include "device/DeviceOptions.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"
#include "platform/Platform.h"

// The font's functions are static: this file is their only user.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include "stb_easy_font.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace ko_graph_dx11
{

namespace
{

// One source holds both stages, and CompileStage picks one by entry point. The vertex shader only
// adds z and w, because Draw has already converted positions to clip space; no constant buffer is
// needed.
const char s_szShaders[] =
    "struct VSIn { float2 vPosition : POSITION; float4 vColor : COLOR; };\n"
    "struct VSOut { float4 vPosition : SV_Position; float4 vColor : COLOR; };\n"
    "VSOut VSMain(VSIn In)\n"
    "{\n"
    "    VSOut Out;\n"
    "    Out.vPosition = float4(In.vPosition, 0.0, 1.0);\n"
    "    Out.vColor = In.vColor;\n"
    "    return Out;\n"
    "}\n"
    "float4 PSMain(VSOut In) : SV_Target\n"
    "{\n"
    "    return In.vColor;\n"
    "}\n";

// stb_easy_font's vertex: pixels, and the colour as bytes.
struct FontVertex
{
    // Draw never reads fZ; it is there because stb_easy_font writes it.
    float fX, fY, fZ;
    BYTE  abyColor[4];
};
// _AddQuad and stb_easy_font_print fill the same scratch buffer, so a change of size here would
// misplace every glyph vertex.
static_assert(sizeof(FontVertex) == 16, "stb_easy_font's vertex layout");

// What the GPU reads: clip-space position and colour.
struct OverlayVertex
{
    // Twelve bytes, with the colour at offset 8: the input layout in _Create repeats these offsets
    // and must change with them.
    float fX, fY;
    BYTE  abyColor[4];
};

// Red, green, blue, alpha. Alpha 176 of 255 lets about 31 percent of the picture show through the
// panel.
const BYTE s_abyPanel[4] = {0, 0, 0, 176};
const BYTE s_abyText[4]  = {255, 255, 255, 255};
const BYTE s_abyBar[4]   = {64, 224, 64, 255};
const BYTE s_abySlow[4]  = {240, 64, 48, 255}; // a frame slower than 30 per second

// Returns a blob the caller must release, or null after the failure has been logged.
ID3D10Blob* CompileStage(const char* pszEntryPoint, const char* pszProfile)
{
    ID3D10Blob* pCode   = nullptr;
    ID3D10Blob* pErrors = nullptr;
    // The length leaves out the string's terminating zero.
    HRESULT     hr = Platform().pfnD3DX11CompileFromMemory(s_szShaders, sizeof(s_szShaders) - 1, "Overlay", nullptr,
                                                           nullptr, pszEntryPoint, pszProfile, 0, 0, nullptr, &pCode,
                                                           &pErrors, nullptr);
    if (FAILED(hr) || !pCode)
    {
        LogPrintf(LOG_ERROR, "Overlay: %s does not compile (0x%08x): %s\n", pszEntryPoint, (unsigned)hr,
                  pErrors ? (const char*)pErrors->GetBufferPointer() : "no message");
        KO_RELEASE(pCode);
    }
    // The compiler can hand back warnings on success too, so the message blob is released on both
    // paths, after the log line has read it.
    KO_RELEASE(pErrors);
    return pCode;
}

} // namespace

// Makes everything or nothing: each failure jumps to Exit0, where the blobs are released and
// Release drops whatever was already made.
bool COverlay::_Create(ID3D11Device* pDevice)
{
    bool        bResult = false;
    ID3D10Blob* pVSCode = CompileStage("VSMain", "vs_4_0");
    ID3D10Blob* pPSCode = CompileStage("PSMain", "ps_4_0");
    if (!pVSCode || !pPSCode)
        goto Exit0;
    {
        // These locals sit in their own block because C++ forbids a goto that jumps over
        // initialisations into their scope; the first jump to Exit0 would do so.
        const D3D11_INPUT_ELEMENT_DESC aElements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        // The input layout is checked against the vertex shader's bytecode, so that blob must live
        // until this call is done.
        if (FAILED(pDevice->CreateVertexShader(pVSCode->GetBufferPointer(), pVSCode->GetBufferSize(), nullptr,
                                               &m_pVS)) ||
            FAILED(pDevice->CreatePixelShader(pPSCode->GetBufferPointer(), pPSCode->GetBufferSize(), nullptr,
                                              &m_pPS)) ||
            FAILED(pDevice->CreateInputLayout(aElements, 2, pVSCode->GetBufferPointer(), pVSCode->GetBufferSize(),
                                              &m_pLayout)))
            goto Exit0;

        D3D11_BUFFER_DESC Desc   = {};
        // 4096 quads * 4 vertices * 12 bytes = 196608 bytes.
        Desc.ByteWidth           = MAX_QUADS * 4 * sizeof(OverlayVertex);
        Desc.Usage               = D3D11_USAGE_DYNAMIC;
        Desc.BindFlags           = D3D11_BIND_VERTEX_BUFFER;
        Desc.CPUAccessFlags      = D3D11_CPU_ACCESS_WRITE;
        if (FAILED(pDevice->CreateBuffer(&Desc, nullptr, &m_pVertices)))
            goto Exit0;

        // Two triangles per quad, made once.
        std::vector<WORD> Indices(MAX_QUADS * 6);
        for (UINT i = 0; i < MAX_QUADS; ++i)
        {
            // Quad 2 has base 8 and gets the indices 8, 9, 10 and 8, 10, 11. The last quad ends at
            // vertex 16383, so 16-bit indices are enough; MAX_QUADS may not pass 16384.
            const WORD wBase = (WORD)(i * 4);
            const WORD awQuad[6] = {wBase, (WORD)(wBase + 1), (WORD)(wBase + 2), wBase, (WORD)(wBase + 2),
                                    (WORD)(wBase + 3)};
            memcpy(&Indices[i * 6], awQuad, sizeof(awQuad));
        }
        D3D11_SUBRESOURCE_DATA Data = {Indices.data(), 0, 0};
        // The description of the vertex buffer is reused with its differing fields replaced. An
        // immutable buffer must get its contents at creation.
        Desc.ByteWidth              = (UINT)(Indices.size() * sizeof(WORD));
        Desc.Usage                  = D3D11_USAGE_IMMUTABLE;
        Desc.BindFlags              = D3D11_BIND_INDEX_BUFFER;
        Desc.CPUAccessFlags         = 0;
        if (FAILED(pDevice->CreateBuffer(&Desc, &Data, &m_pIndices)))
            goto Exit0;

        D3D11_BLEND_DESC Blend                      = {};
        Blend.RenderTarget[0].BlendEnable           = TRUE;
        Blend.RenderTarget[0].SrcBlend              = D3D11_BLEND_SRC_ALPHA;
        Blend.RenderTarget[0].DestBlend             = D3D11_BLEND_INV_SRC_ALPHA;
        Blend.RenderTarget[0].BlendOp               = D3D11_BLEND_OP_ADD;
        Blend.RenderTarget[0].SrcBlendAlpha         = D3D11_BLEND_ONE;
        Blend.RenderTarget[0].DestBlendAlpha        = D3D11_BLEND_INV_SRC_ALPHA;
        Blend.RenderTarget[0].BlendOpAlpha          = D3D11_BLEND_OP_ADD;
        Blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        D3D11_RASTERIZER_DESC Raster = {};
        Raster.FillMode              = D3D11_FILL_SOLID;
        // Without culling, the winding of the quads does not matter.
        Raster.CullMode              = D3D11_CULL_NONE;
        Raster.DepthClipEnable       = TRUE;
        D3D11_DEPTH_STENCIL_DESC Depth = {}; // no depth test, no stencil
        Depth.DepthWriteMask           = D3D11_DEPTH_WRITE_MASK_ZERO;
        Depth.DepthFunc                = D3D11_COMPARISON_ALWAYS;
        if (FAILED(pDevice->CreateBlendState(&Blend, &m_pBlend)) ||
            FAILED(pDevice->CreateRasterizerState(&Raster, &m_pRasterizer)) ||
            FAILED(pDevice->CreateDepthStencilState(&Depth, &m_pDepthStencil)))
            goto Exit0;
    }
    SetDebugName(m_pVS, "overlay vertex shader");
    SetDebugName(m_pPS, "overlay pixel shader");
    SetDebugName(m_pLayout, "overlay input layout");
    SetDebugName(m_pVertices, "overlay vertices");
    SetDebugName(m_pIndices, "overlay indices");
    SetDebugName(m_pBlend, "overlay blend");
    SetDebugName(m_pRasterizer, "overlay rasterizer");
    SetDebugName(m_pDepthStencil, "overlay depth-stencil");
    // Sized once for the largest frame, so Draw can write into it without allocating.
    m_Scratch.resize(MAX_QUADS * 4 * sizeof(FontVertex));
    bResult = true;
Exit0:
    KO_RELEASE(pVSCode);
    KO_RELEASE(pPSCode);
    if (!bResult)
        Release();
    return bResult;
}

// The frame history and m_bRefused are left alone: the graph continues after a release, and an
// overlay that was refused stays off.
void COverlay::Release()
{
    KO_RELEASE(m_pVS);
    KO_RELEASE(m_pPS);
    KO_RELEASE(m_pLayout);
    KO_RELEASE(m_pVertices);
    KO_RELEASE(m_pIndices);
    KO_RELEASE(m_pBlend);
    KO_RELEASE(m_pRasterizer);
    KO_RELEASE(m_pDepthStencil);
}

// When the buffer is full the quad is dropped and the number comes back unchanged, so callers can
// go on without a test.
UINT COverlay::_AddQuad(UINT uQuad, float fX0, float fY0, float fX1, float fY1, const BYTE abyColor[4])
{
    if (uQuad >= MAX_QUADS)
        return uQuad;
    FontVertex* pVertex = reinterpret_cast<FontVertex*>(m_Scratch.data()) + uQuad * 4;
    // Corners run top left, top right, bottom right, bottom left; the index pattern 0-1-2, 0-2-3
    // relies on that round trip.
    const float afX[4]  = {fX0, fX1, fX1, fX0};
    const float afY[4]  = {fY0, fY0, fY1, fY1};
    for (UINT i = 0; i < 4; ++i)
    {
        pVertex[i] = {afX[i], afY[i], 0.0f, {abyColor[0], abyColor[1], abyColor[2], abyColor[3]}};
    }
    return uQuad + 1;
}

bool COverlay::Draw(ID3D11Device* pDevice, ID3D11DeviceContext* pContext, ID3D11RenderTargetView* pTarget,
                    UINT uWidth, UINT uHeight, const OverlayFigures& rFigures)
{
    // The time is recorded before any refusal below, so the history has at least one entry from
    // here on and also grows in frames that draw nothing.
    m_afFrameMs[m_uHead] = rFigures.fFrameMs;
    m_uHead              = (m_uHead + 1) % GRAPH_FRAMES;
    if (m_uHistory < GRAPH_FRAMES)
        ++m_uHistory;

    if (m_bRefused || !pDevice || !pContext || !pTarget || !uWidth || !uHeight)
        return false;
    // m_pVertices stands for the whole set, since _Create leaves either all objects or none.
    if (!m_pVertices && !_Create(pDevice))
    {
        LogPrintf(LOG_ERROR, "Overlay unavailable: its shaders, buffers or states cannot be made\n");
        m_bRefused = true;
        return false;
    }

    // The text, one line per part asked for.
    char  szText[512];
    int   nLength    = 0;
    float fAverageMs = 0.0f;
    UINT  uAveraged  = m_uHistory < 30 ? m_uHistory : 30;
    // Walks back from the newest entry, which lies just before m_uHead. Adding GRAPH_FRAMES keeps
    // the unsigned index from going below zero: with head 0 and i 0 it gives 119.
    for (UINT i = 0; i < uAveraged; ++i)
        fAverageMs += m_afFrameMs[(m_uHead + GRAPH_FRAMES - 1 - i) % GRAPH_FRAMES];
    fAverageMs = uAveraged ? fAverageMs / (float)uAveraged : 0.0f;
    auto Append = [&](const char* pszFormat, auto... Args) {
        if (nLength < (int)sizeof(szText))
        {
            int nWritten = snprintf(szText + nLength, sizeof(szText) - nLength, pszFormat, Args...);
            if (nWritten > 0)
                nLength += nWritten;
        }
    };
    // The rate comes from the mean time, not from a mean of rates: an average of 16 ms shows 62.5.
    if (rFigures.uParts & HUD_FPS)
        Append("FPS %.1f\n", fAverageMs > 0.0f ? 1000.0 / fAverageMs : 0.0);
    if (rFigures.uParts & HUD_FRAMETIME)
        Append("Frame %.2f ms\n", (double)rFigures.fFrameMs);
    if (rFigures.uParts & HUD_GPU)
    {
        if (rFigures.uGpuFrame)
            Append("GPU %.2f ms\n", rFigures.uGpuMicroseconds / 1000.0);
        else
            Append("GPU -\n");
    }
    if (rFigures.uParts & HUD_DRAWS)
        Append("Draws %u\n", rFigures.uDraws);
    if (rFigures.uParts & HUD_STATES)
        Append("States %u/%u/%u/%u, %u new\n", rFigures.auStateBinds[0], rFigures.auStateBinds[1],
               rFigures.auStateBinds[2], rFigures.auStateBinds[3], rFigures.uStatesCreated);
    if (nLength > 0 && szText[nLength - 1] == '\n')
        szText[--nLength] = 0;

    // Twice the size on large back buffers, so it stays readable.
    const float fScale  = uHeight >= 720 ? 2.0f : 1.0f;
    // With no text part asked for, szText is never written, so each use of it depends on nLength.
    const float fTextW  = nLength ? (float)stb_easy_font_width(szText) : 0.0f;
    const float fTextH  = nLength ? (float)stb_easy_font_height(szText) : 0.0f;
    const float fInnerW = fTextW > GRAPH_FRAMES ? fTextW : (float)GRAPH_FRAMES;
    const float fX0     = MARGIN;
    const float fY0     = MARGIN;
    const float fGraphY = fY0 + MARGIN + fTextH + (nLength ? MARGIN : 0);
    const float fX1     = fX0 + MARGIN + fInnerW + MARGIN;
    // Without text the graph starts at y 8 and the panel spans 4 to 132 across and 4 to 44 down,
    // before scaling.
    const float fY1     = fGraphY + GRAPH_HEIGHT + MARGIN;

    // Panel, graph, then text: drawn in that order, each over the last.
    UINT uQuads = _AddQuad(0, fX0, fY0, fX1, fY1, s_abyPanel);
    for (UINT i = 0; i < m_uHistory; ++i)
    {
        // Reads oldest first. With 3 entries and head 3, i 0 gives index 0 and column 117, so the
        // newest bar is always at the right edge.
        const float fMs     = m_afFrameMs[(m_uHead + GRAPH_FRAMES - m_uHistory + i) % GRAPH_FRAMES];
        // 25 ms gives 16 pixels; 50 ms and more fill all 32, and very short frames still show one
        // pixel.
        float       fHeight = fMs * GRAPH_HEIGHT / GRAPH_MS;
        fHeight             = fHeight < 1.0f ? 1.0f : (fHeight > GRAPH_HEIGHT ? (float)GRAPH_HEIGHT : fHeight);
        const float fX      = fX0 + MARGIN + (float)(GRAPH_FRAMES - m_uHistory + i);
        uQuads = _AddQuad(uQuads, fX, fGraphY + GRAPH_HEIGHT - fHeight, fX + 1.0f, fGraphY + GRAPH_HEIGHT,
                          fMs > 1000.0f / 30.0f ? s_abySlow : s_abyBar);
    }
    if (nLength)
    {
        // A copy, because stb_easy_font_print takes a pointer to non-const colour bytes.
        unsigned char abyColor[4] = {s_abyText[0], s_abyText[1], s_abyText[2], s_abyText[3]};
        // The glyphs go behind the quads already written. The function is given the remaining
        // bytes as its limit and returns the number of quads it added.
        uQuads += (UINT)stb_easy_font_print(fX0 + MARGIN, fY0 + MARGIN, szText, abyColor,
                                            m_Scratch.data() + uQuads * 4 * sizeof(FontVertex),
                                            (int)((MAX_QUADS - uQuads) * 4 * sizeof(FontVertex)));
    }
    m_LastPanel = {(LONG)(fX0 * fScale), (LONG)(fY0 * fScale), (LONG)(fX1 * fScale), (LONG)(fY1 * fScale)};

    D3D11_MAPPED_SUBRESOURCE Mapped = {};
    // Discard gives fresh memory while the GPU may still read the last frame's vertices; the old
    // contents are lost, so every quad drawn is written again below.
    if (FAILED(pContext->Map(m_pVertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped)) || !Mapped.pData)
        return true; // nothing drawn this frame; the next one tries again
    {
        const FontVertex* pIn  = reinterpret_cast<const FontVertex*>(m_Scratch.data());
        OverlayVertex*    pOut = static_cast<OverlayVertex*>(Mapped.pData);
        // Scale and clip-space conversion in one factor: at width 1920 and scale 2, x 132 becomes
        // 132 * 4 / 1920 - 1 = -0.725, which is pixel 264.
        const float       fSX  = 2.0f * fScale / (float)uWidth;
        const float       fSY  = 2.0f * fScale / (float)uHeight;
        for (UINT i = 0; i < uQuads * 4; ++i)
        {
            pOut[i].fX = pIn[i].fX * fSX - 1.0f;
            // Clip space points up while pixel rows count down, hence the flip.
            pOut[i].fY = 1.0f - pIn[i].fY * fSY;
            memcpy(pOut[i].abyColor, pIn[i].abyColor, 4);
        }
    }
    pContext->Unmap(m_pVertices, 0);

    CContextState Saved;
    // Must come before the first state call below, or Restore would put back the overlay's own
    // bindings.
    Saved.Save(pContext);
    const D3D11_VIEWPORT Viewport = {0.0f, 0.0f, (float)uWidth, (float)uHeight, 0.0f, 1.0f};
    const UINT           uStride  = sizeof(OverlayVertex);
    const UINT           uOffset  = 0;
    const FLOAT          afFactor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    pContext->OMSetRenderTargets(1, &pTarget, nullptr);
    pContext->RSSetViewports(1, &Viewport);
    pContext->RSSetState(m_pRasterizer);
    pContext->OMSetBlendState(m_pBlend, afFactor, 0xFFFFFFFF);
    pContext->OMSetDepthStencilState(m_pDepthStencil, 0);
    pContext->IASetInputLayout(m_pLayout);
    pContext->IASetVertexBuffers(0, 1, &m_pVertices, &uStride, &uOffset);
    pContext->IASetIndexBuffer(m_pIndices, DXGI_FORMAT_R16_UINT, 0);
    pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    pContext->VSSetShader(m_pVS, nullptr, 0);
    // Hull, domain and geometry shaders left by the scene would otherwise take part in this draw.
    pContext->HSSetShader(nullptr, nullptr, 0);
    pContext->DSSetShader(nullptr, nullptr, 0);
    pContext->GSSetShader(nullptr, nullptr, 0);
    pContext->PSSetShader(m_pPS, nullptr, 0);
    // A predicate left set by the scene could make the GPU skip the draw.
    pContext->SetPredication(nullptr, FALSE);
    pContext->DrawIndexed(uQuads * 6, 0, 0);
    Saved.Restore(pContext);
    return true;
}

} // namespace ko_graph_dx11
