/*
 * Wraps a real ID3D11Device so that tests can make chosen calls fail, refuse descriptions that
 * break a rule, or report different format and multisample support. The switched creation methods
 * go through _Create, which asks m_Switch first, then applies a rule if there is one, and reaches
 * the real device only when both let the call pass. The other methods mostly hand their arguments
 * straight on. Objects that reach the caller from the real device are not wrapped; the immediate
 * context is the exception, as one CForwardingD3D11Context is made in the constructor and lives as
 * long as the device.
 */
#include "fakes/ForwardingD3D11Device.h"

#include "fakes/D3D11Rules.h"

namespace ko_test
{

// pReal must not be null, since it is used at once. The wrapper takes its own reference, so the
// caller keeps the one it had and still has to release it.
CForwardingD3D11Device::CForwardingD3D11Device(ID3D11Device* pReal) : m_pReal(pReal), m_pContext(nullptr)
{
    m_pReal->AddRef();
    ID3D11DeviceContext* pRealContext = nullptr;
    // GetImmediateContext returns the context with a reference added for the caller, which is why
    // this local pointer needs a Release once the wrapper context has been built.
    m_pReal->GetImmediateContext(&pRealContext);
    // The context receives this device while m_pContext is still null, so its constructor must not
    // ask the device for the immediate context.
    m_pContext = new CForwardingD3D11Context(this, pRealContext);
    pRealContext->Release(); // the context holds its own
}

// The wrapper context goes first, while the real device is still referenced, and only then is that
// reference given back.
CForwardingD3D11Device::~CForwardingD3D11Device()
{
    // Deleted directly, whatever its reference count says. A context pointer obtained from
    // GetImmediateContext must therefore not be used once this device is gone, even if the
    // reference was never released.
    delete m_pContext;
    m_pReal->Release();
}

// The base class answers first, so the interfaces it knows lead to this wrapper.
HRESULT CForwardingD3D11Device::QueryInterface(REFIID riid, void** ppObject)
{
    HRESULT hr = CFakeUnknown<ID3D11Device>::QueryInterface(riid, ppObject);
    // Only E_NOINTERFACE falls through to the real device; any other result, failures included, is
    // returned as it is. An interface obtained by falling through belongs to the real device, so
    // calls made on it bypass the switch, the rules and the overrides here.
    return hr == E_NOINTERFACE ? m_pReal->QueryInterface(riid, ppObject) : hr;
}

// Shared gate for the switched creations. Call runs the real creation and captures the caller's
// arguments by reference, which works because it is used only before this method returns. pszRule
// is the text of a broken rule, or null when nothing was broken or no rule applies. Callers work
// it out as an argument, so the rule check has already run by the time the switch is asked.
template <typename TInterface, typename TCall>
HRESULT CForwardingD3D11Device::_Create(EFakeCall eCall, TInterface** ppObject, TCall Call, const char* pszRule)
{
    // The switch is asked on every pass through here, even when a rule goes on to refuse the call,
    // so a refused creation still uses up its turn.
    HRESULT hr = m_Switch.NextResult(eCall);
    // A failure from the switch wins over a broken rule: RefuseByRule is then not called and the
    // switch's code is returned.
    if (SUCCEEDED(hr) && m_bRules && pszRule)
        hr = RefuseByRule(FakeCallName(eCall), pszRule);
    // A success code from the switch only lets the call through; what the caller sees is the real
    // device's own result.
    if (SUCCEEDED(hr))
        return Call();
    // On a refusal the output is cleared so that the caller cannot mistake an old pointer for a
    // new object. Direct3D 11 lets creation calls pass a null output pointer just to validate
    // parameters, hence the test.
    if (ppObject)
        *ppObject = nullptr;
    return hr;
}

// An entry in m_FormatSupport replaces the real answer for that format, and the call still
// succeeds when the stored value is 0. The switch is not asked here.
HRESULT CForwardingD3D11Device::CheckFormatSupport(DXGI_FORMAT Format, UINT* pFormatSupport)
{
    // find rather than operator[], which would insert a 0 for an unknown format and turn it into
    // an override from then on.
    std::map<DXGI_FORMAT, UINT>::const_iterator it = m_FormatSupport.find(Format);
    if (it == m_FormatSupport.end())
        return m_pReal->CheckFormatSupport(Format, pFormatSupport);
    // Checked only for overridden formats; otherwise a null pointer is passed on and the real
    // device decides.
    if (!pFormatSupport)
        return E_INVALIDARG;
    *pFormatSupport = it->second;
    return S_OK;
}

// The creations the switch counts may fail before they reach the real device.
HRESULT CForwardingD3D11Device::CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                             ID3D11Buffer** ppBuffer)
{
    // A null description skips BufferRule, which needs a reference, and is left for the real
    // device to judge. The rule is given this wrapper, not m_pReal, so whatever it asks of the
    // device is answered with the overrides in force.
    return _Create(EFakeCall::CreateBuffer, ppBuffer,
                   [&] { return m_pReal->CreateBuffer(pDesc, pInitialData, ppBuffer); },
                   m_bRules ? (pDesc ? BufferRule(this, *pDesc, pInitialData) : nullptr) : nullptr);
}
// Goes straight to the real device: neither the switch nor m_bRules affects 1D textures.
HRESULT CForwardingD3D11Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc,
                                                const D3D11_SUBRESOURCE_DATA* pInitialData,
                                                ID3D11Texture1D** ppTexture1D)
{ return m_pReal->CreateTexture1D(pDesc, pInitialData, ppTexture1D); }
HRESULT CForwardingD3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                                const D3D11_SUBRESOURCE_DATA* pInitialData,
                                                ID3D11Texture2D** ppTexture2D)
{
    // The rule learns about multisample support through _QualityLevels instead of
    // CheckMultisampleQualityLevels, so its questions see the overrides but do not touch the
    // switch. As with buffers, a null description skips the rule.
    return _Create(EFakeCall::CreateTexture2D, ppTexture2D,
                   [&] { return m_pReal->CreateTexture2D(pDesc, pInitialData, ppTexture2D); },
                   m_bRules && pDesc ? TextureRule([this](DXGI_FORMAT eFormat, UINT uCount) { return _QualityLevels(eFormat, uCount); },
                                                     *pDesc, pInitialData)
                                       : nullptr);
}
// Not switched and not checked by a rule, like the 1D case.
HRESULT CForwardingD3D11Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc,
                                                const D3D11_SUBRESOURCE_DATA* pInitialData,
                                                ID3D11Texture3D** ppTexture3D)
{ return m_pReal->CreateTexture3D(pDesc, pInitialData, ppTexture3D); }
HRESULT CForwardingD3D11Device::CreateShaderResourceView(ID3D11Resource* pResource,
                                                         const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                                         ID3D11ShaderResourceView** ppSRView)
{
    // Unlike the buffer and texture rules, the view rules receive pDesc as a pointer, null
    // included, because Direct3D 11 accepts a null view description and then derives the view from
    // the resource.
    return _Create(EFakeCall::CreateShaderResourceView, ppSRView,
                   [&] { return m_pReal->CreateShaderResourceView(pResource, pDesc, ppSRView); },
                   m_bRules ? ShaderResourceViewRule(pResource, pDesc) : nullptr);
}
HRESULT CForwardingD3D11Device::CreateUnorderedAccessView(ID3D11Resource* pResource,
                                                          const D3D11_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                                                          ID3D11UnorderedAccessView** ppUAView)
{
    return _Create(EFakeCall::CreateUnorderedAccessView, ppUAView,
                   [&] { return m_pReal->CreateUnorderedAccessView(pResource, pDesc, ppUAView); },
                   m_bRules ? UnorderedAccessViewRule(pResource, pDesc) : nullptr);
}
HRESULT CForwardingD3D11Device::CreateRenderTargetView(ID3D11Resource* pResource,
                                                       const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                       ID3D11RenderTargetView** ppRTView)
{
    return _Create(EFakeCall::CreateRenderTargetView, ppRTView,
                   [&] { return m_pReal->CreateRenderTargetView(pResource, pDesc, ppRTView); },
                   m_bRules ? RenderTargetViewRule(pResource, pDesc) : nullptr);
}
HRESULT CForwardingD3D11Device::CreateDepthStencilView(ID3D11Resource* pResource,
                                                       const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                                       ID3D11DepthStencilView** ppDepthStencilView)
{
    return _Create(EFakeCall::CreateDepthStencilView, ppDepthStencilView,
                   [&] { return m_pReal->CreateDepthStencilView(pResource, pDesc, ppDepthStencilView); },
                   m_bRules ? DepthStencilViewRule(pResource, pDesc) : nullptr);
}
HRESULT CForwardingD3D11Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                                  const void* pShaderBytecodeWithInputSignature,
                                                  SIZE_T BytecodeLength, ID3D11InputLayout** ppInputLayout)
{
    // No rule text is passed from here, so only the switch can stop this call before the real
    // device sees it.
    return _Create(EFakeCall::CreateInputLayout, ppInputLayout, [&] {
        return m_pReal->CreateInputLayout(pInputElementDescs, NumElements, pShaderBytecodeWithInputSignature,
                                          BytecodeLength, ppInputLayout);
    });
}
HRESULT CForwardingD3D11Device::CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                   ID3D11ClassLinkage* pClassLinkage,
                                                   ID3D11VertexShader** ppVertexShader)
{
    return _Create(EFakeCall::CreateVertexShader, ppVertexShader,
                   [&] { return m_pReal->CreateVertexShader(pShaderBytecode, BytecodeLength, pClassLinkage,
                                                            ppVertexShader); });
}
// Of the shader stages, only vertex and pixel shaders go through the switch; geometry, hull,
// domain and compute shaders are forwarded directly.
HRESULT CForwardingD3D11Device::CreateGeometryShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                     ID3D11ClassLinkage* pClassLinkage,
                                                     ID3D11GeometryShader** ppGeometryShader)
{ return m_pReal->CreateGeometryShader(pShaderBytecode, BytecodeLength, pClassLinkage, ppGeometryShader); }
HRESULT CForwardingD3D11Device::CreateGeometryShaderWithStreamOutput(const void* pShaderBytecode,
    SIZE_T BytecodeLength, const D3D11_SO_DECLARATION_ENTRY* pSODeclaration, UINT NumEntries,
    const UINT* pBufferStrides, UINT NumStrides, UINT RasterizedStream, ID3D11ClassLinkage* pClassLinkage,
    ID3D11GeometryShader** ppGeometryShader)
{
    return m_pReal->CreateGeometryShaderWithStreamOutput(pShaderBytecode, BytecodeLength, pSODeclaration, NumEntries,
                                                         pBufferStrides, NumStrides, RasterizedStream, pClassLinkage,
                                                         ppGeometryShader);
}
HRESULT CForwardingD3D11Device::CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                  ID3D11ClassLinkage* pClassLinkage, ID3D11PixelShader** ppPixelShader)
{
    return _Create(EFakeCall::CreatePixelShader, ppPixelShader,
                   [&] { return m_pReal->CreatePixelShader(pShaderBytecode, BytecodeLength, pClassLinkage,
                                                           ppPixelShader); });
}
HRESULT CForwardingD3D11Device::CreateHullShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage, ID3D11HullShader** ppHullShader)
{ return m_pReal->CreateHullShader(pShaderBytecode, BytecodeLength, pClassLinkage, ppHullShader); }
HRESULT CForwardingD3D11Device::CreateDomainShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                   ID3D11ClassLinkage* pClassLinkage,
                                                   ID3D11DomainShader** ppDomainShader)
{ return m_pReal->CreateDomainShader(pShaderBytecode, BytecodeLength, pClassLinkage, ppDomainShader); }
HRESULT CForwardingD3D11Device::CreateComputeShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                    ID3D11ClassLinkage* pClassLinkage,
                                                    ID3D11ComputeShader** ppComputeShader)
{ return m_pReal->CreateComputeShader(pShaderBytecode, BytecodeLength, pClassLinkage, ppComputeShader); }
HRESULT CForwardingD3D11Device::CreateClassLinkage(ID3D11ClassLinkage** ppLinkage)
{ return m_pReal->CreateClassLinkage(ppLinkage); }
HRESULT CForwardingD3D11Device::CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                                 ID3D11BlendState** ppBlendState)
{
    return _Create(EFakeCall::CreateBlendState, ppBlendState,
                   [&] { return m_pReal->CreateBlendState(pBlendStateDesc, ppBlendState); });
}
HRESULT CForwardingD3D11Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                                        ID3D11DepthStencilState** ppDepthStencilState)
{
    return _Create(EFakeCall::CreateDepthStencilState, ppDepthStencilState,
                   [&] { return m_pReal->CreateDepthStencilState(pDepthStencilDesc, ppDepthStencilState); });
}
HRESULT CForwardingD3D11Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                                      ID3D11RasterizerState** ppRasterizerState)
{
    return _Create(EFakeCall::CreateRasterizerState, ppRasterizerState,
                   [&] { return m_pReal->CreateRasterizerState(pRasterizerDesc, ppRasterizerState); });
}
HRESULT CForwardingD3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                                   ID3D11SamplerState** ppSamplerState)
{
    return _Create(EFakeCall::CreateSamplerState, ppSamplerState,
                   [&] { return m_pReal->CreateSamplerState(pSamplerDesc, ppSamplerState); });
}
HRESULT CForwardingD3D11Device::CreateQuery(const D3D11_QUERY_DESC* pQueryDesc, ID3D11Query** ppQuery)
{ return _Create(EFakeCall::CreateQuery, ppQuery, [&] { return m_pReal->CreateQuery(pQueryDesc, ppQuery); }); }
// Forwarded without asking the switch, so a failure set up for CreateQuery does not affect
// predicates.
HRESULT CForwardingD3D11Device::CreatePredicate(const D3D11_QUERY_DESC* pPredicateDesc, ID3D11Predicate** ppPredicate)
{ return m_pReal->CreatePredicate(pPredicateDesc, ppPredicate); }
HRESULT CForwardingD3D11Device::CreateCounter(const D3D11_COUNTER_DESC* pCounterDesc, ID3D11Counter** ppCounter)
{ return m_pReal->CreateCounter(pCounterDesc, ppCounter); }
// The caller gets the real deferred context, not a CForwardingD3D11Context, so what is recorded on
// it does not pass through the wrapper.
HRESULT CForwardingD3D11Device::CreateDeferredContext(UINT ContextFlags, ID3D11DeviceContext** ppDeferredContext)
{ return m_pReal->CreateDeferredContext(ContextFlags, ppDeferredContext); }
HRESULT CForwardingD3D11Device::OpenSharedResource(HANDLE hResource, REFIID ReturnedInterface, void** ppResource)
{ return m_pReal->OpenSharedResource(hResource, ReturnedInterface, ppResource); }
// The switch comes first, then an override for the exact pair of format and sample count, then the
// real device. With an entry of 0 for DXGI_FORMAT_R8G8B8A8_UNORM at 4 samples, that query returns
// S_OK with 0 levels, meaning unsupported, while the same format at 2 samples still gets the real
// answer.
HRESULT CForwardingD3D11Device::CheckMultisampleQualityLevels(DXGI_FORMAT Format, UINT SampleCount,
                                                              UINT* pNumQualityLevels)
{
    HRESULT hr = m_Switch.NextResult(EFakeCall::CheckMultisampleQualityLevels);
    // On this path *pNumQualityLevels is left as it was, so the caller must check the result
    // before reading it.
    if (FAILED(hr))
        return hr;
    std::map<std::pair<DXGI_FORMAT, UINT>, UINT>::const_iterator it =
        m_QualityLevels.find(std::make_pair(Format, SampleCount));
    if (it == m_QualityLevels.end())
        return m_pReal->CheckMultisampleQualityLevels(Format, SampleCount, pNumQualityLevels);
    if (!pNumQualityLevels)
        return E_INVALIDARG;
    *pNumQualityLevels = it->second;
    return S_OK;
}
// Same lookup as CheckMultisampleQualityLevels but without the switch, so that a rule check
// neither uses up a scripted result nor fails because of one. The two must keep the same order of
// override before real device, or the rules would judge textures by other levels than callers are
// told.
UINT CForwardingD3D11Device::_QualityLevels(DXGI_FORMAT eFormat, UINT uSampleCount)
{
    std::map<std::pair<DXGI_FORMAT, UINT>, UINT>::const_iterator it =
        m_QualityLevels.find(std::make_pair(eFormat, uSampleCount));
    UINT uLevels = 0;
    // A failed query counts as 0 levels, and the value is reset in case the call wrote something
    // before failing.
    if (it != m_QualityLevels.end())
        uLevels = it->second;
    else if (FAILED(m_pReal->CheckMultisampleQualityLevels(eFormat, uSampleCount, &uLevels)))
        uLevels = 0;
    return uLevels;
}
void CForwardingD3D11Device::CheckCounterInfo(D3D11_COUNTER_INFO* pCounterInfo)
{ m_pReal->CheckCounterInfo(pCounterInfo); }
HRESULT CForwardingD3D11Device::CheckCounter(const D3D11_COUNTER_DESC* pDesc, D3D11_COUNTER_TYPE* pType,
                                             UINT* pActiveCounters, LPSTR szName, UINT* pNameLength, LPSTR szUnits,
                                             UINT* pUnitsLength, LPSTR szDescription, UINT* pDescriptionLength)
{
    return m_pReal->CheckCounter(pDesc, pType, pActiveCounters, szName, pNameLength, szUnits, pUnitsLength,
                                 szDescription, pDescriptionLength);
}
HRESULT CForwardingD3D11Device::CheckFeatureSupport(D3D11_FEATURE Feature, void* pFeatureSupportData,
                                                    UINT FeatureSupportDataSize)
{ return m_pReal->CheckFeatureSupport(Feature, pFeatureSupportData, FeatureSupportDataSize); }
// Private data is kept on the real device, so anything set through this wrapper is also visible to
// code that holds the real device, and the other way round.
HRESULT CForwardingD3D11Device::GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData)
{ return m_pReal->GetPrivateData(guid, pDataSize, pData); }
HRESULT CForwardingD3D11Device::SetPrivateData(REFGUID guid, UINT DataSize, const void* pData)
{ return m_pReal->SetPrivateData(guid, DataSize, pData); }
HRESULT CForwardingD3D11Device::SetPrivateDataInterface(REFGUID guid, const IUnknown* pData)
{ return m_pReal->SetPrivateDataInterface(guid, pData); }
D3D_FEATURE_LEVEL CForwardingD3D11Device::GetFeatureLevel()
{ return m_pReal->GetFeatureLevel(); }
UINT CForwardingD3D11Device::GetCreationFlags()
{ return m_pReal->GetCreationFlags(); }
// Reports the state of the real device only; failures produced by the switch do not show up here.
HRESULT CForwardingD3D11Device::GetDeviceRemovedReason()
{ return m_pReal->GetDeviceRemovedReason(); }
// Hands out the same wrapper context each time, so work on the immediate context passes through it
// as well. The pointer must not be null, as it is written without a test.
void CForwardingD3D11Device::GetImmediateContext(ID3D11DeviceContext** ppImmediateContext)
{
    *ppImmediateContext = m_pContext;
    // COM getters return a reference the caller owns, so each call here has to be matched by a
    // Release.
    m_pContext->AddRef();
}
HRESULT CForwardingD3D11Device::SetExceptionMode(UINT RaiseFlags)
{ return m_pReal->SetExceptionMode(RaiseFlags); }
UINT CForwardingD3D11Device::GetExceptionMode()
{ return m_pReal->GetExceptionMode(); }

} // namespace ko_test
