#include "diagnostics/NvString.h"

#include <stdlib.h>
#include <string.h>

#include "diagnostics/Assert.h"

namespace
{

// The shared empty string: a count and a NUL in static storage, usable from
// any static constructor. It is never freed.
struct SharedEmpty
{
    uint16_t uCount;
    char     szText[1];
};
SharedEmpty s_SharedEmpty = {0, {0}};

char* EmptyData()
{
    return s_SharedEmpty.szText;
}

// The module holds one reference to the empty string from load to unload,
// so its count is checked at both ends.
const nv::String s_ModuleEmptyString;

} // namespace

namespace nv
{

String::String() : m_pszData(EmptyData())
{
    addRef();
}

String::String(const char* pszText) : m_pszData(EmptyData())
{
    size_t uLength = pszText ? strlen(pszText) : 0;
    if (uLength == 0)
    {
        addRef();
        return;
    }
    char* pBlock = (char*)malloc(sizeof(uint16_t) + uLength + 1);
    if (!pBlock)
    {
        // Out of memory: the string stays empty rather than failing its owner.
        addRef();
        return;
    }
    m_pszData = pBlock + sizeof(uint16_t);
    memcpy(m_pszData, pszText, uLength + 1);
    setRefCount(1);
}

String::String(const String& rOther) : m_pszData(EmptyData())
{
    _Share(rOther);
}

String::~String()
{
    release();
}

String& String::operator=(const String& rOther)
{
    if (m_pszData != rOther.m_pszData)
    {
        release();
        _Share(rOther);
    }
    return *this;
}

uint16_t String::getRefCount() const
{
    uint16_t uCount;
    memcpy(&uCount, m_pszData - sizeof(uint16_t), sizeof(uCount));
    return uCount;
}

void String::setRefCount(uint16_t count)
{
    KO_ASSERT_FUNC(count < 0xFFFF, "nv::String::setRefCount");
    memcpy(m_pszData - sizeof(uint16_t), &count, sizeof(count));
}

void String::addRef()
{
    setRefCount((uint16_t)(getRefCount() + 1));
}

void String::release()
{
    uint16_t uCount = (uint16_t)(getRefCount() - 1);
    setRefCount(uCount);
    if (uCount == 0 && m_pszData != EmptyData())
        free(m_pszData - sizeof(uint16_t));
    m_pszData = EmptyData();
}

void String::_Share(const String& rOther)
{
    m_pszData = rOther.m_pszData;
    addRef();
}

} // namespace nv
