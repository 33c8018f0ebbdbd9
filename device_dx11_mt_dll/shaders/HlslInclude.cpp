#include "shaders/HlslInclude.h"

#include <cstring>

namespace ko_graph_dx11
{

HlslInclude g_HlslInclude;

HRESULT STDMETHODCALLTYPE HlslInclude::Open(D3D_INCLUDE_TYPE, LPCSTR pszFileName, LPCVOID, LPCVOID* ppData,
                                            UINT* puBytes)
{
    if (!ppData || !puBytes)
        return E_INVALIDARG;
    // A failed include is an empty file as well as a failure, so a compiler
    // that read on anyway would find nothing.
    *ppData  = nullptr;
    *puBytes = 0;
    if (!pszFileName || !m_pfnLoader)
        return E_FAIL;

    // The loader gets its own copy of the name; one that does not fit is
    // refused rather than cut, which would name another file.
    char szFileName[MAX_PATH];
    size_t uLength = strlen(pszFileName);
    if (uLength >= sizeof(szFileName))
        return E_FAIL;
    memcpy(szFileName, pszFileName, uLength + 1);

    if (!m_pfnLoader(szFileName, ppData, puBytes))
    {
        *ppData  = nullptr;
        *puBytes = 0;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HlslInclude::Close(LPCVOID)
{
    // The included bytes stay the host's.
    return S_OK;
}

} // namespace ko_graph_dx11
