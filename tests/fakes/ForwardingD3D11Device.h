// A real Direct3D 11 device behind a thin fake: every call goes to the real
// device, except the answers a test changes and the descriptions that
// Direct3D's rules refuse on Windows (fakes/D3D11Rules.h; Wine's device
// accepts many of them). For what Wine's device answers
// differently from a driver's (CheckFormatSupport never reports a
// multisample resolve) and for creations that fail (the fakes' failure
// switch), while the rest must still really render. Interfaces other than
// ID3D11Device are the real device's, so DXGI makes swap chains for it. Its
// immediate context is a CForwardingD3D11Context in front of the real one.
#pragma once

#include <d3d11.h>

#include <map>
#include <utility>

#include "fakes/FakeFailureSwitch.h"
#include "fakes/FakeUnknown.h"
#include "fakes/ForwardingD3D11Context.h"

namespace ko_test
{

// AddRef and Release are not declared here, so the reference count comes from the base, while
// QueryInterface and the device methods are overridden. What a test sets lives in two answer
// tables, one flag and one failure switch. They belong to this object alone, so two fakes in front
// of the same real device can answer differently.
class CForwardingD3D11Device : public CFakeUnknown<ID3D11Device>
{
public:
    // Holds one reference on pReal until it goes.
    explicit CForwardingD3D11Device(ID3D11Device* pReal);

    // CheckFormatSupport answers uSupport for eFormat from now on.
    void SetFormatSupport(DXGI_FORMAT eFormat, UINT uSupport) { m_FormatSupport[eFormat] = uSupport; }
    // CheckMultisampleQualityLevels answers uLevels for eFormat and
    // uSampleCount from now on (Wine answers 1 for every format).
    void SetQualityLevels(DXGI_FORMAT eFormat, UINT uSampleCount, UINT uLevels)
    {
        // The key is the pair, so an answer for 4 samples says nothing about 8 samples of the same
        // format. Setting the same pair again replaces the earlier answer.
        m_QualityLevels[std::make_pair(eFormat, uSampleCount)] = uLevels;
    }
    // Drops the multisample answers only. What SetFormatSupport stored stays for the life of the
    // object, since no method here clears that table.
    void ClearQualityLevels() { m_QualityLevels.clear(); }
    // Direct3D's rules are checked, by the device and its context, unless
    // turned off.
    void EnforceRules(bool bEnforce) { m_bRules = bEnforce; }
    // The flag starts as true, so a test that hands over a refused description on purpose has to
    // call EnforceRules(false) first.
    bool RulesEnforced() const { return m_bRules; }

    // The failure switch over the creating methods the fakes count (a failed
    // call makes nothing and reaches no further); calls are counted either way.
    UINT Calls(EFakeCall eCall) const { return m_Switch.Calls(eCall); }
    // Counts and planned failures both live in m_Switch. A test that wants to measure one step
    // resets the counts just before it and reads Calls after it.
    void ResetCounts() { m_Switch.ResetCounts(); }
    // hr is the result the failing call gives its caller. Failures are set per kind of call, so
    // making one kind of creation fail leaves the others working.
    void FailCall(EFakeCall eCall, HRESULT hr, UINT uNth = 0) { m_Switch.FailCall(eCall, hr, uNth); }
    // Takes back what FailCall set for the same kind of call. Other kinds keep their planned
    // failures.
    void StopFailing(EFakeCall eCall) { m_Switch.StopFailing(eCall); }

    // Handing out the real device's other interfaces has a price: work done through such a pointer
    // does not come back here, so it meets neither the changed answers nor the failure switch.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override;

