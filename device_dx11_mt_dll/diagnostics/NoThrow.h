// Insertions into the standard containers without exceptions: the library is
// called from a host that cannot catch them, so an allocation failure becomes
// a false the caller checks like any other refusal.
#pragma once

#include <utility>

namespace ko_graph_dx11
{

// Inserts rValue at the end of a sequence (push_back) or into a map, where a
// key already held inserts nothing. True when the container gained the value;
// false for a taken key or when the container could not grow (the container
// is then as before).
template <typename TContainer, typename TValue>
bool TryInsert(TContainer& rContainer, TValue&& rValue) noexcept
{
    size_t uBefore = rContainer.size();
    try
    {
        rContainer.insert(rContainer.end(), std::forward<TValue>(rValue));
    }
    catch (...)
    {
        return false;
    }
    return rContainer.size() != uBefore;
}

} // namespace ko_graph_dx11
