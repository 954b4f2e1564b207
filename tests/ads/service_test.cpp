// The ad service: which network serves a request, the loading overlay's timeline, the banner
// flags and places, and the gating by the AdMob start-up.
#include <string>
#include <vector>

#include "ads/AdmobBanner.hpp"
#include "ads/AdmobInterstitial.hpp"
#include "ads/AdmobRewarded.hpp"
#include "ads/AdsManager.hpp"
#include "ads/AppOpenAdManager.hpp"
#include "ads/GDPRInitilizationForm.hpp"
#include "tests/ads/ad_service_fixture.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Tests the service as the game calls it: a request goes to AdsManager, which looks at the
// start-up and the adapters' readiness flags, picks a network, and may run the loading overlay
// before the ad. build() wakes the service with nothing loaded, for tests of the start-up itself;
// build_ready() lets 3 s pass so a test can lower flags or drop ads from a fully loaded state.
// Frame counts stand for time at 60 frames a second, and checks sit just before and just after the
// moment something is due.
struct AdsServiceTest : testing::GameTest {
    LogCapture capture;
    SceneObject* service = nullptr;
    SceneObject* overlay = nullptr;
    Text* label = nullptr;

    // The kept ad-service object as content builds it, switched on after `setup` ran.
    AdsManager& build(std::function<void(AdsManager&)> setup = {}) {
        auto built = testing::build_inactive_ad_service();
        service = built.service;
        overlay = built.overlay;
        label = built.label;
        AdsManager& m = *built.manager;
        if (setup) setup(m);
        service->set_active(true);
        return m;
    }
    // Everything loaded: AdMob started, interstitial, rewarded video, app-open ad and Vela.
    AdsManager& build_ready(std::function<void(AdsManager&)> setup = {}) {
        AdsManager& m = build(std::move(setup));
        seconds(3);
        return m;
    }
    // Gives "none" for an empty screen, so the case tables can hold the expected result as plain
    // text.
    static std::string on_screen() {
        auto& fs = ad_network().full_screen();
        return fs ? std::string(format_name(fs->format)) : "none";
    }
};

TEST_F(AdsServiceTest, WakeHandsOverIdsAndTestSwitchAndSetsDeviceSettings) {
    // Values set here are in the adapters as soon as build() returns, with no frame run, so the
    // hand-over happens during the wake. The Vela id is the one the shared fixture sets.
    AdsManager& m = build([](AdsManager& m) {
        m.InterstitialID = "i";
        m.BannerID = "b";
        m.APPOpenID = "a";
        m.CustomBannerID = "c";
        m.RewardedID = "r";
        m.bannerPosition = BannerPosition::BottomRight;
    });
    EXPECT_EQ(AdsManager::instance.get(), &m);
    EXPECT_EQ(m.adsInitializer->_androidGameId, "5550101");
    EXPECT_EQ(m.admobInterstitial->interstitialId, "i");
    EXPECT_EQ(m.admobBanner->bannerId, "b");
    EXPECT_EQ(m.AdmobAPOpen->APP_OpenUnitID, "a");
    EXPECT_EQ(m.admobBannerCustom->customBannerId, "c");
    EXPECT_EQ(m.admobRewarded->rewardedId, "r");
    // adsType was not touched, so this also fixes test mode as the default for each adapter that
    // is handed the switch.
    EXPECT_TRUE(m.admobInterstitial->TestAds && m.admobBanner->TestAds &&
                m.admobBannerCustom->TestAds && m.admobRewarded->TestAds &&
                m.AdmobAPOpen->TestAds && m.adsInitializer->_testMode);
    // The content's position raises its own flag and leaves TopCenter down. That matters because
    // TopCenter comes first when the place is chosen.
    EXPECT_TRUE(m.admobBanner->BottomRight);
    EXPECT_FALSE(m.admobBanner->TopCenter);
    EXPECT_EQ(device().sleep_timeout(), SleepTimeout::NeverSleep);
    EXPECT_EQ(device().target_frame_rate(), 60);
}

