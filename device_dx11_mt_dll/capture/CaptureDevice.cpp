// Every slot hands the call on and writes its record: arguments and the host
// bytes the device reads first, then the result and the out values.
// docs/trace-format.md lists each slot's values in this order.
#include "capture/CaptureDevice.h"

#include <climits>
#include <initializer_list>
#include <cstdlib>
#include <new>

#include "capture/TraceFormat.h"
#include "RenderDeviceDXVersion.h"
#include "diagnostics/Log.h"
#include "resources/DxgiFormats.h"
#include "RenderDeviceDXNames.h"
#include "resources/TextureCreate.h"


namespace ko_graph_dx11
{

using namespace trace;

namespace
{

// Compilation and reflection are not re-entrant (one include handler for
// the module): the call in progress is the one the call-backs belong to.
thread_local CCaptureDevice* s_pCallingBack = nullptr;

// Reads "A" or "A-B" as an inclusive range: "5" gives 5 to 5 and "10-20" gives 10 to 20. The out
// values are written after every check has passed, so a refused text leaves them alone.
bool ParseFrames(const char* pszText, uint32_t& ruFirst, uint32_t& ruLast)
{
    // Decimal digits only, each number within 32 bits (strtoul's long is
    // 32 bits on Windows and saturates).
    char*              pszEnd = nullptr;
    // strtoull itself would skip leading blanks and accept a sign, turning "-5" into a huge
    // number, so the first character is checked beforehand.
    if (*pszText < '0' || *pszText > '9')
        return false;
    unsigned long long uFirst = strtoull(pszText, &pszEnd, 10);
    unsigned long long uLast  = uFirst;
    if (*pszEnd == '-')
    {
        const char* pszLast = pszEnd + 1;
        // Refuses "10-" and "10- 20", for the same reason as above.
        if (*pszLast < '0' || *pszLast > '9')
            return false;
        uLast = strtoull(pszLast, &pszEnd, 10);
    }
    // Refuses trailing text and a reversed range such as "20-10". As uLast is not below uFirst,
    // its upper bound covers both; a number too long for 64 bits saturates in strtoull and fails
    // here as well.
    if (*pszEnd != 0 || uLast < uFirst || uLast > 0xFFFFFFFFull)
        return false;
    ruFirst = (uint32_t)uFirst;
    ruLast  = (uint32_t)uLast;
    return true;
}

} // namespace

// KO_DX11_CAPTURE is the switch: without a usable path the result is false and capture stays off.
// A bad frame range is logged but does not turn capture off.
bool ReadCaptureSettings(CaptureSettings& rSettings)
{
    char  szPath[MAX_PATH];
    // The call returns 0 for an unset variable, the length without the terminator when the text
    // fits, and the needed size with the terminator when it does not. A result of at least the
    // buffer size therefore means that szPath holds no usable text.
    DWORD dwLength = GetEnvironmentVariableA("KO_DX11_CAPTURE", szPath, sizeof(szPath));
    if (dwLength == 0 || dwLength >= sizeof(szPath))
    {
        if (dwLength >= sizeof(szPath))
            LogPrintf(LOG_ERROR, "Capture off: KO_DX11_CAPTURE is longer than %u characters.\n", (UINT)MAX_PATH - 1);
        return false;
    }
    rSettings.File = szPath;
    char szFrames[64];
    dwLength = GetEnvironmentVariableA("KO_DX11_CAPTURE_FRAMES", szFrames, sizeof(szFrames));
    // An unset variable leaves the range that rSettings came with.
    if (dwLength > 0)
    {
        if (dwLength >= sizeof(szFrames) || !ParseFrames(szFrames, rSettings.uFirstFrame, rSettings.uLastFrame))
        {
            LogPrintf(LOG_ERROR, "Capture: KO_DX11_CAPTURE_FRAMES is not A-B or A; every frame is captured.\n");
            // Both ends are set again, giving the widest range a 32-bit frame number allows.
            rSettings.uFirstFrame = 0;
            rSettings.uLastFrame  = 0xFFFFFFFFu;
        }
    }
    return true;
}

// Returns either the device itself or a capture device around it, so the caller can go on with the
// result in both cases. A capture device that is returned owns pDevice and destroys it in its own
// destructor. A null pDevice comes back as null.
CRenderDeviceDX* WrapForCapture(CRenderDeviceDX* pDevice)
{
    CaptureSettings Settings;
    if (!pDevice || !ReadCaptureSettings(Settings))
        return pDevice;
    // Without memory for the wrapper the host simply gets the plain device.
    CCaptureDevice* pCapture = new (std::nothrow) CCaptureDevice(pDevice, Settings);
    if (!pCapture)
        return pDevice;
    if (!pCapture->IsCapturing())
    {
        // The trace file could not be made (logged): the host gets the device itself.
        CRenderDeviceDX* pInner = pCapture->Detach();
        // Detach has cleared m_pInner, so this delete leaves the device alive for the host.
        delete pCapture;
        return pInner;
    }
    LogPrintf(LOG_INFO, "Capture: every interface call goes to \"%s\" (frames %u-%u).\n", Settings.File.c_str(),
              Settings.uFirstFrame, Settings.uLastFrame);
    return pCapture;
}

// --- the capture device ------------------------------------------------------

CCaptureDevice::CCaptureDevice(CRenderDeviceDX* pInner, const CaptureSettings& rSettings)
    : m_pInner(pInner), m_Notify(this), m_uFirstFrame(rSettings.uFirstFrame), m_uLastFrame(rSettings.uLastFrame)
{
    // Until the first BeginFrame no frame number exists; calls made before it count as in range if
    // the range starts at 0. BeginFrame sets the flag anew for each frame.
    m_bInRange = m_uFirstFrame == 0;
    TraceHeaderInfo Info;
    Info.LibraryVersion = KO_DEVICE_VERSION_STRING;
    Info.uFirstFrame    = m_uFirstFrame;
    Info.uLastFrame     = m_uLastFrame;
    char szDescription[256] = "";
    char szMode[64]         = "";
    UINT uMemoryMB          = 0;
    // Asked of the inner device directly, before the trace is open, so the question leaves no
    // record. If it fails, the header goes out without a description.
    if (pInner && pInner->GetAdapterInfo(szDescription, (INT)sizeof(szDescription), 0, 0, szMode, (INT)sizeof(szMode),
                                         &uMemoryMB))
        Info.AdapterDescription = szDescription;
    // The outcome is not looked at here; WrapForCapture asks IsCapturing after construction and
    // drops the wrapper if the answer is no.
    m_Writer.Open(rSettings.File.c_str(), Info);
}

CCaptureDevice::~CCaptureDevice()
{
    if (_Rec())
    {
        // This is the last record of the trace, as Close follows at once.
        m_Writer.Begin(REC_EXPORT, EXPORT_DESTROY_DEVICE);
        m_Writer.End();
    }
    // The trace is finished while the device's log is open: a failed last
    // write is still logged. The device's destruction calls nothing back.
    m_Writer.Close(m_uClientWidth, m_uClientHeight);
    // Null after Detach, when the device belongs to somebody else again.
    if (m_pInner)
        DestroyRenderDeviceDX(m_pInner);
    m_pInner = nullptr;
}

// Gives up ownership of the inner device. Its notifications are pointed back at the host's object,
// because m_Notify is a member and goes away with this capture device.
CRenderDeviceDX* CCaptureDevice::Detach()
{
    CRenderDeviceDX* pInner = m_pInner;
    m_pInner                = nullptr;
    if (pInner)
        pInner->SetNotify(m_Notify.m_pHost);
    return pInner;
}

#if !defined(_MSC_VER)
// Takes the place of the deleting destructor that the Microsoft compiler generates: bit 0 of the
// flags asks for the memory to be freed after the destructor has run. With the bit clear the
// storage stays with the caller.
void* CCaptureDevice::ScalarDeletingDestructor(unsigned int uFlags)
{
    this->~CCaptureDevice();
    if (uFlags & 1)
        ::operator delete(this);
    return this;
}
#endif

// The record stays open across the call: the host's uSize is written before it, the result and the
// filled structure after it.
bool CCaptureDevice::GetStats(RenderDeviceStatsDX* pStats)
{
    // Asked once and kept, so that a record begun before the call is also the one completed after
    // it.
    const bool bRec = _RecFrameWork();
    if (bRec)
    {
        m_Writer.Begin(REC_EXPORT, EXPORT_GET_STATS);
        if (pStats)
            m_Writer.U32(pStats->uSize);
        else
            m_Writer.Null();
    }
    bool bResult = GetRenderDeviceStatsDX(m_pInner, pStats);
    if (bRec)
    {
        m_Writer.Bool(bResult);
        // The structure is read back after a successful call; otherwise a null value holds its
        // place in the record.
        if (bResult)
            m_Writer.Data(pStats, pStats->uSize);
        else
            m_Writer.Null();
        m_Writer.End();
    }
    return bResult;
}

// Gives each object a number for the trace, in place of an address that would mean nothing in
// another run. Null is 0, and a pointer seen before gets the same number until _ForgetHandle drops
// it.
uint32_t CCaptureDevice::_Handle(const void* pObject)
{
    if (!pObject)
        return 0;
    auto it = m_Handles.find(pObject);
    if (it != m_Handles.end())
        return it->second;
    uint32_t uHandle = m_uNextHandle++;
    m_Handles.emplace(pObject, uHandle);
    return uHandle;
}

// The counter does not go back: if an object numbered 5 is released and a new one appears at its
// address, that one gets the next unused number. An address without a number is ignored.
void CCaptureDevice::_ForgetHandle(const void* pObject)
{
    // The address may come back for another object.
    m_Handles.erase(pObject);
}

// Returns the client size of the window, or 0 x 0 for a null window or a failed query, and
// remembers the first size that is not 0 x 0. The destructor hands the remembered size to the
// writer's Close.
void CCaptureDevice::_ClientSize(HWND hWnd, uint32_t& ruWidth, uint32_t& ruHeight)
{
    RECT Rect = {};
    if (!hWnd || !GetClientRect(hWnd, &Rect))
        Rect = RECT();
    ruWidth  = (uint32_t)(Rect.right - Rect.left);
    ruHeight = (uint32_t)(Rect.bottom - Rect.top);
    // A window that first reports 0 x 0 and then 1280 x 720 leaves 1280 x 720 here; a later 1920 x
    // 1080 no longer changes it.
    if (m_uClientWidth == 0 && m_uClientHeight == 0)
    {
        m_uClientWidth  = ruWidth;
        m_uClientHeight = ruHeight;
    }
}

// --- slots without host memory -------------------------------------------------

// The setters' and draws' records: only 32-bit values, written in one go.
static void WriteU32s(CTraceWriter& rWriter, uint8_t bySlot, std::initializer_list<uint32_t> Values)
{
    // Five bytes are reserved for each 32-bit value, so three values ask for 15. The loop below
    // does no bounds check of its own and relies on this size.
    uint8_t* p = rWriter.BeginFixed(REC_CALL, bySlot, Values.size() * 5);
    // Without room the record is left out as a whole, not written in part.
    if (!p)
        return;
    for (uint32_t u : Values)
        p = CTraceWriter::PutU32(p, u);
    // The writer is told where the last value ended.
    rWriter.EndFixed(p);
}

UINT CCaptureDevice::ReturnOne()
{
    UINT uResult = m_pInner->ReturnOne();
    if (_Rec())
    {
        // The second argument is the method's slot number. The slots run from 1 here to 70 in
        // ReleaseDLSS, in the order of the methods, and docs/trace-format.md is written by them,
        // so a changed number changes the trace format.
        m_Writer.Begin(REC_CALL, 1);
        m_Writer.U32(uResult);
        m_Writer.End();
    }
    return uResult;
}

HWND CCaptureDevice::GetHWnd()
{
    HWND hWnd = m_pInner->GetHWnd();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 2);
        // The handle is widened to 64 bits, so 32-bit and 64-bit builds write the same form.
        m_Writer.Window((uint64_t)(UINT_PTR)hWnd);
        m_Writer.End();
    }
    return hWnd;
}

