/*
 * Runs a render device through many similar frames and samples the process's private memory, its
 * handles and the device's reference count, so that growth over time shows. Start creates the
 * device and the objects that last; each frame creates, uses and releases its own objects, and at
 * intervals resets or recreates the device; Stop undoes Start. Calls that report success go
 * through _Step, which remembers the first that failed. The frame count carries over from one Run
 * to the next, and with it the reset and sampling rhythm.
 */
#include "harness/SoakLoop.h"

#include <string.h>

#include "harness/HostImage.h"
#include "harness/TestShaders.h"
#include "RenderDeviceDXHost.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;

namespace ko_test
{

namespace
{

// IDs: shaders and declaration 1, DLSS colour and output 3 and 4, the
// frame's own objects 10 to 13, the host's depth texture 0x7001.
const UINT s_uDepthId = 0x7001;

} // namespace

// Makes the host's INTZ depth texture when the device asks for one.
class CSoakNotify final : public CRenderDeviceNotifyBase
{
public:
    explicit CSoakNotify(CRenderDeviceD3D11* pDevice) : m_pDevice(pDevice) {}
    // Releases the earlier texture first, because the same ID is used again each time the device
    // asks, possibly with another size. An ID of 0 tells the device that there is none.
    void CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId) override
    {
        m_pDevice->ReleaseTexture(s_uDepthId);
        *puResId = m_pDevice->CreateTextureINTZ(s_uDepthId, uWidth, uHeight) ? s_uDepthId : 0;
    }

private:
    CRenderDeviceD3D11* m_pDevice;
};

SoakSample TakeSoakSample(UINT uFrame, ID3D11Device* pDevice)
{
    SoakSample Sample = {uFrame, 0, 0, 0};
    // Committed private memory, region by region: Wine's process counters
    // leave the private bytes at zero.
    MEMORY_BASIC_INFORMATION Info;
    // Steps from region to region and ends when the query fails or the next address would not be
    // higher, which also stops it at a wrap past the top of the address space.
    for (const BYTE* pbyAddress = nullptr;
         VirtualQuery(pbyAddress, &Info, sizeof(Info)) == sizeof(Info) && (const BYTE*)Info.BaseAddress + Info.RegionSize > pbyAddress;
         pbyAddress = (const BYTE*)Info.BaseAddress + Info.RegionSize)
    {
        // Reserved regions, mapped files and loaded modules are left out.
        if (Info.State == MEM_COMMIT && Info.Type == MEM_PRIVATE)
            Sample.uPrivateBytes += Info.RegionSize;
    }
    // Handles: the process's count where the platform answers it, otherwise
    // the valid values among the first 64K.
    if (!GetProcessHandleCount(GetCurrentProcess(), &Sample.dwHandles) || !Sample.dwHandles)
    {
        Sample.dwHandles = 0;
        // Handle values are multiples of 4, so this tries 16383 candidates.
        for (UINT_PTR uHandle = 4; uHandle < 0x10000; uHandle += 4)
        {
            DWORD dwFlags = 0;
            Sample.dwHandles += GetHandleInformation((HANDLE)uHandle, &dwFlags) ? 1 : 0;
        }
    }
    if (pDevice)
    {
        // Release returns the count that remains, so the pair reads the current count without
        // changing it: 5 goes to 6 and back to 5.
        pDevice->AddRef();
        Sample.uDeviceRefs = pDevice->Release();
    }
    return Sample;
}

CSoak::CSoak(CRenderDeviceD3D11* pDevice, CTestWindow& rWindow)
    : m_pDevice(pDevice), m_rWindow(rWindow), m_pNotify(new CSoakNotify(pDevice))
{
}

// Stop has to come first, as it detaches the notify object from the device before that object is
// deleted.
CSoak::~CSoak()
{
    Stop();
    delete m_pNotify;
}

// Stores the pointer and not the text, so pass string literals. Later failures do not replace the
// first name.
bool CSoak::_Step(const char* pszStep, bool bOk)
{
    if (!bOk && !m_pszFailed)
        m_pszFailed = pszStep;
    return bOk;
}

bool CSoak::Start()
{
    CRenderDeviceD3D11& d = *m_pDevice;
    // Set before anything can fail, so that Stop also cleans up after a Start that got only part
    // of the way. The notify object is set before CreateDevice, so it is in place when a depth
    // texture is asked for.
    m_bStarted            = true;
    d.SetNotify(m_pNotify);
    m_rWindow.Resize(64, 64);
    if (!_Step("CreateDevice", d.CreateDevice(m_rWindow.Handle(), false, false, false)))
        return false;

    bool        bOk     = true;
    ID3D10Blob* pBlob   = nullptr;
    const void* pCode   = nullptr;
    UINT        uSize   = 0;
    char        szErrors[256];
    // The declaration is built from the vertex shader's bytecode too, so the blob is released only
    // after both are made.
    bOk = _Step("CompileShader vs", d.CompileShader(g_pszQuadVS, (UINT)strlen(g_pszQuadVS), nullptr, nullptr, "main",
                                                    "vs_4_0", 0, &pBlob, &pCode, &uSize, nullptr, szErrors,
                                                    sizeof(szErrors))) &&
          _Step("CreateVertexShader", d.CreateVertexShader(pCode, uSize, 1)) &&
          _Step("CreateVertexDeclaration", d.CreateVertexDeclaration(pCode, uSize, 0x2 | 0x400, 1));
    if (pBlob)
        d.ReleaseShaderBlob(pBlob);
    // If an earlier step failed, the compile below is skipped; the null then keeps the first blob
    // from being released twice.
    pBlob = nullptr;
    bOk = bOk && _Step("CompileShader ps", d.CompileShader(g_pszSamplePS, (UINT)strlen(g_pszSamplePS), nullptr,
                                                           nullptr, "main", "ps_4_0", 0, &pBlob, &pCode, &uSize,
                                                           nullptr, szErrors, sizeof(szErrors))) &&
          _Step("CreatePixelShader", d.CreatePixelShader(pCode, uSize, 1));
    if (pBlob)
        d.ReleaseShaderBlob(pBlob);
    // The sizes belong together: target 3 is the 16x16 input and target 4 the 32x32 output that
    // the DLSS feature is created for.
    return bOk &&
           _Step("CreateTextureRenderTarget", d.CreateTextureRenderTarget(3, TEXTURE_FORMAT_R8G8B8A8, 16, 16, false, false)) &&
           _Step("CreateTextureRenderTarget", d.CreateTextureRenderTarget(4, TEXTURE_FORMAT_R8G8B8A8, 32, 32, false, false)) &&
           _Step("IsDLSSAvailable", d.IsDLSSAvailable()) &&
           _Step("CreateDLSSFeature", d.CreateDLSSFeature(16, 16, 32, 32, 0));
}

