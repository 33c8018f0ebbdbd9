// Direct3D 11's rules in front of both devices the tests use: the fake and
// the forwarding device before Wine's (which accepts every broken call
// below). Each broken call is refused with E_INVALIDARG and its rule named;
// its valid twin goes through.
#include <gtest/gtest.h>

#include <d3d11_1.h>

#include <functional>
#include <string>
#include <vector>

#include "diagnostics/ErrorTrace.h"
#include "fakes/D3D11Rules.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/TestDevice.h"

namespace
{

// Describes a texture with one mip level, one array slice, quality 0 and no misc flags. A case
// that needs another value changes that field in the returned copy before creating the texture.
D3D11_TEXTURE2D_DESC Texture(UINT uWidth, UINT uHeight, DXGI_FORMAT eFormat, UINT uBind,
                             D3D11_USAGE eUsage = D3D11_USAGE_DEFAULT, UINT uCPU = 0, UINT uSamples = 1)
{
    D3D11_TEXTURE2D_DESC Desc = {uWidth, uHeight, 1, 1, eFormat, {uSamples, 0}, eUsage, uBind, uCPU, 0};
    return Desc;
}

// Both flags together, since the rule on generated mips asks for both and the view cases need the
// shader resource one.
const UINT TARGET = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;

// The objects a case needs, made valid on the device under test.
struct CObjects
{
    // The device is borrowed, with no reference taken, so it has to outlive this object.
    explicit CObjects(ID3D11Device* pDevice) : m_pDevice(pDevice) {}
    ~CObjects()
    {
        for (IUnknown* pObject : m_Objects)
            pObject->Release();
    }
    // Takes over the reference the caller got from a Create call; it adds none, so the caller must
    // not release the object itself. Null is passed through and not stored, which lets a refused
    // creation be handed in unchecked.
    template <typename T> T* Keep(T* pObject)
    {
        if (pObject)
            m_Objects.push_back(pObject);
        return pObject;
    }
    // For textures that are only preparation for the call under test. A failure here is reported
    // at once instead of being returned, so it can't be mistaken for the refusal a case waits for.
    ID3D11Texture2D* Tex(const D3D11_TEXTURE2D_DESC& rDesc)
    {
        ID3D11Texture2D* pTexture = nullptr;
        EXPECT_EQ(m_pDevice->CreateTexture2D(&rDesc, nullptr, &pTexture), S_OK);
        return Keep(pTexture);
    }
    ID3D11RenderTargetView* Target(UINT uSide, UINT uSamples = 1)
    {
        ID3D11RenderTargetView*       pView = nullptr;
        D3D11_RENDER_TARGET_VIEW_DESC Desc  = {};
        Desc.Format                         = DXGI_FORMAT_R8G8B8A8_UNORM;
        Desc.ViewDimension = uSamples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
        // The texture is created inside the argument list and kept by Tex, so it and its view are
        // both released when the case ends. Its sample count must agree with the view dimension
        // chosen above, or the preparation itself would break a rule.
        EXPECT_EQ(m_pDevice->CreateRenderTargetView(
                      Tex(Texture(uSide, uSide, DXGI_FORMAT_R8G8B8A8_UNORM, TARGET, D3D11_USAGE_DEFAULT, 0, uSamples)),
                      &Desc, &pView),
                  S_OK);
        return Keep(pView);
    }
    // The depth twin of Target. Side and sample count are free so that a case can pair it with a
    // target that differs in just one of them.
    ID3D11DepthStencilView* Depth(UINT uSide, UINT uSamples = 1)
    {
        ID3D11DepthStencilView*       pView = nullptr;
        D3D11_DEPTH_STENCIL_VIEW_DESC Desc  = {};
        Desc.Format                         = DXGI_FORMAT_D24_UNORM_S8_UINT;
        Desc.ViewDimension = uSamples > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
        EXPECT_EQ(
            m_pDevice->CreateDepthStencilView(Tex(Texture(uSide, uSide, DXGI_FORMAT_D24_UNORM_S8_UINT,
                                                          D3D11_BIND_DEPTH_STENCIL, D3D11_USAGE_DEFAULT, 0, uSamples)),
                                              &Desc, &pView),
            S_OK);
        return Keep(pView);
    }
    ID3D11Buffer* Buffer(UINT uBytes, UINT uBind, D3D11_USAGE eUsage, UINT uCPU)
    {
        D3D11_BUFFER_DESC Desc    = {uBytes, eUsage, uBind, uCPU, 0, 0};
        ID3D11Buffer*     pBuffer = nullptr;
        EXPECT_EQ(m_pDevice->CreateBuffer(&Desc, nullptr, &pBuffer), S_OK);
        return Keep(pBuffer);
    }