TEST_F(AdsServiceTest, TestModeUsesPublishedUnitsAndLiveModeTheHandedOverOnes) {
    // The id given here must not be used: test mode asks for the published test unit instead. The
    // same id is then expected after the switch to live ads.
    build([](AdsManager& m) { m.InterstitialID = "live-interstitial"; });
    seconds(3);
    EXPECT_TRUE(ad_network().has_operation(
        "admob load interstitial ca-app-pub-3940256099942544/1033173712"));
    EXPECT_TRUE(
        ad_network().has_operation("admob load rewarded ca-app-pub-3940256099942544/5224354917"));
    EXPECT_TRUE(
        ad_network().has_operation("admob load app-open ca-app-pub-3940256099942544/9257395921"));
    EXPECT_TRUE(ad_network().has_operation("vela start (test)"));

    TearDown();
    SetUp();
    build([](AdsManager& m) {
        m.adsType = AdsManager::AdsType::LiveAds;
        m.InterstitialID = "live-interstitial";
    });
    // Two frames are enough, because the check looks for the request in the network's record and
    // not for a filled ad.
    frames(2);
    EXPECT_TRUE(ad_network().has_operation("live-interstitial"));
    EXPECT_FALSE(AdsManager::instance->admobInterstitial->TestAds);
    EXPECT_TRUE(ad_network().has_operation("vela start (live)"));
}

// AdMob first, Vela second, never both: the readiness flags decide.
TEST_F(AdsServiceTest, NetworkOrder) {
    struct Case {
        const char* request;
        bool interstitial, vela, rewarded;
        const char* shown;  // what is on screen once the request has run its course
    };
    // ShowMediationAd and ShowMediationOnLoading pay no attention to a loaded rewarded video.
    // ShowRewardedAd falls back to Vela but not to the AdMob interstitial, hence "none" in the
    // last row.
    const std::vector<Case> cases = {
        {"ShowMediationAd", true, true, true, "interstitial"},
        {"ShowMediationAd", true, false, false, "interstitial"},
        {"ShowMediationAd", false, true, true, "vela interstitial"},
        {"ShowMediationAd", false, false, true, "none"},
        {"ShowMediationOnLoading", true, true, false, "interstitial"},
        {"ShowMediationOnLoading", false, true, false, "vela interstitial"},
        {"ShowMediationOnLoading", false, false, true, "none"},
        {"ShowRewardedAd", true, true, true, "rewarded"},
        {"ShowRewardedAd", false, false, true, "rewarded"},
        {"ShowRewardedAd", true, true, false, "vela interstitial"},
        {"ShowRewardedAd", true, false, false, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " interstitial=" + std::to_string(c.interstitial) +
                     " vela=" + std::to_string(c.vela) + " rewarded=" + std::to_string(c.rewarded));
        TearDown();
        SetUp();
        // Zero keeps an ad up until it is closed, so it is still on screen when the case looks.
        ad_network().config(AdFormat::Interstitial).show_seconds = 0;
        ad_network().config(AdFormat::Rewarded).show_seconds = 0;
        ad_network().config(AdFormat::VelaInterstitial).show_seconds = 0;
        AdsManager& m = build_ready();
        ASSERT_TRUE(m.admobInterstitial->InterstitialLoded && m.adsInitializer->canShowVelaAds &&
                    m.admobRewarded->adisLoaded);
        // Each ad has really loaded by now, so whatever the flags choose can open, and a wrong
        // choice shows up on screen.
        m.admobInterstitial->InterstitialLoded = c.interstitial;
        m.adsInitializer->canShowVelaAds = c.vela;
        m.admobRewarded->adisLoaded = c.rewarded;
        // Calls the request by its registered name, so the table also checks that these names are
        // registered.
        const ComponentType* t = registry().find("AdsManager");
        t->operation(c.request)->call(m, Arg{});
        // Past both delays: the overlay asks for its ad after 2 s, the loading-screen request
        // after 1 s.
        seconds(2.5);
        EXPECT_EQ(on_screen(), c.shown);
    }
}

