// The one slot pool of objects, components and physics records: a released slot's handles go
// stale, the slot is reused, and a generation never wraps to 0 (the empty handle).
#include "platform/slot_pool.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace sky;

TEST(SlotPool, ReleasedSlotsAreReusedUnderANewGenerationThatIsNeverZero) {
    for (uint32_t first : {1u, std::numeric_limits<uint32_t>::max()}) {
        SCOPED_TRACE(first);
        SlotPool<int> pool(first);
        Handle a = pool.acquire();
        Handle b = pool.acquire();
        EXPECT_EQ(a, (Handle{0, first}));
        EXPECT_TRUE(pool.is_current(a));
        EXPECT_EQ(pool.live(), 2u);

        pool.release(a.index);
        EXPECT_FALSE(pool.is_current(a));
        EXPECT_TRUE(pool.is_current(b));
        Handle again = pool.acquire();
        EXPECT_EQ(again.index, a.index) << "the free slot is reused before a new one is made";
        EXPECT_NE(again.generation, a.generation);
        EXPECT_NE(again.generation, 0u);
        EXPECT_FALSE(again.is_empty());
        EXPECT_FALSE(pool.is_current(a));
        EXPECT_FALSE(pool.is_current(Handle{7, first})) << "no such slot";
        EXPECT_EQ(pool.size(), 2u);
    }
}