bool CCaptureDevice::Init()
{
    bool bResult = m_pInner->Init();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 3);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// Written as a pair of records instead of one: if the device notifies the host during the call,
// CCaptureNotify writes records of its own, and they must fall between the begin and the end.
void CCaptureDevice::UnInit()
{
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_BEGIN, 4);
        m_Writer.End();
    }
    m_pInner->UnInit();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_END, 4);
        m_Writer.End();
    }
}

bool CCaptureDevice::CreateDevice(HWND hWnd, bool bVSync, bool bAutoGenMips, bool bMultisample)
{
    uint32_t uWidth = 0, uHeight = 0;
    // Stands outside the test for recording, so the first client size is remembered even if this
    // call is not recorded.
    _ClientSize(hWnd, uWidth, uHeight);
    if (_Rec())
    {
        // All inputs go into the begin record, the window's client size with them; the end record
        // carries the result alone.
        m_Writer.Begin(REC_CALL_BEGIN, 5);
        m_Writer.Window((uint64_t)(UINT_PTR)hWnd);
        m_Writer.Bool(bVSync);
        m_Writer.Bool(bAutoGenMips);
        m_Writer.Bool(bMultisample);
        m_Writer.U32(uWidth);
        m_Writer.U32(uHeight);
        m_Writer.End();
    }
    bool bResult = m_pInner->CreateDevice(hWnd, bVSync, bAutoGenMips, bMultisample);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_END, 5);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// A begin and end pair as in UnInit, with the result in the end record.
bool CCaptureDevice::DestroyDevice()
{
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_BEGIN, 6);
        m_Writer.End();
    }
    bool bResult = m_pInner->DestroyDevice();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_END, 6);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

bool CCaptureDevice::ResetDevice()
{
    // The size the device resizes to: the replayer gives its window the same.
    uint32_t uWidth = 0, uHeight = 0;
    // The window is asked of the inner device, not of this object's GetHWnd, which would add a
    // record for a call the host did not make.
    _ClientSize(m_pInner->GetHWnd(), uWidth, uHeight);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_BEGIN, 7);
        m_Writer.U32(uWidth);
        m_Writer.U32(uHeight);
        m_Writer.End();
    }
    bool bResult = m_pInner->ResetDevice();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_END, 7);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// One record spans the call: the image structure and the arguments as the host gave them, then the
// result and the pixels that the device produced.
bool CCaptureDevice::SaveRenderTargetToImage(CImageData* pImage, KoIgnoredArg uIgnored, bool bGamma)
{
    const bool bRec = _RecFrameWork();
    if (bRec)
    {
        m_Writer.Begin(REC_CALL, 8);
        // Taken before the call, which may fill in the structure.
        m_Writer.Data(pImage, sizeof(CImageData));
        m_Writer.U64(uIgnored);
        m_Writer.Bool(bGamma);
    }
    bool bResult = m_pInner->SaveRenderTargetToImage(pImage, uIgnored, bGamma);
    if (bRec)
    {
        m_Writer.Bool(bResult);
        // pPixels and nDataSize are looked at after a success and used if they describe something;
        // in the other cases a null value keeps the number of values the same.
        if (bResult && pImage->pPixels && pImage->nDataSize > 0)
            m_Writer.Data(pImage->pPixels, (size_t)pImage->nDataSize);
        else
            m_Writer.Null();
        m_Writer.End();
    }
    return bResult;
}

// The arguments are plain values that the call cannot change, so writing them after the call loses
// nothing. The other setters of this kind work alike.
void CCaptureDevice::SetRenderState(UINT uState, UINT uValue)
{
    m_pInner->SetRenderState(uState, uValue);
    if (_Rec())
    {
        WriteU32s(m_Writer, 9, {uState, uValue});
    }
}

void CCaptureDevice::SetSamplerState(UINT uSampler, UINT uState, UINT uValue)
{
    m_pInner->SetSamplerState(uSampler, uState, uValue);
    if (_Rec())
    {
        WriteU32s(m_Writer, 10, {uSampler, uState, uValue});
    }
}

void CCaptureDevice::Clear(UINT uFlags, UINT uColor, float fZ, BYTE byStencil)
{
    m_pInner->Clear(uFlags, uColor, fZ, byStencil);
    if (_RecFrameWork())
    {
        m_Writer.Begin(REC_CALL, 11);
        m_Writer.U32(uFlags);
        m_Writer.U32(uColor);
        m_Writer.F32(fZ);
        // The stencil byte goes out widened to a 32-bit value.
        m_Writer.U32(byStencil);
        m_Writer.End();
    }
}

void CCaptureDevice::DrawPrimitive(UINT uPrimitiveType, UINT uStartVertex, UINT uPrimitiveCount)
{
    m_pInner->DrawPrimitive(uPrimitiveType, uStartVertex, uPrimitiveCount);
    if (_RecFrameWork())
    {
        WriteU32s(m_Writer, 12, {uPrimitiveType, uStartVertex, uPrimitiveCount});
    }
}

