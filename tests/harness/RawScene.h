// Direct3D 11 used directly, without the render device: the pieces of the
// tests' own scenes, HLSL compiled with D3DCompile and a colour target to
// draw into and read back (with CReadBack).
#pragma once

#include <d3d11.h>
#include <d3dcommon.h>

namespace ko_test
{

// The bytecode of pszSource's "main" (release it); null, with the compiler's
// messages in the test's output, when it does not compile.
ID3DBlob* CompileRawHlsl(const char* pszSource, const char* pszProfile);

// An R8G8B8A8 target of uSize x uSize texels and its view, made on pDevice.
class CRawTarget
{
public:
    explicit CRawTarget(ID3D11Device* pDevice, UINT uSize = 64);
    ~CRawTarget();
    CRawTarget(const CRawTarget&) = delete;
    CRawTarget& operator=(const CRawTarget&) = delete;

    bool                    Ok() const { return m_pView != nullptr; }
    ID3D11Texture2D*        Texture() const { return m_pTexture; }
    ID3D11RenderTargetView* View() const { return m_pView; }

    // Clears the target to (0, 0, 0, 0) and binds it alone, with a viewport
    // over all of it.
    void ClearAndBind(ID3D11DeviceContext* pContext);

private:
    UINT                    m_uSize;
    ID3D11Texture2D*        m_pTexture = nullptr;
    ID3D11RenderTargetView* m_pView    = nullptr;
};

} // namespace ko_test
