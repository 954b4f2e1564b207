// The adapters: their log lines letter for letter, the rewarded grant by the menu's flags, the
// app-open ad, the consent cycle and the back-off of failed loads.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ads/AdmobBanner.hpp"
#include "ads/AdmobInterstitial.hpp"
#include "ads/AdmobRewarded.hpp"
#include "ads/AdsManager.hpp"
#include "ads/AppOpenAdManager.hpp"
#include "ads/GDPRInitilizationForm.hpp"
#include "platform/ad_libraries/consent.hpp"
#include "shell/Main_Menu.hpp"
#include "shell/unlock.hpp"
#include "tests/ads/ad_service_fixture.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Drives the ad adapters against a simulated ad network and checks what they log, save and put on
// screen. build() sets up the service while it is switched off and then wakes it; a test next
// scripts load or show outcomes, lets time run with frames() or seconds(), and reads the result. A
// scripted outcome has to be in place before the request that should meet it. RewardedGrantTest
// adds a menu and a lock display for the grant to reach, and ConsentTest adds the consent form.
// Tests that loop over cases call TearDown and SetUp themselves, so each case starts from a fresh
// world.
struct AdaptersTest : testing::GameTest {
    LogCapture capture;
    SceneObject* service = nullptr;

    // `setup` runs while the object is still off, because switching it on wakes the adapters at
    // once: a field set after build() returns comes too late for whatever the wake reads.
    AdsManager& build(std::function<void(SceneObject&, AdsManager&)> setup = {}) {
        auto built = testing::build_inactive_ad_service();
        service = built.service;
        AdsManager& m = *built.manager;
        if (setup) setup(*service, m);
        service->set_active(true);
        return m;
    }
    // The log lines, in order, that start with one of the prefixes.
    static std::vector<std::string> lines(std::initializer_list<const char*> prefixes) {
        std::vector<std::string> out;
        // The prefix is matched against the bare text, and "E " is put in front of errors
        // afterwards, so callers write prefixes without it. The inner loop does not stop at a
        // match: a line starting with two of the prefixes is listed twice, so the prefixes of one
        // call must not overlap.
        for (auto& l : log().captured())
            for (const char* p : prefixes)
                if (l.text.rfind(p, 0) == 0)
                    out.push_back((l.kind == LogKind::Error ? "E " : "") + l.text);
        return out;
    }
    // Waits up to eleven frames for an ad to come up, then clicks and closes it. The two frames
    // after each action let its event reach the adapter, so the click is logged before the close.
    static void show_then_close() {
        world().run_frame();
        for (int i = 0; i < 10 && !ad_network().full_screen(); ++i) world().run_frame();
        ad_network().click_showing();
        frames(2);
        ad_network().close_showing();
        frames(2);
    }
};

// Walks through four stages: a failed load, a show with nothing held, a show the network refuses,
// and a show that opens and closes. Each 1.5 s pause lets the load before it finish. The refusal
// is scripted just before the second show, which uses it up, so the third show succeeds.
TEST_F(AdaptersTest, InterstitialLogLines) {
    ad_network().script_load(AdFormat::Interstitial, Outcome::no_fill("No fill."));
    AdsManager& m = build();
    seconds(1.5);
    m.admobInterstitial->ShowInterstitial();  // nothing held: asks again and says so
    seconds(1.5);
    ad_network().script_show(AdFormat::Interstitial, Outcome::fail("Screen busy."));
    m.admobInterstitial->ShowInterstitial();
    seconds(1.5);
    m.admobInterstitial->ShowInterstitial();
    show_then_close();
    // The filter takes in each line with these prefixes and the whole list is compared, so an
    // extra interstitial line fails the test just as a missing one does.
    EXPECT_EQ(lines({"Failed To Load", "Interstitial"}),
              (std::vector<std::string>{
                  "E Failed To Load: interstitialNo fill.",
                  "E Interstitial ad is not ready yet.",
                  "E Interstitial ad failed to open full screen content with error : Screen busy.",
                  "Interstitial Ad full screen content closed.",
              }));
    EXPECT_FALSE(
        m.admobInterstitial->InterstitialLoded);  // lowered on close, before the new load fills
}

