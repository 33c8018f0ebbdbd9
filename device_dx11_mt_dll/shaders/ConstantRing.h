// Float4 constant registers delivered through a ring of constant-buffer
// windows (Direct3D 11.1 offset binding).
//
// Writes go to a CPU copy of each stage's register file (the shadow). A draw
// after writes copies, for each written stage, registers 0 up to the highest
// register ever written into the next free window (whole 16-register units)
// of one dynamic buffer shared by both stages, mapped with
// D3D11_MAP_WRITE_NO_OVERWRITE, and binds that window at slot 0 of the stage.
// A window is never written again until the ring wraps, and a wrap maps with
// D3D11_MAP_WRITE_DISCARD, so the GPU may still read every earlier window.
// Registers therefore keep their values from draw to draw.
//
// The ring is used when the device offers constant-buffer offsetting and
// no-overwrite maps of dynamic constant buffers, unless the setting
// KO_DX11_CONSTANT_RING=0 forces the whole-buffer path.
#pragma once

#include <d3d11_1.h>

namespace ko_graph_dx11
{

struct CConstantRing
{
    enum
    {
        RING_BYTES         = 1 << 18, // 1024 windows of 16 registers; the largest draw's two fit 21 times
        UNIT_REGISTERS     = 16,      // offsets and sizes go by 16 registers (256 bytes)
        VERTEX_REGISTERS   = 512,
        PIXEL_REGISTERS    = 256,
    };

    // Null: the whole-buffer path. Owned; the immediate context's
    // ID3D11DeviceContext1, taken once when the device gets its context.
    ID3D11DeviceContext1* m_pContext1        = nullptr;
    ID3D11Buffer*         m_pBuffer          = nullptr; // made by the first draw that needs a window
    UINT                  m_uHead            = RING_BYTES; // next free byte; at the end the next window wraps
    UINT                  m_uUsed[2]         = {0, 0};  // registers below the highest written, per stage
    bool                  m_bWritten[2]      = {false, false}; // since the stage's last window
    bool                  m_bBound[2]        = {false, false}; // the stage's last window is bound at slot 0
    float                 m_afVertex[VERTEX_REGISTERS * 4] = {};
    float                 m_afPixel[PIXEL_REGISTERS * 4]   = {};

    float* Shadow(UINT uStage) { return uStage ? m_afPixel : m_afVertex; }
};

// The windows of one draw: each stage's registers 0 up to uUsed, at its
// place behind uHead (uRegisters of it, whole units; 0: the stage is not
// sent), bound at slot 0 of the stage.
struct ConstantWindows
{
    ID3D11Buffer* pBuffer;
    D3D11_MAP     eMap;
    UINT          uHead; // bytes
    UINT          auRegisters[2];
    UINT          auUsed[2];
    const float*  apfRegisters[2];
};

// Maps the ring with eMap, copies the registers into the windows, unmaps and
// binds them. False when the map fails: nothing is bound.
bool SendConstantWindows(ID3D11DeviceContext1* pContext, const ConstantWindows& rWindows);

// One draw's two windows always fit, so a window never ends past the ring.
static_assert(CConstantRing::RING_BYTES >= (CConstantRing::VERTEX_REGISTERS + CConstantRing::PIXEL_REGISTERS) * 16,
              "the ring holds the largest draw");
static_assert(CConstantRing::RING_BYTES % (CConstantRing::UNIT_REGISTERS * 16) == 0, "whole units");

} // namespace ko_graph_dx11