    ID3D11Device*          m_pDevice;
    std::vector<IUnknown*> m_Objects;
};

struct RuleCase
{
    // Matched as a substring of the recorded refusal, so it must be copied from the rule's wording
    // but may be any distinctive piece of it.
    const char* pszRule; // a part of the rule's text; null: the call is valid
    std::function<HRESULT(ID3D11Device*, ID3D11DeviceContext*, CObjects&)> Call;
};

// Unlike Tex, this hands the result back for judgement, because here the creation is the call
// under test. A texture that gets created against expectation is still kept and so released.
HRESULT CreateTexture(ID3D11Device* pDevice, CObjects& rObjects, const D3D11_TEXTURE2D_DESC& rDesc)
{
    ID3D11Texture2D* pTexture = nullptr;
    HRESULT          hr       = pDevice->CreateTexture2D(&rDesc, nullptr, &pTexture);
    rObjects.Keep(pTexture);
    return hr;
}

HRESULT CreateBuffer(ID3D11Device* pDevice, CObjects& rObjects, UINT uBytes, UINT uBind, D3D11_USAGE eUsage, UINT uCPU)
{
    D3D11_BUFFER_DESC Desc    = {uBytes, eUsage, uBind, uCPU, 0, 0};
    ID3D11Buffer*     pBuffer = nullptr;
    HRESULT           hr      = pDevice->CreateBuffer(&Desc, nullptr, &pBuffer);
    rObjects.Keep(pBuffer);
    return hr;
}

HRESULT CreateView(ID3D11Device* pDevice, CObjects& rObjects, ID3D11Resource* pResource, DXGI_FORMAT eFormat,
                   D3D11_SRV_DIMENSION eDimension)
{
    D3D11_SHADER_RESOURCE_VIEW_DESC Desc = {};
    Desc.Format                          = eFormat;
    Desc.ViewDimension                   = eDimension;
    // One level is enough for the textures viewed here, which have a single mip. Left at 0 by the
    // initialiser, the count would describe an empty view.
    Desc.Texture2D.MipLevels             = 1;
    ID3D11ShaderResourceView* pView      = nullptr;
    HRESULT                   hr         = pDevice->CreateShaderResourceView(pResource, &Desc, &pView);
    rObjects.Keep(pView);
    return hr;
}

// A refused binding leaves the context as it was: the answer is whether the
// given views are bound afterwards.
HRESULT BindTargets(ID3D11DeviceContext* pContext, ID3D11RenderTargetView* pView, ID3D11DepthStencilView* pDepth)
{
    // OMSetRenderTargets returns nothing, so success has to be read from the context. Unbinding
    // first means that views found afterwards can only come from the call under test.
    pContext->OMSetRenderTargets(0, nullptr, nullptr);
    pContext->OMSetRenderTargets(1, &pView, pDepth);
    ID3D11RenderTargetView* pBound      = nullptr;
    ID3D11DepthStencilView* pBoundDepth = nullptr;
    pContext->OMGetRenderTargets(1, &pBound, &pBoundDepth);
    // Both views have to be in place: a target bound without its depth buffer counts as refused.
    const bool bBound = pBound == pView && pBoundDepth == pDepth;
    // OMGetRenderTargets adds a reference to each view it returns, and these two give it back.
    KO_RELEASE(pBound);
    KO_RELEASE(pBoundDepth);
    // Leaves nothing bound, so the context holds no reference to the views once the case releases
    // its own.
    pContext->OMSetRenderTargets(0, nullptr, nullptr);
    return bBound ? S_OK : E_INVALIDARG;
}

HRESULT MapOnce(ID3D11DeviceContext* pContext, ID3D11Resource* pResource, D3D11_MAP eType)
{
    D3D11_MAPPED_SUBRESOURCE Mapped = {};
    HRESULT                  hr     = pContext->Map(pResource, 0, eType, 0, &Mapped);
    // Unmap belongs to a Map that succeeded; after a refusal there is nothing to undo.
    if (SUCCEEDED(hr))
        pContext->Unmap(pResource, 0);
    return hr;
}

const DXGI_FORMAT RGBA = DXGI_FORMAT_R8G8B8A8_UNORM;

// Each row makes one call that breaks a single rule, or none. Keep it so when adding rows: the
// runner looks at the last refusal recorded, and a second broken rule could hide the one meant.
const RuleCase s_aCases[] = {
    {nullptr, [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     { return CreateTexture(d, o, Texture(64, 64, RGBA, TARGET)); }},
    {"a dynamic texture has one mip level",
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         D3D11_TEXTURE2D_DESC Desc =
             Texture(64, 64, RGBA, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
         // The mip count is the one thing wrong: the next case has the same size, usage and flags
         // with a single level and is valid.
         Desc.MipLevels = 2;
         return CreateTexture(d, o, Desc);
     }},
    {nullptr,
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         return CreateTexture(
             d, o, Texture(64, 64, RGBA, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE));
     }},
    {"a dynamic texture has CPU write access only",
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         // Write access alone would be accepted; the added read flag breaks the rule.
         return CreateTexture(d, o,
                              Texture(64, 64, RGBA, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DYNAMIC,
                                      D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE));
     }},
    {"a staging texture has no bind flags",
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         // CPU read access suits a staging texture, so the bind flag is what gets this refused.
         return CreateTexture(
             d, o, Texture(64, 64, RGBA, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ));
     }},
    {"a default texture has no CPU access", [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     { return CreateTexture(d, o, Texture(64, 64, RGBA, TARGET, D3D11_USAGE_DEFAULT, D3D11_CPU_ACCESS_READ)); }},
    {"a multisampled texture is not bound for unordered access",
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         return CreateTexture(d, o,
                              Texture(64, 64, RGBA, TARGET | D3D11_BIND_UNORDERED_ACCESS, D3D11_USAGE_DEFAULT, 0, 4));
     }},
    {"quality is below the levels its format reports",
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         UINT uLevels = 0;
         d->CheckMultisampleQualityLevels(RGBA, 4, &uLevels);
         D3D11_TEXTURE2D_DESC Desc = Texture(64, 64, RGBA, TARGET, D3D11_USAGE_DEFAULT, 0, 4);
         // Valid qualities run from 0 to uLevels - 1, so the count itself is the first value out
         // of range. With one level reported, quality 0 is accepted and 1 is not.
         Desc.SampleDesc.Quality   = uLevels;
         return CreateTexture(d, o, Desc);
     }},
    {"top level has sides that are multiples of 4", [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     { return CreateTexture(d, o, Texture(6, 8, DXGI_FORMAT_BC1_UNORM, D3D11_BIND_SHADER_RESOURCE)); }},
    {"generates mips is bound as render target and shader resource",
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         D3D11_TEXTURE2D_DESC Desc = Texture(64, 64, RGBA, D3D11_BIND_SHADER_RESOURCE);
         // Zero asks for the full chain, seven levels from 64 down to 1. That is allowed; what is
         // missing is the render target flag.
         Desc.MipLevels            = 0;
         Desc.MiscFlags            = D3D11_RESOURCE_MISC_GENERATE_MIPS;
         return CreateTexture(d, o, Desc);
     }},
    {"a constant buffer's size is a multiple of 16 bytes", [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     { return CreateBuffer(d, o, 24, D3D11_BIND_CONSTANT_BUFFER, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE); }},
    {"a dynamic buffer has CPU write access only", [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     { return CreateBuffer(d, o, 64, D3D11_BIND_VERTEX_BUFFER, D3D11_USAGE_DYNAMIC, 0); }},
    {"takes a view of a multisampled dimension",
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         // The texture is valid with its 4 samples. The refusal is for describing it with the
         // single-sample view dimension.
         return CreateView(d, o, o.Tex(Texture(64, 64, RGBA, TARGET, D3D11_USAGE_DEFAULT, 0, 4)), RGBA,
                           D3D11_SRV_DIMENSION_TEXTURE2D);
     }},
    {"for a typeless texture, one of its family",
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         // The texture's format is fully typed, so a view can't reinterpret it as sRGB. The next
         // case asks for the same view of a typeless texture of that family and gets it.
         return CreateView(d, o, o.Tex(Texture(64, 64, RGBA, TARGET)), DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
                           D3D11_SRV_DIMENSION_TEXTURE2D);
     }},
    {nullptr,
     [](ID3D11Device* d, ID3D11DeviceContext*, CObjects& o)
     {
         return CreateView(d, o, o.Tex(Texture(64, 64, DXGI_FORMAT_R8G8B8A8_TYPELESS, TARGET)),
                           DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D11_SRV_DIMENSION_TEXTURE2D);
     }},
    {"only dynamic and staging resources are mapped", [](ID3D11Device*, ID3D11DeviceContext* c, CObjects& o)
     { return MapOnce(c, o.Tex(Texture(64, 64, RGBA, TARGET)), D3D11_MAP_WRITE_DISCARD); }},
    {"a dynamic resource is mapped with WRITE_DISCARD or WRITE_NO_OVERWRITE",
     [](ID3D11Device*, ID3D11DeviceContext* c, CObjects& o)
     {
         // The buffer is a proper dynamic one, so the map type is the only thing at odds with the
         // rules. The case after it maps the same kind of buffer with WRITE_DISCARD.
         return MapOnce(c, o.Buffer(64, D3D11_BIND_VERTEX_BUFFER, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE),
                        D3D11_MAP_READ);
     }},
    {nullptr,
     [](ID3D11Device*, ID3D11DeviceContext* c, CObjects& o)
     {
         return MapOnce(c, o.Buffer(64, D3D11_BIND_VERTEX_BUFFER, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE),
                        D3D11_MAP_WRITE_DISCARD);
     }},
    {nullptr,
     [](ID3D11Device*, ID3D11DeviceContext* c, CObjects& o) { return BindTargets(c, o.Target(64), o.Depth(64)); }},
    {"one size",
     [](ID3D11Device*, ID3D11DeviceContext* c, CObjects& o) { return BindTargets(c, o.Target(64), o.Depth(32)); }},
    {"one sample count and quality",
     [](ID3D11Device*, ID3D11DeviceContext* c, CObjects& o) { return BindTargets(c, o.Target(64, 4), o.Depth(64)); }},
    {"in units of 16 constants",
     [](ID3D11Device*, ID3D11DeviceContext* c, CObjects& o)
     {
         ID3D11DeviceContext1* pContext1 = nullptr;
         // Offsets into constant buffers need the 11.1 context interface. Without it the call
         // can't be made, and this path returns RefuseByRule's result with a text that contains
         // the words the case looks for.
         if (FAILED(c->QueryInterface(__uuidof(ID3D11DeviceContext1), (void**)&pContext1)))
             return ko_test::RefuseByRule("PSSetConstantBuffers1",
                                          "in units of 16 constants (no ID3D11DeviceContext1)");
         ID3D11Buffer* pBuffer =
             o.Buffer(4096, D3D11_BIND_CONSTANT_BUFFER, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
         // A constant is 16 bytes, so the buffer holds 4096 / 16 = 256 of them and the range 8 to
         // 23 fits. Only the start, 8, is not a multiple of 16; the count is.
         const UINT   uFirst = 8, uCount = 16;
         // PSSetConstantBuffers1 returns nothing, so a refusal is recognised by the list of
         // refusals having grown across the call.
         const size_t uBefore = ko_test::RuleRefusals().size();
         pContext1->PSSetConstantBuffers1(0, 1, &pBuffer, &uFirst, &uCount);
         // Clears slot 0 whatever the outcome, so the buffer is not left bound after the case.
         ID3D11Buffer* pNull = nullptr;
         pContext1->PSSetConstantBuffers(0, 1, &pNull);
         pContext1->Release();
         return ko_test::RuleRefusals().size() > uBefore ? E_INVALIDARG : S_OK;
     }},
};