// The second request is made by hand at 1.5 s. The adapter's own retry waits 2 s after the
// failure, so it cannot have run by then, and the expected list shows that it adds no load line of
// its own later.
TEST_F(AdaptersTest, RewardedLogLines) {
    ad_network().script_load(AdFormat::Rewarded, Outcome::no_fill("No fill."));
    AdsManager& m = build();
    seconds(1.5);
    m.admobRewarded->RequestRewardedVideoAd();
    seconds(1.5);
    ASSERT_TRUE(m.admobRewarded->adisLoaded);
    m.admobRewarded->ShowRewardedVideo();
    show_then_close();
    // The response text is the network's, so it is cut out of the captured line and put back into
    // the expected list; the comparison then checks where that line stands, not what the response
    // says. at(0) throws if no load was logged.
    const std::string response =
        lines({"Rewarded ad loaded"})
            .at(0)
            .substr(std::string("Rewarded ad loaded with response : ").size());
    EXPECT_EQ(lines({"Loading the rewarded", "Rewarded ad"}),
              (std::vector<std::string>{
                  "Loading the rewarded ad.",
                  "E Rewarded ad failed to load an ad with error : No fill.",
                  "Loading the rewarded ad.",
                  "Rewarded ad loaded with response : " + response,
                  "Rewarded ad recorded an impression.",
                  "Rewarded ad paid 1500 USD.",
                  "Rewarded ad full screen content opened.",
                  "Rewarded ad was clicked.",
                  "Rewarded ad full screen content closed.",
                  "Loading the rewarded ad.",
              }));
    // The last logged line is the start of the reload. The flag stays down until that load fills,
    // so starting a load does not count as having a video.
    EXPECT_FALSE(m.admobRewarded->adisLoaded);
}

// The first 2 s cover the start-up and the failed load, the next 3 s the 2 s back-off and the
// second load. The later ShowAd comes 0.5 s after the reload began: the adapter still logs
// "Showing Ad" and asks the library, whose NotLoaded error then sets off one more load.
TEST_F(AdaptersTest, VelaLogLines) {
    ad_network().script_load(AdFormat::VelaInterstitial, Outcome::no_fill("No fill."));
    AdsManager& m = build();
    seconds(2);  // started, first load failed
    EXPECT_FALSE(m.adsInitializer->canShowVelaAds);
    seconds(3);  // the retry filled
    EXPECT_TRUE(m.adsInitializer->canShowVelaAds);
    m.VelaInterstitial->ShowAd();
    show_then_close();
    seconds(0.5);
    m.VelaInterstitial->ShowAd();  // the reload has not finished: the library says so
    seconds(0.5);
    EXPECT_EQ(lines({"Vela", "Loading Ad", "Showing Ad", "Error"}),
              (std::vector<std::string>{
                  "Vela Ads initialization complete.",
                  "Loading Ad: Interstitial_Android",
                  "Error loading Ad Unit: Interstitial_Android - NoFill - No fill.",
                  "Loading Ad: Interstitial_Android",
                  "Showing Ad: Interstitial_Android",
                  "Loading Ad: Interstitial_Android",
                  "Showing Ad: Interstitial_Android",
                  "Error showing Ad Unit Interstitial_Android: NotLoaded - Placement "
                  "'Interstitial_Android' has no ad loaded.",
                  "Loading Ad: Interstitial_Android",
              }));
}

