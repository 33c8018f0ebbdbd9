// The interface as a host sees it: vtable entries by index, record layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/Log.h"

using ko_graph_dx11::CRenderDeviceD3D11;

namespace
{

// Index of the vtable entry a pointer to a virtual member stands for. Under
// the Itanium C++ ABI such a pointer holds 1 + the entry's byte offset.
template <typename TMember>
long VtableIndex(TMember pMember)
{
    // Receives the two words of an Itanium pointer to member function, so that the first can be
    // read as a number.
    struct
    {
        ptrdiff_t nPtr;
        // The correction to `this` for members of a base at another address. The index does not
        // use it, but the struct needs it to match the member pointer's size.
        ptrdiff_t nAdj;
    } Raw;
    // Stops the build where member pointers are not two words, since the memcpy below would then
    // read past the end of pMember.
    static_assert(sizeof(pMember) == sizeof(Raw), "Itanium member pointer");
    std::memcpy(&Raw, &pMember, sizeof(Raw));
    // With 8-byte pointers, entry 46 lies at byte 368, so nPtr holds 369 and (369 - 1) / 8 gives
    // 46.
    return (long)((Raw.nPtr - 1) / (ptrdiff_t)sizeof(void*));
}

// Reads the object's first word as its vtable pointer. The void* parameter drops the type and
// nothing is adjusted here, so the caller must pass the address of the interface subobject.
void** Vtable(void* pObject)
{
    return *static_cast<void***>(pObject);
}

} // namespace

TEST(Interface, EverySlotIsAtItsVtableIndex)
{
    // Each row sets the index the compiler gave a method beside the number written by hand, so
    // reordering the declarations in CRenderDeviceDX cannot change both together.
    struct
    {
        long nIndex;
        long nExpected;
        const char* pszName;
    } aSlots[] = {
#define KO_SLOT(name, n) {VtableIndex(&CRenderDeviceDX::name), n, #name}
        KO_SLOT(ScalarDeletingDestructor, 0), KO_SLOT(ReturnOne, 1), KO_SLOT(GetHWnd, 2), KO_SLOT(Init, 3),
        KO_SLOT(UnInit, 4), KO_SLOT(CreateDevice, 5), KO_SLOT(DestroyDevice, 6), KO_SLOT(ResetDevice, 7),
        KO_SLOT(SaveRenderTargetToImage, 8), KO_SLOT(SetRenderState, 9), KO_SLOT(SetSamplerState, 10),
        KO_SLOT(Clear, 11), KO_SLOT(DrawPrimitive, 12), KO_SLOT(DrawIndexedPrimitive, 13),
        KO_SLOT(DrawPrimitiveInstanced, 14), KO_SLOT(DrawIndexedPrimitiveInstanced, 15),
        KO_SLOT(DrawViewportPrimitive, 16), KO_SLOT(SetViewport, 17), KO_SLOT(SetVertexShaderConstantF, 18),
        KO_SLOT(SetPixelShaderConstantF, 19), KO_SLOT(CreateVertexBuffer, 20), KO_SLOT(CreateIndexBuffer, 21),
        KO_SLOT(ReleaseVertexBuffer, 22), KO_SLOT(ReleaseIndexBuffer, 23), KO_SLOT(HwSetStreamSource, 24),
        KO_SLOT(SetIndices, 25), KO_SLOT(LockVertexBuffer, 26), KO_SLOT(UnlockVertexBuffer, 27),
        KO_SLOT(LockIndexBuffer, 28), KO_SLOT(UnlockIndexBuffer, 29), KO_SLOT(CreateVertexShader, 30),
        KO_SLOT(CreatePixelShader, 31), KO_SLOT(ReleaseVertexShader, 32), KO_SLOT(ReleasePixelShader, 33),
        KO_SLOT(SetVertexShader, 34), KO_SLOT(SetPixelShader, 35), KO_SLOT(CreateTextureByMem, 36),
        KO_SLOT(CreateTextureDynamic, 37), KO_SLOT(CreateTextureRenderTarget, 38), KO_SLOT(CreateTextureINTZ, 39),
        KO_SLOT(CreateTextureRandom, 40), KO_SLOT(CreateTextureDepthStencil, 41), KO_SLOT(SetTexture, 42),
        KO_SLOT(ReleaseTexture, 43), KO_SLOT(SetRenderTarget, 44), KO_SLOT(UpdateDynamicTexture, 45),
        KO_SLOT(NoOperation, 46), KO_SLOT(CreateVertexDeclaration, 47), KO_SLOT(ReleaseVertexDeclaration, 48),
        KO_SLOT(SetVertexDeclaration, 49), KO_SLOT(GetAdapterInfo, 50), KO_SLOT(BeginFrame, 51),
        KO_SLOT(EndFrame, 52), KO_SLOT(IsOccluded, 53), KO_SLOT(GetDisplayMode, 54),
        KO_SLOT(GetVideoMemorySize, 55), KO_SLOT(IsPreferredAdapter, 56), KO_SLOT(SetNotify, 57),
        KO_SLOT(ReflectShader, 58), KO_SLOT(ReleaseShaderReflection, 59), KO_SLOT(ReleaseShaderBlob, 60),
        KO_SLOT(AssembleShader, 61), KO_SLOT(CompileShader, 62), KO_SLOT(ReflectShaderConstants, 63),
        KO_SLOT(IsDLSSAvailable, 64), KO_SLOT(CreateDLSS, 65), KO_SLOT(QueryOptimalSettings, 66),
        KO_SLOT(CreateDLSSFeature, 67), KO_SLOT(EvaluateDLSS, 68), KO_SLOT(ReleaseDLSSFeature, 69),
        KO_SLOT(ReleaseDLSS, 70),
#undef KO_SLOT
    };
    // Indices 0 to 70 make 71 rows. A slot added to the table or to the constant alone stops the
    // test here, before the rows are compared.
    ASSERT_EQ(sizeof(aSlots) / sizeof(aSlots[0]), (size_t)KO_RENDER_DEVICE_SLOT_COUNT);
    // EXPECT lets the loop run on: one method inserted in the middle shifts those after it, and
    // each moved slot is reported by name.
    for (const auto& rSlot : aSlots)
        EXPECT_EQ(rSlot.nIndex, rSlot.nExpected) << rSlot.pszName;
}