// uIgnored is recorded along with the rest, so the record has one value for each argument.
void CCaptureDevice::DrawIndexedPrimitive(UINT uPrimitiveType, UINT uIgnored, UINT uStartIndex, UINT uPrimitiveCount)
{
    m_pInner->DrawIndexedPrimitive(uPrimitiveType, uIgnored, uStartIndex, uPrimitiveCount);
    if (_RecFrameWork())
    {
        WriteU32s(m_Writer, 13, {uPrimitiveType, uIgnored, uStartIndex, uPrimitiveCount});
    }
}

void CCaptureDevice::DrawPrimitiveInstanced(UINT uPrimitiveType, UINT uVerticesPerInstance, UINT uInstanceCount,
                                            UINT uStartVertex, UINT uStartInstance)
{
    m_pInner->DrawPrimitiveInstanced(uPrimitiveType, uVerticesPerInstance, uInstanceCount, uStartVertex,
                                     uStartInstance);
    if (_RecFrameWork())
    {
        WriteU32s(m_Writer, 14, {uPrimitiveType, uVerticesPerInstance, uInstanceCount, uStartVertex, uStartInstance});
    }
}

// Written value by value and not through WriteU32s, because nBaseVertex is signed and goes out as
// such: a base vertex of -4 stays -4.
void CCaptureDevice::DrawIndexedPrimitiveInstanced(UINT uPrimitiveType, UINT uIndicesPerInstance,
                                                   UINT uInstanceCount, UINT uStartIndex, INT nBaseVertex,
                                                   UINT uStartInstance)
{
    m_pInner->DrawIndexedPrimitiveInstanced(uPrimitiveType, uIndicesPerInstance, uInstanceCount, uStartIndex,
                                            nBaseVertex, uStartInstance);
    if (_RecFrameWork())
    {
        m_Writer.Begin(REC_CALL, 15);
        m_Writer.U32(uPrimitiveType);
        m_Writer.U32(uIndicesPerInstance);
        m_Writer.U32(uInstanceCount);
        m_Writer.U32(uStartIndex);
        m_Writer.I32(nBaseVertex);
        m_Writer.U32(uStartInstance);
        m_Writer.End();
    }
}

void CCaptureDevice::DrawViewportPrimitive()
{
    m_pInner->DrawViewportPrimitive();
    if (_RecFrameWork())
    {
        m_Writer.Begin(REC_CALL, 16);
        m_Writer.End();
    }
}

// Signed, unsigned and float values are mixed here, so each goes out through the writer call for
// its type.
void CCaptureDevice::SetViewport(INT nX, INT nY, UINT uWidth, UINT uHeight, float fMinZ, float fMaxZ)
{
    m_pInner->SetViewport(nX, nY, uWidth, uHeight, fMinZ, fMaxZ);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 17);
        m_Writer.I32(nX);
        m_Writer.I32(nY);
        m_Writer.U32(uWidth);
        m_Writer.U32(uHeight);
        m_Writer.F32(fMinZ);
        m_Writer.F32(fMaxZ);
        m_Writer.End();
    }
}

// The registers the call reads; a count past the stage's registers is
// refused by the device before it reads, and recorded without bytes.
static void WriteConstants(CTraceWriter& rWriter, uint8_t bySlot, UINT uStartRegister, const float* pfData, UINT uCount)
{
    const UINT     uMaxRegisters = 4096;
    // A register is four floats, or 16 bytes, so 3 registers give 48. The limit also keeps the
    // product within 32 bits: the largest is 4096 x 16 = 65536.
    const uint32_t uBytes        = pfData && uCount <= uMaxRegisters ? uCount * 16 : 0;
    // The 15 bytes are three times five: one share for each of the two numbers and one for the
    // head of the data, as counted in HwSetStreamSource.
    uint8_t*       p             = rWriter.BeginFixed(REC_CALL, bySlot, 15 + (size_t)uBytes);
    if (!p)
        return;
    // The order is that of the method's arguments: start register, data, count. The count is the
    // host's own, even when no bytes were taken.
    p = CTraceWriter::PutU32(p, uStartRegister);
    p = CTraceWriter::PutData(p, pfData, uBytes);
    p = CTraceWriter::PutU32(p, uCount);
    rWriter.EndFixed(p);
}

void CCaptureDevice::SetVertexShaderConstantF(UINT uStartRegister, const float* pfData, UINT uCount)
{
    m_pInner->SetVertexShaderConstantF(uStartRegister, pfData, uCount);
    if (_Rec())
        WriteConstants(m_Writer, 18, uStartRegister, pfData, uCount);
}

void CCaptureDevice::SetPixelShaderConstantF(UINT uStartRegister, const float* pfData, UINT uCount)
{
    m_pInner->SetPixelShaderConstantF(uStartRegister, pfData, uCount);
    if (_Rec())
        WriteConstants(m_Writer, 19, uStartRegister, pfData, uCount);
}

// --- buffers -------------------------------------------------------------------

// A static buffer reads dataSize bytes of initial data; a dynamic one none.
static void WriteInitialData(CTraceWriter& rWriter, INT dataSize, UINT uUsage, const void* pInitData)
{
    // Keeps three cases apart: no pointer is a null value, a static buffer brings its bytes, and a
    // pointer whose memory is not read gives data of length 0.
    if (!pInitData)
        rWriter.Null();
    else if (dataSize > 0 && !(uUsage & USAGE_DYNAMIC))
        rWriter.Data(pInitData, (size_t)dataSize);
    else
        rWriter.Data(pInitData, 0);
}

bool CCaptureDevice::CreateVertexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg uIgnored1, UINT uResId,
                                        KoIgnoredArg uIgnored2, const void* pInitData)
{
    bool bResult = m_pInner->CreateVertexBuffer(dataSize, uUsage, uIgnored1, uResId, uIgnored2, pInitData);
    // Noted whether or not the call is recorded: a buffer made outside the captured frames may be
    // unlocked inside them, and _Unlock needs its size then.
    if (bResult)
        m_VertexBufferBytes[uResId] = (uint32_t)dataSize;
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 20);
        m_Writer.I32(dataSize);
        m_Writer.U32(uUsage);
        m_Writer.U64(uIgnored1);
        m_Writer.U32(uResId);
        m_Writer.U64(uIgnored2);
        WriteInitialData(m_Writer, dataSize, uUsage, pInitData);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

bool CCaptureDevice::CreateIndexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg uIgnored1, KoIgnoredArg uIgnored2,
                                       UINT uResId, KoIgnoredArg uIgnored3, const void* pInitData)
{
    bool bResult = m_pInner->CreateIndexBuffer(dataSize, uUsage, uIgnored1, uIgnored2, uResId, uIgnored3, pInitData);
    // Index buffers have a map of their own, so an index buffer and a vertex buffer with the same
    // id do not overwrite each other's size.
    if (bResult)
        m_IndexBufferBytes[uResId] = (uint32_t)dataSize;
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 21);
        m_Writer.I32(dataSize);
        m_Writer.U32(uUsage);
        m_Writer.U64(uIgnored1);
        m_Writer.U64(uIgnored2);
        m_Writer.U32(uResId);
        m_Writer.U64(uIgnored3);
        WriteInitialData(m_Writer, dataSize, uUsage, pInitData);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// Both entries go with the buffer. A remembered lock pointer would otherwise outlive the memory it
// leads to, and a later unlock of this id would read through it.
void CCaptureDevice::ReleaseVertexBuffer(UINT uResId)
{
    m_pInner->ReleaseVertexBuffer(uResId);
    m_VertexBufferBytes.erase(uResId);
    m_LockedVertexBuffers.erase(uResId);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 22);
        m_Writer.U32(uResId);
        m_Writer.End();
    }
}

// Drops the size and the lock pointer for the same reason as ReleaseVertexBuffer, in the maps of
// the index buffers.
void CCaptureDevice::ReleaseIndexBuffer(UINT uResId)
{
    m_pInner->ReleaseIndexBuffer(uResId);
    m_IndexBufferBytes.erase(uResId);
    m_LockedIndexBuffers.erase(uResId);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 23);
        m_Writer.U32(uResId);
        m_Writer.End();
    }
}

