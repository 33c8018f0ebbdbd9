// Events and markers for graphics debuggers: the host's, through the exports,
// and the device's own passes nested in them; nothing without the interface.
#include <gtest/gtest.h>

#include <vector>

#include "RenderDeviceDX.h"
#include "capture/CaptureDevice.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/HostImage.h"
#include "harness/TestDevice.h"
#include "resources/TextureCreate.h"

using ko_test::CFakeD3D11Device;
using ko_test::CTestDevice;
using ko_test::EFakeCall;

namespace
{

// A fake whose context offers the annotation interface, as an 11.1 runtime does.
CFakeD3D11Device* AnnotatedFake()
{
    CFakeD3D11Device* pFake = new CFakeD3D11Device;
    pFake->Context()->OfferAnnotation();
    return pFake;
}

} // namespace

TEST(EventMarkers, TheHostsEventsAndMarkersReachTheAnnotationInOrder)
{
    CFakeD3D11Device* pFake = AnnotatedFake();
    {
        CTestDevice Device(pFake);
        EXPECT_EQ(RenderDeviceBeginEventDX(Device.Get(), L"Scene"), 0);
        RenderDeviceSetMarkerDX(Device.Get(), L"Sky done");
        EXPECT_EQ(RenderDeviceBeginEventDX(Device.Get(), L"Shadows"), 1);
        EXPECT_EQ(RenderDeviceEndEventDX(Device.Get()), 1);
        EXPECT_EQ(RenderDeviceEndEventDX(Device.Get()), 0);
        EXPECT_EQ(RenderDeviceBeginEventDX(Device.Get(), nullptr), 0); // a null name is an empty one
        RenderDeviceSetMarkerDX(Device.Get(), nullptr);
        EXPECT_EQ(RenderDeviceEndEventDX(Device.Get()), 0);
        KO_EXPECT_JOURNAL(pFake->Context()->Journal(),
                          {"BeginEvent(\"Scene\")", "SetMarker(\"Sky done\")", "BeginEvent(\"Shadows\")", "EndEvent()",
                           "EndEvent()", "BeginEvent()", "SetMarker()", "EndEvent()"},
                          {EFakeCall::BeginEvent, EFakeCall::EndEvent, EFakeCall::SetMarker});
    }
    pFake->Release();
}

// A host whose factory put a capture in front of the device reaches the
// device behind it.
TEST(EventMarkers, TheyReachTheDeviceBehindACapture)
{
    CFakeD3D11Device* pFake = AnnotatedFake();
    {
        CTestDevice                    Device(pFake);
        ko_graph_dx11::CaptureSettings Settings;
        Settings.File = "markers.trace";
        ko_graph_dx11::CCaptureDevice Capture(Device.Get(), Settings);
        ASSERT_TRUE(Capture.IsCapturing());
        EXPECT_EQ(RenderDeviceBeginEventDX(&Capture, L"Scene"), 0);
        RenderDeviceSetMarkerDX(&Capture, L"Here");
        EXPECT_EQ(RenderDeviceEndEventDX(&Capture), 0);
        Capture.Detach();
        KO_EXPECT_JOURNAL(pFake->Context()->Journal(), {"BeginEvent(\"Scene\")", "SetMarker(\"Here\")", "EndEvent()"},
                          {EFakeCall::BeginEvent, EFakeCall::EndEvent, EFakeCall::SetMarker});
    }
    pFake->Release();
}

TEST(EventMarkers, NothingIsSentWithoutTheInterfaceOrADevice)
{
    CTestDevice Device(CTestDevice::Fake); // a context without the annotation interface
    EXPECT_EQ(Device->m_pAnnotation, nullptr);
    EXPECT_EQ(RenderDeviceBeginEventDX(Device.Get(), L"Scene"), -1);
    RenderDeviceSetMarkerDX(Device.Get(), L"Here");
    EXPECT_EQ(RenderDeviceEndEventDX(Device.Get()), -1);
    Device->DrawViewportPrimitive(); // its own event is not sent either
    EXPECT_EQ(RenderDeviceBeginEventDX(nullptr, L"Scene"), -1);
    EXPECT_EQ(RenderDeviceEndEventDX(nullptr), -1);
    RenderDeviceSetMarkerDX(nullptr, L"Here");
    const ko_test::CFakeCallJournal& rJournal = Device.FakeContext()->Journal();
    EXPECT_EQ(rJournal.Count(EFakeCall::BeginEvent) + rJournal.Count(EFakeCall::EndEvent) +
                  rJournal.Count(EFakeCall::SetMarker),
              0u);
}

// The viewport quad and the read-back each sit in an event of their own,
// inside the host's, around their Direct3D work (DLSS evaluation: the DLSS
// tests; the overlay: the overlay's).
TEST(EventMarkers, TheDevicesOwnPassesCarryTheirEvents)
{
    CFakeD3D11Device* pFake = AnnotatedFake();
    {
        CTestDevice Device(pFake);
        for (UINT uResId = 1; uResId <= 2; ++uResId)
            ASSERT_TRUE(Device->CreateTextureRenderTarget(uResId, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 4, 4, false,
                                                          false));
        ASSERT_TRUE(Device->SetRenderTarget(1, 0xFFFFFFFF, 0, 0, 0));
        ko_test::CFakeCallJournal& rJournal = pFake->Context()->Journal();
        rJournal.Clear();

        RenderDeviceBeginEventDX(Device.Get(), L"Frame");
        Device->DrawViewportPrimitive();
        DWORD      adwPixels[16] = {};
        CImageData Image         = ko_test::ArgbImage(adwPixels, 4, 4);
        EXPECT_TRUE(Device->SaveRenderTargetToImage(&Image, 0, false));
        RenderDeviceEndEventDX(Device.Get());
        pFake->Context()->Journal(); // a submission thread has made the calls

        const ko_test::FakeCall* pCopy = rJournal.Find(EFakeCall::CopyResource);
        ASSERT_NE(pCopy, nullptr);
        KO_EXPECT_JOURNAL(rJournal,
                          {"BeginEvent(\"Frame\")", "BeginEvent(\"Viewport quad\")", "Draw(4,0)", "EndEvent()",
                           "BeginEvent(\"Read-back\")", pCopy->Text(), "EndEvent()", "EndEvent()"},
                          {EFakeCall::BeginEvent, EFakeCall::EndEvent, EFakeCall::Draw, EFakeCall::CopyResource});
        Device->ReleaseTexture(1);
        Device->ReleaseTexture(2);
    }
    pFake->Release();
}
