// The runner template's track: the same seed lays the same rows, each row leaves a lane open
// and keeps its gap.
#include "platform/packages/runner_template.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sky {
namespace {

TEST(RunnerTrack, TheSameSeedLaysTheSameTrackAndEveryRowLeavesALaneOpen) {
    // The rows come back through the two out-parameters because gtest's ASSERT macros need a
    // function that returns void. A failed row ends this one call, not the whole test.
    auto lay = [](uint64_t seed, std::vector<float>& zs, std::string& kinds) {
        RunnerTrackGenerator g;
        g.reset(seed);
        for (int i = 0; i < 2000; ++i) {
            const float speed = 9.0f + static_cast<float>(i) / 100.0f;
            RunnerRow r = g.next(speed);
            int obstacles = 0;
            for (int lane = 0; lane < 3; ++lane) {
                // The letters are indexed by the numeric value of RunnerPieceKind, so their order
                // must follow the enum's. A coin is written down but does not block its lane:
                // "B.C" counts as one obstacle.
                kinds += r.is_used[lane] ? "BHRC"[static_cast<int>(r.kind[lane])] : '.';
                if (r.is_used[lane] && r.kind[lane] != RunnerPieceKind::Coin) ++obstacles;
            }
            ASSERT_GE(obstacles, 1) << "row " << i;
            ASSERT_LE(obstacles, 2) << "row " << i;
            if (!zs.empty()) {
                // The gap is measured at the new row's own speed, which grows by 0.01 a row, and
                // the 0.999 absorbs float rounding.
                ASSERT_GE(r.z - zs.back(), g.minRowSeconds * speed * 0.999f) << "row " << i;
            }
            zs.push_back(r.z);
        }
    };
    std::vector<float> z1, z2, z3;
    std::string k1, k2, k3;
    lay(7, z1, k1);
    lay(7, z2, k2);
    lay(8, z3, k3);
    EXPECT_EQ(z1, z2);
    EXPECT_EQ(k1, k2);
    EXPECT_NE(k1, k3);
    EXPECT_EQ(z1.front(), 30.0f);
    for (char kind : {'B', 'H', 'R', 'C'}) EXPECT_NE(k1.find(kind), std::string::npos) << kind;
}

}  // namespace
}  // namespace sky
