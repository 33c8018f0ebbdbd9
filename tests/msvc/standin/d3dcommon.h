// Stand-in (see windows.h here): the two Direct3D types the interface names.
#pragma once

#include <windows.h>

struct ID3D10Blob : IUnknown
{
    virtual void* __stdcall GetBufferPointer() = 0;
    virtual UINT_PTR __stdcall GetBufferSize() = 0;
};

struct D3D_SHADER_MACRO
{
    const char* Name;
    const char* Definition;
};