TEST(Interface, NotifySlotsAreAtTheirVtableIndices)
{
    // Here the calls go the other way, from the device into an object the host supplies, so both
    // sides must agree on this order too.
    EXPECT_EQ(VtableIndex(&CRenderDeviceNotify::ScalarDeletingDestructor), 0);
    EXPECT_EQ(VtableIndex(&CRenderDeviceNotify::OnDeviceCreated), 1);
    EXPECT_EQ(VtableIndex(&CRenderDeviceNotify::CreateDepthTexture), 2);
    EXPECT_EQ(VtableIndex(&CRenderDeviceNotify::OnDeviceReset), 3);
    EXPECT_EQ(VtableIndex(&CRenderDeviceNotify::OnDeviceLost), 4);
    EXPECT_EQ(VtableIndex(&CRenderDeviceNotify::OnDeviceDestroyed), 5);
    EXPECT_EQ(VtableIndex(&CRenderDeviceNotify::OnDeviceCaps), 6);
}

// Calls through raw entries, the way an MSVC-built host's code does.
TEST(Interface, TrivialSlotsThroughRawEntries)
{
    // Allocated with new because the call through entry 0 at the end frees it; an object on the
    // stack could not be passed there.
    CRenderDeviceD3D11* pDevice = new CRenderDeviceD3D11;
    // The cast selects the interface's own vtable pointer. The calls below pass pDevice itself as
    // `this`, which also relies on the interface starting at the object's address.
    void** ppEntries = Vtable(static_cast<CRenderDeviceDX*>(pDevice));

    // These types spell `this` as an ordinary first parameter, so the calls depend on a calling
    // convention that passes both in the same way.
    typedef UINT (*PFN_ReturnOne)(void*);
    typedef HWND (*PFN_GetHWnd)(void*);
    typedef void (*PFN_NoOperation)(void*);
    typedef void (*PFN_SetNotify)(void*, CRenderDeviceNotify*);
    typedef void* (*PFN_Destroy)(void*, unsigned);

    EXPECT_EQ(((PFN_ReturnOne)ppEntries[1])(pDevice), 1u);
    EXPECT_EQ(((PFN_GetHWnd)ppEntries[2])(pDevice), (HWND) nullptr);
    // An arbitrary value that names no window; GetHWnd only has to hand back what is stored. It is
    // set to null again before the device is destroyed.
    pDevice->m_hWnd = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(((PFN_GetHWnd)ppEntries[2])(pDevice), reinterpret_cast<HWND>(0x1234));
    pDevice->m_hWnd = nullptr;

    // An untouched second device supplies the expected values, so the comparison after NoOperation
    // still holds if the constructor's defaults change.
    CRenderDeviceD3D11 Before;
    ((PFN_NoOperation)ppEntries[46])(pDevice);
    EXPECT_EQ(pDevice->m_bOccluded, Before.m_bOccluded);
    EXPECT_EQ(pDevice->m_nRenderTargetCount, Before.m_nRenderTargetCount);

    // No object lives at this address, so the test relies on SetNotify storing the pointer without
    // calling through it. Null is put back before entry 0 runs.
    CRenderDeviceNotify* pNotify = reinterpret_cast<CRenderDeviceNotify*>(0x5678);
    ((PFN_SetNotify)ppEntries[57])(pDevice, pNotify);
    EXPECT_EQ(pDevice->m_notify, pNotify);
    ((PFN_SetNotify)ppEntries[57])(pDevice, nullptr);
    EXPECT_EQ(pDevice->m_notify, nullptr);

    // Entry 0 with bit 0 set destroys and frees, as MSVC's `delete p` does.
    ((PFN_Destroy)ppEntries[0])(pDevice, 1);
}