void CCaptureDevice::HwSetStreamSource(UINT uFirstSlot, INT numBuffers, const UINT* puResIds, const UINT* puStrides,
                                       const UINT* puOffsets)
{
    m_pInner->HwSetStreamSource(uFirstSlot, numBuffers, puResIds, puStrides, puOffsets);
    if (_Rec())
    {
        // The device reads the three arrays only for 1 to 4 streams, all given.
        const bool     bRead  = numBuffers > 0 && numBuffers <= 4 && puResIds && puStrides && puOffsets;
        const uint32_t uBytes = bRead ? (uint32_t)numBuffers * 4 : 0;
        // Ten bytes for the two numbers, then five and the contents for each array. With two
        // streams uBytes is 8, which makes 10 + 3 x 13 = 49.
        uint8_t*       p      = m_Writer.BeginFixed(REC_CALL, 24, 10 + 3 * (5 + (size_t)uBytes));
        if (p)
        {
            p = CTraceWriter::PutU32(p, uFirstSlot);
            p = CTraceWriter::PutI32(p, numBuffers);
            // For a count or pointer the device refuses, uBytes is 0 and the arrays are not read
            // here either.
            p = CTraceWriter::PutData(p, puResIds, uBytes);
            p = CTraceWriter::PutData(p, puStrides, uBytes);
            p = CTraceWriter::PutData(p, puOffsets, uBytes);
            m_Writer.EndFixed(p);
        }
    }
}

void CCaptureDevice::SetIndices(UINT uResId, UINT uIndexBits)
{
    m_pInner->SetIndices(uResId, uIndexBits);
    if (_Rec())
    {
        WriteU32s(m_Writer, 25, {uResId, uIndexBits});
    }
}

// A successful lock leaves the mapped address in m_LockedVertexBuffers, from where _Unlock fetches
// what the host wrote. The contents are therefore recorded with the unlock, not here.
bool CCaptureDevice::LockVertexBuffer(UINT uResId, KoIgnoredArg uIgnored, void** vbPtrStart)
{
    bool bResult = m_pInner->LockVertexBuffer(uResId, uIgnored, vbPtrStart);
    // Kept outside the recording test, so a lock taken before the captured frames is still known
    // when its unlock falls into them.
    if (bResult)
        m_LockedVertexBuffers[uResId] = *vbPtrStart;
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 26);
        m_Writer.U32(uResId);
        m_Writer.U64(uIgnored);
        // Records whether an out place was given, not its address, which has no meaning outside
        // this process.
        m_Writer.Bool(vbPtrStart != nullptr);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// Serves vertex and index buffers, each with their own maps and slot number. The whole buffer is
// written, because which part the host touched is not known here.
void CCaptureDevice::_Unlock(std::unordered_map<UINT, uint32_t>& rSizes, std::unordered_map<UINT, void*>& rLocked,
                             UINT uResId, uint8_t bySlot)
{
    // What the host wrote through the lock, taken before the unmap.
    auto itLocked = rLocked.find(uResId);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, bySlot);
        m_Writer.U32(uResId);
        auto itSize = rSizes.find(uResId);
        // Without a remembered lock or a known size there is nothing that may be read, and a null
        // value is written instead.
        if (itLocked != rLocked.end() && itSize != rSizes.end())
            m_Writer.Data(itLocked->second, itSize->second);
        else
            m_Writer.Null();
        m_Writer.End();
    }
    // Removed even when nothing is recorded, so a second unlock without a new lock finds no old
    // pointer.
    if (itLocked != rLocked.end())
        rLocked.erase(itLocked);
}

// _Unlock comes first: it reads the mapped memory, which the device's unlock takes away.
void CCaptureDevice::UnlockVertexBuffer(UINT uResId)
{
    _Unlock(m_VertexBufferBytes, m_LockedVertexBuffers, uResId, 27);
    m_pInner->UnlockVertexBuffer(uResId);
}

// Works as LockVertexBuffer does, with the maps that UnlockIndexBuffer hands to _Unlock.
bool CCaptureDevice::LockIndexBuffer(UINT uResId, KoIgnoredArg uIgnored, void** ibPtrStart)
{
    bool bResult = m_pInner->LockIndexBuffer(uResId, uIgnored, ibPtrStart);
    if (bResult)
        m_LockedIndexBuffers[uResId] = *ibPtrStart;
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 28);
        m_Writer.U32(uResId);
        m_Writer.U64(uIgnored);
        m_Writer.Bool(ibPtrStart != nullptr);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// Same order as for vertex buffers: contents first, then the device's unlock.
void CCaptureDevice::UnlockIndexBuffer(UINT uResId)
{
    _Unlock(m_IndexBufferBytes, m_LockedIndexBuffers, uResId, 29);
    m_pInner->UnlockIndexBuffer(uResId);
}

// --- shaders -------------------------------------------------------------------

static void WriteCreateShader(CTraceWriter& rWriter, uint8_t bySlot, const void* pFunction, UINT uSize, UINT uResId,
                              bool bResult)
{
    // Shared by the vertex and pixel shader slots, which differ in their slot number alone. The
    // byte code comes first, then the size and id arguments, then the result.
    rWriter.Begin(REC_CALL, bySlot);
    rWriter.Data(pFunction, uSize);
    rWriter.U32(uSize);
    rWriter.U32(uResId);
    rWriter.Bool(bResult);
    rWriter.End();
}

bool CCaptureDevice::CreateVertexShader(const void* pFunction, UINT uSize, UINT uResId)
{
    bool bResult = m_pInner->CreateVertexShader(pFunction, uSize, uResId);
    if (_Rec())
        WriteCreateShader(m_Writer, 30, pFunction, uSize, uResId, bResult);
    return bResult;
}

bool CCaptureDevice::CreatePixelShader(const void* pFunction, UINT uSize, UINT uResId)
{
    bool bResult = m_pInner->CreatePixelShader(pFunction, uSize, uResId);
    if (_Rec())
        WriteCreateShader(m_Writer, 31, pFunction, uSize, uResId, bResult);
    return bResult;
}

// For the calls whose single argument is a resource id; the record is one 32-bit value.
static void WriteId(CTraceWriter& rWriter, uint8_t bySlot, UINT uResId)
{
    WriteU32s(rWriter, bySlot, {uResId});
}

void CCaptureDevice::ReleaseVertexShader(UINT uResId)
{
    m_pInner->ReleaseVertexShader(uResId);
    if (_Rec())
        WriteId(m_Writer, 32, uResId);
}

void CCaptureDevice::ReleasePixelShader(UINT uResId)
{
    m_pInner->ReleasePixelShader(uResId);
    if (_Rec())
        WriteId(m_Writer, 33, uResId);
}

void CCaptureDevice::SetVertexShader(UINT uResId)
{
    m_pInner->SetVertexShader(uResId);
    if (_Rec())
        WriteId(m_Writer, 34, uResId);
}

void CCaptureDevice::SetPixelShader(UINT uResId)
{
    m_pInner->SetPixelShader(uResId);
    if (_Rec())
        WriteId(m_Writer, 35, uResId);
}

// --- textures ------------------------------------------------------------------

