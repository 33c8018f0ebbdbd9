// The display adapters of the machine and the choice among them.
#pragma once

#include <dxgi.h>

namespace ko_graph_dx11
{

class CDriver;
class CDriverList;

} // namespace ko_graph_dx11