TEST_F(AdsServiceTest, RequestsWithNothingReadyStartNoRoutineAndShowNoOverlay) {
    AdsManager& m = build_ready();
    m.admobInterstitial->InterstitialLoded = false;
    m.adsInitializer->canShowVelaAds = false;
    // Readiness is checked before the overlay goes up, so the player gets no loading notice
    // without an ad to follow. The 3 s afterwards would bring out a routine started by mistake.
    m.ShowMediationAd();
    EXPECT_FALSE(overlay->active_self());
    seconds(3);
    EXPECT_EQ(on_screen(), "none");
}

// At 0 the overlay says "AD is loading...", at 2 real seconds "Please Wait..." and the ad is
// asked for, at 3 the overlay hides itself; frozen game time changes none of it.
TEST_F(AdsServiceTest, OverlayTimelineRunsInRealSeconds) {
    for (float scale : {1.0f, 0.0f}) {
        SCOPED_TRACE(scale);
        TearDown();
        SetUp();
        AdsManager& m = build_ready();
        // Frozen only after build_ready(), so the start-up and the first loads run in normal time.
        time().time_scale = scale;
        m.ShowMediationAd();
        EXPECT_TRUE(overlay->active_self());
        EXPECT_EQ(label->text, "AD is loading...");
        // The counts add up to 114, 126, 174 and 186 frames, which are 1.9, 2.1, 2.9 and 3.1 s: a
        // tenth of a second on either side of the two changes.
        frames(114);  // 1.9 s
        EXPECT_EQ(label->text, "AD is loading...");
        EXPECT_EQ(on_screen(), "none");
        frames(12);  // 2.1 s
        EXPECT_EQ(label->text, "Please Wait...");
        EXPECT_TRUE(ad_network().has_operation("admob show interstitial"));
        frames(48);  // 2.9 s
        EXPECT_TRUE(overlay->active_self());
        frames(12);  // 3.1 s
        EXPECT_FALSE(overlay->active_self());
    }
}

