// The script verbs that read and set the game's state, each passing and failing on a tiny scene:
// the failure text is what a script's author reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/script.hpp"
#include "platform/render.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Builds a scene with one object for each kind of check, plays short scripts on it and compares
// the failure text. A case goes through the parser, then step by step through the runner with a
// world frame between steps, and comes back as one string: empty for a pass, "parse: ..." when the
// text was refused before anything ran, else the runner's own message. The expected messages quote
// the values set here, so a change to the scene changes them too.
struct ScriptVerbs : testing::GameTest {
    void SetUp() override {
        GameTest::SetUp();
        register_ad_script_verbs();
        world().clear();
        // Added before Box is built, because Box takes its material from the lookup by this name.
        materials().add({"Checked", {0.2f, 0.4f, 0.6f, 1}});
        SceneObject& box = world().create_object("Box");
        box.transform().set_position({1, 2, 3});
        box.transform().set_euler_angles({0, 90, 0});
        box.add_component<MeshRenderer>().material.material = materials().find("Checked");
        // Left without a material, so a material check here reports "no material" rather than a
        // missing renderer, which is the message for Score.
        world().create_object("Figure").add_component<SkinnedMeshRenderer>();
        // The camera with the greater depth is the one on screen: Near at 1 wins over Far at 0.
        world().create_object("Near").add_component<Camera>().depth = 1;
        world().create_object("Far").add_component<Camera>().depth = 0;
        world().create_object("Badge").add_component<Image>().set_enabled(false);
        // The leading space is deliberate: a text check must tell " 2000" from "2000".
        world().create_object("Score").add_component<Text>().text = " 2000";
    }
    // Plays a script to its end as the front end does, `logged` written to the log as it
    // starts: "" when every check held, else the failure ("parse: ..." for a malformed line).
    static std::string play(const std::string& text, const char* logged) {
        Script s;
        std::string error;
        if (!parse_script("t.script", text, s, error)) return "parse: " + error;
        ScriptRunner r(std::move(s));
        // Written once the runner exists and before its first step, so that a log check on the
        // script's first line has it to find.
        if (logged) log().info(logged);
        // Bounds the run at 10000 frames, so a script that waits forever fails with a message
        // instead of hanging the test.
        for (int guard = 0; guard < 10000; ++guard) {
            if (!r.step()) return r.failure();
            // Asked before the frame is run: a script that ends in its first step runs no frame at
            // all, and the clock advance case relies on this when it expects frame 0.
            if (r.is_finished()) return "";
            world().run_frame();
            r.frame_done();
        }
        return "the script never ended";
    }
};

