/*
 * Computes the checksum that guards a trace's header and blocks, and turns slot and kind numbers
 * into names for messages. Crc32 builds its lookup tables on first use, takes eight bytes a step
 * and finishes the tail byte by byte. The name lookups are bounds-checked tables of literals, so a
 * number read from a damaged trace still gives printable text.
 */
#include "capture/TraceFormat.h"

#include <cstddef>
#include <cstring>

namespace ko_graph_dx11
{
namespace trace
{

namespace
{

// Eight tables, eight bytes a step: the writer's thread checksums a block
// at memory speed, well ahead of any disk.
struct CrcTable
{
    uint32_t au[8][256];
    CrcTable()
    {
        for (uint32_t n = 0; n < 256; ++n)
        {
            // au[0][n] is the remainder of the single byte n, low bit first. For n = 128, seven
            // shifts bring the bit down to 1 and the eighth step gives 0xEDB88320.
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            au[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (int t = 1; t < 8; ++t)
                au[t][n] = (au[t - 1][n] >> 8) ^ au[0][au[t - 1][n] & 0xFF];
    }
};

} // namespace

uint32_t Crc32(const void* pData, size_t uBytes, uint32_t uCrc)
{
    static const CrcTable s_Table; // made once, also with two threads asking
    const uint32_t(&t)[8][256] = s_Table.au;
    const uint8_t* pby         = static_cast<const uint8_t*>(pData);
    // Inverting here and again on return lets calls be chained: passing the result for one buffer
    // as uCrc for the next gives the checksum of both joined. Zero bytes of input return uCrc
    // unchanged.
    uCrc                       = ~uCrc;
    while (uBytes >= 8)
    {
        uint32_t uLow, uHigh;
        // memcpy because pData may have any alignment. The table order below relies on a
        // little-endian load.
        memcpy(&uLow, pby, 4);
        memcpy(&uHigh, pby + 4, 4);
        uLow ^= uCrc;
        // The first byte has seven more after it in this step and so uses t[7]; the last uses
        // t[0]. The running checksum only overlaps the first four bytes.
        uCrc = t[7][uLow & 0xFF] ^ t[6][(uLow >> 8) & 0xFF] ^ t[5][(uLow >> 16) & 0xFF] ^ t[4][uLow >> 24] ^
               t[3][uHigh & 0xFF] ^ t[2][(uHigh >> 8) & 0xFF] ^ t[1][(uHigh >> 16) & 0xFF] ^ t[0][uHigh >> 24];
        pby += 8;
        uBytes -= 8;
    }
    // Takes the 0 to 7 bytes left over: 20 bytes are two steps above and four here.
    for (; uBytes; --uBytes)
        uCrc = t[0][(uCrc ^ *pby++) & 0xFF] ^ (uCrc >> 8);
    return ~uCrc;
}

const char* SlotName(unsigned uSlot)
{
    // The position is the slot number, so entry 13 must stay DrawIndexedPrimitive. Too few names
    // would compile and leave null pointers at the end.
    static const char* const s_apszNames[TRACE_SLOT_COUNT] = {
        "destructor", "ReturnOne", "GetHWnd", "Init",
        "UnInit", "CreateDevice", "DestroyDevice", "ResetDevice",
        "SaveRenderTargetToImage", "SetRenderState", "SetSamplerState", "Clear",
        "DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveInstanced", "DrawIndexedPrimitiveInstanced",
        "DrawViewportPrimitive", "SetViewport", "SetVertexShaderConstantF", "SetPixelShaderConstantF",
        "CreateVertexBuffer", "CreateIndexBuffer", "ReleaseVertexBuffer", "ReleaseIndexBuffer",
        "HwSetStreamSource", "SetIndices", "LockVertexBuffer", "UnlockVertexBuffer",
        "LockIndexBuffer", "UnlockIndexBuffer", "CreateVertexShader", "CreatePixelShader",
        "ReleaseVertexShader", "ReleasePixelShader", "SetVertexShader", "SetPixelShader",
        "CreateTextureByMem", "CreateTextureDynamic", "CreateTextureRenderTarget", "CreateTextureINTZ",
        "CreateTextureRandom", "CreateTextureDepthStencil", "SetTexture", "ReleaseTexture",
        "SetRenderTarget", "UpdateDynamicTexture", "NoOperation", "CreateVertexDeclaration",
        "ReleaseVertexDeclaration", "SetVertexDeclaration", "GetAdapterInfo", "BeginFrame",
        "EndFrame", "IsOccluded", "GetDisplayMode", "GetVideoMemorySize",
        "IsPreferredAdapter", "SetNotify", "ReflectShader", "ReleaseShaderReflection",
        "ReleaseShaderBlob", "AssembleShader", "CompileShader", "ReflectShaderConstants",
        "IsDLSSAvailable", "CreateDLSS", "QueryOptimalSettings", "CreateDLSSFeature",
        "EvaluateDLSS", "ReleaseDLSSFeature", "ReleaseDLSS",
    };
    return uSlot < TRACE_SLOT_COUNT ? s_apszNames[uSlot] : "unknown slot";
}

const char* NotifySlotName(unsigned uSlot)
{
    static const char* const s_apszNames[7] = {"(slot 0)",          "OnDeviceCreated", "CreateDepthTexture",
                                               "OnDeviceReset",     "OnDeviceLost",    "OnDeviceDestroyed",
                                               "OnDeviceCaps"};
    return uSlot < 7 ? s_apszNames[uSlot] : "unknown notification";
}

const char* RecordKindName(unsigned uKind)
{
    // Indexed by the RecordKind values; 0 is not a kind and only holds the place.
    static const char* const s_apszNames[8] = {"(kind 0)",     "call",         "call begin", "call end",
                                               "notify begin", "notify end",   "call-back",  "export"};
    return uKind < 8 ? s_apszNames[uKind] : "unknown kind";
}

} // namespace trace
} // namespace ko_graph_dx11
