// Include handler of HLSL compilation: included files come from the host.
#pragma once

#include <windows.h>
#include <d3dcommon.h>

#include "RenderDeviceDX.h"

namespace ko_graph_dx11
{

class HlslInclude : public ID3DInclude
{
public:
    constexpr HlslInclude() : m_pfnLoader(nullptr) {}

    HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE eIncludeType, LPCSTR pszFileName, LPCVOID pParentData,
                                   LPCVOID* ppData, UINT* puBytes) override;
    HRESULT STDMETHODCALLTYPE Close(LPCVOID pData) override;
    virtual ~HlslInclude() {}

    IncludeLoader m_pfnLoader;
};

// The one handler of the module, shared by every device: compilation is
// therefore not re-entrant.
extern HlslInclude g_HlslInclude;

} // namespace ko_graph_dx11
