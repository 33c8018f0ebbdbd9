// An NGX core of the library's own, for machines without the vendor's: its
// super sampling is a bilinear upscale of the render subrect of "Color" into
// "Output" with a light sharpening by "Sharpness", drawn on the GPU with any
// Direct3D 11 device. It is not NVIDIA DLSS and its log lines say so.
#pragma once

#include "dlss/NGXCore.h"

namespace ko_graph_dx11
{

// What GetCapabilities reports.
struct NGXReferenceCapabilities
{
    int          nAvailable             = 1;
    int          nNeedsUpdatedDriver    = 0;
    unsigned int uMinDriverVersionMajor = 0;
    unsigned int uMinDriverVersionMinor = 0;
    int          nFeatureInitResult     = (int)NVSDK_NGX_Result_Success;
};

class CNGXReferenceCore final : public CNGXCore
{
public:
    CNGXReferenceCore() = default;
    ~CNGXReferenceCore();
    CNGXReferenceCore(const CNGXReferenceCore&) = delete;
    CNGXReferenceCore& operator=(const CNGXReferenceCore&) = delete;

    void SetCapabilities(const NGXReferenceCapabilities& rCapabilities) { m_Capabilities = rCapabilities; }

    NVSDK_NGX_Result Init(unsigned long long ullApplicationId, const wchar_t* pwszDataPath, ID3D11Device* pDevice,
                          NVSDK_NGX_Version eSDKVersion) override;
    void             Shutdown() override;
    void             GetCapabilities(CNGXParameterBlock& rParameters) override;
    NVSDK_NGX_Result CreateFeature(ID3D11DeviceContext* pContext, NVSDK_NGX_Feature eFeature,
                                   const CNGXParameterBlock& rParameters, unsigned int* puFeature) override;
    NVSDK_NGX_Result EvaluateFeature(ID3D11DeviceContext* pContext, unsigned int uFeature,
                                     const CNGXParameterBlock& rParameters) override;
    NVSDK_NGX_Result ReleaseFeature(unsigned int uFeature) override;

private:
    enum
    {
        MAX_FEATURES = 4,
    };
    struct Feature
    {
        bool         bInUse;
        unsigned int uRenderWidth;
        unsigned int uRenderHeight;
        unsigned int uOutputWidth;
        unsigned int uOutputHeight;
    };

    struct Textures;
    struct Region;

    bool     _CreatePipeline();
    void     _ReleasePipeline();
    Feature* _Feature(unsigned int uFeature);
    // The steps of an evaluation: its textures (checked: one sample, the
    // binds the pass needs, this core's device), its rectangles (checked
    // against the feature and the textures), and the pass drawn between a
    // save and a restore of the caller's context.
    NVSDK_NGX_Result _FindTextures(const CNGXParameterBlock& rParameters, Textures* pTextures) const;
    static bool      _ReadRegion(const CNGXParameterBlock& rParameters, const Feature& rFeature,
                                 const Textures& rTextures, Region* pRegion);
    void             _Draw(ID3D11DeviceContext* pContext, const Region& rRegion, ID3D11ShaderResourceView* pColorSRV,
                           ID3D11RenderTargetView* pOutRTV);

    NGXReferenceCapabilities m_Capabilities;
    ID3D11Device*            m_pDevice       = nullptr; // one reference while started
    ID3D11Device*            m_pObjectDevice = nullptr; // the device its objects live on; compared only
    ID3D11VertexShader*      m_pVertexShader = nullptr;
    ID3D11PixelShader*       m_pPixelShader  = nullptr;
    ID3D11SamplerState*      m_pSampler      = nullptr;
    ID3D11Buffer*            m_pConstants    = nullptr;
    Feature                  m_aFeatures[MAX_FEATURES] = {};
};

} // namespace ko_graph_dx11