// An ad closed (or failing to open) within the overlay's 3 s takes the overlay with it, so the
// screen beneath takes the next click.
TEST_F(AdsServiceTest, TheOverlayGoesWithItsAd) {
    struct Case {
        const char* name;
        bool admob;  // the interstitial is AdMob's, else Vela's
        bool opens;  // the ad opens and is closed 0.2 s later, else it fails to open
    };
    const Case cases[] = {{"admob closed", true, true},
                          {"admob failed", true, false},
                          {"vela closed", false, true},
                          {"vela failed", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ad_network().config(AdFormat::Interstitial).show_seconds = 0;  // up until closed
        ad_network().config(AdFormat::VelaInterstitial).show_seconds = 0;
        AdsManager& m = build_ready();
        // Lowering the flag sends the request to Vela, as both networks are loaded. The scripted
        // failure below has to be for that same network.
        m.admobInterstitial->InterstitialLoded = c.admob;
        const AdFormat format = c.admob ? AdFormat::Interstitial : AdFormat::VelaInterstitial;
        if (!c.opens) ad_network().script_show(format, Outcome::fail("no fill"));
        m.ShowMediationAd();
        frames(114);  // 1.9 s
        EXPECT_TRUE(overlay->active_self());
        frames(13);  // 2.1 s: the ad is asked for
        if (c.opens) {
            EXPECT_TRUE(overlay->active_self());
            EXPECT_EQ(on_screen(), c.admob ? "interstitial" : "vela interstitial");
            frames(12);
            ad_network().close_showing();
        }
        // At most 142 frames have passed, about 2.4 s, so the overlay's own 3 s timer has not run
        // out. If it is hidden now, the end of the ad hid it.
        frames(3);  // the close or failure arrives through the network's queue
        EXPECT_EQ(on_screen(), "none");
        EXPECT_FALSE(overlay->active_self()) << "the overlay outlived its ad";
    }
}

TEST_F(AdsServiceTest, SecondOverlayRequestWithinThreeSecondsDoesNotExtendIt) {
    AdsManager& m = build_ready();
    m.admobInterstitial->InterstitialLoded = false;  // both requests go to Vela
    m.ShowVelaAd();
    frames(90);  // 1.5 s
    // Halfway through the first overlay. If this call restarted the timer, the overlay would stay
    // until 4.5 s; it goes at 3 s, counted from the first request.
    m.ShowVelaAd();
    frames(96);  // 3.1 s after the first
    EXPECT_FALSE(overlay->active_self());
    // The second request's routine keeps running after the overlay is hidden, and changes the
    // label and asks for the ad at its own 2 s mark. Two "Showing Ad" lines show that neither
    // request was lost.
    frames(36);  // 2.1 s after the second: it still writes its label and asks for its ad
    EXPECT_EQ(label->text, "Please Wait...");
    int shows = 0;
    for (auto& l : log().captured()) shows += l.text == "Showing Ad: Interstitial_Android";
    EXPECT_EQ(shows, 2);
}

TEST_F(AdsServiceTest, LoadingScreenAdWaitsOneGameSecond) {
    AdsManager& m = build_ready();
    // Unlike the overlay, this wait runs in game time: 5 real seconds at scale 0 bring no ad, and
    // 1.1 s at normal speed do. The overlay stays off throughout.
    time().time_scale = 0;
    m.ShowMediationOnLoading();
    seconds(5);
    EXPECT_EQ(on_screen(), "none");
    EXPECT_FALSE(overlay->active_self());
    time().time_scale = 1;
    seconds(1.1);
    EXPECT_EQ(on_screen(), "interstitial");
    EXPECT_FALSE(overlay->active_self());
}

TEST_F(AdsServiceTest, InterstitialWithNoAdHeldShowsNoOverlayAndAsksForANewAd) {
    AdsManager& m = build_ready();
    // The held ad is taken away while the test leaves InterstitialLoded alone, so the request has
    // to look at the ad itself and not just at the flag.
    m.admobInterstitial->interstitial->destroy();
    m.admobInterstitial->interstitial.reset();
    m.ShowInterstitialAd();
    EXPECT_FALSE(overlay->active_self());
    EXPECT_TRUE(log().has_captured_error("Interstitial ad is not ready yet."));
    seconds(1.5);
    EXPECT_TRUE(m.admobInterstitial->interstitial != nullptr);
}

TEST_F(AdsServiceTest, GuardedOperationsWaitForTheStartUpAndAreNotRemembered) {
    AdsManager& m = build();
    EXPECT_FALSE(m.adsLoaded);
    // Made before AdMob has started, these four requests are dropped, not queued: 2 s later the
    // service is ready and still nothing has appeared. The banner asked for afterwards shows that
    // the same call works by then.
    m.ShowBannerAd();
    m.ShowNativeBanner();
    m.ShowVelaAd();
    m.ShowInterstitialAd();
    seconds(2);
    EXPECT_TRUE(m.adsLoaded);
    EXPECT_TRUE(ad_network().banners().empty());
    EXPECT_EQ(on_screen(), "none");
    m.ShowBannerAd();
    seconds(1.5);
    ASSERT_EQ(ad_network().banners().size(), 1u);
}

TEST_F(AdsServiceTest, FailedStartUpKeepsGuardedOperationsOff) {
    // Set before the build, because the start-up begins with the wake. adsLoaded then stays down,
    // and with it the guarded requests stay shut.
    ad_network().settings().admob_start_fails = true;
    AdsManager& m = build();
    seconds(3);
    EXPECT_FALSE(m.adsLoaded);
    m.ShowBannerAd();
    seconds(2);
    EXPECT_TRUE(ad_network().banners().empty());
}

TEST_F(AdsServiceTest, BannerShowTwiceRequestsOneAndShowRemoveShowBuildsANewView) {
    AdsManager& m = build_ready();
    m.ShowBannerAd();
    // The first call raised ShowingBanner when it made its request, before a load could fill, so
    // this one builds no second view. The create is recorded at once and can be counted without
    // waiting.
    m.ShowBannerAd();
    int creates = 0;
    for (auto& op : ad_network().operations())
        creates += op.rfind("admob banner create 320x50", 0) == 0;
    EXPECT_EQ(creates, 1);
    seconds(1.5);
    ASSERT_EQ(ad_network().banners().size(), 1u);
    EXPECT_EQ(ad_network().banners()[0].place, BannerPlace::Top);
    // Takes the banner off the screen at once and lowers the flag; with the flag left up, the next
    // ShowBannerAd would be ignored as a repeat.
    m.RemoveBannerAd();
    EXPECT_TRUE(ad_network().banners().empty());
    EXPECT_FALSE(m.admobBanner->ShowingBanner);
    m.ShowBannerAd();
    seconds(1.5);
    EXPECT_EQ(ad_network().banners().size(), 1u);
}

// Removal goes by the showing flag as well as the view: a view held with the flag lowered stays.
TEST_F(AdsServiceTest, RemovingTheBannerNeedsItsShowingFlag) {
    struct Case {
        bool showing;
        size_t left;  // banners on screen after the removal
    } cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showing);
        TearDown();
        SetUp();
        AdsManager& m = build_ready();
        m.ShowBannerAd();
        seconds(1.5);
        ASSERT_EQ(ad_network().banners().size(), 1u);
        // Puts the flag out of step with the view. When it is down, RemoveBannerAd leaves both the
        // banner on screen and the adapter's bannerView as they are.
        m.admobBanner->ShowingBanner = c.showing;
        m.RemoveBannerAd();
        EXPECT_EQ(ad_network().banners().size(), c.left);
        EXPECT_EQ(m.admobBanner->bannerView != nullptr, c.left == 1);
    }
}

