/*
 * Reads debug names through one template, since the two interfaces share no base that has
 * GetPrivateData.
 */
#include "harness/DebugNames.h"

namespace ko_test
{

namespace
{

template <typename TObject>
std::string _DebugName(TObject* pObject)
{
    if (!pObject)
        return "<no object>";
    char szName[512];
    UINT uSize = sizeof(szName);
    if (FAILED(pObject->GetPrivateData(WKPDID_D3DDebugObjectName, &uSize, szName)))
        return "<no name>";
    // The length comes from uSize, so the stored name needs no terminating zero.
    return std::string(szName, uSize);
}

} // namespace

std::string DebugName(ID3D11DeviceChild* pObject)
{
    return _DebugName(pObject);
}

std::string DebugName(IDXGIObject* pObject)
{
    return _DebugName(pObject);
}

} // namespace ko_test
