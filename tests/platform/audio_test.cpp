// Audio: what sources record when they play, one-shots on top, the global listener volume, the
// bounded record, and sources that are switched off.
#include "platform/audio.hpp"

#include <gtest/gtest.h>

#include "platform/builtin_types.hpp"
#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

// The audio record, its volume and its backend are shared between tests. The backend is reset on
// both sides of a test, because a test may install one that refers to its own local variables.
struct AudioFixture : ::testing::Test {
    static void SetUpTestSuite() { register_platform_types(); }
    void SetUp() override {
        world().clear();
        time().reset();
        audio().clear();
        audio().backend = nullptr;
    }
    void TearDown() override {
        world().clear();
        audio().clear();
        audio().backend = nullptr;
    }
    AudioSource& source(const char* path) {
        return *world().find_path(path)->get_component<AudioSource>();
    }
    void build(const std::string& text) {
        ASSERT_EQ(build_scene(world(), "t.json", std::make_shared<const Json>(Json::parse(text))),
                  0);
    }
};

const char* kMenu = R"({"objects": [{"name": "Canvas", "children": [
    {"name": "Menu", "components": [{"type": "AudioSource", "clip": "click", "volume": 0.5}]},
    {"name": "Wind", "components": [{"type": "AudioSource", "clip": "wind", "loop": true}]}]}]})";

TEST_F(AudioFixture, PlaysAreRecordedAndOneShotsPlayOnTop) {
    build(kMenu);
    AudioSource& click = source("/Canvas/Menu");
    // One frame runs first, so both plays below must carry frame number 1.
    world().run_frame();
    click.play();
    EXPECT_TRUE(click.is_playing());
    click.play_one_shot(AudioClip{"horn"}, 0.7f);
    EXPECT_TRUE(click.is_playing());  // the one-shot does not replace the clip

    auto played = audio().played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].frame, 1u);
    EXPECT_EQ(played[0].object, "/Canvas/Menu");
    EXPECT_EQ(played[0].clip, "click");
    EXPECT_FLOAT_EQ(played[0].volume, 0.5f);
    EXPECT_FALSE(played[0].is_one_shot);
    EXPECT_EQ(played[1].clip, "horn");
    // A one-shot is scaled by the volume of its source: 0.5 times 0.7 is 0.35.
    EXPECT_FLOAT_EQ(played[1].volume, 0.35f);
    EXPECT_TRUE(played[1].is_one_shot);

    // A click lasts 0.08 real seconds; a loop plays until it is stopped.
    AudioSource& wind = source("/Canvas/Wind");
    wind.play();
    // At 60 frames a second, six frames last 0.1 s, just past the 0.08 s of the click.
    for (int i = 0; i < 6; ++i) world().run_frame();
    EXPECT_FALSE(click.is_playing());
    EXPECT_TRUE(wind.is_playing());
    wind.stop();
    EXPECT_FALSE(wind.is_playing());
}

TEST_F(AudioFixture, TheGlobalVolumeIsRecordedWithEachPlay) {
    build(kMenu);
    AudioSource& click = source("/Canvas/Menu");
    struct Case {
        // What is written to the volume, and what must be heard: values inside 0 to 1 pass
        // unchanged, 3 is heard as 1 and -1 as 0.
        float set, heard;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.25f, 0.25f}, {3.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases) {
        audio().volume = c.set;
        // The click is still playing from the case before, as no frame runs between them; playing
        // again must add a new record all the same.
        click.play();
        EXPECT_FLOAT_EQ(audio().last_played()->listener_volume, c.heard) << c.set;
        EXPECT_FLOAT_EQ(audio().listener_volume(), c.heard) << c.set;
    }
}

TEST_F(AudioFixture, SourcesThatAreOffPlayNothingAndSwitchingOffStops) {
    build(kMenu);
    AudioSource& click = source("/Canvas/Menu");
    AudioSource& wind = source("/Canvas/Wind");
    std::vector<AudioEventKind> heard;
    // Gathers what reaches the backend, so the test can show that refused plays send nothing there
    // as well as leaving no record.
    audio().backend = [&](const AudioEvent& e) { heard.push_back(e.kind); };

    click.set_enabled(false);
    click.play();
    click.play_one_shot(AudioClip{"hit"});
    // Switched on again, so that the empty clip is the one thing left to prevent the play.
    click.set_enabled(true);
    click.clip = AudioClip{};  // no clip: nothing to play
    click.play();
    EXPECT_EQ(audio().played_total(), 0u);

    wind.play();
    // The source itself stays enabled. Its object goes inactive through the parent, and that alone
    // must stop the loop and send one Stop.
    world().find_path("/Canvas")->set_active(false);  // the whole panel goes away
    EXPECT_FALSE(wind.is_playing());
    EXPECT_EQ(heard, (std::vector<AudioEventKind>{AudioEventKind::Play, AudioEventKind::Stop}));
}

TEST_F(AudioFixture, PlayOnAwakePlaysEachTimeTheSourceComesOn) {
    build(R"({"objects": [{"name": "Horn", "active": false, "components": [
        {"type": "AudioSource", "clip": "horn", "playOnAwake": true}]}]})");
    EXPECT_EQ(audio().played_total(), 0u);
    SceneObject& horn = *world().find_path("/Horn");
    // The object is built inactive, so the build plays nothing. Coming on, going off and coming on
    // again makes two plays: the flag acts at each activation, not once in the life of the source.
    horn.set_active(true);
    horn.set_active(false);
    horn.set_active(true);
    EXPECT_EQ(audio().played_total(), 2u);
}

TEST_F(AudioFixture, TheRecordKeepsTheLatestPlaysOnly) {
    build(kMenu);
    AudioSource& click = source("/Canvas/Menu");
    // 44 plays more than the record holds, so the entries for i from 0 to 43 must be gone.
    const int plays = static_cast<int>(Audio::kRecordCapacity) + 44;
    for (int i = 0; i < plays; ++i) {
        // The volume carries the index of the play, which lets the checks below tell which entries
        // were kept: the oldest has 44/1000, the newest (plays - 1)/1000. The total goes on
        // counting past the capacity.
        click.volume = static_cast<float>(i) / 1000.0f;
        click.play();
    }
    auto played = audio().played();
    ASSERT_EQ(played.size(), Audio::kRecordCapacity);
    EXPECT_EQ(audio().played_total(), static_cast<uint64_t>(plays));
    EXPECT_FLOAT_EQ(played.front().volume, 44 / 1000.0f);
    EXPECT_FLOAT_EQ(played.back().volume, (plays - 1) / 1000.0f);
    EXPECT_FLOAT_EQ(audio().last_played()->volume, (plays - 1) / 1000.0f);
}

TEST_F(AudioFixture, AnUnknownClipIsAContentError) {
    std::vector<std::string> problems;
    auto doc = std::make_shared<const Json>(Json::parse(
        R"({"objects": [{"name": "Car", "components": [{"type": "AudioSource", "clip": "honk"}]}]})"));
    // Calls build_scene directly, since the helper of the fixture expects a build without errors.
    build_scene(world(), "t.json", doc, true, false, &problems);
    ASSERT_EQ(problems.size(), 1u);
    // Searching backwards from position 0 matches at the start alone, so this is a test for a
    // prefix. The list of clips after the first is left open.
    EXPECT_EQ(problems[0].rfind(
                  "t.json#/objects/0/components/0/clip: unknown clip 'honk' (clips: click,", 0),
              0u)
        << problems[0];
}

}  // namespace