// The Vela ad asks the start-up adapter first: not ready, no overlay and no ad.
TEST_F(AdsServiceTest, VelaAdWaitsForVelaReadiness) {
    for (bool ready : {true, false}) {
        SCOPED_TRACE(ready);
        TearDown();
        SetUp();
        ad_network().config(AdFormat::VelaInterstitial).show_seconds = 0;
        AdsManager& m = build_ready();
        // The AdMob interstitial is loaded in both passes, so "none" for the pass that is not
        // ready also shows that this request does not fall back to AdMob.
        ASSERT_TRUE(m.adsInitializer->canShowVelaAds);
        m.adsInitializer->canShowVelaAds = ready;
        m.ShowVelaAd();
        EXPECT_EQ(overlay->active_self(), ready);
        seconds(2.5);
        EXPECT_EQ(on_screen(), ready ? "vela interstitial" : "none");
    }
}

TEST_F(AdsServiceTest, BannerPlaceIsTheFirstRaisedFlagInItsOrder) {
    struct Case {
        std::vector<bool AdmobBanner::*> flags;
        BannerPlace place;
    };
    // The rows with two flags fix the ranking whichever flag is raised first: TopCenter beats
    // BottomRight, BottomCenter beats TopLeft, and TopRight beats BottomLeft. With no flag up the
    // banner goes to the top.
    const std::vector<Case> cases = {
        {{&AdmobBanner::TopCenter}, BannerPlace::Top},
        {{&AdmobBanner::BottomCenter}, BannerPlace::Bottom},
        {{&AdmobBanner::TopLeft}, BannerPlace::TopLeft},
        {{&AdmobBanner::TopRight}, BannerPlace::TopRight},
        {{&AdmobBanner::BottomLeft}, BannerPlace::BottomLeft},
        {{&AdmobBanner::BottomRight}, BannerPlace::BottomRight},
        {{&AdmobBanner::BottomRight, &AdmobBanner::TopCenter}, BannerPlace::Top},
        {{&AdmobBanner::TopLeft, &AdmobBanner::BottomCenter}, BannerPlace::Bottom},
        {{&AdmobBanner::BottomLeft, &AdmobBanner::TopRight}, BannerPlace::TopRight},
        {{}, BannerPlace::Top},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        TearDown();
        SetUp();
        AdsManager& m = build_ready();
        AdmobBanner& b = *m.admobBanner;
        b.TopCenter = false;  // raised on wake by the default position
        for (auto f : cases[i].flags) b.*f = true;
        // Asks the adapter directly, so neither the manager's start-up check nor its position
        // setting takes part.
        b.RequestBanner();
        seconds(1.5);
        ASSERT_EQ(ad_network().banners().size(), 1u);
        EXPECT_EQ(ad_network().banners()[0].place, cases[i].place);
    }
}

