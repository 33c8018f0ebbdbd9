// A host that has the installed package only: the public headers, the
// helpers and the import library (no LoadLibrary, no number without a name).
#include <RenderDeviceDX.h>
#include <RenderDeviceDXHost.h>
#include <RenderDeviceDXNames.h>

#include <cstdio>
#include <cstring>

using namespace ko_graph_dx11;

namespace
{

enum : UINT
{
    ID_VERTICES = 1,
};

// The device calls nothing before CreateDevice; the base answers the rest.
class CConsumerNotify final : public CRenderDeviceNotifyBase
{
public:
    void OnDeviceCaps(const DeviceCaps*, UINT) override { ++m_uCaps; }
    UINT m_uCaps = 0;
};

int Fail(const char* pszWhat)
{
    std::printf("consumer: %s failed\n", pszWhat);
    return 1;
}

} // namespace

int main()
{
    const UINT uVersion = GetRenderDeviceVersionDX();
    std::printf("consumer: DLL version %u.%u.%u, headers %s\n", KO_DEVICE_VERSION_GET_MAJOR(uVersion),
                (uVersion >> 8) & 0xFF, uVersion & 0xFF, KO_DEVICE_VERSION_STRING);
    if (KO_DEVICE_VERSION_GET_MAJOR(uVersion) != KO_DEVICE_VERSION_MAJOR)
        return Fail("the version check");

    CRenderDeviceOwner Device = CRenderDeviceOwner::Create();
    std::printf("consumer: CreateRenderDeviceDX returned %s\n", Device ? "a device" : "null");
    if (!Device)
        return 1;
    CConsumerNotify Notify;
    Device->SetNotify(&Notify);
    if (!Device->Init())
        return Fail("Init");

    const float afVertex[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    void*       pData       = nullptr;
    if (!Device->CreateVertexBuffer((INT)sizeof(afVertex), USAGE_DYNAMIC, 0, ID_VERTICES, 0, nullptr))
        return Fail("CreateVertexBuffer");
    if (!Device->LockVertexBuffer(ID_VERTICES, 0, &pData) || !pData)
        return Fail("LockVertexBuffer");
    std::memcpy(pData, afVertex, sizeof(afVertex));
    Device->UnlockVertexBuffer(ID_VERTICES);
    Device->ReleaseVertexBuffer(ID_VERTICES);
    std::printf("consumer: dynamic vertex buffer written\n");

    // Moving hands the device over; the owner left behind ends nothing.
    CRenderDeviceOwner Moved = static_cast<CRenderDeviceOwner&&>(Device);
    if (Device || !Moved)
        return Fail("moving the owner");
    Moved->SetNotify(nullptr);
    Moved.Reset(); // UnInit, then DestroyRenderDeviceDX
    std::printf("consumer: done\n");
    return 0;
}
