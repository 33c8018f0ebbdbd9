// Reference-counted string of the texture-tools core: the text is shared
// between copies and carries a 16-bit count in the two bytes before it.
#pragma once

#include <stdint.h>

namespace nv
{

class String
{
public:
    String(); // shares the module's empty string
    String(const char* pszText);
    String(const String& rOther);
    ~String();
    String& operator=(const String& rOther);

    const char* str() const { return m_pszData; }

    uint16_t getRefCount() const;
    // Checks count < 0xFFFF through ReportAssertion, then stores it.
    void setRefCount(uint16_t count);

private:
    void addRef();
    void release();
    void _Share(const String& rOther);

    char* m_pszData; // text after the count; never null
};

} // namespace nv
