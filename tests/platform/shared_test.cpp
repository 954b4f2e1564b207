// Shared game state: read and written like the plain value, listed once with its reset rule;
// a world clear puts every one back to its start value, a scene load only those of the scene.
#include "platform/shared.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace sky {
namespace {

enum class Stage { Before, During, After };

struct Holder {
    static inline Shared<bool> Armed{"Holder.Armed", true};
    static inline Shared<int32_t> Count{"Holder.Count", 0};
    static inline Shared<Stage> stage{"Holder.stage", Stage::Before, SharedReset::OnSceneLoad};
};

struct SharedTest : ::testing::Test {
    void SetUp() override {
        world().clear();
        time().reset();
        world().set_build_list({"Town", "Fields"});
    }
    void TearDown() override { world().clear(); }
};

TEST_F(SharedTest, ItReadsAndWritesLikeThePlainValue) {
    Holder::Count = 3;
    Holder::Count = Holder::Count + 2;
    EXPECT_EQ(Holder::Count, 5);
    EXPECT_TRUE(Holder::Armed);
    Holder::Armed = false;
    EXPECT_TRUE(!Holder::Armed);
    Holder::stage = Stage::During;
    EXPECT_TRUE(Holder::stage == Stage::During);
    EXPECT_TRUE(Holder::stage != Stage::After);
    bool* hook = &Holder::Armed.value();  // a hook that writes through the plain value
    *hook = true;
    EXPECT_TRUE(Holder::Armed);
}

TEST_F(SharedTest, AClearResetsEveryValueAndASceneLoadOnlyTheScenesOwn) {
    auto set_all = [] {
        Holder::Armed = false;
        Holder::Count = 7;
        Holder::stage = Stage::After;
    };
    set_all();
    ASSERT_TRUE(world().load_scene_now("Town"));
    EXPECT_FALSE(Holder::Armed);  // kept across a scene load
    EXPECT_EQ(Holder::Count, 7);
    EXPECT_TRUE(Holder::stage == Stage::Before);  // the scene's own starts afresh

    set_all();
    world().load_scene("Fields");
    world().run_frame();  // an immediate load lands at the end of the frame
    EXPECT_EQ(world().current_scene(), "Fields");
    EXPECT_EQ(Holder::Count, 7);
    EXPECT_TRUE(Holder::stage == Stage::Before);

    set_all();
    world().clear();  // a new game
    EXPECT_TRUE(Holder::Armed);
    EXPECT_EQ(Holder::Count, 0);
    EXPECT_TRUE(Holder::stage == Stage::Before);
}

TEST_F(SharedTest, EachValueIsListedOnceWithItsRule) {
    const auto& all = shared_values();
    auto find = [&](std::string_view name) {
        return std::count_if(all.begin(), all.end(),
                             [&](const SharedValue* v) { return v->name() == name; });
    };
    EXPECT_EQ(find("Holder.Armed"), 1);
    EXPECT_EQ(find("Holder.stage"), 1);
    EXPECT_EQ(Holder::stage.rule(), SharedReset::OnSceneLoad);
    EXPECT_EQ(Holder::Count.rule(), SharedReset::OnClear);
}

}  // namespace
}  // namespace sky