bool CCaptureDevice::CreateTextureByMem(UINT uResId, bool bSRGB, KoIgnoredArg u2, KoIgnoredArg u3, KoIgnoredArg u4,
                                        KoIgnoredArg u5, KoIgnoredArg u6, BYTE bySkipMipLevels, KoIgnoredArg u8,
                                        CImageData* pImage, bool bGenerateMips)
{
    if (_Rec())
    {
        // The image's layout and its nDataSize bytes, and no more, taken
        // before the call: the device may let the host's record go.
        m_Writer.Begin(REC_CALL, 36);
        m_Writer.U32(uResId);
        m_Writer.Bool(bSRGB);
        m_Writer.U64(u2);
        m_Writer.U64(u3);
        m_Writer.U64(u4);
        m_Writer.U64(u5);
        m_Writer.U64(u6);
        m_Writer.U32(bySkipMipLevels);
        m_Writer.U64(u8);
        // The structure is copied as it lies in memory, pointer member included; the pixels it
        // leads to follow as a value of their own.
        m_Writer.Data(pImage, sizeof(CImageData));
        // A size of 0 or less becomes empty data; cast directly, a negative one would turn into a
        // huge size_t.
        if (pImage && pImage->pPixels)
            m_Writer.Data(pImage->pPixels, pImage->nDataSize > 0 ? (size_t)pImage->nDataSize : 0);
        else
            m_Writer.Null();
        m_Writer.Bool(bGenerateMips);
    }
    bool bResult = m_pInner->CreateTextureByMem(uResId, bSRGB, u2, u3, u4, u5, u6, bySkipMipLevels, u8, pImage,
                                                bGenerateMips);
    _TextureMade(uResId, bResult);
    if (_Rec())
    {
        // Completes the record begun before the call, whose values up to here are the arguments.
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

bool CCaptureDevice::CreateTextureDynamic(UINT uResId, UINT* puTextureFormat, UINT uWidth, UINT uHeight,
                                          BYTE* pbyMipCount)
{
    // Format and mip count are read and may be changed by the call, so one record stays open
    // across it and holds them twice: before the call as the host's bytes, after it as the values
    // left behind.
    const bool bRec = _Rec();
    if (bRec)
    {
        m_Writer.Begin(REC_CALL, 37);
        m_Writer.U32(uResId);
        m_Writer.Data(puTextureFormat, sizeof(UINT));
        m_Writer.U32(uWidth);
        m_Writer.U32(uHeight);
        m_Writer.Data(pbyMipCount, 1);
    }
    bool bResult = m_pInner->CreateTextureDynamic(uResId, puTextureFormat, uWidth, uHeight, pbyMipCount);
    _TextureMade(uResId, bResult);
    if (bResult)
    {
        // UpdateDynamicTexture reads width x height texels of 4 bytes, and
        // takes no other format.
        DXGI_FORMAT eFormat = TextureFormatToDXGI(*puTextureFormat);
        // The size is kept for UpdateDynamicTexture, which gets a bare pointer: 256 x 128 texels
        // make 131072 bytes. The cast comes first so that the product is formed in size_t. For any
        // other format no size is noted.
        if (!IsBlockCompressed(eFormat) && GetBytesPerBlock(eFormat) == 4)
            m_DynamicTextureBytes[uResId] = (size_t)uWidth * uHeight * 4;
    }
    if (bRec)
    {
        m_Writer.Bool(bResult);
        // Written after failures too, as the host's places can be read whatever the result.
        if (puTextureFormat)
            m_Writer.U32(*puTextureFormat);
        else
            m_Writer.Null();
        if (pbyMipCount)
            m_Writer.U32(*pbyMipCount);
        else
            m_Writer.Null();
        m_Writer.End();
    }
    return bResult;
}

bool CCaptureDevice::CreateTextureRenderTarget(UINT uResId, UINT uTextureFormat, UINT uWidth, UINT uHeight,
                                               bool bMultisample, bool bUnorderedAccess)
{
    bool bResult =
        m_pInner->CreateTextureRenderTarget(uResId, uTextureFormat, uWidth, uHeight, bMultisample, bUnorderedAccess);
    _TextureMade(uResId, bResult);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 38);
        m_Writer.U32(uResId);
        m_Writer.U32(uTextureFormat);
        m_Writer.U32(uWidth);
        m_Writer.U32(uHeight);
        m_Writer.Bool(bMultisample);
        m_Writer.Bool(bUnorderedAccess);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

static void WriteTextureOfSize(CTraceWriter& rWriter, uint8_t bySlot, UINT uResId, uint32_t uWidth, uint32_t uHeight,
                               bool bSigned, bool bResult)
{
    // Shared by three creation slots that take an id and two numbers. bSigned selects how the
    // numbers are written: a width of -1 arrives as 0xFFFFFFFF and is turned back into -1 by the
    // cast.
    rWriter.Begin(REC_CALL, bySlot);
    rWriter.U32(uResId);
    if (bSigned)
    {
        rWriter.I32((int32_t)uWidth);
        rWriter.I32((int32_t)uHeight);
    }
    else
    {
        rWriter.U32(uWidth);
        rWriter.U32(uHeight);
    }
    rWriter.Bool(bResult);
    rWriter.End();
}

bool CCaptureDevice::CreateTextureINTZ(UINT uResId, UINT uWidth, UINT uHeight)
{
    bool bResult = m_pInner->CreateTextureINTZ(uResId, uWidth, uHeight);
    _TextureMade(uResId, bResult);
    if (_Rec())
        WriteTextureOfSize(m_Writer, 39, uResId, uWidth, uHeight, false, bResult);
    return bResult;
}

// Both numbers are signed in this slot, so they pass through the helper as unsigned and are
// written signed.
bool CCaptureDevice::CreateTextureRandom(UINT uResId, INT nWidth, INT numDir)
{
    bool bResult = m_pInner->CreateTextureRandom(uResId, nWidth, numDir);
    _TextureMade(uResId, bResult);
    if (_Rec())
        WriteTextureOfSize(m_Writer, 40, uResId, (uint32_t)nWidth, (uint32_t)numDir, true, bResult);
    return bResult;
}

bool CCaptureDevice::CreateTextureDepthStencil(UINT uResId, UINT uWidth, UINT uHeight)
{
    bool bResult = m_pInner->CreateTextureDepthStencil(uResId, uWidth, uHeight);
    _TextureMade(uResId, bResult);
    if (_Rec())
        WriteTextureOfSize(m_Writer, 41, uResId, uWidth, uHeight, false, bResult);
    return bResult;
}

void CCaptureDevice::SetTexture(UINT Stage, UINT uResId)
{
    m_pInner->SetTexture(Stage, uResId);
    if (_Rec())
    {
        WriteU32s(m_Writer, 42, {Stage, uResId});
    }
}

void CCaptureDevice::ReleaseTexture(UINT uResId)
{
    m_pInner->ReleaseTexture(uResId);
    // With the size gone, an update under this id brings no bytes until a dynamic texture is made
    // for it again.
    m_DynamicTextureBytes.erase(uResId);
    if (_Rec())
        WriteId(m_Writer, 43, uResId);
}

// The ids are written in the order of the arguments, where the depth target stands between the
// first and the second colour target.
bool CCaptureDevice::SetRenderTarget(UINT uColor0, UINT uDepth, UINT uColor1, UINT uColor2, UINT uColor3)
{
    bool bResult = m_pInner->SetRenderTarget(uColor0, uDepth, uColor1, uColor2, uColor3);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 44);
        m_Writer.U32(uColor0);
        m_Writer.U32(uDepth);
        m_Writer.U32(uColor1);
        m_Writer.U32(uColor2);
        m_Writer.U32(uColor3);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

bool CCaptureDevice::UpdateDynamicTexture(UINT uResId, const void* pPixels)
{
    bool bResult = m_pInner->UpdateDynamicTexture(uResId, pPixels);
    if (_Rec())
    {
        auto it = m_DynamicTextureBytes.find(uResId);
        m_Writer.Begin(REC_CALL, 45);
        m_Writer.U32(uResId);
        // For an id without a noted size the length is 0: how far pPixels reaches is not known,
        // and reading on a guess could run past the host's memory.
        m_Writer.Data(pPixels, it != m_DynamicTextureBytes.end() ? it->second : 0);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// The record has no values; it marks the place of the call among the others.
void CCaptureDevice::NoOperation()
{
    m_pInner->NoOperation();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 46);
        m_Writer.End();
    }
}

// --- vertex declarations ---------------------------------------------------------

bool CCaptureDevice::CreateVertexDeclaration(const void* pFunction, UINT uSize, UINT uComponentMask, UINT uResId)
{
    bool bResult = m_pInner->CreateVertexDeclaration(pFunction, uSize, uComponentMask, uResId);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 47);
        // uSize bounds the bytes taken from pFunction and is written again below as an argument in
        // its own right.
        m_Writer.Data(pFunction, uSize);
        m_Writer.U32(uSize);
        m_Writer.U32(uComponentMask);
        m_Writer.U32(uResId);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

void CCaptureDevice::ReleaseVertexDeclaration(UINT uResId)
{
    m_pInner->ReleaseVertexDeclaration(uResId);
    if (_Rec())
        WriteId(m_Writer, 48, uResId);
}

void CCaptureDevice::SetVertexDeclaration(UINT uResId)
{
    m_pInner->SetVertexDeclaration(uResId);
    if (_Rec())
        WriteId(m_Writer, 49, uResId);
}

// --- adapters and frames -----------------------------------------------------------

bool CCaptureDevice::GetAdapterInfo(char* pszDescription, INT nDescriptionSize, KoIgnoredArg u2, KoIgnoredArg u3,
                                    char* pszMode, INT nModeSize, UINT* pVideoMemoryMB)
{
    bool bResult =
        m_pInner->GetAdapterInfo(pszDescription, nDescriptionSize, u2, u3, pszMode, nModeSize, pVideoMemoryMB);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 50);
        // For the out places the record first says whether each was given; what was written into
        // them follows after the result.
        m_Writer.Bool(pszDescription != nullptr);
        m_Writer.I32(nDescriptionSize);
        m_Writer.U64(u2);
        m_Writer.U64(u3);
        m_Writer.Bool(pszMode != nullptr);
        m_Writer.I32(nModeSize);
        m_Writer.Bool(pVideoMemoryMB != nullptr);
        m_Writer.Bool(bResult);
        // What a successful call wrote; the mode text only where it fitted.
        if (bResult)
        {
            // The buffer sizes bound the reading of both texts.
            m_Writer.TextN(pszDescription, (size_t)nDescriptionSize);
            if (pszMode && nModeSize > 0)
                m_Writer.TextN(pszMode, (size_t)nModeSize);
            else
                m_Writer.Null();
            m_Writer.U32(*pVideoMemoryMB);
        }
        else
        {
            // Three null values stand for the description, the mode and the memory size, so a
            // failed call has as many values as a successful one.
            m_Writer.Null();
            m_Writer.Null();
            m_Writer.Null();
        }
        m_Writer.End();
    }
    return bResult;
}