    // The creating methods come in three steps: the failure switch, then the rules while they are
    // on, then the real device.
    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                           ID3D11Buffer** ppBuffer) override;
    HRESULT STDMETHODCALLTYPE CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture1D** ppTexture1D) override;
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture2D** ppTexture2D) override;
    HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture3D** ppTexture3D) override;
    // The view methods pass pResource on to the real device, so it has to be a resource of that
    // device. Those created through this object qualify.
    HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource* pResource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                                       ID3D11ShaderResourceView** ppSRView) override;
    HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D11Resource* pResource,
                                                        const D3D11_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                                                        ID3D11UnorderedAccessView** ppUAView) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* pResource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                     ID3D11RenderTargetView** ppRTView) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource* pResource,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                                     ID3D11DepthStencilView** ppDepthStencilView) override;
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                                const void* pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
                                                ID3D11InputLayout** ppInputLayout) override;
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage,
                                                 ID3D11VertexShader** ppVertexShader) override;
    HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                   ID3D11ClassLinkage* pClassLinkage,
                                                   ID3D11GeometryShader** ppGeometryShader) override;
    HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(const void* pShaderBytecode, SIZE_T BytecodeLength,
        const D3D11_SO_DECLARATION_ENTRY* pSODeclaration, UINT NumEntries, const UINT* pBufferStrides,
        UINT NumStrides, UINT RasterizedStream, ID3D11ClassLinkage* pClassLinkage,
        ID3D11GeometryShader** ppGeometryShader) override;
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                ID3D11ClassLinkage* pClassLinkage,
                                                ID3D11PixelShader** ppPixelShader) override;
    HRESULT STDMETHODCALLTYPE CreateHullShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                               ID3D11ClassLinkage* pClassLinkage,
                                               ID3D11HullShader** ppHullShader) override;
    HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage,
                                                 ID3D11DomainShader** ppDomainShader) override;
    HRESULT STDMETHODCALLTYPE CreateComputeShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                  ID3D11ClassLinkage* pClassLinkage,
                                                  ID3D11ComputeShader** ppComputeShader) override;
    HRESULT STDMETHODCALLTYPE CreateClassLinkage(ID3D11ClassLinkage** ppLinkage) override;
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                               ID3D11BlendState** ppBlendState) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                                      ID3D11DepthStencilState** ppDepthStencilState) override;
    HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                                    ID3D11RasterizerState** ppRasterizerState) override;
    HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                                 ID3D11SamplerState** ppSamplerState) override;
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* pQueryDesc, ID3D11Query** ppQuery) override;
    HRESULT STDMETHODCALLTYPE CreatePredicate(const D3D11_QUERY_DESC* pPredicateDesc,
                                              ID3D11Predicate** ppPredicate) override;
    HRESULT STDMETHODCALLTYPE CreateCounter(const D3D11_COUNTER_DESC* pCounterDesc, ID3D11Counter** ppCounter) override;
    HRESULT STDMETHODCALLTYPE CreateDeferredContext(UINT ContextFlags,
                                                    ID3D11DeviceContext** ppDeferredContext) override;
    HRESULT STDMETHODCALLTYPE OpenSharedResource(HANDLE hResource, REFIID ReturnedInterface,
                                                 void** ppResource) override;
    // A format in m_FormatSupport gets the stored bits. Any other format gets the real device's
    // answer, so a test has to set only the formats it cares about.
    HRESULT STDMETHODCALLTYPE CheckFormatSupport(DXGI_FORMAT Format, UINT* pFormatSupport) override;
    // Looks for the exact pair of format and sample count. A pair that no test set is answered by
    // the real device.
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(DXGI_FORMAT Format, UINT SampleCount,
                                                            UINT* pNumQualityLevels) override;
    void STDMETHODCALLTYPE CheckCounterInfo(D3D11_COUNTER_INFO* pCounterInfo) override;
    HRESULT STDMETHODCALLTYPE CheckCounter(const D3D11_COUNTER_DESC* pDesc, D3D11_COUNTER_TYPE* pType,
                                           UINT* pActiveCounters, LPSTR szName, UINT* pNameLength, LPSTR szUnits,
                                           UINT* pUnitsLength, LPSTR szDescription, UINT* pDescriptionLength) override;
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D11_FEATURE Feature, void* pFeatureSupportData,
                                                  UINT FeatureSupportDataSize) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData) override;
    // Private data goes to the real device as well, so it is shared with everyone else who uses
    // that device and outlives this object.
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT DataSize, const void* pData) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* pData) override;
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override;
    UINT STDMETHODCALLTYPE GetCreationFlags() override;
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override;
    // Hands out the forwarding context, so that state and draw calls pass the fake too. By the
    // interface's contract the caller owns a reference on it and has to release it.
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) override;
    HRESULT STDMETHODCALLTYPE SetExceptionMode(UINT RaiseFlags) override;
    UINT STDMETHODCALLTYPE GetExceptionMode() override;

protected:
    // Protected, so that nobody outside can delete the object or put it on the stack. It ends when
    // its last reference is released.
    ~CForwardingD3D11Device() override;

private:
    // The shared body of the creating methods: eCall is the kind that is counted and looked up in
    // the switch, Call is the callable that does the creation. pszRule stays null when no rule is
    // broken. The template's body is not in this header, so only the source that defines it can
    // use it.
    template <typename TInterface, typename TCall>
    HRESULT _Create(EFakeCall eCall, TInterface** ppObject, TCall Call, const char* pszRule = nullptr);
    // Gives the count as a plain value instead of an HRESULT and an out pointer, so a caller
    // inside the class cannot tell a failed query from zero levels.
    UINT    _QualityLevels(DXGI_FORMAT eFormat, UINT uSampleCount); // past the switch

    // The target of the forwarded calls. The pointer is raw, so the reference that the constructor
    // takes has to be given back by hand in the destructor.
    ID3D11Device*              m_pReal;
    // Raw as well, and made once: everyone who asks for the immediate context has to meet the same
    // object.
    CForwardingD3D11Context*    m_pContext; // in front of the real immediate context
    bool                        m_bRules = true;
    // An entry of 0 is still an entry: "no support" set by a test and "nothing set" are two
    // different states of this table.
    std::map<DXGI_FORMAT, UINT> m_FormatSupport;
    // Keyed by format and sample count. One format set for 2, 4 and 8 samples takes three entries.
    std::map<std::pair<DXGI_FORMAT, UINT>, UINT> m_QualityLevels;
    // Holds the call counts and the failures to come. The counting methods above only pass their
    // arguments on to it.
    CFakeFailureSwitch          m_Switch;
};

} // namespace ko_test
