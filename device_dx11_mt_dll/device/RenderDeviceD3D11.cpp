#include "device/RenderDeviceD3D11.h"

#include <new>

#include "diagnostics/Log.h"

namespace ko_graph_dx11
{

namespace
{

void StartDeviceLog(const DeviceOptions& rOptions)
{
    LogParam Param = {};
    strcpy(Param.szPath, rOptions.szLogDir);
    strcpy(Param.szName, "d3d11");
    Param.uOutputFlags     = LOG_OUTPUT_FILE;
    Param.nMaxLinesPerFile = 65536;
    LogInit(&Param, nullptr); // without a log file the device still works
    LogSetLevelMask(rOptions.uLogLevelMask);
}

} // namespace

CRenderDeviceD3D11::CRenderDeviceD3D11()
{
    // The settings come first: they say where the log goes and what it keeps.
    COptionNotes Notes;
    ReadDeviceOptions(m_Options, Notes);
    StartDeviceLog(m_Options);
    Notes.Log();
    m_Stats.m_uLogInterval = m_Options.uStatsInterval;
    m_ThreadCheck.Start(m_Options.bThreadCheck);
}

// Members are destroyed in reverse order: the six tables (declarations first),
// then the sampler, depth-stencil, rasterizer and blend caches. Direct3D
// objects still held are the host's to release before this (UnInit), and the
// tables are freed without releasing them (at process exit the platform may
// be gone already), the texture records included; the adapter list is freed
// here too when the host skipped UnInit.
CRenderDeviceD3D11::~CRenderDeviceD3D11()
{
    for (TextureMap::value_type& rEntry : m_TextureMap)
        rEntry.second.Abandon();
    // A host that skipped UnInit: the thread still runs what was recorded
    // and ends; nothing runs on the platform after the device is gone.
    if (m_pSubmit)
        m_pSubmit->Shutdown();
    m_pSubmit = nullptr;
    LogUninit(nullptr);
    delete m_pDriverList;
    m_pDriverList = nullptr;
    m_pCurDriver  = nullptr;
}

#if !defined(_MSC_VER)
void* CRenderDeviceD3D11::ScalarDeletingDestructor(unsigned int uFlags)
{
    this->~CRenderDeviceD3D11();
    if (uFlags & 1)
        ::operator delete(this);
    return this;
}
#endif

UINT CRenderDeviceD3D11::ReturnOne()
{
    m_ThreadCheck.Check("ReturnOne");
    return 1;
}

HWND CRenderDeviceD3D11::GetHWnd()
{
    m_ThreadCheck.Check("GetHWnd");
    return m_hWnd;
}

void CRenderDeviceD3D11::NoOperation()
{
    m_ThreadCheck.Check("NoOperation");
}

void CRenderDeviceD3D11::SetNotify(CRenderDeviceNotify* pNotify)
{
    m_ThreadCheck.Check("SetNotify");
    m_notify = pNotify;
}

} // namespace ko_graph_dx11
