#include "capture/TraceFormat.h"

namespace ko_graph_dx11
{
namespace trace
{

const char* SlotName(unsigned uSlot)
{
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
    static const char* const s_apszNames[8] = {"(kind 0)",     "call",         "call begin", "call end",
                                               "notify begin", "notify end",   "call-back",  "export"};
    return uKind < 8 ? s_apszNames[uKind] : "unknown kind";
}

} // namespace trace
} // namespace ko_graph_dx11
