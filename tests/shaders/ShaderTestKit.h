// Shared pieces of the shader tests: compilation through the device and a
// one-pixel scene to render into and read back.
#pragma once

#include <d3d11.h>
#include <d3d11shader.h>

#include <functional>
#include <string>

#include "device/RenderDeviceD3D11.h"
#include "harness/LogFiles.h"
#include "harness/RefusalTable.h"
#include "harness/TestShaders.h"

namespace ko_test
{

// HLSL compiled by the device's own CompileShader; releases what it got.
class CCompiledShader
{
public:
    CCompiledShader(ko_graph_dx11::CRenderDeviceD3D11& rDevice, const char* pszSource, const char* pszProfile,
                    IncludeLoader pfnLoader = nullptr, const char* pszEntryPoint = "main");
    ~CCompiledShader();
    CCompiledShader(const CCompiledShader&) = delete;
    CCompiledShader& operator=(const CCompiledShader&) = delete;

    bool                    Ok() const { return m_bOk; }
    const void*             Code() const { return m_pCode; }
    UINT                    Size() const { return m_uSize; }
    ID3D11ShaderReflection* Reflection() const { return m_pReflection; }
    const char*             Errors() const { return m_szErrors; }

private:
    ko_graph_dx11::CRenderDeviceD3D11& m_rDevice;
    bool                    m_bOk         = false;
    ID3D10Blob*             m_pBlob       = nullptr;
    const void*             m_pCode       = nullptr;
    UINT                    m_uSize       = 0;
    ID3D11ShaderReflection* m_pReflection = nullptr;
    char                    m_szErrors[2048];
};

// A 64x64 R8G8B8A8 target cleared to zero, bound with a one-pixel viewport
// at texel (0, 0), so that a point at the origin covers exactly that texel.
class CPixelTarget
{
public:
    CPixelTarget();
    ~CPixelTarget();
    CPixelTarget(const CPixelTarget&) = delete;
    CPixelTarget& operator=(const CPixelTarget&) = delete;

    bool  Ok() const { return m_pRTV != nullptr; }
    void  Clear();
    DWORD Pixel() const; // 0xAARRGGBB of texel (0, 0)
    ID3D11Texture2D* Texture() const { return m_pTexture; }

private:
    ID3D11Texture2D*        m_pTexture = nullptr;
    ID3D11RenderTargetView* m_pRTV     = nullptr;
};

// Draws one point list vertex (or one instance of it) with whatever is bound.
void DrawPoint(UINT uStartInstance = 0, bool bInstanced = false);

// A buffer made straight on the shared device; release it with Release().
ID3D11Buffer* MakeBuffer(UINT uBindFlags, const void* pData, UINT uBytes);

// A refusal whose check line must reach the log exactly once when Call runs.
struct RefusalCase
{
    const char*           pszCheck;
    int                   nLine;
    const char*           pszOperation; // of CRenderDeviceD3D11
    std::function<void()> Call;
};

// Runs each case under a CVerboseLog the caller holds and expects its line once.
void ExpectEachRefusalLogged(const RefusalCase* pCases, size_t uCount);

template <size_t N>
void ExpectEachRefusalLogged(const RefusalCase (&aCases)[N])
{
    ExpectEachRefusalLogged(aCases, N);
}

} // namespace ko_test
