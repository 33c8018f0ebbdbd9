// Reference counting for the small fakes of platform interfaces.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace ko_test
{

// Implements IUnknown for a fake of interface TInterface. A fake starts with
// one reference; QueryInterface answers IUnknown and the listed interface.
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
    ULONG Refs() const { return m_uRefs; }

protected:
    virtual ~CFakeUnknown() {}

private:
    ULONG m_uRefs = 1;
};

} // namespace ko_test
