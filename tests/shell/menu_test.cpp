// The main menu on its shipped content: the privacy notice, the panel flow, the saved choices
// and its calls to the ad service.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/AdmobRewarded.hpp"
#include "hero/Game_Play.hpp"
#include "shell/Main_Menu.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Drives the shipped main menu the way a player would, then reads back which panels are on, what
// was saved and what the ad service was asked for. Saved values come first, because opening the
// menu reads them: with the check key at 1 it starts on the main panel, without it on the privacy
// notice. Presses go through scene paths, or straight to the live Main_Menu instance where a test
// needs a call with no button press. The ad network's record and the sound and address counts only
// grow, so tests compare them with a count taken just before the press.
struct MenuTest : testing::GameTest {
    static void open_menu() { open_with_ad_service("Main_Menu"); }
};

// Home from a level, or Next after the last one, opens the menu on the level list of the mode
// played; the menu's next start (the runner's way home) opens the main panel again.
TEST_F(MenuTest, LeavingALevelOpensTheLevelListOfTheModePlayed) {
    struct Case {
        const char* mode;
        const char* button;
        int32_t level;
        // The list that must be open after the return, followed by the other mode's list, which
        // must stay shut.
        const char* list;
        const char* other;
    };
    const Case cases[] = {
        {"SpiderRescue", "Home", 3, "/Canvas/SpiderRescue_Level_Selection",
         "/Canvas/AmbulanceRescue_Level_Selection"},
        {"AmbulanceRescue", "Home", 3, "/Canvas/AmbulanceRescue_Level_Selection",
         "/Canvas/SpiderRescue_Level_Selection"},
        {"SpiderRescue", "Next", 10, "/Canvas/SpiderRescue_Level_Selection",
         "/Canvas/AmbulanceRescue_Level_Selection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.button);
        // The framework has already run SetUp once and will run TearDown after the body, so ending
        // the game first and then starting a new one keeps the pairs balanced. Each case thus
        // begins with nothing carried over from the one before.
        TearDown();
        SetUp();
        // Without this the menu would open on the privacy notice instead of the main panel, where
        // Play is.
        saved_values().set(keys::check, 1);
        open_menu();
        click("/Canvas/Main_Penal/Play");
        // Choosing the mode through the menu is what later decides which list opens, since the
        // case passes the mode to nothing else.
        click((std::string("/Canvas/ModeSelection/") + c.mode).c_str());
        // Written after the mode is chosen and before Gameplay loads, so the scene starts on this
        // case's level.
        saved_values().set(keys::Levels, c.level);
        ASSERT_TRUE(world().load_scene_now("Gameplay"));
        frames(1);
        at("/HUD").set_active(true);  // as the briefing's OK switches it on
        frames(1);
        at("/HUD").get_component<Game_Play>()->OnClickFunction(c.button);  // a panel button
        frames(2);
        ASSERT_EQ(world().current_scene(), "Main_Menu");
        EXPECT_TRUE(on(c.list));
        EXPECT_FALSE(on(c.other));
        EXPECT_FALSE(on("/Canvas/Main_Penal"));
        EXPECT_FALSE(on("/Canvas/Privicy_Penal"));

        // The menu is loaded a second time in the same game, with no TearDown between. If the
        // first start had not used up the request to open a level list, the list would show again
        // here.
        ASSERT_TRUE(world().load_scene_now("Main_Menu"));  // back from the runner, say
        frames(1);
        EXPECT_TRUE(on("/Canvas/Main_Penal"));
        EXPECT_FALSE(on(c.list));
    }
}

TEST_F(MenuTest, FirstRunKeepsTheNoticeUpUntilAccepted) {
    // Both values are set wrong before the menu opens, so the landscape and time scale checks
    // below pass only if opening it puts them right.
    device().set_orientation(ScreenOrientation::Portrait);  // as the runner scene may leave it
    time().time_scale = 0;                                  // as a paused level may leave it
    open_menu();
    EXPECT_EQ(device().orientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(device().target_frame_rate(), 60);
    EXPECT_EQ(time().time_scale, 1.0f);
    EXPECT_TRUE(on("/Canvas/Privicy_Penal"));
    EXPECT_FALSE(on("/Canvas/Main_Penal"));
    // No banner may be asked for while the notice is up; the count moves from 0 to 1 only with
    // Accept.
    EXPECT_EQ(calls("ShowBannerAd"), 0);

    click("/Canvas/Privicy_Penal/Accept");
    EXPECT_EQ(saved_values().get(keys::check), 1);
    EXPECT_FALSE(on("/Canvas/Privicy_Penal"));
    EXPECT_TRUE(on("/Canvas/Main_Penal"));
    EXPECT_EQ(calls("ShowBannerAd"), 1);
}

TEST_F(MenuTest, AnAcceptedNoticeIsSkippedOnTheNextRun) {
    saved_values().set(keys::check, 1);
    open_menu();
    EXPECT_FALSE(on("/Canvas/Privicy_Penal"));
    EXPECT_TRUE(on("/Canvas/Main_Penal"));
    EXPECT_EQ(calls("ShowBannerAd"), 1);
    // The click sounds checked in the side doors test are expected from this same object.
    EXPECT_EQ(Main_Menu::instance->object().name(), "MainMenu");
}

TEST_F(MenuTest, ModesOpenTheirLevelSelectionByExactName) {
    struct Case {
        const char* mode;
        bool spider, ambulance, mode_panel;
    } cases[] = {
        {"SpiderRescue", true, false, false}, {"AmbulanceRescue", false, true, false},
        {"Free", false, false, true},         {"", false, false, true},
        {"spiderrescue", false, false, true},
    };
    // One menu serves all five cases, with no scene load between them, so the reference taken
    // below stays good for the whole loop.
    saved_values().set(keys::check, 1);
    open_menu();
    auto& menu = *Main_Menu::instance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The lists are shut by hand so that one opened by an earlier case cannot spoil the next:
        // a SpiderRescue list left on would fail the AmbulanceRescue row, which expects it off.
        menu.SpiderRescue_Level_Selection->set_active(false);
        menu.AmbulanceRescue_Level_Selection->set_active(false);
        // A static keeps its value between cases, so it is zeroed here; otherwise a 1 left from
        // the last case could satisfy the check below.
        Main_Menu::C = 0;
        click("/Canvas/Main_Penal/Play");
        EXPECT_TRUE(on("/Canvas/ModeSelection"));
        // Called directly so that any string can be passed, including the empty one and the
        // lower-case spelling. A name that matches no list leaves the mode panel on.
        menu.Mode(c.mode);
        EXPECT_EQ(on("/Canvas/SpiderRescue_Level_Selection"), c.spider);
        EXPECT_EQ(on("/Canvas/AmbulanceRescue_Level_Selection"), c.ambulance);
        EXPECT_EQ(on("/Canvas/ModeSelection"), c.mode_panel);
        EXPECT_EQ(Main_Menu::C, 1);
        menu.ModeBack();
    }
}

TEST_F(MenuTest, ChoosingALevelWritesItsKeyAndBackHidesTheSelectButton) {
    saved_values().set(keys::check, 1);
    saved_values().set(keys::Unlock, 7);  // levels 0 to 7 open
    open_menu();
    click("/Canvas/Main_Penal/Play");
    click("/Canvas/ModeSelection/SpiderRescue");
    click("/Canvas/SpiderRescue_Level_Selection/Levels/Level7");
    EXPECT_EQ(saved_values().get(keys::Levels), 7);
    EXPECT_TRUE(on("/Canvas/SelctButton"));
    click("/Canvas/SpiderRescue_Level_Selection/Back");
    EXPECT_FALSE(on("/Canvas/SelctButton"));
    EXPECT_TRUE(on("/Canvas/ModeSelection"));
    // Going back hides the button but keeps the saved choice, so the key still holds 7.
    EXPECT_EQ(saved_values().get(keys::Levels), 7);

    // The ambulance list writes its own key only.
    click("/Canvas/ModeSelection/AmbulanceRescue");
    click("/Canvas/AmbulanceRescue_Level_Selection/Levels/Level0");
    EXPECT_EQ(saved_values().get(keys::AmbulanceRescue), 0);
    EXPECT_EQ(saved_values().get(keys::Levels), 7);
    // Counted as a difference, so only the Select press below is measured, whatever was asked for
    // earlier.
    int vela = calls("ShowVelaAd");
    // The same Select button serves both level lists; here it has to close the ambulance one.
    click("/Canvas/SelctButton");
    EXPECT_FALSE(on("/Canvas/AmbulanceRescue_Level_Selection"));
    EXPECT_TRUE(on("/Canvas/CharacterSelction"));
    EXPECT_EQ(calls("ShowVelaAd"), vela + 1);
}

TEST_F(MenuTest, NoVideoShowsBothPanelsUntilTheFirstHide) {
    saved_values().set(keys::check, 1);
    open_menu();
    // Forced off, since the adapter may already have a video by the time the menu is open.
    AdmobRewarded::instance->adisLoaded = false;
    auto& menu = *Main_Menu::instance;
    menu.WatchAdGetCoins();
    seconds(1);
    AdmobRewarded::instance->adisLoaded = false;  // the adapter may have loaded one meanwhile
    // This second press comes 1 s after the first, so its panel is up for only about another
    // second.
    menu.GetLevelWatchAd();
    EXPECT_TRUE(on("/Canvas/CoinAdNotloadPenal"));
    EXPECT_TRUE(on("/Canvas/LevelAdNotloadPenal"));
    // 1 s and 1.05 s make 2.05 s since the first press, just past its hide. That is 1.05 s after
    // the second press, so the level panel going too shows that one hide clears both.
    seconds(1.05);  // the first hide is due 2 s after the first press
    EXPECT_FALSE(on("/Canvas/CoinAdNotloadPenal"));
    EXPECT_FALSE(on("/Canvas/LevelAdNotloadPenal"));
    // With no video neither request may stay pending, or a later video could pay out for a press
    // that showed none.
    EXPECT_FALSE(menu.RewardCoinsAd);
    EXPECT_FALSE(menu.UnlockLevelAd);
    EXPECT_EQ(calls("ShowRewardedAd"), 0);

    // The same press with a video ready takes the other path: the request stays pending and the ad
    // is asked for once.
    AdmobRewarded::instance->adisLoaded = true;
    menu.WatchAdGetCoins();
    EXPECT_TRUE(menu.RewardCoinsAd);
    EXPECT_EQ(calls("ShowRewardedAd"), 1);
}

TEST_F(MenuTest, TheGarageOpensFromTheMainPanel) {
    saved_values().set(keys::check, 1);
    open_menu();
    click("/Canvas/Main_Penal/Garage");
    EXPECT_TRUE(on("/Canvas/Garage"));
    EXPECT_FALSE(on("/Canvas/Main_Penal"));
}

TEST_F(MenuTest, TheScoreTextFollowsTheScoreOnTheNextFrame) {
    saved_values().set(keys::check, 1);
    open_menu();
    EXPECT_EQ(at("/Canvas/Main_Penal/Score/Value").get_component<Text>()->text, "0");
    // The test changes the saved score without telling the menu, so the text can reach 250 only if
    // the menu reads the key again by itself.
    saved_values().add(keys::Secore, 250);
    frames(1);
    EXPECT_EQ(at("/Canvas/Main_Penal/Score/Value").get_component<Text>()->text, "250");
}

TEST_F(MenuTest, RunnerShowsTheLoadingPanelAndCallsTheAdsInOrder) {
    saved_values().set(keys::check, 1);
    open_menu();
    // Capturing starts before the presses so that an error from the scene load is in the log when
    // it is checked at the end.
    LogCapture log;
    click("/Canvas/Main_Penal/Play");
    // Taken after Play, so the slice read below holds only what the Runner press and later steps
    // recorded.
    size_t before = ad_network().operations().size();
    click("/Canvas/ModeSelection/Runner");
    EXPECT_TRUE(on("/Canvas/LoadingPenal"));
    EXPECT_FALSE(on("/Canvas/ModeSelection"));
    std::vector<std::string> service;
    auto& ops = ad_network().operations();
    // The record holds other operations too; only entries that begin with "service " are calls to
    // the ad service.
    for (size_t i = before; i < ops.size(); ++i)
        if (ops[i].rfind("service ", 0) == 0) service.push_back(ops[i]);
    // Stops the test before the three lookups if there are fewer entries; further calls after the
    // third are allowed.
    ASSERT_GE(service.size(), 3u);
    EXPECT_EQ(service[0], "service RemoveBannerAd");
    EXPECT_EQ(service[1], "service ShowNativeBanner");
    EXPECT_EQ(service[2], "service ShowMediationOnLoading");
    // The runner scene comes up after the 10 s bar, upright.
    frames(590);
    // At 60 frames a second, 590 frames are about 9.8 s, still short of the 10 s bar. The next 20
    // bring it to 610, which leaves room for the load to start and for the change of scene.
    EXPECT_EQ(world().current_scene(), "Main_Menu");
    frames(20);
    // Tells a load that failed from one that is merely late, as either would leave the menu up.
    EXPECT_FALSE(log.has_error("'Main'"));
    EXPECT_EQ(world().current_scene(), "Main");
    EXPECT_EQ(device().orientation(), ScreenOrientation::Portrait);
}

// The side doors, pressed in turn as a player would: which panels show, which address opens,
// whether the exit asks for a Vela ad, and whether the press clicks.
TEST_F(MenuTest, SideDoorsSwitchPanelsOpenAddressesAndClick) {
    // Set before the menu opens, because the store address expected from RateUs ends in this
    // identifier.
    device().set_app_identifier("com.skyrescue.checked");
    open_menu();
    auto& menu = *Main_Menu::instance;
    // If neighbouring addresses were equal, two buttons wired to each other's address would go
    // unnoticed.
    ASSERT_NE(menu.LanternUrl, menu.KiteUrl);
    ASSERT_NE(menu.KiteUrl, menu.AnvilUrl);
    // The rows form one walk through the menu, each starting on the panel the last one left. Exit
    // appears twice, to be answered once with No and once with Yes; Yes must stay last, because
    // the rows before it expect that no quit has been requested.
    struct Case {
        const char* button;
        std::vector<const char*> shown, hidden;
        std::string opened;  // the address opened by this press; empty: none
        int vela;            // ShowVelaAd calls made by this press
        bool clicks, quits;
    };
    const std::string store = menu.StoreDetailsUrl + "com.skyrescue.checked";
    // clang-format off
    const Case cases[] = {
        {"/Canvas/Privicy_Penal/Policy", {"/Canvas/Privicy_Penal"}, {"/Canvas/Main_Penal"},
         menu.PrivacyPolicyUrl, 0, true, false},
        {"/Canvas/Privicy_Penal/Accept", {"/Canvas/Main_Penal"}, {"/Canvas/Privicy_Penal"},
         "", 0, true, false},
        {"/Canvas/Main_Penal/Setting", {"/Canvas/Setting_Penal"}, {"/Canvas/Main_Penal"},
         "", 0, true, false},
        {"/Canvas/Setting_Penal/Ok", {"/Canvas/Main_Penal"}, {"/Canvas/Setting_Penal"},
         "", 0, true, false},
        {"/Canvas/Main_Penal/Exit", {"/Canvas/Exit_Penal"}, {"/Canvas/Main_Penal"},
         "", 1, true, false},
        {"/Canvas/Exit_Penal/No", {"/Canvas/Main_Penal"}, {"/Canvas/Exit_Penal"},
         "", 0, true, false},
        {"/Canvas/Main_Penal/RateUs", {"/Canvas/Main_Penal"}, {}, store, 0, true, false},
        {"/Canvas/Main_Penal/More", {"/Canvas/Main_Penal"}, {},
         menu.DeveloperPageUrl, 0, true, false},
        {"/Canvas/Main_Penal/Lantern", {"/Canvas/Main_Penal"}, {},
         menu.LanternUrl, 0, false, false},
        {"/Canvas/Main_Penal/Kite", {"/Canvas/Main_Penal"}, {}, menu.KiteUrl, 0, false, false},
        {"/Canvas/Main_Penal/Anvil", {"/Canvas/Main_Penal"}, {}, menu.AnvilUrl, 0, false, false},
        {"/Canvas/Main_Penal/Exit", {"/Canvas/Exit_Penal"}, {"/Canvas/Main_Penal"},
         "", 1, true, false},
        {"/Canvas/Exit_Penal/Yes", {"/Canvas/Exit_Penal"}, {}, "", 0, true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // These three counts are taken just before the press, so each check below sees this press
        // alone.
        const size_t urls = device().opened_urls().size();
        const uint64_t sounds = audio().played_total();
        const int vela = calls("ShowVelaAd");
        click(c.button);
        for (const char* p : c.shown) EXPECT_TRUE(on(p)) << p;
        for (const char* p : c.hidden) EXPECT_FALSE(on(p)) << p;
        const auto& opened = device().opened_urls();
        if (c.opened.empty()) {
            EXPECT_EQ(opened.size(), urls);
        } else {
            // An assertion rather than an expectation, so that back() is never read from an empty
            // list.
            ASSERT_EQ(opened.size(), urls + 1);
            EXPECT_EQ(opened.back(), c.opened);
        }
        EXPECT_EQ(calls("ShowVelaAd"), vela + c.vela);
        // An exact count: a second sound fails a clicking row, and any sound at all fails the
        // Lantern, Kite and Anvil rows.
        EXPECT_EQ(audio().played_total(), sounds + (c.clicks ? 1 : 0));
        // Skipped for silent rows, where the last sound played would belong to an earlier press.
        if (c.clicks) {
            ASSERT_NE(audio().last_played(), nullptr);
            EXPECT_EQ(audio().last_played()->object, "/MainMenu");
            EXPECT_EQ(audio().last_played()->clip, "click");
        }
        EXPECT_EQ(device().is_quit_requested(), c.quits);
    }
}

// What each menu button asks the ad service for, pressed in turn with a video loaded: the notice's
// Accept the banner, both video buttons a rewarded video, Exit and the level's Select a Vela
// ad; the buttons on the way nothing.
TEST_F(MenuTest, EachButtonAsksTheAdServiceForItsOwnAds) {
    // The check key is left unset on purpose, so the notice is up and Accept can be the first
    // press. Unlock is unset as well, which leaves level 1 with its lock and its video button.
    open_menu();
    struct Case {
        const char* button;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"/Canvas/Privicy_Penal/Accept", {"ShowBannerAd"}},
        {"/Canvas/Main_Penal/WatchAdGetCoins", {"ShowRewardedAd"}},
        {"/Canvas/Main_Penal/Exit", {"ShowVelaAd"}},
        {"/Canvas/Exit_Penal/No", {}},
        {"/Canvas/Main_Penal/Play", {}},
        {"/Canvas/ModeSelection/SpiderRescue", {}},
        {"/Canvas/SpiderRescue_Level_Selection/Levels/Level1/Lock/WatchAd", {"ShowRewardedAd"}},
        {"/Canvas/SpiderRescue_Level_Selection/Levels/Level0", {}},
        {"/Canvas/SelctButton", {"ShowVelaAd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (ad_network().full_screen()) ad_network().close_showing();  // the last press's
        seconds(3);  // its overlays go, the next video loads
        // Without a loaded video the two video buttons would show their no-video panels instead of
        // asking for an ad.
        ASSERT_TRUE(AdmobRewarded::instance->adisLoaded);
        const auto& ops = ad_network().operations();
        // A position rather than an iterator, since the press appends to this record and may move
        // its storage.
        const size_t before = ops.size();
        click(c.button);
        std::vector<std::string> asked;
        // "service " is eight characters long, so "service ShowVelaAd" is kept as "ShowVelaAd".
        for (size_t i = before; i < ops.size(); ++i)
            if (ops[i].rfind("service ", 0) == 0) asked.push_back(ops[i].substr(8));
        // The whole list is compared, so an extra, missing or reordered call fails, and an empty
        // list means that nothing was asked for.
        EXPECT_EQ(asked, c.asked);
    }
}

// Each level list shows under a level's button the best stars it was won with, from its own
// keys, and nothing under a level never won.
TEST_F(MenuTest, TheLevelListsShowEachLevelsBestStars) {
    saved_values().set(keys::check, 1);
    saved_values().set(keys::Unlock, 3);
    // The two modes have different values for level 0, 3 and 2, so a list that read the other
    // mode's key would show the wrong stars. Level 2 has no key in either mode and must come out
    // empty.
    saved_values().set("Stars0", 3);
    saved_values().set("Stars1", 1);
    saved_values().set("AmbulanceStars0", 2);
    open_menu();
    const std::string three = "\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85";
    const std::string one = "\xE2\x98\x85\xE2\x98\x86\xE2\x98\x86";
    const std::string two = "\xE2\x98\x85\xE2\x98\x85\xE2\x98\x86";
    const struct {
        const char* mode;
        const char* list;
        std::vector<std::string> shown;  // levels 0, 1, 2
    } lists[] = {
        {"SpiderRescue", "/Canvas/SpiderRescue_Level_Selection/Levels/Level", {three, one, ""}},
        {"AmbulanceRescue", "/Canvas/AmbulanceRescue_Level_Selection/Levels/Level", {two, "", ""}},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.mode);
        click("/Canvas/Main_Penal/Play");
        Main_Menu::instance->Mode(l.mode);
        // Gives the newly opened list a frame to fill in its texts before they are read.
        frames(1);
        for (size_t i = 0; i < l.shown.size(); ++i) {
            const std::string path = l.list + std::to_string(i) + "/Stars";
            // The Stars object has to be on even for a level never won; only its text is empty.
            ASSERT_TRUE(on(path.c_str())) << path;
            EXPECT_EQ(at(path.c_str()).get_component<Text>()->text, l.shown[i]) << path;
        }
        // Closes what this mode opened, so that the next round starts again from Play with both
        // lists off.
        Main_Menu::instance->ModeBack();
        Main_Menu::instance->SpiderRescue_Level_Selection->set_active(false);
        Main_Menu::instance->AmbulanceRescue_Level_Selection->set_active(false);
        frames(1);
    }
}

}  // namespace
}  // namespace sky