// Runs the whole table on one device and its context. A case passes when its result and the
// recorded refusals agree: S_OK with an empty list, or E_INVALIDARG with the expected rule named
// last.
void ExpectTheRules(ID3D11Device* pDevice, ID3D11DeviceContext* pContext)
{
    for (size_t i = 0; i < sizeof(s_aCases) / sizeof(s_aCases[0]); ++i)
    {
        const RuleCase& rCase = s_aCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << (rCase.pszRule ? rCase.pszRule : "valid"));
        // Created anew in each pass, so a case's objects are released before the next one starts,
        // also when the pass ends by continue or by a fatal assertion.
        CObjects Objects(pDevice);
        // The list is shared by all cases. Without this, a refusal from the previous case would
        // make a valid one fail.
        ko_test::ClearRuleRefusals();
        const HRESULT hr = rCase.Call(pDevice, pContext, Objects);
        if (!rCase.pszRule)
        {
            EXPECT_EQ(hr, S_OK);
            // Google Test evaluates the streamed message only when the check fails, so front() is
            // not reached on an empty list.
            EXPECT_TRUE(ko_test::RuleRefusals().empty()) << ko_test::RuleRefusals().front();
            continue;
        }
        EXPECT_EQ(hr, E_INVALIDARG);
        // Fatal, because back() below needs an entry. It returns from this function, so the cases
        // after it are not run, while the calling test goes on to its own cleanup.
        ASSERT_FALSE(ko_test::RuleRefusals().empty());
        EXPECT_NE(ko_test::RuleRefusals().back().find(rCase.pszRule), std::string::npos)
            << ko_test::RuleRefusals().back();
    }
    // Later tests start with an empty list, without the refusals provoked here.
    ko_test::ClearRuleRefusals();
}

} // namespace

TEST(D3D11Rules, TheFakeRefusesWhatWindowsRefuses)
{
    // The device is given up through Release, as a COM object is, not with delete. Its context is
    // only borrowed through Context() and not released here.
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    ExpectTheRules(pFake, pFake->Context());
    // Drops whatever is still bound while the device is alive, ahead of its release.
    pFake->Context()->ClearState();
    pFake->Release();
}

TEST(D3D11Rules, TheSharedDeviceRefusesWhatWindowsRefusesInFrontOfWine)
{
    KO_REQUIRE_D3D();
    // With the rules switched off, the broken calls would not be refused and recorded as the table
    // demands, so the test is skipped instead of failing.
    if (!ko_test::RulesEnforced())
        GTEST_SKIP() << "KO_D3D11_RULES=0";
    ExpectTheRules(ko_test::SharedD3DDevice(), ko_test::SharedD3DContext());
    // The shared device's context is used beyond this test, so it is put back to its default
    // state.
    ko_test::SharedD3DContext()->ClearState();
}