bool CCaptureDevice::BeginFrame(INT nCurThreadProcess)
{
    // Frames are counted from 0 by BeginFrame; a frame's calls are those
    // from its BeginFrame to the next.
    const uint32_t uFrame = m_uBeginFrames++;
    // Set before the device is called and before the record is made, so this BeginFrame already
    // belongs to the new frame. With the range 10-20 the eleventh call, frame 10, is the first
    // inside, and the twenty-second, frame 21, the first outside again.
    m_bInRange            = uFrame >= m_uFirstFrame && uFrame <= m_uLastFrame;
    bool bResult          = m_pInner->BeginFrame(nCurThreadProcess);
    if (_RecFrameWork())
    {
        m_Writer.Begin(REC_CALL, 51);
        m_Writer.I32(nCurThreadProcess);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// Leaves m_bInRange as it is: calls between EndFrame and the next BeginFrame still belong to the
// frame that has just ended.
void CCaptureDevice::EndFrame()
{
    m_pInner->EndFrame();
    if (_RecFrameWork())
    {
        m_Writer.Begin(REC_CALL, 52);
        m_Writer.End();
    }
}

bool CCaptureDevice::IsOccluded()
{
    bool bResult = m_pInner->IsOccluded();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 53);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// The result may be larger than the room the host gave, so the smaller of the two bounds the
// entries read: with 40 modes and room for 16, the record holds 40 as the result and 16 entries.
UINT CCaptureDevice::GetDisplayMode(DisplayModeInfo* pModes, UINT nMaxModes)
{
    UINT uResult = m_pInner->GetDisplayMode(pModes, nMaxModes);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 54);
        m_Writer.Bool(pModes != nullptr);
        m_Writer.U32(nMaxModes);
        m_Writer.U32(uResult);
        if (pModes)
            m_Writer.Data(pModes, (size_t)(uResult < nMaxModes ? uResult : nMaxModes) * sizeof(DisplayModeInfo));
        else
            m_Writer.Null();
        m_Writer.End();
    }
    return uResult;
}

UINT CCaptureDevice::GetVideoMemorySize()
{
    UINT uResult = m_pInner->GetVideoMemorySize();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 55);
        m_Writer.U32(uResult);
        m_Writer.End();
    }
    return uResult;
}

bool CCaptureDevice::IsPreferredAdapter()
{
    bool bResult = m_pInner->IsPreferredAdapter();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 56);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

void CCaptureDevice::SetNotify(CRenderDeviceNotify* pNotify)
{
    // The device talks to the capture's notification object, which records
    // and hands every notification on to the host's.
    m_Notify.m_pHost = pNotify;
    // A null from the host is passed on as null, so the device then has nobody to notify and no
    // notification records arise. Otherwise m_pHost is set first, as the device may use the object
    // from this call on.
    m_pInner->SetNotify(pNotify ? &m_Notify : nullptr);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 57);
        m_Writer.Bool(pNotify != nullptr);
        m_Writer.End();
    }
}

// --- compilation and reflection ---------------------------------------------------

void CCaptureDevice::ReflectShader(const void* pFunction, INT nSize, ID3D11ShaderReflection** ppReflection)
{
    // The call comes first because the record holds the handle of the object it produces.
    m_pInner->ReflectShader(pFunction, nSize, ppReflection);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 58);
        m_Writer.Data(pFunction, nSize > 0 ? (size_t)nSize : 0);
        m_Writer.I32(nSize);
        m_Writer.Bool(ppReflection != nullptr);
        // The first sight of the reflection gives it its number; ReflectShaderConstants and
        // ReleaseShaderReflection refer to it by the same one. A null reflection is written as
        // handle 0.
        if (ppReflection)
            m_Writer.Handle(_Handle(*ppReflection));
        else
            m_Writer.Null();
        m_Writer.End();
    }
}

// The object may be gone when the record is made, but pObject serves just as a key for the number
// and is not followed. The number is forgotten last, because _Handle would hand out a new one
// otherwise.
void CCaptureDevice::ReleaseShaderReflection(IUnknown* pObject)
{
    m_pInner->ReleaseShaderReflection(pObject);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 59);
        m_Writer.Handle(_Handle(pObject));
        m_Writer.End();
    }
    _ForgetHandle(pObject);
}

// Follows the order of ReleaseShaderReflection. Blobs and reflections draw their numbers from the
// same counter and map.
void CCaptureDevice::ReleaseShaderBlob(IUnknown* pObject)
{
    m_pInner->ReleaseShaderBlob(pObject);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 60);
        m_Writer.Handle(_Handle(pObject));
        m_Writer.End();
    }
    _ForgetHandle(pObject);
}

bool CCaptureDevice::AssembleShader(KoIgnoredArg u0, KoIgnoredArg u1, KoIgnoredArg u2, KoIgnoredArg u3,
                                    KoIgnoredArg u4, KoIgnoredArg u5, KoIgnoredArg u6, char* pszErrors,
                                    UINT uErrorsSize)
{
    bool bResult = m_pInner->AssembleShader(u0, u1, u2, u3, u4, u5, u6, pszErrors, uErrorsSize);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 61);
        // Gathers the seven ignored arguments so that they go out in their order, each as 64 bits.
        const KoIgnoredArg auIgnored[7] = {u0, u1, u2, u3, u4, u5, u6};
        for (KoIgnoredArg u : auIgnored)
            m_Writer.U64(u);
        m_Writer.Bool(pszErrors != nullptr);
        m_Writer.U32(uErrorsSize);
        m_Writer.Bool(bResult);
        // The error text is recorded whatever the result, and read no further than the size of the
        // host's buffer.
        if (pszErrors && uErrorsSize > 0)
            m_Writer.TextN(pszErrors, uErrorsSize);
        else
            m_Writer.Null();
        m_Writer.End();
    }
    return bResult;
}

// Given to the device in place of the host's include loader. The signature has no room for a
// context, so the capture device is found through s_pCallingBack, which CompileShader sets for the
// time of the call. Without it, or without a host loader, the include fails.
bool CaptureIncludeLoader(const char* pszFileName, const void** ppData, UINT* puBytes)
{
    CCaptureDevice* pCapture = s_pCallingBack;
    if (!pCapture || !pCapture->m_pfnHostLoader)
        return false;
    // The host runs first, as the record holds what it delivered.
    bool bResult = pCapture->m_pfnHostLoader(pszFileName, ppData, puBytes);
    if (pCapture->_Rec())
    {
        CTraceWriter& rWriter = pCapture->m_Writer;
        rWriter.Begin(REC_CALLBACK, CALLBACK_INCLUDE_LOADER);
        rWriter.Text(pszFileName);
        rWriter.Bool(bResult);
        // The contents are copied into the trace when the loader succeeded and both out places can
        // be read; otherwise a null value stands in.
        if (bResult && ppData && *ppData && puBytes)
            rWriter.Data(*ppData, *puBytes);
        else
            rWriter.Null();
        rWriter.End();
    }
    return bResult;
}

// The counterpart of CaptureIncludeLoader for ReflectShaderConstants: passes each name to the
// host's function and records the name with its key. Outside such a call it returns 0.
unsigned long long CaptureNameToKey(const char* pszName)
{
    CCaptureDevice* pCapture = s_pCallingBack;
    if (!pCapture || !pCapture->m_pfnHostNameToKey)
        return 0;
    unsigned long long uKey = pCapture->m_pfnHostNameToKey(pszName);
    if (pCapture->_Rec())
    {
        CTraceWriter& rWriter = pCapture->m_Writer;
        rWriter.Begin(REC_CALLBACK, CALLBACK_NAME_TO_KEY);
        rWriter.Text(pszName);
        rWriter.U64(uKey);
        rWriter.End();
    }
    return uKey;
}

