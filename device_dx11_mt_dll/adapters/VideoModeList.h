// The display modes of one adapter's outputs, merged once when its record is made.
#pragma once

#include <dxgi.h>

#include <vector>

namespace ko_graph_dx11
{

class CDriver;

// One display mode, field for field a DXGI_MODE_DESC.
struct CVideoMode : DXGI_MODE_DESC
{
};
static_assert(sizeof(CVideoMode) == sizeof(DXGI_MODE_DESC), "CVideoMode is a DXGI_MODE_DESC");

class CVideoModeList
{
public:
    explicit CVideoModeList(CDriver* pDriver);
    ~CVideoModeList();

    CVideoModeList(const CVideoModeList&) = delete;
    CVideoModeList& operator=(const CVideoModeList&) = delete;

    // Lists the modes of every output for the back-buffer formats; an
    // adapter without a listable mode gets a fixed set of common ones.
    bool Enumerate();

    UINT              GetCount() const;
    const CVideoMode* GetMode(UINT uIndex) const;

    CDriver*                m_pDriver; // the owner
    std::vector<CVideoMode> m_Modes;   // in order of first appearance

private:
    // Keeps the highest refresh rate of each width, height and format.
    bool _Merge(const DXGI_MODE_DESC& rMode);
    bool _AppendFallbackModes();
};

} // namespace ko_graph_dx11
