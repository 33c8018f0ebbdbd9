// The on-screen overlay (KO_DX11_HUD): a small panel in the back buffer's
// top-left corner with the figures asked for (glyphs from stb_easy_font) and
// a graph of the last frame times, drawn by EndFrame just before Present.
//
// It has its own shaders, buffers and states, made when it first draws;
// every frame it maps one dynamic vertex buffer and draws once, allocating
// nothing. What it changes on the context is put back (CContextState).
#pragma once

#include <d3d11.h>

#include <vector>

namespace ko_graph_dx11
{

struct OverlayFigures
{
    UINT  uParts;           // HUD_ bits
    float fFrameMs;         // this frame's CPU frame time (EndFrame to EndFrame)
    UINT  uGpuMicroseconds; // of frame uGpuFrame; 0 frame: not known yet
    UINT  uGpuFrame;
    UINT  uDraws;
    UINT  auStateBinds[4];  // blend, rasterizer, depth-stencil, sampler
    UINT  uStatesCreated;
};

class COverlay
{
public:
    enum
    {
        GRAPH_FRAMES = 120,  // frame times in the graph, one pixel column each
        GRAPH_HEIGHT = 32,   // pixels for GRAPH_MS
        GRAPH_MS     = 50,
        MAX_QUADS    = 4096, // panel, graph bars and glyph segments
        MARGIN       = 4,
    };

    // Adds the frame's time to the history, then draws the panel into
    // pTarget (uWidth x uHeight). False when its objects could not be made
    // (logged once; the overlay is off from then on).
    bool Draw(ID3D11Device* pDevice, ID3D11DeviceContext* pContext, ID3D11RenderTargetView* pTarget, UINT uWidth,
              UINT uHeight, const OverlayFigures& rFigures);
    // Gives back its objects (UnInit); they are made again by the next Draw.
    void Release();

    // The panel's rectangle in the last frame drawn, in pixels.
    RECT m_LastPanel = {};

private:
    bool _Create(ID3D11Device* pDevice);
    // A rectangle as quad uQuad of the scratch buffer (four vertices in
    // stb_easy_font's layout); returns the next quad's number.
    UINT _AddQuad(UINT uQuad, float fX0, float fY0, float fX1, float fY1, const BYTE abyColor[4]);

    ID3D11VertexShader*      m_pVS          = nullptr;
    ID3D11PixelShader*       m_pPS          = nullptr;
    ID3D11InputLayout*       m_pLayout      = nullptr;
    ID3D11Buffer*            m_pVertices    = nullptr;
    ID3D11Buffer*            m_pIndices     = nullptr;
    ID3D11BlendState*        m_pBlend       = nullptr;
    ID3D11RasterizerState*   m_pRasterizer  = nullptr;
    ID3D11DepthStencilState* m_pDepthStencil = nullptr;
    std::vector<BYTE>        m_Scratch; // stb_easy_font's vertices, in pixels
    bool                     m_bRefused     = false;

    float m_afFrameMs[GRAPH_FRAMES] = {};
    UINT  m_uHistory                = 0; // frame times kept
    UINT  m_uHead                   = 0; // where the next one goes
};

} // namespace ko_graph_dx11
