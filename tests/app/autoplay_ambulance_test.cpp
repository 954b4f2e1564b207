// The ambulance autoplayer's way through the streets: the shortest by length while nothing is
// known; round a jam the map shows when a detour is open, through it when none is; never
// through road works.
#include "app/autoplay_ambulance.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace sky {
namespace {

bool passes(const std::vector<Vec3>& route, Vec3 crossing) {
    for (const Vec3& p : route)
        if (distance(p, crossing) < 0.01f) return true;
    return false;
}

TEST(AmbulanceRoute, AJamTurnsTheWayRoundItAndRoadWorksCloseIt) {
    const Vec3 from{0, 0, -100}, to{0, 0, -40};  // up the street x = 0, past the crossing at -80
    const int ahead = street_segment_at({0, 0, -60});
    const int right_below = street_segment_at({20, 0, -80}),
              left_below = street_segment_at({-20, 0, -80});
    const int right_ring = street_segment_at({20, 0, -120}),
              left_ring = street_segment_at({-20, 0, -120});
    ASSERT_GE(ahead, 0);
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint8_t>> seen;
        bool found;
        bool straight;  // straight on from the crossing at -80 to the goal
    } cases[] = {
        {"nothing seen", {}, true, true},
        {"a jam ahead", {{ahead, kStreetJam}}, true, false},
        {"a jam ahead, every way round closed",
         {{ahead, kStreetJam},
          {right_below, kStreetBarrier},
          {left_below, kStreetBarrier},
          {right_ring, kStreetBarrier},
          {left_ring, kStreetBarrier}},
         true,
         true},
        {"road works ahead, every way round closed",
         {{ahead, kStreetBarrier},
          {right_below, kStreetBarrier},
          {left_below, kStreetBarrier},
          {right_ring, kStreetBarrier},
          {left_ring, kStreetBarrier}},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> known(kStreetSegments, kStreetClear);
        for (auto [segment, what] : c.seen) known[static_cast<size_t>(segment)] = what;
        std::vector<Vec3> route;
        EXPECT_EQ(plan_streets(from, to, known, route), c.found);
        if (!c.found) continue;
        ASSERT_FALSE(route.empty());
        EXPECT_LT(distance(route.back(), to), 0.01f);
        const bool round = passes(route, {40, 0, -80}) || passes(route, {-40, 0, -80});
        EXPECT_TRUE(passes(route, {0, 0, -80}));
        EXPECT_EQ(!round, c.straight);
    }
}

}  // namespace
}  // namespace sky
