// A host notification object that records every callback, in order, with its
// arguments, and creates the host's INTZ depth texture when asked:
//
//   ko_test::CRecordingNotify Notify(Device.Get());
//   Device->SetNotify(&Notify);
//   ... CreateDevice / ResetDevice ...
//   EXPECT_EQ(Notify.Calls(), (std::vector<std::string>{"CreateDepthTexture(800,600)", ...}));
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "RenderDeviceDXHost.h"

namespace ko_test
{

class CRecordingNotify : public CRenderDeviceNotifyBase
{
public:
    // CreateDepthTexture calls pDevice's CreateTextureINTZ with uDepthResId
    // and the size given, and writes the ID back when that succeeds. With no
    // device or an ID of 0 it creates nothing and leaves the ID at 0.
    explicit CRecordingNotify(CRenderDeviceDX* pDevice = nullptr, UINT uDepthResId = 0x7001);

    // "OnDeviceCreated", "CreateDepthTexture(800,600)", "OnDeviceReset(1024,768,32,60,1)",
    // "OnDeviceLost", "OnDeviceDestroyed", "OnDeviceCaps(92)".
    const std::vector<std::string>& Calls() const { return m_Calls; }
    void                            ClearCalls() { m_Calls.clear(); }

    // Runs after each callback is recorded, with its record: a test looks at
    // the device as the callback saw it.
    void OnEachCall(std::function<void(const std::string&)> Observer) { m_Observer = std::move(Observer); }

    void SetDepthResId(UINT uResId) { m_uDepthResId = uResId; }
    // Whether the last CreateDepthTexture made its texture.
    bool LastDepthTextureMade() const { return m_bDepthTextureMade; }
    // The last record OnDeviceCaps was given (zeros before).
    const DeviceCaps& Caps() const { return m_Caps; }

    void OnDeviceCreated() override;
    void CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId) override;
    void OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel, UINT uRefreshNumerator,
                       UINT uTextureFormat) override;
    void OnDeviceLost() override;
    void OnDeviceDestroyed() override;
    void OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize) override;

private:
    void _Record(std::string strCall);

    CRenderDeviceDX*         m_pDevice;
    UINT                     m_uDepthResId;
    bool                     m_bDepthTextureMade = false;
    DeviceCaps               m_Caps              = {};
    std::vector<std::string> m_Calls;
    std::function<void(const std::string&)> m_Observer;
};

} // namespace ko_test