TEST(Interface, ConstructionValues)
{
    CRenderDeviceD3D11 Device;
    EXPECT_EQ(Device.m_notify, nullptr);
    EXPECT_EQ(Device.m_pD3DDevice, nullptr);
    // Starting occluded is what lets the first BeginFrame skip its wait and makes the first
    // EndFrame a test present, as FrameTest checks.
    EXPECT_TRUE(Device.m_bOccluded);
    // The count includes colour target 0, so 1 means that no extra targets are bound.
    EXPECT_EQ(Device.m_nRenderTargetCount, 1u);
    EXPECT_EQ(Device.m_nMsaaQualityLevels, 0u);
    EXPECT_EQ(Device.m_ShaderConstants.m_uCapacity[0], 512u);
    EXPECT_EQ(Device.m_ShaderConstants.m_uCapacity[1], 256u);
    // Going through the record byte by byte covers any padding between fields as well, so the
    // whole record has to be zeroed, not just its members. ASSERT stops at the first byte that
    // differs.
    const BYTE* pCaps = reinterpret_cast<const BYTE*>(&Device.m_Caps);
    for (size_t i = 0; i < sizeof(DeviceCaps); ++i)
        ASSERT_EQ(pCaps[i], 0) << "DeviceCaps byte " << i;
    EXPECT_EQ(Device.ReturnOne(), 1u);
    // Init fails on a device that was merely constructed; HostHelpersTest sees it succeed on one
    // obtained through the module's factory.
    EXPECT_FALSE(Device.Init());
}

TEST(Interface, RecordLayouts)
{
    // The last field checked below starts at 84, which leaves 8 bytes up to the end of the record.
    EXPECT_EQ(sizeof(DeviceCaps), 92u);
    struct
    {
        // The offsets assume 8-byte pointers: after bBorrowed at 89, the next multiple of 8 is 96,
        // where pPixels is expected. With 4-byte pointers it could start at 92.
        size_t uOffset, uExpected;
    } aFields[] = {
        {offsetof(DeviceCaps, byCap0), 0},   {offsetof(DeviceCaps, uMaxTextureWidth), 4},
        {offsetof(DeviceCaps, uMaxTextureHeight), 8}, {offsetof(DeviceCaps, uCap3), 12},
        {offsetof(DeviceCaps, uCap4), 16},   {offsetof(DeviceCaps, uCap5), 20},
        {offsetof(DeviceCaps, byCap6), 24},  {offsetof(DeviceCaps, byCap7), 28},
        {offsetof(DeviceCaps, byCap8), 32},  {offsetof(DeviceCaps, uCap9), 36},
        {offsetof(DeviceCaps, uCap10), 40},  {offsetof(DeviceCaps, uCap11), 44},
        {offsetof(DeviceCaps, uCap12), 48},  {offsetof(DeviceCaps, uCap13), 52},
        {offsetof(DeviceCaps, uCap14), 56},  {offsetof(DeviceCaps, wCap15), 60},
        {offsetof(DeviceCaps, uCap16), 64},  {offsetof(DeviceCaps, byCap17), 68},
        {offsetof(DeviceCaps, uMaxAnisotropy), 72}, {offsetof(DeviceCaps, byCap19), 76},
        {offsetof(DeviceCaps, byRenderTargetFormats), 84},
        {offsetof(CImageData, nWidth), 0},   {offsetof(CImageData, nHeight), 4},
        {offsetof(CImageData, nDataSize), 8}, {offsetof(CImageData, nFormat), 12},
        {offsetof(CImageData, nFaces), 16},  {offsetof(CImageData, nDepth), 17},
        {offsetof(CImageData, nMipLevels), 18}, {offsetof(CImageData, bBorrowed), 89},
        {offsetof(CImageData, pPixels), 96},
        {offsetof(ShaderParamKey, params), 8}, {offsetof(ShaderParamDesc, rows), 24},
        {offsetof(ShaderParamDesc, size), 32},
    };
    // A failure gives the row's position counted from 0, not a field name: rows 0 to 20 belong to
    // DeviceCaps, so "field 21" is CImageData's nWidth.
    for (size_t i = 0; i < sizeof(aFields) / sizeof(aFields[0]); ++i)
        EXPECT_EQ(aFields[i].uOffset, aFields[i].uExpected) << "field " << i;
}