// A start-up that succeeds also logs a line beginning with "Vela", so the single expected entry
// shows that no later start-up went through in these 3 s. The network error appears under the
// library's own name for it, NoConnection.
TEST_F(AdaptersTest, VelaStartUpFailureKeepsTheFallbackOff) {
    ad_network().settings().vela_start_error = AdError{AdErrorCode::NetworkError, "No connection."};
    AdsManager& m = build();
    seconds(3);
    EXPECT_EQ(lines({"Vela"}),
              (std::vector<std::string>{
                  "Vela Ads Initialization Failed: NoConnection - No connection."}));
    EXPECT_FALSE(m.adsInitializer->canShowVelaAds);
}

TEST_F(AdaptersTest, VelaUsesTheIosIdsOnIos) {
    // The system has to be set before build(), since the ad unit is chosen during the wake:
    // _adUnitId is already right before a frame has run. The game id is checked one frame later.
    device().set_operating_system("iOS 17.2");
    AdsManager& m = build([](SceneObject& o, AdsManager&) {
        o.get_component<AdsInitializer>()->_iOSGameId = "ios-id";
    });
    EXPECT_EQ(m.VelaInterstitial->_adUnitId, "Interstitial_iOS");
    frames(1);
    EXPECT_EQ(m.adsInitializer->_gameId, "ios-id");
}

TEST_F(AdaptersTest, AppOpenAdShowsOnTheForegroundReport) {
    AdsManager& m = build();
    AppOpenAdManager& a = *m.AdmobAPOpen;
    // Two failures are queued because two loads start, and one left unscripted would fill. Queuing
    // them after build() is still in time, as the two error lines below show: no frame has run
    // yet.
    ad_network().script_load(AdFormat::AppOpen, Outcome::no_fill("No fill."));
    ad_network().script_load(AdFormat::AppOpen, Outcome::no_fill("No fill."));
    seconds(2);  // both loads (own start, start-up completion) failed
    EXPECT_EQ(a.ad, nullptr);
    // The first return to the foreground finds no ad, so it shows nothing and starts a load. That
    // load fills within 1.5 s but waits for the next return to the foreground before it is shown.
    app_state().set_foreground(false);
    frames(2);
    app_state().set_foreground(true);
    frames(2);
    EXPECT_FALSE(ad_network().full_screen());  // nothing to show: a load starts
    seconds(1.5);
    ASSERT_NE(a.ad, nullptr);
    app_state().set_foreground(false);
    frames(2);
    app_state().set_foreground(true);
    show_then_close();
    EXPECT_EQ(lines({"App open", "Failed to load"}),
              (std::vector<std::string>{
                  "E Failed to load the ad. (reason: No fill.)",
                  "E Failed to load the ad. (reason: No fill.)",
                  "App open ad recorded an impression.",
                  "App open ad paid 1500 USD.",
                  "App open ad full screen content opened.",
                  "App open ad was clicked.",
                  "App open ad full screen content closed.",
              }));
    // The close has started a reload, so the destroy has to hold against that as well. The 1.5 s
    // pause was long enough for a load to fill earlier in this test, yet the next foreground
    // report puts nothing on screen.
    m.DestroyAppOpenAd();
    seconds(1.5);
    app_state().set_foreground(false);
    frames(2);
    app_state().set_foreground(true);
    frames(5);
    EXPECT_FALSE(ad_network().full_screen());
}

TEST_F(AdaptersTest, AppOpenAdIsAvailableForLessThanFourHours) {
    AdsManager& m = build();
    seconds(2);
    AppOpenAdManager& a = *m.AdmobAPOpen;
    ASSERT_NE(a.ad, nullptr);
    auto* clock = dynamic_cast<FixedClock*>(time().clock());
    ASSERT_NE(clock, nullptr);
    // Seconds until the ad's age equals the lifetime: 30 s after the load this is
    // kAppOpenAdLifetime - 30. Advancing by left - 1 gives an age one second short of the limit,
    // which still counts as available; the next second reaches the limit, which does not.
    const int64_t left = a.loadTime + kAppOpenAdLifetime - device().utc_seconds();
    clock->advance_utc(left - 1);
    EXPECT_TRUE(a.IsAdAvailable());
    clock->advance_utc(1);
    EXPECT_FALSE(a.IsAdAvailable());
    // With the ad gone, the clock goes back by a whole lifetime, which lands exactly on loadTime.
    // The age is then 0 and within the limit, so the missing ad is what makes the answer false.
    a.ad.reset();
    clock->advance_utc(-kAppOpenAdLifetime);
    EXPECT_FALSE(a.IsAdAvailable());
}

