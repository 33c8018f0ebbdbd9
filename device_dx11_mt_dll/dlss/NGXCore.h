// The NGX core behind the layer: what the vendor's driver provides on a
// machine that has it. The layer checks every argument, keeps the parameter
// blocks and the handles, and calls a core only between a successful Init and
// Shutdown, on the render thread, with blocks and feature numbers it handed out.
#pragma once

#include "dlss/NGX.h"

namespace ko_graph_dx11
{

class CNGXParameterBlock;

class CNGXCore
{
public:
    // Binds the core to pDevice. On failure the layer stays unstarted.
    virtual NVSDK_NGX_Result Init(unsigned long long ullApplicationId, const wchar_t* pwszDataPath,
                                  ID3D11Device* pDevice, NVSDK_NGX_Version eSDKVersion) = 0;
    // Every feature has been released before.
    virtual void Shutdown() = 0;
    // Writes the capability parameters into a new block.
    virtual void GetCapabilities(CNGXParameterBlock& rParameters) = 0;
    // On success *puFeature names the new feature to the calls below.
    virtual NVSDK_NGX_Result CreateFeature(ID3D11DeviceContext* pContext, NVSDK_NGX_Feature eFeature,
                                           const CNGXParameterBlock& rParameters, unsigned int* puFeature) = 0;
    virtual NVSDK_NGX_Result EvaluateFeature(ID3D11DeviceContext* pContext, unsigned int uFeature,
                                             const CNGXParameterBlock& rParameters) = 0;
    // The feature is gone afterwards, whatever the result.
    virtual NVSDK_NGX_Result ReleaseFeature(unsigned int uFeature) = 0;

protected:
    ~CNGXCore() = default;
};

// The core the next NVSDK_NGX_D3D11_Init starts: none in a production build,
// the reference core (dlss/NGXReferenceCore.h) in a build made with
// KO_NGX_REFERENCE_CORE.
CNGXCore* DefaultNGXCore();

// Installs pCore (null: none) for the lifetime of the object, for the starts
// made meanwhile. If the layer is still started on pCore when the object
// ends, the layer is shut down first (its blocks and handles become invalid).
class CNGXCoreOverride
{
public:
    explicit CNGXCoreOverride(CNGXCore* pCore);
    ~CNGXCoreOverride();
    CNGXCoreOverride(const CNGXCoreOverride&) = delete;
    CNGXCoreOverride& operator=(const CNGXCoreOverride&) = delete;

private:
    CNGXCore* m_pPrevious;
    CNGXCore* m_pCore;
};

} // namespace ko_graph_dx11