TEST_F(AdsServiceTest, ContentPositionAndResetMoveTheBanner) {
    AdsManager& m =
        build_ready([](AdsManager& m) { m.bannerPosition = BannerPosition::BottomLeft; });
    // TopCenter outranks BottomLeft, so it has to be down for the content's position to count.
    m.admobBanner->TopCenter = false;
    m.ShowBannerAd();
    seconds(1.5);
    ASSERT_EQ(ad_network().banners().size(), 1u);
    EXPECT_EQ(ad_network().banners()[0].place, BannerPlace::BottomLeft);
    // Moves the banner already on screen, with no frame or new load in between, and raises the
    // matching flag. The manager's own bannerPosition keeps the value that content gave it.
    m._ResetBannerPosition(BannerPosition::TopRight);
    EXPECT_EQ(ad_network().banners()[0].place, BannerPlace::TopRight);
    EXPECT_TRUE(m.admobBanner->TopRight);
    EXPECT_EQ(m.bannerPosition, BannerPosition::BottomLeft);
}

TEST_F(AdsServiceTest, BannerLoadFailureLowersTheFlagWithoutRetry) {
    AdsManager& m = build_ready();
    // One failure is scripted, so a second request would fill. After 70 s, more than the longest
    // back-off of 64 s used elsewhere, the empty list shows that this banner was not retried.
    ad_network().script_load(AdFormat::Banner, Outcome::no_fill());
    m.ShowBannerAd();
    EXPECT_TRUE(m.admobBanner->ShowingBanner);
    seconds(1.5);
    EXPECT_FALSE(m.admobBanner->ShowingBanner);
    seconds(70);
    EXPECT_TRUE(ad_network().banners().empty());
}

TEST_F(AdsServiceTest, MediumRectangleShowsOnceAndGoesOnItsNextLoad) {
    AdsManager& m = build_ready();
    m.ShowNativeBanner();
    seconds(1.5);
    ASSERT_EQ(ad_network().banners().size(), 1u);
    EXPECT_EQ(ad_network().banners()[0].size, kMediumRectangle);
    EXPECT_EQ(ad_network().banners()[0].place, BannerPlace::BottomLeft);
    // The first load shows the rectangle and uses up the permission. The refresh below loads
    // again, finds canShowBanner down, and takes the view away instead of showing it.
    EXPECT_FALSE(m.admobBannerCustom->canShowBanner);
    ad_network().refresh_banners();
    seconds(1.5);
    EXPECT_TRUE(ad_network().banners().empty());
    EXPECT_TRUE(log().has_captured("Destroy Custom Banner"));
}

TEST_F(AdsServiceTest, RemovingTheMediumRectangleWithNoneHeldStillLogs) {
    AdsManager& m = build_ready();
    // Raised by hand with no view built, so the removal has to lower the flag and log its line
    // without a banner to destroy.
    m.admobBannerCustom->canShowBanner = true;
    m.RemoveNativeBannerAd();
    EXPECT_TRUE(log().has_captured("Destroy Custom Banner"));
    EXPECT_FALSE(m.admobBannerCustom->canShowBanner);
}

TEST_F(AdsServiceTest, ShippedPrototypeBuildsTheKeptServiceWithItsOverlay) {
    // Builds the service from the game's own content, not from the test fixture. Copying the
    // prototype also wakes it, since AdsManager::instance is usable on the next line.
    SceneObject* o = world().copy_prototype("AdsService", {}, {});
    ASSERT_NE(o, nullptr);
    AdsManager& m = *AdsManager::instance;
    EXPECT_EQ(&m.object(), o);
    EXPECT_TRUE(m.admobBanner.is_valid() && m.AdmobAPOpen.is_valid() &&
                m.VelaInterstitial.is_valid());
    EXPECT_NE(o->get_component<GDPRInitilizationForm>(), nullptr);
    seconds(3);
    m.ShowMediationAd();
    SceneObject* bg = m.adLoadingBG.get();
    ASSERT_NE(bg, nullptr);
    EXPECT_TRUE(bg->active_self());
    // Finds the label by the object name content gives it, so renaming that child breaks this
    // check. The 186 frames that follow are 3.1 s, just past the overlay's end.
    EXPECT_EQ(bg->find("LoadingText")->get_component<Text>()->text, "AD is loading...");
    frames(186);
    EXPECT_FALSE(bg->active_self());
}

}  // namespace
}  // namespace sky
