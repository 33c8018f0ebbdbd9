// Pending pipeline state and the caches of state objects, one group per
// pipeline stage.
#pragma once

#include <d3d11.h>

namespace ko_graph_dx11
{

struct CBlendGroup
{
};

struct CRasterGroup
{
};

struct CDepthGroup
{
};

struct CSamplerGroup
{
};

} // namespace ko_graph_dx11
