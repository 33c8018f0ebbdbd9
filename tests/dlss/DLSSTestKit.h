// Shared pieces of the DLSS tests: a device with a chosen NGX core installed
// and the DLSS state given back after each test, and the log lines written
// since a point.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dlss/NGXCore.h"
#include "fakes/FakeNGXCore.h"
#include "harness/TestDevice.h"

namespace ko_test
{

// The log text written since construction (or the last Mark).
class CLogSince
{
public:
    CLogSince() { Mark(); }
    void        Mark();
    std::string Text() const;
    // True when exactly one line at the level (its name as the log writes
    // it: "ERROR", "INFO ") holds the text.
    bool        HasOnce(const char* pszLevel, const std::string& strText) const;
    bool        Empty() const { return Text().empty(); }

private:
    size_t m_uSize = 0;
};

// A render device on the shared Direct3D device, with pCore installed as the
// NGX core (null: none). The module-wide DLSS state is released at the end.
class CDLSSDevice
{
public:
    explicit CDLSSDevice(ko_graph_dx11::CNGXCore* pCore);
    ~CDLSSDevice();
    ko_graph_dx11::CRenderDeviceD3D11* operator->() { return m_Device.Get(); }
    ko_graph_dx11::CRenderDeviceD3D11& operator*() { return *m_Device; }

private:
    ko_graph_dx11::CNGXCoreOverride m_Override;
    CTestDevice                     m_Device;
};

// Evaluates with every optional input absent and neutral values.
bool EvaluateSimple(ko_graph_dx11::CRenderDeviceD3D11& rDevice, UINT uColor, UINT uOutput, UINT uSubrectWidth,
                    UINT uSubrectHeight, float fSharpness = 0.0f);

} // namespace ko_test
