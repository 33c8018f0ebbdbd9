// Wide text of an NGX result, for the DLSS messages.
#pragma once

#include "dlss/NGX.h"

namespace ko_graph_dx11
{

// The result's name, or "unknown NVSDK_NGX_Result value"; never null.
const wchar_t* NGXResultToString(NVSDK_NGX_Result eResult);

} // namespace ko_graph_dx11