// The inputs go into a begin record and the outputs into an end record. While the device compiles,
// CaptureIncludeLoader writes a record for each include it passes on to the host, and these fall
// between the two.
bool CCaptureDevice::CompileShader(const char* pszSource, UINT uSourceLength, const D3D_SHADER_MACRO* pDefines,
                                   IncludeLoader pfnLoader, const char* pszEntryPoint, const char* pszProfile,
                                   UINT uFlags, ID3D10Blob** ppBlob, const void** ppByteCode, UINT* puByteCodeSize,
                                   ID3D11ShaderReflection** ppReflection, char* pszErrors, UINT uErrorsSize)
{
    // The device reads the source, the macros and the names only when it
    // has every out place it needs.
    const bool bReads = ppByteCode && puByteCodeSize && ppBlob && pszSource;
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_BEGIN, 62);
        // A source that was given but is not read, because an out place is missing or the length
        // exceeds INT_MAX, is written as empty data, which differs from the null value for no
        // source.
        if (pszSource)
            m_Writer.Data(pszSource, bReads && uSourceLength <= (UINT)INT_MAX ? uSourceLength : 0);
        else
            m_Writer.Null();
        m_Writer.U32(uSourceLength);
        uint32_t uMacros = 0;
        // The macro array has no count; an entry with a null Name ends it.
        if (bReads && pDefines)
            while (pDefines[uMacros].Name)
                ++uMacros;
        // 0xFFFFFFFF says that no macros were given or read, while 0 stands for an array that
        // holds just its end mark.
        m_Writer.U32(pDefines && bReads ? uMacros : 0xFFFFFFFFu);
        for (uint32_t u = 0; u < uMacros; ++u)
        {
            m_Writer.Text(pDefines[u].Name);
            // A macro without a definition is kept apart from one whose definition is an empty
            // text.
            if (pDefines[u].Definition)
                m_Writer.Text(pDefines[u].Definition);
            else
                m_Writer.Null();
        }
        m_Writer.Bool(pfnLoader != nullptr);
        if (bReads && pszEntryPoint)
            m_Writer.Text(pszEntryPoint);
        else
            m_Writer.Null();
        if (bReads && pszProfile)
            m_Writer.Text(pszProfile);
        else
            m_Writer.Null();
        m_Writer.U32(uFlags);
        m_Writer.Bool(ppBlob != nullptr);
        m_Writer.Bool(ppByteCode != nullptr);
        m_Writer.Bool(puByteCodeSize != nullptr);
        m_Writer.Bool(ppReflection != nullptr);
        m_Writer.Bool(pszErrors != nullptr);
        m_Writer.U32(uErrorsSize);
        m_Writer.End();
    }
    // The previous value is put back after the call, so a compilation started from within another
    // capture device's call-back on this thread returns s_pCallingBack to the outer one.
    CCaptureDevice* pOuter = s_pCallingBack;
    s_pCallingBack         = this;
    m_pfnHostLoader        = pfnLoader;
    // The capture's loader is passed on if the host gave one; with null the device sees, as
    // without capture, that there is no loader.
    bool bResult = m_pInner->CompileShader(pszSource, uSourceLength, pDefines, pfnLoader ? CaptureIncludeLoader : nullptr,
                                           pszEntryPoint, pszProfile, uFlags, ppBlob, ppByteCode, puByteCodeSize,
                                           ppReflection, pszErrors, uErrorsSize);
    m_pfnHostLoader = nullptr;
    s_pCallingBack  = pOuter;
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_END, 62);
        m_Writer.Bool(bResult);
        if (bResult)
        {
            // Numbers the blob, so that the record of its ReleaseShaderBlob can be matched with
            // this compilation.
            m_Writer.Handle(_Handle(*ppBlob));
            m_Writer.Data(*ppByteCode, *puByteCodeSize);
            m_Writer.U32(*puByteCodeSize);
            if (ppReflection)
                m_Writer.Handle(_Handle(*ppReflection));
            else
                m_Writer.Null();
            m_Writer.Null();
        }
        else
        {
            // Both branches write five values after the result: blob, byte code, size, reflection
            // and error text. Success leaves the text null; failure leaves the first four null.
            m_Writer.Null();
            m_Writer.Null();
            m_Writer.Null();
            m_Writer.Null();
            if (pszErrors && uErrorsSize > 0)
                m_Writer.TextN(pszErrors, uErrorsSize);
            else
                m_Writer.Null();
        }
        m_Writer.End();
    }
    return bResult;
}

// Built like CompileShader: inputs in a begin record, the host's name-to-key answers as call-back
// records between, and counts, keys and descriptions in the end record. Pointers are turned into
// handles or indices on the way, as addresses would say nothing to a reader of the trace.
bool CCaptureDevice::ReflectShaderConstants(ID3D11ShaderReflection* const* ppReflections, const INT* pnStages,
                                            INT nReflections, ShaderParamKey* pKeys, UINT uKeyCapacity,
                                            ShaderParamDesc* pDescs, UINT uDescCapacity, NameToKeyFn pfnNameToKey,
                                            UINT* puKeyCount, UINT* puDescCount, UINT* puFloatRegisters)
{
    // The input arrays are read under this condition; in any other case the begin record holds
    // empty data for them. A positive nReflections also makes the casts to size_t below sound.
    const bool bReads = puKeyCount && puDescCount && puFloatRegisters && ppReflections && pnStages && pKeys &&
                        pDescs && pfnNameToKey && nReflections > 0;
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_BEGIN, 63);
        m_Writer.I32(nReflections);
        if (ppReflections && bReads)
        {
            // The reflections as the trace's handles.
            std::vector<uint32_t> Handles((size_t)nReflections);
            for (INT i = 0; i < nReflections; ++i)
                Handles[(size_t)i] = _Handle(ppReflections[i]);
            // Four bytes for each handle, so two reflections give 8 bytes.
            m_Writer.Data(Handles.data(), Handles.size() * 4);
        }
        else
            m_Writer.Data(ppReflections, 0);
        // One 32-bit stage number for each reflection, in the same order as the handles.
        m_Writer.Data(pnStages, bReads ? (size_t)nReflections * 4 : 0);
        m_Writer.Bool(pKeys != nullptr);
        m_Writer.U32(uKeyCapacity);
        m_Writer.Bool(pDescs != nullptr);
        m_Writer.U32(uDescCapacity);
        m_Writer.Bool(pfnNameToKey != nullptr);
        m_Writer.Bool(puKeyCount != nullptr);
        m_Writer.Bool(puDescCount != nullptr);
        m_Writer.Bool(puFloatRegisters != nullptr);
        m_Writer.End();
    }
    // CaptureNameToKey finds this object and the host's function through these two members during
    // the call; the outer value is restored afterwards, as in CompileShader.
    CCaptureDevice* pOuter = s_pCallingBack;
    s_pCallingBack         = this;
    m_pfnHostNameToKey     = pfnNameToKey;
    bool bResult = m_pInner->ReflectShaderConstants(ppReflections, pnStages, nReflections, pKeys, uKeyCapacity, pDescs,
                                                    uDescCapacity, pfnNameToKey ? CaptureNameToKey : nullptr,
                                                    puKeyCount, puDescCount, puFloatRegisters);
    m_pfnHostNameToKey = nullptr;
    s_pCallingBack     = pOuter;
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL_END, 63);
        m_Writer.Bool(bResult);
        // The counts are recorded after a failure as well, wherever the host gave a place for
        // them.
        const UINT* apuCounts[3] = {puKeyCount, puDescCount, puFloatRegisters};
        for (const UINT* pu : apuCounts)
        {
            if (pu)
                m_Writer.U32(*pu);
            else
                m_Writer.Null();
        }
        // Keys as key and the index of each stage's description (-1: none).
        UINT uKeys  = puKeyCount && pKeys ? (*puKeyCount < uKeyCapacity ? *puKeyCount : uKeyCapacity) : 0;
        // The counts are held to the capacities, since the arrays hold no more entries: a count of
        // 300 with room for 256 gives 256.
        UINT uDescs = puDescCount && pDescs ? (*puDescCount < uDescCapacity ? *puDescCount : uDescCapacity) : 0;
        // Sixteen bytes for each key: eight for the key itself and four for each of two stage
        // indices. Key 2 thus starts at byte 32, with its indices at bytes 40 and 44.
        std::vector<uint8_t> Keys((size_t)uKeys * 16);
        for (UINT k = 0; k < uKeys; ++k)
        {
            uint8_t* p = Keys.data() + (size_t)k * 16;
            memcpy(p, &pKeys[k].key, 8);
            for (int s = 0; s < 2; ++s)
            {
                const ShaderParamDesc* pDesc = pKeys[k].params[s];
                // A pointer into the descriptions becomes its position, so one to pDescs + 3 gives
                // 3. A null pointer, or one outside the descriptions that are written, gives -1.
                int32_t nIndex = pDesc && pDesc >= pDescs && pDesc < pDescs + uDescs ? (int32_t)(pDesc - pDescs) : -1;
                memcpy(p + 8 + 4 * s, &nIndex, 4);
            }
        }
        m_Writer.Data(Keys.data(), Keys.size());
        // uDescs is 0 when the host gave no array, so no descriptions are read in that case.
        m_Writer.Data(pDescs ? (const void*)pDescs : (const void*)"", (size_t)uDescs * sizeof(ShaderParamDesc));
        m_Writer.End();
    }
    return bResult;
}

