// device_dx11_mt: helpers for the host side, header-only.
//
//   CRenderDeviceNotifyBase  a notification object with do-nothing slots and
//                            the destructor slot every compiler needs; derive
//                            and override what you use.
//   CRenderDeviceOwner       owns one device: makes it through the factory
//                            and at the end calls UnInit, then destroys it.
//                            Movable, not copyable.
//
//   CRenderDeviceOwner Device = CRenderDeviceOwner::Create();   // import library
//   CRenderDeviceOwner Device = CRenderDeviceOwner::Load(hDll); // LoadLibrary'd DLL
//   if (!Device) ...;
//   Device->SetNotify(&MyNotify);
//   ...
//   Device->DestroyDevice();   // the window side is the host's to end
//   // ~CRenderDeviceOwner: UnInit, then DestroyRenderDeviceDX
#pragma once

#include "RenderDeviceDX.h"

// The device never calls slot 0 of the notification object nor frees it;
// the destructor slot is there so that g++ and MSVC lay out the same vtable.
// With g++ the base supplies it, and a derived object deleted through it is
// destroyed completely (the base's destructor is virtual).
class CRenderDeviceNotifyBase : public CRenderDeviceNotify
{
public:
#if !defined(_MSC_VER)
    void* ScalarDeletingDestructor(unsigned int uFlags) override
    {
        if (uFlags & 1)
            delete this;
        else
            this->~CRenderDeviceNotifyBase();
        return this;
    }
    virtual ~CRenderDeviceNotifyBase() {}
#endif

    void OnDeviceCreated() override {}
    void CreateDepthTexture(UINT, UINT, UINT*) override {}
    void OnDeviceReset(UINT, UINT, UINT, UINT, UINT) override {}
    void OnDeviceLost() override {}
    void OnDeviceDestroyed() override {}
    void OnDeviceCaps(const DeviceCaps*, UINT) override {}
};

class CRenderDeviceOwner
{
public:
    CRenderDeviceOwner() = default;
    // Takes over pDevice, which pfnDestroy ends.
    CRenderDeviceOwner(CRenderDeviceDX* pDevice, PFN_DestroyRenderDeviceDX pfnDestroy)
        : m_pDevice(pDevice), m_pfnDestroy(pDevice ? pfnDestroy : nullptr)
    {
    }
    ~CRenderDeviceOwner() { Reset(); }

    CRenderDeviceOwner(const CRenderDeviceOwner&) = delete;
    CRenderDeviceOwner& operator=(const CRenderDeviceOwner&) = delete;
    CRenderDeviceOwner(CRenderDeviceOwner&& rOther) noexcept
        : m_pDevice(rOther.m_pDevice), m_pfnDestroy(rOther.m_pfnDestroy)
    {
        rOther.m_pDevice    = nullptr;
        rOther.m_pfnDestroy = nullptr;
    }
    CRenderDeviceOwner& operator=(CRenderDeviceOwner&& rOther) noexcept
    {
        if (this != &rOther)
        {
            Reset();
            m_pDevice           = rOther.m_pDevice;
            m_pfnDestroy        = rOther.m_pfnDestroy;
            rOther.m_pDevice    = nullptr;
            rOther.m_pfnDestroy = nullptr;
        }
        return *this;
    }

    // Through the import library: the host links device_dx11_mt.
    static CRenderDeviceOwner Create()
    {
        return CRenderDeviceOwner(CreateRenderDeviceDX(), &DestroyRenderDeviceDX);
    }
    // Through a module the host loaded itself; empty when the module lacks
    // the factory or the factory returns null.
    static CRenderDeviceOwner Load(HMODULE hModule)
    {
        PFN_CreateRenderDeviceDX  pfnCreate  = nullptr;
        PFN_DestroyRenderDeviceDX pfnDestroy = nullptr;
        if (hModule)
        {
            pfnCreate  = reinterpret_cast<PFN_CreateRenderDeviceDX>(
                reinterpret_cast<void*>(GetProcAddress(hModule, "CreateRenderDeviceDX")));
            pfnDestroy = reinterpret_cast<PFN_DestroyRenderDeviceDX>(
                reinterpret_cast<void*>(GetProcAddress(hModule, "DestroyRenderDeviceDX")));
        }
        if (!pfnCreate || !pfnDestroy)
            return CRenderDeviceOwner();
        return CRenderDeviceOwner(pfnCreate(), pfnDestroy);
    }

    CRenderDeviceDX* Get() const { return m_pDevice; }
    CRenderDeviceDX* operator->() const { return m_pDevice; }
    explicit operator bool() const { return m_pDevice != nullptr; }

    // UnInit (the Direct3D device, its context and the adapter list), then
    // the factory's destroy; empty afterwards.
    void Reset()
    {
        CRenderDeviceDX*          pDevice    = m_pDevice;
        PFN_DestroyRenderDeviceDX pfnDestroy = m_pfnDestroy;
        m_pDevice                            = nullptr;
        m_pfnDestroy                         = nullptr;
        if (pDevice && pfnDestroy)
        {
            pDevice->UnInit();
            pfnDestroy(pDevice);
        }
    }

private:
    CRenderDeviceDX*          m_pDevice    = nullptr;
    PFN_DestroyRenderDeviceDX m_pfnDestroy = nullptr;
};
