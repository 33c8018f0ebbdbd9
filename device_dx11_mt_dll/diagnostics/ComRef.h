// The one way COM references are given back: KO_RELEASE for a raw pointer
// whose owner releases it at a known point (an Exit0, a release routine),
// CComRef for an owner that gives its reference back when it goes.
#pragma once

// Releases a COM reference held by a member or local and clears it.
template <typename T>
inline void KoRelease(T*& rpObject)
{
    if (rpObject)
    {
        rpObject->Release();
        rpObject = nullptr;
    }
}
#define KO_RELEASE(p) KoRelease(p)

namespace ko_graph_dx11
{

// One owned reference. Moves hand it on; it is never copied, so a record
// that holds some can only be given away whole.
template <typename T>
class CComRef
{
public:
    CComRef() = default;
    explicit CComRef(T* pObject) : m_pObject(pObject) {} // takes the caller's reference
    ~CComRef() { KoRelease(m_pObject); }
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    CComRef(CComRef&& rOther) noexcept : m_pObject(rOther.Detach()) {}
    CComRef& operator=(CComRef&& rOther) noexcept
    {
        if (this != &rOther)
        {
            KoRelease(m_pObject);
            m_pObject = rOther.Detach();
        }
        return *this;
    }

    T*       Get() const { return m_pObject; }
    T*       operator->() const { return m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }
    // For an out-parameter: what was held is given back first.
    T**      Put()
    {
        KoRelease(m_pObject);
        return &m_pObject;
    }
    // The address of the held pointer, for calls that take an array of one.
    T* const* Address() const { return &m_pObject; }
    T*       Detach()
    {
        T* pObject = m_pObject;
        m_pObject  = nullptr;
        return pObject;
    }
    void     Reset() { KoRelease(m_pObject); }

private:
    T* m_pObject = nullptr;
};

} // namespace ko_graph_dx11
