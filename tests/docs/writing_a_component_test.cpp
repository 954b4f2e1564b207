// The worked example of docs/engine.md, "Writing a component": a component, its registration,
// the content that uses it and its test. If this stops compiling, the page is wrong.
#include <gtest/gtest.h>

#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {

// 1. The header: content fields by their content names, the callbacks it needs, operations.
// Switches its target on and off every `interval` game seconds until `Stop`.
class Blinker : public Component {
public:
    Ref<SceneObject> target;  // a path in content: "target": "/Lamp"
    float interval = 0.5f;    // game seconds between switches
    int32_t blinks = 0;       // how often it switched

    void on_start() override { start_routine(blink()); }
    void Stop() { stop_all_routines(); }  // an operation: buttons and delayed calls reach it

private:
    // 2. The behaviour: a routine that reads like its steps.
    Routine blink() {
        for (;;) {
            co_await game_seconds(interval);
            target->set_active(!target->active_self());  // an empty target ends it, logged
            ++blinks;
        }
    }
};

// 3. The registration, in the folder's types.cpp: the content name, fields and operations.
void register_blinker() {
    registry()
        .add<Blinker>("Blinker")
        .field("target", &Blinker::target)
        .field("interval", &Blinker::interval)
        .op("Stop", &Blinker::Stop);
}

}  // namespace sky

namespace {

using namespace sky;

// 4. The content that uses it, as a scene file holds it.
const char* kScene = R"({"objects": [
  {"name": "Lamp"},
  {"name": "Switch", "components": [{"type": "Blinker", "target": "/Lamp", "interval": 0.25}]}
]})";

// 5. The test: a fresh game (GameTest), a tiny scene, a few frames at 1/60 s, what the player
// would see.
struct WritingAComponent : sky::testing::GameTest {
    void SetUp() override {
        GameTest::SetUp();
        register_blinker();  // again is harmless: the first registration stands
    }
    static int build(const char* text) {
        return build_scene(world(), "example.json",
                           std::make_shared<const Json>(Json::parse(text)));
    }
};

TEST_F(WritingAComponent, BlinksUntilStopped) {
    ASSERT_EQ(build(kScene), 0);
    SceneObject& lamp = at("/Lamp");
    auto& blinker = *at("/Switch").get_component<Blinker>();
    frames(16);  // 0.27 s: one switch after 0.25 s
    EXPECT_FALSE(lamp.active_self());
    EXPECT_EQ(blinker.blinks, 1);
    blinker.call_later("Stop", 0.3f);  // a delayed call by the operation's name
    frames(60);
    EXPECT_EQ(blinker.blinks, 2) << "the second switch at 0.52 s, then stopped at 0.57 s";
    EXPECT_TRUE(lamp.active_self());
}

TEST_F(WritingAComponent, BadContentAndAnEmptyReferenceAreErrorLines) {
    LogCapture log;
    EXPECT_EQ(build(R"({"objects": [{"name": "Switch", "components": [
        {"type": "Blinker", "target": "/Nope", "interval": 0.1}]}]})"),
              1);
    EXPECT_TRUE(
        log.has_error("example.json#/objects/0/components/0/target: no object at path "
                      "'/Nope'"));
    frames(12);  // the routine meets the empty target and ends; the game goes on
    EXPECT_TRUE(log.has_error("Blinker on /Switch, routine: target: empty reference"));
    frames(12);
}

}  // namespace
