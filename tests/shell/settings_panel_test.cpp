// The menu's settings panel on its shipped content: rows changed by mouse and by the focus keys
// (the controller's pad and A), the controls list rebinding a key, and the volumes headless
// records with every sound.
#include <gtest/gtest.h>

#include "platform/ad_libraries/consent.hpp"
#include "platform/settings.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct SettingsPanelTest : testing::GameTest {
    void SetUp() override {
        GameTest::SetUp();
        settings().open_in_memory();
        install_player_volumes(world());
        saved_values().set(keys::check, 1);
        open_with_ad_service("Main_Menu");
        click("/Canvas/Main_Penal/Setting");
        frames(1);
    }
    void TearDown() override {
        settings().open_in_memory();
        GameTest::TearDown();
    }
    static std::string text(const char* path) { return at(path).get_component<Text>()->text; }
};

TEST_F(SettingsPanelTest, RowsChangeByMouseAndByTheFocusKeys) {
    ASSERT_TRUE(on("/Canvas/Setting_Penal"));
    EXPECT_EQ(text("/Canvas/Setting_Penal/Rows/Master/Value"), "100%");
    EXPECT_TRUE(on("/Canvas/Setting_Penal/Rows/Master/Mark"));  // the focus starts on the top row
    click("/Canvas/Setting_Penal/Rows/Master/Less");
    click("/Canvas/Setting_Penal/Rows/Master/Less");
    frames(1);
    EXPECT_FLOAT_EQ(settings().get().master_volume, 0.8f);
    EXPECT_EQ(text("/Canvas/Setting_Penal/Rows/Master/Value"), "80%");

    // Down seven times to graphics quality, right once: High wraps round to Low.
    for (int i = 0; i < 7; ++i) click("/Canvas/Setting_Penal/Keys/Down");
    EXPECT_TRUE(on("/Canvas/Setting_Penal/Rows/Quality/Mark"));
    EXPECT_FALSE(on("/Canvas/Setting_Penal/Rows/Master/Mark"));
    click("/Canvas/Setting_Penal/Keys/Right");
    EXPECT_EQ(settings().get().quality, GraphicsQuality::Low);
    EXPECT_EQ(text("/Canvas/Setting_Penal/Rows/Quality/Value"), "Low");
    click("/Canvas/Setting_Penal/Keys/Down");  // camera tilt: Enter flips it
    click("/Canvas/Setting_Penal/Keys/Enter");
    EXPECT_TRUE(settings().get().is_tilt_inverted);
    EXPECT_EQ(text("/Canvas/Setting_Penal/Rows/Invert/Value"), "Inverted");

    click("/Canvas/Setting_Penal/Ok");
    EXPECT_TRUE(on("/Canvas/Main_Penal"));
}

// The window suits the display until the player picks a size; then it is theirs.
TEST_F(SettingsPanelTest, TheWindowRowFitsTheScreenUntilASizeIsPicked) {
    EXPECT_EQ(text("/Canvas/Setting_Penal/Rows/Window/Value"), "Fit screen");
    click("/Canvas/Setting_Penal/Rows/Window/More");
    frames(1);
    EXPECT_TRUE(settings().get().has_window_size);
    EXPECT_EQ(text("/Canvas/Setting_Penal/Rows/Window/Value"), "1600 x 900");
}

TEST_F(SettingsPanelTest, TheControlsListShowsAndRebindsTheKeys) {
    click("/Canvas/Setting_Penal/Rows/Controls/Open");
    ASSERT_TRUE(on("/Canvas/Setting_Penal/ControlsPenal"));
    // The key, then the controller button.
    EXPECT_EQ(text("/Canvas/Setting_Penal/ControlsPenal/Actions/Kick/Key"), "K  / X");
    EXPECT_EQ(text("/Canvas/Setting_Penal/ControlsPenal/Actions/Fly/Key"), "Space  / A");
    EXPECT_EQ(text("/Canvas/Setting_Penal/ControlsPenal/Actions/Map/Key"), "M");
    EXPECT_EQ(text("/Canvas/Setting_Penal/ControlsPenal/Actions/Block/Key"), "B  / LeftTrigger");
    EXPECT_EQ(text("/Canvas/Setting_Penal/ControlsPenal/Actions/Dodge/Key"), "G  / RightTrigger");
    click("/Canvas/Setting_Penal/ControlsPenal/Actions/Kick");
    frames(1);
    EXPECT_EQ(text("/Canvas/Setting_Penal/ControlsPenal/Actions/Kick/Key"), "...");
    settings().press_key("Space");  // the window hands over the next key pressed
    frames(1);
    EXPECT_EQ(text("/Canvas/Setting_Penal/ControlsPenal/Message"),
              "Space is already the key of Fly; press another key");
    settings().press_key("J");
    frames(1);
    EXPECT_EQ(text("/Canvas/Setting_Penal/ControlsPenal/Actions/Kick/Key"), "J  / X");
    click("/Canvas/Setting_Penal/ControlsPenal/Actions/Kick");
    frames(1);
    settings().press_pad("RightStick");  // a controller button rebinds the same way
    frames(1);
    EXPECT_EQ(text("/Canvas/Setting_Penal/ControlsPenal/Actions/Kick/Key"), "J  / RightStick");
    click("/Canvas/Setting_Penal/ControlsPenal/Back");
    EXPECT_FALSE(on("/Canvas/Setting_Penal/ControlsPenal"));
}

TEST_F(SettingsPanelTest, HeadlessRecordsThePlayersVolumesWithEverySound) {
    for (int i = 0; i < 5; ++i) click("/Canvas/Setting_Penal/Rows/Effects/Less");
    click("/Canvas/Setting_Penal/Rows/Master/Less");
    frames(1);                          // the settings reach the listener at the next frame
    click("/Canvas/Setting_Penal/Ok");  // the menu's click sound
    ASSERT_NE(audio().last_played(), nullptr);
    EXPECT_EQ(audio().last_played()->clip, "click");
    EXPECT_NEAR(audio().last_played()->player_volume, 0.9f * 0.5f, 1e-5f);
}

// "Privacy choices" brings the consent form back, also where the region asks for none, and the
// new answer replaces the kept one.
TEST_F(SettingsPanelTest, PrivacyChoicesShowTheConsentFormAgain) {
    ad_network().set_mode(NetworkMode::Auto);
    click("/Canvas/Setting_Penal/Rows/Privacy/Open");
    seconds(1);
    ASSERT_TRUE(ad_network().full_screen());
    EXPECT_EQ(ad_network().full_screen()->format, AdFormat::ConsentForm);
    ad_network().dismiss_consent_form(false);
    frames(2);
    EXPECT_FALSE(ad_network().full_screen());
    EXPECT_EQ(consent::answer(), consent::Answer::Refused);
}

}  // namespace
}  // namespace sky
