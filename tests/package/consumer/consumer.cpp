// Links the factory through the import library (no LoadLibrary).
#include <RenderDeviceDX.h>

#include <cstdio>

int main()
{
    CRenderDeviceDX* pDevice = CreateRenderDeviceDX();
    std::printf("consumer: CreateRenderDeviceDX returned %s\n", pDevice ? "a device" : "null");
    if (!pDevice)
        return 1;
    std::printf("consumer: ReturnOne() = %u\n", pDevice->ReturnOne());
    pDevice->UnInit();
    DestroyRenderDeviceDX(pDevice);
    return 0;
}