// Does nothing when not started, so an explicit call followed by the destructor is fine. The
// feature goes before DLSS itself, both go before the device, and the notify object stays set
// until DestroyDevice has returned.
void CSoak::Stop()
{
    if (!m_bStarted)
        return;
    m_bStarted            = false;
    CRenderDeviceD3D11& d = *m_pDevice;
    d.ReleaseDLSSFeature();
    d.ReleaseDLSS();
    for (UINT uId : {3u, 4u, s_uDepthId})
        d.ReleaseTexture(uId);
    d.ReleaseVertexShader(1);
    d.ReleasePixelShader(1);
    d.ReleaseVertexDeclaration(1);
    d.DestroyDevice();
    d.SetNotify(nullptr);
}

bool CSoak::_Frame()
{
    CRenderDeviceD3D11& d = *m_pDevice;
    ++m_uFrame;
    // Every 500th frame recreates the device at the window's current size, and the other multiples
    // of 100 resize and reset: 100 gives 48x40, 200 gives 64x64, 300 gives 48x40 again. Start's
    // shaders, targets and DLSS feature are not made again here, so the later frames rely on them
    // outliving DestroyDevice.
    if (m_uFrame % 500 == 0)
    {
        d.DestroyDevice();
        if (!_Step("CreateDevice again", d.CreateDevice(m_rWindow.Handle(), false, false, false)))
            return false;
    }
    else if (m_uFrame % 100 == 0)
    {
        const bool bSmall = (m_uFrame / 100) % 2 != 0;
        m_rWindow.Resize(bSmall ? 48 : 64, bSmall ? 40 : 64);
        if (!_Step("ResetDevice", d.ResetDevice()))
            return false;
    }
    CTestWindow::PumpMessages();

    // Four clip-space corners (x, y, z, w); the indices form two clockwise triangles that cover
    // the viewport.
    const float afQuad[16] = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1};
    const WORD  awIndices[6] = {0, 1, 2, 2, 1, 3};
    DWORD       adwTexels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    CImageData  Image        = ArgbImage(adwTexels, 2, 2);
    // The chain stops at the first failure and the drawing is then skipped, but the releases at
    // the end run either way.
    bool bOk = _Step("BeginFrame", d.BeginFrame(0)) &&
               _Step("CreateVertexBuffer", d.CreateVertexBuffer(sizeof(afQuad), 0, 0, 10, 0, afQuad)) &&
               _Step("CreateIndexBuffer", d.CreateIndexBuffer(sizeof(awIndices), USAGE_DYNAMIC, 0, 0, 11, 0, awIndices)) &&
               _Step("CreateTextureRenderTarget", d.CreateTextureRenderTarget(12, TEXTURE_FORMAT_R8G8B8A8, 16, 16, false, false)) &&
               _Step("CreateTextureByMem", d.CreateTextureByMem(13, false, 0, 0, 0, 0, 0, 0, 0, &Image, false));
    if (bOk)
    {
        bOk = _Step("SetRenderTarget", d.SetRenderTarget(3, TARGET_NO_DEPTH, 0, 0, 0));
        d.Clear(CLEAR_TARGET, 0xFF3060A0u, 1.0f, 0);
        // Evaluates from target 3 into target 4, with the 16x16 size the feature was created for,
        // then goes back to the default target for the quad.
        bOk = bOk && _Step("EvaluateDLSS", d.EvaluateDLSS(0, 3, 4, 0, 0, 0, false, 0.0f, 0.0f, 0.0f, 16, 16, 1.0f)) &&
              _Step("SetRenderTarget", d.SetRenderTarget(TARGET_DEFAULT, TARGET_NO_DEPTH, 0, 0, 0));
        d.Clear(CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        DrawTexturedViewportQuad(d, 1, 13);
        // Clears texture slot 0 before texture 13 is released below.
        d.SetTexture(0, 0);
        d.EndFrame();
    }
    for (UINT uId : {12u, 13u})
        d.ReleaseTexture(uId);
    d.ReleaseVertexBuffer(10);
    d.ReleaseIndexBuffer(11);
    return bOk;
}

bool CSoak::Run(UINT uFrames, UINT uSampleEvery, std::vector<SoakSample>& rSamples)
{
    for (UINT i = 0; i < uFrames; ++i)
    {
        if (!_Frame())
            return false;
        // Taken after the frame has released its objects, so samples compare like with like.
        // Frames 1 to 600 with an interval of 250 give samples at 250 and 500; an interval of 0
        // takes none.
        if (uSampleEvery && m_uFrame % uSampleEvery == 0)
            rSamples.push_back(TakeSoakSample(m_uFrame, m_pDevice->m_pD3DDevice));
    }
    return true;
}

} // namespace ko_test