TEST_F(ScriptVerbs, EachVerbPassesAndFailsWithItsMessage) {
    struct Case {
        const char* script;
        const char* failure;  // "" passes; else a part of the failure text
        std::function<bool(int64_t utc_before)> after = {};
        const char* logged = nullptr;  // a log line written as the script starts
    };
    // Near misses show the tolerances: z 3.5 against 3 is off by 0.5 and passes within 0.6, while
    // 4 fails the default 0.01. Angles compare by direction, so -270 equals 90, and 88 is 2
    // degrees off, within 3.
    const Case cases[] = {
        {"expect timescale 1\ntimescale 0.25\nwait 1\nexpect timescale 0.25\n", ""},
        {"expect timescale 0\n", "t.script:1: expected time scale 0, got time scale 1"},
        {"timescale -1\n", "parse: t.script:1: timescale takes a number of 0 or more"},
        {"timescale inf\n", "parse: t.script:1: timescale takes a number of 0 or more"},
        {"expect volume 1\n", ""},
        {"expect volume 0\n", "t.script:1: expected volume 0, got volume 1"},
        {"expect position /Box 1 2 3\nexpect position /Box 1 2 3.5 0.6\n", ""},
        {"expect position /Box 1 2 4\n",
         "t.script:1: expected /Box at (1, 2, 4) within 0.01, got at (1, 2, 3)"},
        {"expect position /Box 1 2 3 nan\n",
         "parse: t.script:1: expect position takes a path, X Y Z and a tolerance of 0 or more"},
        {"expect position /Box 1 2\n",
         "parse: t.script:1: expect position takes a path, X Y Z and a tolerance of 0 or more"},
        {"expect rotation /Box 0 90 0\nexpect rotation /Box 0 -270 0\nexpect rotation /Box 0 88 0 "
         "3\n",
         ""},
        {"expect rotation /Box 0 0 0\n",
         "t.script:1: expected /Box turned (0, 0, 0) within 0.1, got turned (0, 90, 0)"},
        {"expect enabled /Near Camera\nexpect disabled /Badge Image\n", ""},
        {"expect enabled /Badge Image\n",
         "t.script:1: expected Image at /Badge enabled, got disabled"},
        {"expect disabled /Badge Camera\n",
         "t.script:1: expected a Camera at /Badge, got an object without one"},
        {"expect camera /Near\n", ""},
        {"expect camera /Far\n",
         "t.script:1: expected the camera at /Far on screen, got the camera at /Near"},
        {"expect material /Box Checked\n", ""},
        {"expect material /Figure Checked\n",
         "t.script:1: expected material Checked, got no material"},
        {"expect material /Score Checked\n",
         "t.script:1: expected a renderer at /Score, got an object without a renderer"},
        {"expect text /Score \" 2000\"\n", ""},
        {"expect text /Score 2000\n", "t.script:1: expected \"2000\", got \" 2000\""},
        {"expect no log Pro :\n", ""},
        {"expect no log ready\n",
         "t.script:1: expected no log line with \"ready\", got \"Camera ready\"",
         {},
         "Camera ready"},
        {"expect saved Secore 0\n", ""},
        {"expect saved Secore 5\n", "t.script:1: expected Secore = 5, got Secore = 0"},
        {"clock advance 14400\n", "",
         [](int64_t utc) { return device().utc_seconds() == utc + 14400 && time().frame() == 0; }},
        {"clock advance soon\n",
         "parse: t.script:1: clock takes advance and a whole number of seconds"},
        {"ad config start-delay 2\nad config start-failure yes\nad config vela-start-delay 0\n"
         "ad config vela-start-failure yes\nad config consent-region required\n"
         "ad config fill.appopen no\nad config expiry.vela-interstitial 30\n",
         "",
         [](int64_t) {
             // Reads all seven config lines back from the network itself, since a script that
             // merely ran to its end would not show that each key reached its own setting.
             const auto& s = ad_network().settings();
             return s.admob_start_seconds == 2 && s.admob_start_fails &&
                    s.vela_start_seconds == 0 && s.vela_start_error && s.requires_consent &&
                    !ad_network().config(AdFormat::AppOpen).fills &&
                    ad_network().config(AdFormat::VelaInterstitial).expire_seconds == 30;
         }},
        {"ad config fill.appopen maybe\n",
         "parse: t.script:1: ad config fill.appopen takes yes or no"},
        {"ad config expiry.banner -1\n",
         "parse: t.script:1: ad config expiry.banner takes a number of seconds, 0 or more"},
        {"ad config consent-region moon\n",
         "parse: t.script:1: ad config consent-region takes required or not-required"},
        {"ad config fill.poster yes\n", "parse: t.script:1: ad config key is start-delay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Every case needs a fresh scene and state: the first one leaves the time scale at 0.25,
        // and the second expects to be told it is 1. Tearing down first keeps the calls paired
        // with the SetUp before this body and the TearDown after it.
        TearDown();
        SetUp();
        // Taken after the reset and before the script, as the start from which a clock jump is
        // measured.
        const int64_t utc = device().utc_seconds();
        const std::string failure = play(c.script, c.logged);
        // A pass is compared exactly, because searching for an empty string succeeds in any text
        // and would hide a failure.
        if (std::string(c.failure).empty())
            EXPECT_EQ(failure, "");
        else
            EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        // Cases without a follow-up hold an empty function, and calling that would throw.
        if (c.after) {
            EXPECT_TRUE(c.after(utc));
        }
    }
}

}  // namespace
}  // namespace sky
