// The debug name of an object as a graphics debugger reads it
// (WKPDID_D3DDebugObjectName), real or fake.
#pragma once

#include <d3d11.h>
#include <dxgi.h>

#include <string>

namespace ko_test
{

// "<no name>" without one, "<no object>" for null.
std::string DebugName(ID3D11DeviceChild* pObject);
std::string DebugName(IDXGIObject* pObject);

} // namespace ko_test
