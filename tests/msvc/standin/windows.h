// A stand-in for the few Windows types and functions the public headers use,
// with the sizes the Windows SDK gives them on x86-64: enough for a compiler
// that targets the MSVC ABI (clang++ --target=x86_64-pc-windows-msvc) to lay
// out the interface without the SDK. Not a Windows header.
#pragma once

typedef unsigned char      BYTE;
typedef unsigned short     WORD;
typedef unsigned long      DWORD; // 32 bits under the MSVC ABI
typedef int                INT;
typedef unsigned int       UINT;
typedef int                BOOL;
typedef long               LONG;
typedef long               HRESULT;
typedef unsigned long long UINT_PTR;
typedef long long          INT_PTR;
typedef struct HWND__*     HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE          HMODULE;
typedef INT_PTR (__stdcall* FARPROC)();

struct GUID
{
    unsigned long  Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char  Data4[8];
};

struct IUnknown
{
    virtual HRESULT __stdcall QueryInterface(const GUID& riid, void** ppvObject) = 0;
    virtual unsigned long __stdcall AddRef() = 0;
    virtual unsigned long __stdcall Release() = 0;
};

extern "C" __declspec(dllimport) FARPROC __stdcall GetProcAddress(HMODULE hModule, const char* pszProcName);
extern "C" __declspec(dllimport) void __stdcall ExitProcess(UINT uExitCode);