// --- DLSS ------------------------------------------------------------------------

bool CCaptureDevice::IsDLSSAvailable()
{
    bool bResult = m_pInner->IsDLSSAvailable();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 64);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

bool CCaptureDevice::CreateDLSS()
{
    bool bResult = m_pInner->CreateDLSS();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 65);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

bool CCaptureDevice::QueryOptimalSettings(UINT uOutputWidth, UINT uOutputHeight, UINT* pRenderWidth,
                                          UINT* pRenderHeight, KoIgnoredArg uIgnored, INT nQualityMode)
{
    bool bResult =
        m_pInner->QueryOptimalSettings(uOutputWidth, uOutputHeight, pRenderWidth, pRenderHeight, uIgnored, nQualityMode);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 66);
        m_Writer.U32(uOutputWidth);
        m_Writer.U32(uOutputHeight);
        // These flags say whether the host gave the places; without them a null value further down
        // could mean a missing place as well as a failed call.
        m_Writer.Bool(pRenderWidth != nullptr);
        m_Writer.Bool(pRenderHeight != nullptr);
        m_Writer.U64(uIgnored);
        m_Writer.I32(nQualityMode);
        m_Writer.Bool(bResult);
        // The sizes are read back after a success and from places that exist; a null value fills
        // in otherwise.
        if (bResult && pRenderWidth)
            m_Writer.U32(*pRenderWidth);
        else
            m_Writer.Null();
        if (bResult && pRenderHeight)
            m_Writer.U32(*pRenderHeight);
        else
            m_Writer.Null();
        m_Writer.End();
    }
    return bResult;
}

bool CCaptureDevice::CreateDLSSFeature(UINT uRenderWidth, UINT uRenderHeight, UINT uOutputWidth, UINT uOutputHeight,
                                       INT nQualityMode)
{
    bool bResult = m_pInner->CreateDLSSFeature(uRenderWidth, uRenderHeight, uOutputWidth, uOutputHeight, nQualityMode);
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 67);
        m_Writer.U32(uRenderWidth);
        m_Writer.U32(uRenderHeight);
        m_Writer.U32(uOutputWidth);
        m_Writer.U32(uOutputHeight);
        m_Writer.I32(nQualityMode);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

// The textures are named by their ids, so the record is complete without any pixel data.
bool CCaptureDevice::EvaluateDLSS(KoIgnoredArg uIgnored, UINT uColorTexId, UINT uOutputTexId, UINT uMotionVectorTexId,
                                  UINT uDepthTexId, UINT uExposureTexId, bool bReset, float fSharpness,
                                  float fJitterOffsetX, float fJitterOffsetY, UINT uRenderSubrectWidth,
                                  UINT uRenderSubrectHeight, float fPreExposure)
{
    bool bResult = m_pInner->EvaluateDLSS(uIgnored, uColorTexId, uOutputTexId, uMotionVectorTexId, uDepthTexId,
                                          uExposureTexId, bReset, fSharpness, fJitterOffsetX, fJitterOffsetY,
                                          uRenderSubrectWidth, uRenderSubrectHeight, fPreExposure);
    if (_RecFrameWork())
    {
        m_Writer.Begin(REC_CALL, 68);
        m_Writer.U64(uIgnored);
        m_Writer.U32(uColorTexId);
        m_Writer.U32(uOutputTexId);
        m_Writer.U32(uMotionVectorTexId);
        m_Writer.U32(uDepthTexId);
        m_Writer.U32(uExposureTexId);
        m_Writer.Bool(bReset);
        m_Writer.F32(fSharpness);
        m_Writer.F32(fJitterOffsetX);
        m_Writer.F32(fJitterOffsetY);
        m_Writer.U32(uRenderSubrectWidth);
        m_Writer.U32(uRenderSubrectHeight);
        m_Writer.F32(fPreExposure);
        m_Writer.Bool(bResult);
        m_Writer.End();
    }
    return bResult;
}

void CCaptureDevice::ReleaseDLSSFeature()
{
    m_pInner->ReleaseDLSSFeature();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 69);
        m_Writer.End();
    }
}

void CCaptureDevice::ReleaseDLSS()
{
    m_pInner->ReleaseDLSS();
    if (_Rec())
    {
        m_Writer.Begin(REC_CALL, 70);
        m_Writer.End();
    }
}

// --- notifications -------------------------------------------------------------------

void CCaptureNotify::OnDeviceCreated()
{
    CTraceWriter& rWriter = m_pOwner->m_Writer;
    // Written before the host is told, with the end record after it returns: calls the host makes
    // on the device from its handler are then recorded between the two. The other notifications
    // follow the same pattern.
    rWriter.Begin(REC_NOTIFY_BEGIN, 1);
    rWriter.End();
    // Without a host object the pair is still written, with nothing between.
    if (m_pHost)
        m_pHost->OnDeviceCreated();
    rWriter.Begin(REC_NOTIFY_END, 1);
    rWriter.End();
}

// puResId is read on both sides of the host's call: the begin record shows the id as the device
// passed it, the end record the id the host left there.
void CCaptureNotify::CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId)
{
    CTraceWriter& rWriter = m_pOwner->m_Writer;
    rWriter.Begin(REC_NOTIFY_BEGIN, 2);
    rWriter.U32(uWidth);
    rWriter.U32(uHeight);
    // A missing place for the id is written as a null value, here and in the end record.
    if (puResId)
        rWriter.U32(*puResId);
    else
        rWriter.Null();
    rWriter.End();
    if (m_pHost)
        m_pHost->CreateDepthTexture(uWidth, uHeight, puResId);
    rWriter.Begin(REC_NOTIFY_END, 2);
    if (puResId)
        rWriter.U32(*puResId);
    else
        rWriter.Null();
    rWriter.End();
}

// The five numbers go into the begin record; the end record is empty, as the host returns nothing.
void CCaptureNotify::OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel, UINT uRefreshNumerator,
                                   UINT uTextureFormat)
{
    CTraceWriter& rWriter = m_pOwner->m_Writer;
    rWriter.Begin(REC_NOTIFY_BEGIN, 3);
    rWriter.U32(uWidth);
    rWriter.U32(uHeight);
    rWriter.U32(uBitsPerPixel);
    rWriter.U32(uRefreshNumerator);
    rWriter.U32(uTextureFormat);
    rWriter.End();
    if (m_pHost)
        m_pHost->OnDeviceReset(uWidth, uHeight, uBitsPerPixel, uRefreshNumerator, uTextureFormat);
    rWriter.Begin(REC_NOTIFY_END, 3);
    rWriter.End();
}

// The pair encloses whatever the host does in answer, such as releasing its resources through the
// capture device.
void CCaptureNotify::OnDeviceLost()
{
    CTraceWriter& rWriter = m_pOwner->m_Writer;
    rWriter.Begin(REC_NOTIFY_BEGIN, 4);
    rWriter.End();
    if (m_pHost)
        m_pHost->OnDeviceLost();
    rWriter.Begin(REC_NOTIFY_END, 4);
    rWriter.End();
}

void CCaptureNotify::OnDeviceDestroyed()
{
    CTraceWriter& rWriter = m_pOwner->m_Writer;
    rWriter.Begin(REC_NOTIFY_BEGIN, 5);
    rWriter.End();
    if (m_pHost)
        m_pHost->OnDeviceDestroyed();
    rWriter.Begin(REC_NOTIFY_END, 5);
    rWriter.End();
}

void CCaptureNotify::OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize)
{
    CTraceWriter& rWriter = m_pOwner->m_Writer;
    rWriter.Begin(REC_NOTIFY_BEGIN, 6);
    // Reads no more than the device announced and no more than DeviceCaps holds, whichever is
    // smaller.
    rWriter.Data(pCaps, uSize < sizeof(DeviceCaps) ? uSize : sizeof(DeviceCaps));
    rWriter.U32(uSize);
    rWriter.End();
    // The host receives uSize as the device gave it; the smaller length above applies to the
    // record alone.
    if (m_pHost)
        m_pHost->OnDeviceCaps(pCaps, uSize);
    rWriter.Begin(REC_NOTIFY_END, 6);
    rWriter.End();
}

} // namespace ko_graph_dx11
