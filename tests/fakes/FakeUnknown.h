// Reference counting for the small fakes of platform interfaces, and the
// count of fakes alive that the test harness's leak check reads.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace ko_test
{

// Fake COM objects made and not yet destroyed, in the whole process.
inline std::atomic<long>& FakeObjectsAliveCounter()
{
    static std::atomic<long> s_nAlive(0);
    return s_nAlive;
}
inline long FakeObjectsAlive()
{
    return FakeObjectsAliveCounter().load();
}

// Implements IUnknown for a fake of interface TInterface. A fake starts with
// one reference; QueryInterface answers IUnknown and the listed interface.
// Each one counts itself in FakeObjectsAlive() while it lives.
template <typename TInterface>
class CFakeUnknown : public TInterface
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override
    {
        if (!ppObject)
            return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(TInterface))
        {
            *ppObject = static_cast<TInterface*>(this);
            AddRef();
            return S_OK;
        }
        *ppObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_uRefs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG uRefs = --m_uRefs;
        if (uRefs == 0)
            delete this;
        return uRefs;
    }
    ULONG Refs() const { return m_uRefs.load(); }

protected:
    CFakeUnknown() { ++FakeObjectsAliveCounter(); }
    CFakeUnknown(const CFakeUnknown&) = delete;
    CFakeUnknown& operator=(const CFakeUnknown&) = delete;
    virtual ~CFakeUnknown() { --FakeObjectsAliveCounter(); }

private:
    // A device's submission thread releases what the host's thread took.
    std::atomic<ULONG> m_uRefs{1};
};

} // namespace ko_test
