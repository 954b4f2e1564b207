// The minimap: an item's place on the map around its target, within range only, and the items
// it shows (active, enabled, not removed).
#include "platform/packages/minimap.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/packages/packages.hpp"
#include "tests/packages/packages_fixture.hpp"

namespace sky {
namespace {

using MinimapTest = testing::PackagesTest;

TEST_F(MinimapTest, AnItemSitsOnTheMapByItsOffsetFromTheTargetOverTheRange) {
    struct Case {
        Vec3 item;
        bool is_on_map;
        Vec2 at;
    };
    const Case cases[] = {
        {{10, 0, 20}, true, {0, 0}},     // at the target
        {{60, 5, 20}, true, {0.5f, 0}},  // east; height does not count
        {{10, 0, -80}, true, {0, -1}},   // on the southern edge
        {{10, 0, 121}, false, {}},       // beyond the range
        {{-91, 0, 20}, false, {}},
    };
    SceneObject& hero = place("Hero", {10, 0, 20});
    auto& map = world().create_object("Map").add_component<Minimap>();
    map.target = &hero;
    map.range = 100;
    for (const Case& c : cases) {
        auto& item = place("Item", c.item).add_component<MinimapItem>();
        Vec2 p{9, 9};
        EXPECT_EQ(map.map_position(item, p), c.is_on_map) << c.item.x << "," << c.item.z;
        if (c.is_on_map) {
            EXPECT_NEAR(p.x, c.at.x, 1e-5);
            EXPECT_NEAR(p.y, c.at.y, 1e-5);
        }
    }
    map.target = nullptr;
    Vec2 p;
    EXPECT_FALSE(map.map_position(*MinimapItem::live().front(), p));  // no target, no map
}

TEST_F(MinimapTest, TheMapShowsLiveItemsInRangeUntilTheyAreRemovedOrSwitchedOff) {
    SceneObject& hero = place("Hero", {0, 0, 0});
    auto& map = world().create_object("Map").add_component<Minimap>();
    map.target = &hero;
    auto& person = place("Person", {5, 0, 5}).add_component<MinimapItem>();
    auto& hospital = place("Hospital", {-5, 0, 0}).add_component<MinimapItem>();
    place("Far", {500, 0, 0}).add_component<MinimapItem>();
    std::vector<const MinimapItem*> shown;
    EXPECT_EQ(map.visible(shown), 2u);

    person.remove();
    EXPECT_EQ(map.visible(shown), 1u);
    person.object().set_active(false);
    person.object().set_active(true);
    EXPECT_EQ(map.visible(shown), 1u);  // removed for good
    EXPECT_TRUE(person.object().active_self());

    hospital.set_enabled(false);
    EXPECT_EQ(map.visible(shown), 0u);
    hospital.set_enabled(true);
    ASSERT_EQ(map.visible(shown), 1u);
    EXPECT_EQ(shown.front(), &hospital);
}

}  // namespace
}  // namespace sky
