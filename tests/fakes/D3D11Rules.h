// Direct3D 11's documented rules for descriptions and calls, as the Windows
// runtime and its debug layer apply them. Wine accepts much that Windows
// refuses; the fake device and the forwarding device (which sits in front of
// Wine's) both ask these checks first and refuse a broken call with
// E_INVALIDARG, naming the rule on stderr, so that every test sees Windows'
// rules. Each check answers the rule broken, or null when the call is valid.
#pragma once

#include <d3d11.h>

#include <functional>
#include <string>
#include <vector>

namespace ko_test
{

// The quality levels a device reports for a format and sample count (asked
// past its failure switch), and the constant-buffer options of the device
// whose creation is checked.
typedef std::function<UINT(DXGI_FORMAT eFormat, UINT uSampleCount)> FQualityLevels;
const char* TextureRule(const FQualityLevels& rQualityLevels, const D3D11_TEXTURE2D_DESC& rDesc,
                        const D3D11_SUBRESOURCE_DATA* pInitialData);
const char* BufferRule(ID3D11Device* pDevice, const D3D11_BUFFER_DESC& rDesc,
                       const D3D11_SUBRESOURCE_DATA* pInitialData);
// Views against their resource (a null description: the resource's own).
const char* ShaderResourceViewRule(ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc);
const char* RenderTargetViewRule(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc);
const char* DepthStencilViewRule(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc);
const char* UnorderedAccessViewRule(ID3D11Resource* pResource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* pDesc);
// Context calls.
const char* MapRule(ID3D11Resource* pResource, D3D11_MAP eMapType);
const char* RenderTargetsRule(UINT uViews, ID3D11RenderTargetView* const* ppViews, ID3D11DepthStencilView* pDepth);
const char* ConstantBuffers1Rule(UINT uBuffers, const UINT* puFirstConstant, const UINT* puNumConstants);

// Reports a refusal: "D3D11 rule refused <call>: <rule>" on stderr and in
// RuleRefusals(); answers E_INVALIDARG.
HRESULT RefuseByRule(const char* pszCall, const char* pszRule);

// Every refusal since the last ClearRuleRefusals, as "<call>: <rule>".
const std::vector<std::string>& RuleRefusals();
void                            ClearRuleRefusals();

// Formats sharing one typeless family (a format without one is its own).
DXGI_FORMAT FormatFamily(DXGI_FORMAT eFormat);

} // namespace ko_test