// The app-open ad shows on a foreground report only, and a new load starts the moment it opens
// and again the moment it closes.
TEST_F(AdaptersTest, AppOpenAdShowsOnForegroundOnlyAndReloadsOnOpenAndClose) {
    ad_network().config(AdFormat::AppOpen).show_seconds = 0;  // stays up until closed
    AdsManager& m = build();
    seconds(2);
    ASSERT_NE(m.AdmobAPOpen->ad, nullptr);
    auto count = [](const std::string& prefix) {
        int n = 0;
        for (auto& op : ad_network().operations()) n += op.starts_with(prefix);
        return n;
    };
    // Loads made during start-up are taken off, so the table counts from zero. Shows need no such
    // baseline, as none has happened yet.
    const int loads = count("admob load app-open ");
    struct Step {
        const char* name;
        std::function<void()> act;
        int shows, new_loads;  // totals after the step
        bool on_screen;
    };
    // The steps build on each other and must stay in this order. Opening the ad brings the load
    // total to 1 while it is still on screen, and closing it brings the total to 2 without another
    // show.
    const Step steps[] = {
        {"background", [] { app_state().set_foreground(false); }, 0, 0, false},
        {"foreground", [] { app_state().set_foreground(true); }, 1, 1, true},
        {"close", [] { ad_network().close_showing(); }, 1, 2, false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        st.act();
        // Reports and closes reach the adapter some frames after the call, so the counts are read
        // after three.
        frames(3);
        EXPECT_EQ(count("admob show app-open"), st.shows);
        EXPECT_EQ(count("admob load app-open ") - loads, st.new_loads);
        EXPECT_EQ(ad_network().full_screen().has_value(), st.on_screen);
    }
}

// The menu and the lock display the grant reaches, kept switched off so only the grant runs.
struct RewardedGrantTest : AdaptersTest {
    Main_Menu* menu = nullptr;
    SceneObject* panel = nullptr;
    AdsManager* ads = nullptr;
    // The menu and the lock display never wake, so their instance pointers are set here by hand.
    // They are in place before the service is built, and the 2 s at the end let the first rewarded
    // video load, which watch() depends on.
    void SetUp() override {
        AdaptersTest::SetUp();
        SceneObject& mo = world().create_object("Main_Menu");
        mo.set_active(false);
        menu = &mo.add_component<Main_Menu>();
        panel = &world().create_object("RewardCoinsPenal");
        panel->set_active(false);
        menu->RewardCoinsPenal = panel;
        Main_Menu::instance = menu;
        SceneObject& uo = world().create_object("Locks");
        uo.set_active(false);
        // The lock lists stay empty, so a refresh touches no scene object: with status 4 and no
        // levels the last index is min(4, -1) = -1 and the loops do not run. What remains to be
        // seen is the raised "UnlockStatus".
        unlock::instance = &uo.add_component<unlock>();
        ads = &build();
        seconds(2);
    }
    // Runs one video from request to close, with the reward, if earned, arriving before the close.
    // The closing wait makes the next call's check of adisLoaded hold. A failed ASSERT leaves this
    // helper, not the test that called it.
    void watch(bool earned) {
        ASSERT_TRUE(AdmobRewarded::instance->adisLoaded);
        ads->ShowRewardedAd();
        frames(3);
        if (earned) ad_network().grant_reward();
        frames(2);
        ad_network().close_showing();
        seconds(1.5);  // the next video loads
    }
};

TEST_F(RewardedGrantTest, ScoreFirstThenTheLevel) {
    saved_values().set("Unlock", 3);
    saved_values().set("UnlockStatus", 3);
    menu->RewardCoinsAd = true;
    watch(false);  // closed early: nothing granted, the request stays
    EXPECT_EQ(saved_values().get("Secore"), 0);
    EXPECT_TRUE(menu->RewardCoinsAd);

    // With both requests pending, one reward settles one of them: the score goes from 0 to 250 and
    // its flag drops, while the level request waits for the next video.
    menu->UnlockLevelAd = true;
    watch(true);
    EXPECT_EQ(saved_values().get("Secore"), 250);
    EXPECT_FALSE(menu->RewardCoinsAd);
    EXPECT_TRUE(menu->UnlockLevelAd);
    EXPECT_EQ(saved_values().get("Unlock"), 3);

    // The second reward takes the level request. "Unlock" goes from 3 to 4, and the refresh of the
    // lock display copies 4 into "UnlockStatus" because the stored 3 is lower.
    watch(true);
    EXPECT_EQ(saved_values().get("Secore"), 250);
    EXPECT_EQ(saved_values().get("Unlock"), 4);
    EXPECT_EQ(saved_values().get("UnlockStatus"), 4);  // the lock display refreshed
    EXPECT_FALSE(menu->UnlockLevelAd);

    watch(true);  // neither flag: nothing
    EXPECT_EQ(saved_values().get("Secore"), 250);
    EXPECT_EQ(saved_values().get("Unlock"), 4);
}

// The video's overlay names what the game will grant, not the network's own reward record.
TEST_F(RewardedGrantTest, TheOverlayNamesTheGamesReward) {
    struct Case {
        bool coins, level;
        const char* text;
    };
    // The order matches the grant's: with both flags up the score is named, since that is what the
    // next reward pays. With neither up, the text falls back to the network's own record, "10
    // coins".
    for (const Case& c : {Case{true, false, "250 score"}, Case{false, true, "1 more level"},
                          Case{true, true, "250 score"}, Case{false, false, "10 coins"}}) {
        menu->RewardCoinsAd = c.coins;
        menu->UnlockLevelAd = c.level;
        EXPECT_EQ(ad_network().reward_text(AdFormat::Rewarded), c.text);
    }
}

TEST_F(RewardedGrantTest, ScorePanelStaysTwoGameSeconds) {
    menu->RewardCoinsAd = true;
    ads->ShowRewardedAd();
    frames(3);
    ad_network().grant_reward();
    frames(2);
    EXPECT_TRUE(panel->active_self());
    // Frozen game time must not use up the panel's two seconds, so 5 real seconds pass without
    // effect. After that 1.9 s plus the two frames before the freeze is still under 2 s, and
    // another 0.2 s goes past it.
    time().time_scale = 0;
    seconds(5);
    EXPECT_TRUE(panel->active_self());
    time().time_scale = 1;
    seconds(1.9);
    EXPECT_TRUE(panel->active_self());
    seconds(0.2);
    EXPECT_FALSE(panel->active_self());
}

TEST_F(RewardedGrantTest, NoVideoButVelaReadyShowsVelaAndGrantsNothing) {
    menu->RewardCoinsAd = true;
    // A video is in fact held; lowering the flag is enough to send the request to Vela. The wait
    // of 2.5 s covers the 2 s of loading overlay that come before the ad.
    AdmobRewarded::instance->adisLoaded = false;
    ads->ShowRewardedAd();
    seconds(2.5);
    ASSERT_TRUE(ad_network().full_screen());
    EXPECT_EQ(ad_network().full_screen()->format, AdFormat::VelaInterstitial);
    ad_network().close_showing();
    frames(3);
    // Watching the replacement ad pays nothing and leaves the request flag up, so a later rewarded
    // video can still settle it.
    EXPECT_EQ(saved_values().get("Secore"), 0);
    EXPECT_TRUE(menu->RewardCoinsAd);
}

struct ConsentTest : AdaptersTest {
    GDPRInitilizationForm* form = nullptr;
    // Switching the object on starts the consent cycle, so network settings and the answer file
    // must be set before this call, and fields of the form inside `setup`.
    SceneObject& build_form(std::function<void(GDPRInitilizationForm&)> setup = {}) {
        SceneObject& o = world().create_object("Consent");
        o.set_active(false);
        form = &o.add_component<GDPRInitilizationForm>();
        if (setup) setup(*form);
        o.set_active(true);
        return o;
    }
    static int forms_shown() {
        int n = 0;
        for (auto& op : ad_network().operations()) n += op.rfind("consent form shown", 0) == 0;
        return n;
    }
};

TEST_F(ConsentTest, FormShowsWhereRequiredUntilConsentIsGiven) {
    ad_network().settings().requires_consent = true;
    build_form();
    seconds(1);
    EXPECT_EQ(consent::status(), consent::Status::Required);
    ASSERT_TRUE(ad_network().full_screen());
    ad_network().close_showing();  // closed without an answer: a new form at once
    seconds(1);
    ASSERT_TRUE(ad_network().full_screen());
    EXPECT_EQ(ad_network().full_screen()->format, AdFormat::ConsentForm);
    // Consent ends the cycle after one more load. That form is kept in _consentForm but not put
    // up, because the status is no longer Required; the final checks therefore expect a held form
    // and an empty screen.
    ad_network().dismiss_consent_form(true);
    seconds(5);
    EXPECT_EQ(consent::status(), consent::Status::Obtained);
    EXPECT_FALSE(ad_network().full_screen());
    EXPECT_NE(form->_consentForm, nullptr);  // the one more load after consent
}

// The form waits for the player however long it is up, and an answer is theirs alone.
TEST_F(ConsentTest, FormNeverAnswersForThePlayer) {
    ad_network().settings().requires_consent = true;
    build_form();
    // Two minutes without input: the form must still be up, with no answer recorded and none sent
    // to the network.
    seconds(120);
    ASSERT_TRUE(ad_network().full_screen());
    EXPECT_EQ(consent::status(), consent::Status::Required);
    EXPECT_EQ(consent::answer(), consent::Answer::None);
    EXPECT_FALSE(ad_network().has_operation("consent answer"));
    ad_network().dismiss_consent_form(false);  // "Do not consent" is an answer: the cycle ends
    seconds(1);
    EXPECT_FALSE(ad_network().full_screen());
    EXPECT_EQ(consent::answer(), consent::Answer::Refused);
    // Obtained means that an answer exists, not that it was yes. Code that needs to know which one
    // has to read consent::answer().
    EXPECT_EQ(consent::status(), consent::Status::Obtained);
}

// The answer and its age survive a restart in the consent file: the form returns only without
// an answer, after a refusal, after consent grown too old, or when the file is damaged.
TEST_F(ConsentTest, TheAnswerSurvivesARestartUntilItIsTooOld) {
    // The process id is part of the name, so test processes running at the same time do not read
    // or delete each other's file.
    const std::string file =
        ::testing::TempDir() + "sky_consent_" + std::to_string(::getpid()) + ".json";
    struct Case {
        const char* name;
        const char* kept;    // file contents before the second start; null: as the first left it
        bool consents;       // the first run's answer
        int64_t days_later;  // the wall clock at the second start
        bool asks_again;
    };
    // One day later a consent still holds, while a refusal of the same age is asked about again.
    // At 400 days even a consent has run out.
    const Case cases[] = {
        {"consent", nullptr, true, 1, false},
        {"refusal", nullptr, false, 1, true},
        {"consent too old", nullptr, true, 400, true},
        {"damaged file", "{\"answer\": 7", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An answer left by the previous case would keep the first run from asking, so the file
        // goes before the world is rebuilt.
        std::remove(file.c_str());
        TearDown();
        SetUp();
        ad_network().settings().requires_consent = true;
        consent::set_answer_file(file);
        ad_network().dismiss_consent_form(c.consents);  // the player answers the form ahead
        build_form();
        seconds(1);
        ASSERT_EQ(consent::answer(),
                  c.consents ? consent::Answer::Consented : consent::Answer::Refused);
        // The damaged text replaces the file after the first run has stored its answer and before
        // the second start reads it. It is JSON cut off before its closing brace.
        if (c.kept) std::ofstream(file) << c.kept;

        TearDown();  // the next start: a new process reads the file
        SetUp();
        ad_network().settings().requires_consent = true;
        auto* clock = dynamic_cast<FixedClock*>(time().clock());
        ASSERT_NE(clock, nullptr);
        // The clock moves before the file is read and the form started, so the second start sees
        // the answer at its full age: 1 day is 86400 s, 400 days are 34560000 s.
        clock->advance_utc(c.days_later * 24 * 3600);
        consent::set_answer_file(file);
        build_form();
        seconds(1);
        // Undoes the move above, so a case leaves no net shift of the clock behind.
        clock->advance_utc(-c.days_later * 24 * 3600);
        EXPECT_EQ(ad_network().full_screen().has_value(), c.asks_again);
        EXPECT_EQ(consent::status(),
                  c.asks_again ? consent::Status::Required : consent::Status::Obtained);
        // A file that cannot be read as an answer is reported with its path and then treated like
        // no answer at all: the form comes up again.
        if (c.kept) {
            EXPECT_TRUE(log().has_captured_error("consent: " + file + ": not a kept answer"));
        }
    }
    std::remove(file.c_str());
}

TEST_F(ConsentTest, DebugSettingsCountOnlyInTestMode) {
    struct Case {
        bool test_mode;
        ConsentDebugGeography geography;
        bool shows;
    };
    // The first two rows differ in the test switch alone. With it on, InsideEea brings up the form
    // though the region asks nothing; with it off the geography is ignored and the region decides.
    for (const Case& c : std::vector<Case>{{true, ConsentDebugGeography::InsideEea, true},
                                           {false, ConsentDebugGeography::InsideEea, false},
                                           {true, ConsentDebugGeography::OutsideEea, false},
                                           {true, ConsentDebugGeography::Disabled, false}}) {
        SCOPED_TRACE(std::to_string(c.test_mode) + " " +
                     std::to_string(static_cast<int>(c.geography)));
        TearDown();
        SetUp();
        ad_network().settings().requires_consent = false;  // the player's own region asks nothing
        build_form([&](GDPRInitilizationForm& f) {
            f.testMode = c.test_mode;
            f.debugGeography = c.geography;
        });
        seconds(1);
        EXPECT_EQ(ad_network().full_screen().has_value(), c.shows);
    }
}

TEST_F(ConsentTest, ConsentFormFollowsTheAdServiceSwitch) {
    // The form joins the service object before the wake, and the test sets adsType but not the
    // form's own testMode.
    build([](SceneObject& o, AdsManager& m) {
        m.adsType = AdsManager::AdsType::LiveAds;
        o.add_component<GDPRInitilizationForm>();
    });
    seconds(1);
    EXPECT_FALSE(ad_network().full_screen());  // live: no debug geography, the region asks nothing
}

// The failed update is logged and the form is not put up; two seconds later there is still nothing
// on screen.
TEST_F(ConsentTest, UpdateErrorIsLoggedAndEndsTheCycle) {
    ad_network().settings().consent_update_error =
        AdError{AdErrorCode::NetworkError, "Consent update failed."};
    build_form();
    seconds(2);
    EXPECT_TRUE(log().has_captured_error("Consent update failed."));
    EXPECT_FALSE(ad_network().full_screen());
}

// A failed load is asked again 2 s after the failure, then 4, 8 ... up to 64 s; a fill starts
// over at 2 s. Each request here takes 1 s to fail.
TEST_F(AdaptersTest, FailedLoadsBackOff) {
    struct Case {
        const char* name;
        AdFormat format;
        const char* record;  // the network's record of one load request
        std::function<void(AdsManager&)> begin;
    };
    const std::vector<Case> cases = {
        {"interstitial", AdFormat::Interstitial, "admob load interstitial", {}},
        {"rewarded", AdFormat::Rewarded, "admob load rewarded", {}},
        {"vela", AdFormat::VelaInterstitial, "vela load Interstitial_Android", {}},
        {"medium rectangle", AdFormat::Banner, "admob banner load ca-app-pub",
         [](AdsManager& m) { m.ShowNativeBanner(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<double> at;
        // The listener is added before the build, so the very first request is recorded and the
        // first gap can be measured.
        ad_network().add_operation_listener([&](std::string_view op) {
            if (op.rfind(c.record, 0) == 0) at.push_back(time().real_time());
        });
        ad_network().config(c.format).fills = false;
        ad_network().config(c.format).load_seconds = 1;
        AdsManager& m = build();
        // The medium rectangle is requested on demand, unlike the other three, which load by
        // themselves. The second of waiting lets AdMob start, since a request made before that is
        // dropped.
        if (c.begin) {
            seconds(1);
            c.begin(m);
        }
        // Long enough for nine requests: the seven gaps checked below add up to 197 s, and one
        // more of 65 s puts the ninth request at about 262 s.
        seconds(300);
        ASSERT_GE(at.size(), 9u);
        // Each gap is the 1 s the load takes to fail plus the wait: 1 + 2 = 3, 1 + 4 = 5, and so
        // on to 1 + 64 = 65, which repeats because the wait has reached its cap.
        const double expected[] = {3, 5, 9, 17, 33, 65, 65};
        for (size_t i = 0; i < 7; ++i)
            EXPECT_NEAR(at[i + 1] - at[i], expected[i], 0.05) << "gap " << i;
        // A fill resets the wait.
        ad_network().config(c.format).fills = true;
        // Longer than the largest gap of 65 s, so the retry already waiting is sure to run and
        // fill in this time.
        seconds(70);
        ad_network().config(c.format).fills = false;
        if (c.format == AdFormat::Banner)
            m.ShowNativeBanner();
        else if (c.format == AdFormat::Interstitial)
            m.admobInterstitial->RequestInterstitial();
        else if (c.format == AdFormat::Rewarded)
            m.admobRewarded->RequestRewardedVideoAd();
        else
            m.VelaInterstitial->LoadAd();
        // Taken after the request made by hand, so at[before - 1] is that request. It fails after
        // 1 s and is retried 2 s later, at 3 s; the following retry would come at 8 s, so 4 s hold
        // exactly one.
        const size_t before = at.size();
        seconds(4);
        ASSERT_EQ(at.size(), before + 1);
        EXPECT_NEAR(at.back() - at[before - 1], 3, 0.05);
    }
}

TEST_F(AdaptersTest, RemovedMediumRectangleStopsRetrying) {
    ad_network().config(AdFormat::Banner).fills = false;
    AdsManager& m = build();
    seconds(1);
    m.ShowNativeBanner();
    seconds(2);  // failed, retry waiting
    // The removal has to cancel the retry already waiting, not just take down a view. The count
    // starts after it, and 100 s is more than the longest wait of 64 s.
    m.RemoveNativeBannerAd();
    int loads = 0;
    ad_network().add_operation_listener(
        [&](std::string_view op) { loads += op.rfind("admob banner load ", 0) == 0; });
    seconds(100);
    EXPECT_EQ(loads, 0);
}

}  // namespace
}  // namespace sky
