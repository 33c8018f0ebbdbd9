// HLSL compilation, bytecode reflection, and the release of what they hand out.
#include <cstring>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "platform/Platform.h"
#include "shaders/HlslInclude.h"

#include <d3d11shader.h>

namespace ko_graph_dx11
{

namespace
{

// Compiles HLSL text to bytecode and reads reflection data from bytecode, both through function
// pointers taken from Platform(). A compile rewrites the requested profile to model 4, resolves
// includes through the shared g_HlslInclude, and on success hands back the blob, a pointer into it
// and, if asked, a reflection object. The caller holds the blob and the reflection and gives them
// back through the two release methods. Assembly is refused with a message.
const char  s_szAssembleRefusal[]   = "DirectX 11 do not support D3DXAssembleShader.\n";
const char  s_szSourceName[]        = "Unknown";
const UINT  s_uBackwardsCompatible  = 0x1000; // D3D10_SHADER_ENABLE_BACKWARDS_COMPATIBILITY

// strncpy into a host buffer of uSize bytes (at least 1) from at most
// uSourceBytes of text, always NUL-terminated at uSize - 1.
void CopyText(char* pszDest, UINT uSize, const char* pszSource, size_t uSourceBytes)
{
    size_t uCopy = 0;
    size_t uRoom = uSize - 1;
    // The byte limit is tested before the text is read, so a source without a terminator is not
    // overrun. With uSize 4, "error" gives uRoom 3: "err" is copied and the fourth byte becomes
    // the NUL.
    while (uCopy < uRoom && uCopy < uSourceBytes && pszSource[uCopy])
    {
        pszDest[uCopy] = pszSource[uCopy];
        ++uCopy;
    }
    // uCopy is at most uSize - 1, so at least one zero byte is written; the whole tail is cleared,
    // as strncpy does.
    memset(pszDest + uCopy, 0, uSize - uCopy);
}

} // namespace

// *ppReflection is written only on success, so a caller must preset it to null to notice a
// failure.
void CRenderDeviceD3D11::ReflectShader(const void* pFunction, INT nSize, ID3D11ShaderReflection** ppReflection)
{
    m_ThreadCheck.Check("ReflectShader");
    if (!pFunction || nSize <= 0 || !ppReflection)
        return;
    ID3D11ShaderReflection* pReflection = nullptr;
    HRESULT hr = Platform().pfnD3DReflect(pFunction, (SIZE_T)(INT_PTR)nSize, IID_ID3D11ShaderReflection_43,
                                          reinterpret_cast<void**>(&pReflection));
    if (SUCCEEDED(hr) && pReflection)
        *ppReflection = pReflection;
}

void CRenderDeviceD3D11::ReleaseShaderReflection(IUnknown* pObject)
{
    m_ThreadCheck.Check("ReleaseShaderReflection");
    KO_RELEASE(pObject);
}

void CRenderDeviceD3D11::ReleaseShaderBlob(IUnknown* pObject)
{
    m_ThreadCheck.Check("ReleaseShaderBlob");
    KO_RELEASE(pObject);
}

bool CRenderDeviceD3D11::AssembleShader(KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg,
                                        KoIgnoredArg, KoIgnoredArg, char* pszErrors, UINT uErrorsSize)
{
    m_ThreadCheck.Check("AssembleShader");
    if (pszErrors && uErrorsSize > 0)
        CopyText(pszErrors, uErrorsSize, s_szAssembleRefusal, sizeof(s_szAssembleRefusal));
    return false;
}

// On false, *ppByteCode and *puByteCodeSize keep their old values. Error text is written only when
// the compiler itself fails and supplies an error blob, so a refused argument or profile leaves
// pszErrors as it was.
bool CRenderDeviceD3D11::CompileShader(const char* pszSource, UINT uSourceLength, const D3D_SHADER_MACRO* pDefines,
                                       IncludeLoader pfnLoader, const char* pszEntryPoint, const char* pszProfile,
                                       UINT uFlags, ID3D10Blob** ppBlob, const void** ppByteCode,
                                       UINT* puByteCodeSize, ID3D11ShaderReflection** ppReflection, char* pszErrors,
                                       UINT uErrorsSize)
{
    m_ThreadCheck.Check("CompileShader");
    bool        bResult    = false;
    ID3D10Blob* pErrorBlob = nullptr;
    HRESULT     hrAsync    = S_OK;
    HRESULT     hr         = E_FAIL;
    char        szProfile[64];

    if (!ppByteCode || !puByteCodeSize || !ppBlob || !pszSource)
        return false;

    // Set anew for each compile because the handler is shared; with a null loader every #include
    // in the source fails.
    g_HlslInclude.m_pfnLoader = pfnLoader;

    // The host speaks of shader models 2 and 3 (and 5); everything is built
    // for model 4, the model the backwards-compatibility flag keeps the
    // register layout of the old constants for.
    szProfile[0] = '\0';
    if (pszProfile)
    {
        size_t uLength = strlen(pszProfile);
        if (uLength >= sizeof(szProfile))
            return false; // no profile is this long
        memcpy(szProfile, pszProfile, uLength + 1);
        // Index 3 is the major version digit: "vs_3_0" and "vs_5_0" both become "vs_4_0". Names
        // under four characters pass unchanged, since they have no such digit.
        if (uLength >= 4)
            szProfile[3] = '4';
    }

    hr = Platform().pfnD3DX11CompileFromMemory(pszSource, (SIZE_T)(INT_PTR)(INT)uSourceLength, s_szSourceName,
                                               pDefines, &g_HlslInclude, pszEntryPoint, szProfile,
                                               uFlags | s_uBackwardsCompatible, 0, nullptr, ppBlob, &pErrorBlob,
                                               &hrAsync);
    if (hr == S_OK && *ppBlob)
    {
        // The bytecode is not copied: *ppByteCode points into the blob and is valid only until the
        // caller releases it.
        ID3D10Blob* pBlob = *ppBlob;
        *ppByteCode       = pBlob->GetBufferPointer();
        *puByteCodeSize   = (UINT)pBlob->GetBufferSize();
        if (ppReflection)
        {
            ID3D11ShaderReflection* pReflection = nullptr;
            HRESULT hrReflect = Platform().pfnD3DReflect(pBlob->GetBufferPointer(), pBlob->GetBufferSize(),
                                                         IID_ID3D11ShaderReflection_43,
                                                         reinterpret_cast<void**>(&pReflection));
            // A failed reflection does not fail the compile; the result is still true and
            // *ppReflection stays as the caller set it.
            if (SUCCEEDED(hrReflect) && pReflection)
                *ppReflection = pReflection;
        }
        bResult = true;
    }
    else if (pszErrors && uErrorsSize > 0 && pErrorBlob)
    {
        // The blob's size bounds the copy, so the text need not be terminated within it.
        CopyText(pszErrors, uErrorsSize, static_cast<const char*>(pErrorBlob->GetBufferPointer()),
                 pErrorBlob->GetBufferSize());
    }

    KO_RELEASE(pErrorBlob);
    return bResult;
}

} // namespace ko_graph_dx11
