// TryInsert: what a container gains, and that a failed allocation is a false.
#include <gtest/gtest.h>

#include <new>
#include <unordered_map>
#include <vector>

#include "diagnostics/NoThrow.h"

using ko_graph_dx11::TryInsert;

namespace
{

// Refuses every allocation while s_bRefuse is set.
bool s_bRefuse = false;

// One flag at namespace level governs all instantiations, so the copies a container rebinds to its
// node and bucket types refuse together.
template <typename T>
struct CRefusingAllocator
{
    typedef T value_type;
    CRefusingAllocator() = default;
    // Rebinding needs this conversion; the allocator holds no state, so there is nothing to copy.
    template <typename U>
    CRefusingAllocator(const CRefusingAllocator<U>&)
    {
    }
    T* allocate(size_t uCount)
    {
        if (s_bRefuse)
            throw std::bad_alloc();
        return static_cast<T*>(::operator new(uCount * sizeof(T)));
    }
    void deallocate(T* p, size_t) { ::operator delete(p); }
    // Equality is unconditional because all memory comes from the global operator new, so any
    // instance may free what another allocated.
    template <typename U>
    bool operator==(const CRefusingAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const CRefusingAllocator<U>&) const { return false; }
};

} // namespace

TEST(TryInsert, AppendsToSequencesAndAddsOnlyNewKeysToMaps)
{
    std::vector<int> aValues;
    EXPECT_TRUE(TryInsert(aValues, 7));
    EXPECT_TRUE(TryInsert(aValues, 7));
    EXPECT_EQ(aValues, (std::vector<int>{7, 7}));

    std::unordered_map<unsigned, int> Map;
    EXPECT_TRUE(TryInsert(Map, std::make_pair(3u, 30)));
    EXPECT_FALSE(TryInsert(Map, std::make_pair(3u, 31))); // taken: the old value stays
    EXPECT_EQ(Map.size(), 1u);
    EXPECT_EQ(Map[3], 30);
}

TEST(TryInsert, AFailedAllocationIsAFalseAndLeavesTheContainerAsItWas)
{
    std::vector<int, CRefusingAllocator<int>> aValues;
    ASSERT_TRUE(TryInsert(aValues, 1));
    // Spare capacity would let the next insertion succeed without allocating. With size and
    // capacity both 1, adding 2 has to ask the allocator.
    aValues.shrink_to_fit();
    typedef std::unordered_map<unsigned, int, std::hash<unsigned>, std::equal_to<unsigned>,
                               CRefusingAllocator<std::pair<const unsigned, int>>>
        RefusingMap;
    RefusingMap Map;
    ASSERT_TRUE(TryInsert(Map, std::make_pair(1u, 10)));

    // Refusal covers just the two insertions, and their results are kept in bools to be checked
    // once allocation works again. Only allocate reads the flag, so freeing still works meanwhile.
    s_bRefuse = true;
    bool bVector = TryInsert(aValues, 2);
    bool bMap    = TryInsert(Map, std::make_pair(2u, 20));
    s_bRefuse = false;
    EXPECT_FALSE(bVector);
    EXPECT_FALSE(bMap);
    EXPECT_EQ(aValues.size(), 1u);
    EXPECT_EQ(aValues[0], 1);
    EXPECT_EQ(Map.size(), 1u);
    EXPECT_EQ(Map.count(2u), 0u);
}
