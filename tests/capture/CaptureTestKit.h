// What the capture tests share: a trace read back into calls, expected
// values, and a replay platform for replays inside the test process.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "capture/TraceReader.h"
#include "Replayer.h"

namespace ko_test
{

std::vector<uint8_t> ReadWholeFile(const char* pszPath);

// One call as the host made it: its record, or its begin and end records
// joined (values of both, in order), with what was nested inside left out.
struct CapturedCall
{
    uint8_t                                      byKind = 0; // REC_CALL, REC_CALL_BEGIN or REC_EXPORT
    uint8_t                                      bySlot = 0;
    std::vector<ko_graph_dx11::trace::TraceValue> Values;
    // The notification and call-back records nested in it, by kind and slot:
    // "notify 2", "call 39", "callback 0".
    std::vector<std::string>                     Nested;
};

// Reads the whole trace; false (with rError) when it does not read.
bool ReadCalls(const std::vector<uint8_t>& rTrace, std::vector<CapturedCall>& rCalls, std::string& rError);

// An expected value: its type and its bits or bytes; a handle or window may
// be asked to be any non-zero one, and named handles must match each other.
struct ExpectedValue
{
    uint8_t              byType = 0;
    uint64_t             uBits  = 0;
    std::vector<uint8_t> Bytes;
    bool                 bAny   = false; // any non-zero handle; data or text of any bytes
    std::string          Name;          // a handle: equal names, equal handles
};
ExpectedValue U(uint32_t u);
ExpectedValue I(int32_t n);
ExpectedValue B(bool b);
ExpectedValue F(float f);
ExpectedValue Q(uint64_t u);
ExpectedValue W(const void* p);
ExpectedValue H(const char* pszName);
ExpectedValue N();
ExpectedValue D(const void* p, size_t uBytes);
ExpectedValue DAny();
ExpectedValue S(const std::string& rText);
ExpectedValue SAny();

// Checks the values against the expectations; "" when they match,
// otherwise what differs first.
std::string MatchValues(const std::vector<ko_graph_dx11::trace::TraceValue>& rValues,
                        const std::vector<ExpectedValue>& rExpected, std::map<std::string, uint64_t>& rHandles);

// Replays inside the test process: the device's own exports, a test window.
class CTestReplayPlatform final : public ko_replay::CReplayPlatform
{
public:
    ~CTestReplayPlatform() override;
    HWND Window(uint32_t uWidth, uint32_t uHeight) override;
    bool WritePng(const std::string& rPath, const uint8_t* pbyPixels, uint32_t uWidth, uint32_t uHeight) override;
    void DestroyDevice(CRenderDeviceDX* pDevice) override;
    bool GetStats(CRenderDeviceDX* pDevice, RenderDeviceStatsDX* pStats) override;
    void FreeMemory(void* pMemory) override;

    bool m_bDestroys = true; // false: the test owns the device
    UINT m_uPngs     = 0;

private:
    class CTestWindow* m_pWindow = nullptr;
};

} // namespace ko_test
