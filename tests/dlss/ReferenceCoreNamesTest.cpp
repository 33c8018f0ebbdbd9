// The reference core names the objects it makes, as the device does; read on
// the fake context, which keeps what the evaluation bound.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dlss/DLSSTestKit.h"
#include "dlss/NGXReferenceCore.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/DebugNames.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using ko_test::EFakeCall;

TEST(ReferenceCoreNames, ThePipelineObjectsAreNamed)
{
    ko_graph_dx11::CNGXReferenceCore Core;
    ko_graph_dx11::CNGXCoreOverride  Override(&Core);
    ko_test::CTestDevice             Device(ko_test::CTestDevice::Fake);
    ASSERT_TRUE(Device->CreateTextureRenderTarget(1, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 32, 32, false, false));
    ASSERT_TRUE(Device->CreateTextureRenderTarget(2, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 64, 64, false, false));
    ASSERT_TRUE(Device->IsDLSSAvailable());
    ASSERT_TRUE(Device->CreateDLSSFeature(32, 32, 64, 64, 0));
    Device.FakeContext()->Journal().Clear();
    ASSERT_TRUE(ko_test::EvaluateSimple(*Device, 1, 2, 32, 32));

    // Shaders, sampler and constants stay with the core; what else the
    // journal names was bound before the evaluation and is alive too.
    std::set<std::string> Names;
    for (const ko_test::FakeCall& rCall : Device.FakeContext()->Journal().Of(
             {EFakeCall::VSSetShader, EFakeCall::PSSetShader, EFakeCall::PSSetSamplers,
              EFakeCall::PSSetConstantBuffers}))
    {
        const void* pObject = rCall.P(rCall.eCall == EFakeCall::VSSetShader || rCall.eCall == EFakeCall::PSSetShader
                                          ? 0
                                          : 2);
        if (pObject)
            Names.insert(ko_test::DebugName(static_cast<ID3D11DeviceChild*>(const_cast<void*>(pObject))));
    }
    for (const char* pszName : {"NGX reference vertex shader", "NGX reference pixel shader", "NGX reference sampler",
                                "NGX reference constants"})
        EXPECT_EQ(Names.count(pszName), 1u) << pszName;

    Device->ReleaseDLSSFeature();
    Device->ReleaseDLSS();
    Device->ReleaseTexture(1);
    Device->ReleaseTexture(2);
}
