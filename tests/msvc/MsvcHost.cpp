// A host built as MSVC builds it: clang++ --target=x86_64-pc-windows-msvc on
// the installed headers, linked by lld-link against device_dx11_mt.lib as the
// CMake package gives it (host/CMakeLists.txt), with no C runtime (none of
// MSVC's is here). Every call crosses from the MSVC
// ABI into the mingw-w64 DLL: slots through the vtable, exports through the
// import library. The exit code names the first step that failed.
#include <RenderDeviceDX.h>
#include <RenderDeviceDXHost.h>
#include <RenderDeviceDXNames.h>

using namespace ko_graph_dx11;

// The notification base's destructor slot names operator delete; without a
// C runtime the host supplies it. Nothing here is deleted: reaching it fails.
void operator delete(void*) noexcept
{
    ExitProcess(90);
}
void operator delete(void*, size_t) noexcept
{
    ExitProcess(90);
}

namespace
{

UINT Run()
{
    if (KO_DEVICE_VERSION_GET_MAJOR(GetRenderDeviceVersionDX()) != KO_DEVICE_VERSION_MAJOR)
        return 10;
    CRenderDeviceOwner Device = CRenderDeviceOwner::Create();
    if (!Device)
        return 11;
    if (Device->ReturnOne() != 1) // slot 1
        return 12;
    if (Device->GetHWnd() != nullptr) // slot 2
        return 13;
    if (!Device->Init()) // slot 3
        return 14;
    if (Device->GetDisplayMode(nullptr, 0) == 0) // slot 54
        return 15;
    if (Device->GetVideoMemorySize() == 0) // slot 55
        return 16;
    // Slots 20, 26, 27, 22: six arguments, two of them ignored pointer-sized ones.
    void* pData = nullptr;
    if (!Device->CreateVertexBuffer(64, USAGE_DYNAMIC, 0, 1, 0, nullptr))
        return 17;
    if (!Device->LockVertexBuffer(1, 0, &pData) || !pData)
        return 18;
    static_cast<UINT*>(pData)[0] = 0x12345678u;
    Device->UnlockVertexBuffer(1);
    Device->ReleaseVertexBuffer(1);
    if (Device->CreateVertexBuffer(64, USAGE_DYNAMIC, 0, 1, 0, nullptr) != true) // the ID is free again
        return 19;
    Device->ReleaseVertexBuffer(1);
    CRenderDeviceNotifyBase Notify;
    Device->SetNotify(&Notify); // slot 57
    if (Device->ResetDevice()) // slot 7: no window side, so false
        return 20;
    Device->SetNotify(nullptr);
    Device.Reset(); // UnInit (slot 4), then DestroyRenderDeviceDX
    if (Device)
        return 21;
    return 0;
}

} // namespace

extern "C" void KoMain()
{
    ExitProcess(Run());
}
