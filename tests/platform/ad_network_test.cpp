// The simulated ad network and the AdMob, Vela and consent libraries over it.
#include "platform/ad_libraries/ad_network.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ad_libraries/admob.hpp"
#include "platform/ad_libraries/consent.hpp"
#include "platform/ad_libraries/vela.hpp"
#include "platform/app_state.hpp"
#include "platform/main_thread.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

// The real time one frame is taken to last. The exact checks on arrival times below hold only
// while run_frame moves the real clock by this much.
constexpr double kFrame = 1.0 / 60.0;

// The world, clock, main-thread queue, app state and ad network are shared by the whole process,
// so both ends of a test put them back. Table tests call TearDown and SetUp again for each case,
// so the pair must stand being run many times in one test.
struct AdNetworkTest : ::testing::Test {
    void SetUp() override {
        world().clear();
        time().reset();
        main_thread().clear();
        app_state().set_foreground(true);
        ad_network().reset();
        install_main_thread_queue(world());
        install_ad_network(world());
    }
    void TearDown() override {
        // The two frame hooks are taken out before the state behind them is reset, so frames run
        // by a later test do not drive the network unless its own SetUp installs them again.
        world().set_phase(FramePhase::AdNetwork, nullptr);
        world().set_phase(FramePhase::MainThread, nullptr);
        ad_network().reset();
        main_thread().clear();
        app_state().set_foreground(true);
        world().clear();
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) world().run_frame();
    }
    // Rounds to the nearest frame, because dividing by 1/60 can land a hair under a whole number
    // and a plain cast would then lose a frame. Half a second is 30 frames; zero seconds runs
    // none.
    static void seconds(double s) { frames(static_cast<int>(std::lround(s / kFrame))); }
    AdNetwork& net() { return ad_network(); }
};

// Records events with the real time they arrived at.
struct Events {
    // The two lists grow together, so names[i] arrived at times[i].
    std::vector<std::string> names;
    std::vector<double> times;
    void add(std::string name) {
        names.push_back(std::move(name));
        times.push_back(time().real_time());
    }
    // Replaces the ad's handlers with ones that hold a pointer to this object, so it must stay in
    // place for as long as the ad can report. A test that sets a handler of its own does so after
    // this call.
    void watch(admob::FullScreenAd& ad) {
        ad.on_impression = [this] { add("impression"); };
        ad.on_paid = [this](const admob::AdValue& v) {
            // The value is written in millionths of the currency: "paid 1500 USD" stands for
            // 0.0015 dollars.
            add("paid " + std::to_string(v.micros) + " " + v.currency);
        };
        ad.on_opened = [this] { add("opened"); };
        ad.on_clicked = [this] { add("clicked"); };
        ad.on_closed = [this] { add("closed"); };
        ad.on_failed_to_open = [this](const AdError& e) { add("failed: " + e.text); };
    }
};

// Asks for an interstitial and runs just enough frames for it to arrive. The result is null if the
// load fails or is not delivered in that time; a latency of 0 would run no frame and so give null.
// The callback writes to a local variable, so the load has to end within this call. The latency
// stays in the network's settings for later loads.
std::shared_ptr<admob::InterstitialAd> load_interstitial(AdNetworkTest& t, double latency = 0.5) {
    t.net().config(AdFormat::Interstitial).load_seconds = latency;
    std::shared_ptr<admob::InterstitialAd> ad;
    admob::InterstitialAd::load("unit", {}, [&](auto a, auto) { ad = a; });
    AdNetworkTest::seconds(latency);
    return ad;
}

}  // namespace

TEST_F(AdNetworkTest, LoadCompletesAfterExactlyItsLatencyInRealSecondsNeverInsideTheCall) {
    struct Case {
        double latency;
        float time_scale;
        int frames_before;  // when the request is made
    };
    const Case cases[] = {{0, 1, 0},    {0.5, 1, 0}, {0.5, 0, 0},
                          {1.25, 1, 7}, {2, 0, 13},  {2, 0.5f, 3}};
    // gtest has already run SetUp for the first case, so each turn tears down what came before it
    // and starts afresh; the last case is left to gtest's own TearDown.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "latency " << c.latency << " scale " << c.time_scale);
        TearDown();
        SetUp();
        time().time_scale = c.time_scale;
        net().config(AdFormat::Interstitial).load_seconds = c.latency;
        frames(c.frames_before);
        const double asked = time().real_time();
        // No real time is negative, so -1 means that the callback has not run.
        double arrived = -1;
        admob::InterstitialAd::load("ca-app-pub-x/1", {},
                                    [&](std::shared_ptr<admob::InterstitialAd> ad, auto err) {
                                        EXPECT_TRUE(ad);
                                        EXPECT_FALSE(err);
                                        arrived = time().real_time();
                                    });
        EXPECT_EQ(arrived, -1) << "delivered inside the call";
        // The frame on which the answer must come. A latency of 1.25 s is 75 frames: nothing after
        // 74, delivered on the 75th. A latency of 0 still takes one frame, since an answer may not
        // come inside the call. The time scale has no part in the sum, so a scale of 0 must not
        // hold the load back.
        const int due = std::max(1, static_cast<int>(std::lround(c.latency / kFrame)));
        frames(due - 1);
        EXPECT_EQ(arrived, -1) << "early";
        frames(1);
        EXPECT_NEAR(arrived - asked, std::max(c.latency, kFrame), 1e-9);
    }
}

TEST_F(AdNetworkTest, NoFillDeliversTheErrorTextForEveryFormat) {
    const AdFormat formats[] = {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::AppOpen,
                                AdFormat::Banner};
    for (AdFormat f : formats)
        net().config(f) = {.load_seconds = 0.2,
                           .fills = false,
                           .load_error = {AdErrorCode::NoFill, "No fill in the test region."}};
    std::vector<std::string> errors;
    auto note = [&](bool has_ad, const std::optional<AdError>& e) {
        EXPECT_FALSE(has_ad);
        errors.push_back(e ? e->text : "no error");
    };
    admob::InterstitialAd::load("u", {}, [&](auto ad, auto e) { note(ad != nullptr, e); });
    admob::RewardedAd::load("u", {}, [&](auto ad, auto e) { note(ad != nullptr, e); });
    admob::AppOpenAd::load("u", admob::Orientation::LandscapeLeft, {},
                           [&](auto ad, auto e) { note(ad != nullptr, e); });
    auto banner = admob::BannerView::create("u", kStandardBanner, BannerPlace::Top);
    banner->on_load_failed = [&](const AdError& e) { errors.push_back(e.text); };
    // Should the banner load after all, this entry would spoil the comparison below, so success is
    // caught as well as silence.
    banner->on_loaded = [&] { errors.push_back("banner loaded"); };
    banner->load();
    // Shown before its load has failed, the banner must still not reach the screen.
    banner->show();
    seconds(0.2);
    EXPECT_EQ(errors, std::vector<std::string>(4, "No fill in the test region."));
    EXPECT_TRUE(net().banners().empty());

    // An empty unit is bad content: an error, never a crash.
    std::optional<AdError> empty_unit;
    admob::InterstitialAd::load("", {}, [&](auto, auto e) { empty_unit = e; });
    // One frame is enough, although the format's latency is 0.2 s, or 12 frames: a request with no
    // unit is refused without waiting for the load. The code must also be InvalidRequest and not
    // the NoFill set up above, so the unit is checked before the fill.
    frames(1);
    ASSERT_TRUE(empty_unit);
    EXPECT_EQ(empty_unit->code, AdErrorCode::InvalidRequest);
}

// An app-open ad expires four hours after its load, counted in real seconds plus the wall
// clock's jumps (hours away from the app run no frames).
TEST_F(AdNetworkTest, AppOpenAdExpiresByRealSecondsAndWallClockJumps) {
    // Wall time can be moved by hand only on a FixedClock, so the test stops here if the engine
    // runs on another clock.
    auto* clock = dynamic_cast<FixedClock*>(time().clock());
    ASSERT_NE(clock, nullptr);
    struct Case {
        int64_t jump;
        double then_seconds;
        bool can_show;
    } cases[] = {
        {4 * 3600 - 2, 1, true}, {4 * 3600 - 1, 1.5, false}, {4 * 3600, 0, false}, {0, 2, true}};
    // Nothing is reset between cases, so the jumps add up on the clock; each case loads its own
    // ad, whose age starts at its own load. The limit is 14400 s. A jump of 14398 and one more
    // second stays under it, even with the part of a second the ad had aged before the jump; 14399
    // and 1.5 goes past it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jump);
        std::shared_ptr<admob::AppOpenAd> ad;
        admob::AppOpenAd::load("u", admob::Orientation::LandscapeLeft, {},
                               [&](auto a, auto) { ad = a; });
        seconds(1);
        ASSERT_TRUE(ad);
        EXPECT_TRUE(ad->can_show());
        clock->advance_utc(c.jump);
        seconds(c.then_seconds);
        EXPECT_EQ(ad->can_show(), c.can_show);
    }
}

TEST_F(AdNetworkTest, InterstitialOpensNextFrameAndClosesAfterItsShowTime) {
    net().config(AdFormat::Interstitial).show_seconds = 4;
    auto ad = load_interstitial(*this);
    ASSERT_TRUE(ad);
    EXPECT_TRUE(ad->can_show());
    Events ev;
    ev.watch(*ad);
    const double shown_at = time().real_time();
    ad->show();
    // Showing only asks: no event comes inside the call, yet the ad counts as used at once and
    // can_show turns false before it has opened.
    EXPECT_TRUE(ev.names.empty());
    EXPECT_FALSE(ad->can_show());
    frames(1);
    ASSERT_TRUE(net().full_screen());
    EXPECT_EQ(net().full_screen()->format, AdFormat::Interstitial);
    net().click_showing();
    // The show time runs from the opening, so 240 frames after the impression the ad closes by
    // itself. The click in between is reported without closing it.
    seconds(4);
    EXPECT_EQ(ev.names, (std::vector<std::string>{"impression", "paid 1500 USD", "opened",
                                                  "clicked", "closed"}));
    EXPECT_NEAR(ev.times.front() - shown_at, kFrame, 1e-9);
    EXPECT_NEAR(ev.times.back() - ev.times.front(), 4.0, 1e-9);
    EXPECT_FALSE(net().full_screen());

    // Shown once: a second show fails to open, on a later frame.
    ad->show();
    EXPECT_EQ(ev.names.size(), 5u);
    frames(1);
    EXPECT_EQ(ev.names.back(), "failed: The ad has already been shown.");
}

// Each case takes another path to the close: left to run out, closed after 5 s, or driven by hand.
// The reward must come before the close, and an ad closed early must give none.
TEST_F(AdNetworkTest, RewardedGrantsBeforeClosedOnlyWhenWatched) {
    struct Case {
        const char* name;
        NetworkMode mode;
        bool close_early;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"watched in auto", NetworkMode::Auto, false, {"opened", "reward coins", "closed"}},
        {"closed early", NetworkMode::Auto, true, {"opened", "closed"}},
        {"granted by script", NetworkMode::Manual, false, {"opened", "reward coins", "closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        net().config(AdFormat::Rewarded).load_seconds = 0.5;
        net().set_mode(c.mode);
        // In manual mode a load waits for a scripted outcome, so one is queued here, before the
        // request is made.
        if (c.mode == NetworkMode::Manual) net().script_load(AdFormat::Rewarded, Outcome::fill());
        std::shared_ptr<admob::RewardedAd> ad;
        admob::RewardedAd::load("u", {}, [&](auto a, auto) { ad = a; });
        seconds(0.5);
        ASSERT_TRUE(ad);
        std::vector<std::string> got;
        ad->on_opened = [&] { got.push_back("opened"); };
        ad->on_closed = [&] { got.push_back("closed"); };
        ad->show([&](const admob::Reward& r) { got.push_back("reward " + r.type); });
        frames(1);
        if (c.close_early) {
            seconds(5);
            net().close_showing();
        } else if (c.mode == NetworkMode::Manual) {
            seconds(30);  // manual ads stay up and grant nothing by themselves
            EXPECT_EQ(got.size(), 1u);
            net().grant_reward();
            // The frame between the grant and the close lets the reward arrive while the ad is
            // still up.
            frames(1);
            net().close_showing();
        }
        // Long enough for the ad in auto mode to play out and close. In the other two cases the
        // close has been asked for already, and this only lets it arrive.
        seconds(15);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(AdNetworkTest, BannersAreOnScreenWithSizeAndPlaceOnceLoadedAndShown) {
    auto standard = admob::BannerView::create("ca-app-pub-3940256099942544/6300978111",
                                              kStandardBanner, BannerPlace::Top);
    auto medium = admob::BannerView::create("u2", kMediumRectangle, BannerPlace::BottomLeft);
    std::vector<std::string> got;
    standard->on_loaded = [&] { got.push_back("standard loaded"); };
    standard->on_impression = [&] { got.push_back("standard impression"); };
    // The two banners cover both orders: the standard one is shown while still loading, the medium
    // one from inside its own loaded callback. The callback also runs on a refresh, so show is
    // then called on a banner that is already up.
    medium->on_loaded = [&] {
        got.push_back("medium loaded");
        medium->show();
    };
    standard->load();
    standard->show();  // remembered until the load completes
    medium->load();
    EXPECT_TRUE(net().banners().empty());
    seconds(0.5);
    ASSERT_EQ(net().banners().size(), 2u);
    const BannerOnScreen& a = net().banners()[0];
    const BannerOnScreen& b = net().banners()[1];
    EXPECT_EQ(a.size, kStandardBanner);
    EXPECT_EQ(a.place, BannerPlace::Top);
    EXPECT_TRUE(a.is_test);
    EXPECT_EQ(b.size, kMediumRectangle);
    EXPECT_EQ(b.place, BannerPlace::BottomLeft);
    // The record of operations must agree with the list of banners on size and place.
    EXPECT_TRUE(net().has_operation("banner placed 320x50 at Top"));
    EXPECT_TRUE(net().has_operation("banner placed 300x250 at BottomLeft"));

    standard->move(BannerPlace::BottomRight);
    EXPECT_EQ(net().banners()[0].place, BannerPlace::BottomRight);
    // The corner is the banner's top left, measured from the top left of the screen: 1280 - 320 =
    // 960 across and 720 - 50 = 670 down.
    const BannerCorner corner = banner_corner(BannerPlace::BottomRight, kStandardBanner, 1280, 720);
    EXPECT_FLOAT_EQ(corner.x, 960);
    EXPECT_FLOAT_EQ(corner.y, 670);

    // A shown banner loads again by itself: the medium rectangle hears a second load.
    net().refresh_banners();
    seconds(0.5);
    frames(1);
    // In both rounds the impression comes after the two loads, so it is an event of its own and
    // not part of the loaded callback. The medium banner sets no impression handler and adds none.
    EXPECT_EQ(
        got, (std::vector<std::string>{"standard loaded", "medium loaded", "standard impression",
                                       "standard loaded", "medium loaded", "standard impression"}));

    medium->destroy();
    // Hiding keeps the loaded ad, so the show below puts it back with no frame run and no new
    // load.
    standard->hide();
    EXPECT_TRUE(net().banners().empty());
    standard->show();
    EXPECT_EQ(net().banners().size(), 1u);
    standard.reset();  // a view nobody holds leaves the screen
    EXPECT_TRUE(net().banners().empty());

    // Destroyed while loading: never heard from again.
    auto late = admob::BannerView::create("u3", kStandardBanner, BannerPlace::Center);
    bool heard = false;
    late->on_loaded = [&] { heard = true; };
    late->load();
    late->destroy();
    // A second destroy must do no harm.
    late->destroy();
    seconds(1);
    EXPECT_FALSE(heard);
}

// The table sets the rules against each other. The region decides unless a debug geography
// replaces it, which takes both test mode and a listed device; a player under the age of consent
// is not asked even where the region requires it.
TEST_F(AdNetworkTest, ConsentIsRequiredByRegionAndDebugGeographyOnlyInTestMode) {
    using consent::DebugGeography;
    using consent::Status;
    struct Case {
        const char* name;
        bool region_requires;
        bool test_mode;
        DebugGeography geography;
        bool listed_device;
        bool under_age;
        Status expected;
    };
    const Case cases[] = {
        {"consent region", true, true, DebugGeography::Disabled, true, false, Status::Required},
        {"other region", false, true, DebugGeography::Disabled, true, false, Status::NotRequired},
        {"debug inside the area", false, true, DebugGeography::InsideEea, true, false,
         Status::Required},
        {"debug outside the area", true, true, DebugGeography::OutsideEea, true, false,
         Status::NotRequired},
        {"debug ignored in live mode", false, false, DebugGeography::InsideEea, true, false,
         Status::NotRequired},
        {"debug ignored for other devices", false, true, DebugGeography::InsideEea, false, false,
         Status::NotRequired},
        {"under age is never asked", true, true, DebugGeography::Disabled, true, true,
         Status::NotRequired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        net().settings().requires_consent = c.region_requires;
        net().settings().test_mode = c.test_mode;
        consent::RequestParameters p;
        p.is_under_age_of_consent = c.under_age;
        p.debug.geography = c.geography;
        p.debug.test_device_ids = {c.listed_device ? net().settings().consent_test_device_id
                                                   : "00000000000000000000000000000000"};
        bool done = false;
        consent::update(p, [&](std::optional<AdError> e) {
            EXPECT_FALSE(e);
            done = true;
        });
        // Until the answer arrives the status is Unknown, which is neither a need for consent nor
        // the lack of one, so code that reads it must wait for the callback.
        EXPECT_EQ(consent::status(), Status::Unknown);
        seconds(net().settings().consent_update_seconds);
        EXPECT_TRUE(done);
        EXPECT_EQ(consent::status(), c.expected);
        // A form is on offer exactly when the status is Required.
        EXPECT_EQ(consent::is_form_available(), c.expected == Status::Required);
    }
}

TEST_F(AdNetworkTest, ConsentFormStaysRequiredUntilThePlayerConsents) {
    net().settings().requires_consent = true;
    net().set_mode(NetworkMode::Manual);
    // The update needs no scripted outcome even in manual mode, and an empty callback is accepted.
    consent::update({}, {});
    seconds(0.5);
    std::shared_ptr<consent::Form> form;
    // Two outcomes are queued ahead because the form is loaded twice below, and each load uses up
    // one.
    net().script_load(AdFormat::ConsentForm, Outcome::fill());
    net().script_load(AdFormat::ConsentForm, Outcome::fill());
    consent::load_form([&](auto f, auto) { form = f; });
    seconds(0.5);
    ASSERT_TRUE(form);
    int dismissed = 0;
    form->show([&](std::optional<AdError> e) {
        EXPECT_FALSE(e);
        ++dismissed;
    });
    frames(1);
    ASSERT_TRUE(net().full_screen());
    EXPECT_EQ(net().full_screen()->format, AdFormat::ConsentForm);
    net().close_showing();  // closed without consent
    frames(1);
    // Closing the form without an answer is a dismissal and not an error: the callback runs with
    // no error, and the status stays Required so that the form can be asked for again.
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(consent::status(), consent::Status::Required);

    consent::load_form([&](auto f, auto) { form = f; });
    seconds(0.5);
    form->show([&](auto) { ++dismissed; });
    frames(1);
    // Passing true answers the form with consent, and that is what moves the status to Obtained;
    // the dismissal is counted as before.
    net().dismiss_consent_form(true);
    frames(1);
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(consent::status(), consent::Status::Obtained);
}

// A refusal is the player's choice, kept: the form asks no more and the ads asked for after it
// are not personalised, until the player gives consent from their privacy choices.
TEST_F(AdNetworkTest, AfterARefusalAdsAreNotPersonalised) {
    net().settings().requires_consent = true;
    struct Answer {
        bool consents;
        const char* load;  // the operation an interstitial load records after it
    };
    // The refusal comes first and nothing is reset after it, so the second turn shows that a later
    // consent overturns the kept refusal.
    for (const Answer& a : {Answer{false, "admob load interstitial u (not personalised)"},
                            Answer{true, "admob load interstitial u"}}) {
        SCOPED_TRACE(a.consents);
        // No form is up yet: the answer is held and given to the form opened on the next line.
        net().dismiss_consent_form(a.consents);  // answered ahead, as the player will
        consent::show_privacy_options_form({});
        seconds(1);
        EXPECT_EQ(consent::is_personalised(), a.consents);
        consent::update({}, {});
        seconds(1);
        // Obtained means that the player has answered, not that they agreed, so it is expected
        // after a refusal too. Only is_personalised tells the two answers apart.
        EXPECT_EQ(consent::status(), consent::Status::Obtained);
        admob::InterstitialAd::load("u", {}, {});
        // The load is recorded as soon as it is asked for, so no frame is run before reading the
        // last operation.
        EXPECT_EQ(net().operations().back(), a.load);
    }
}

// One list takes the events of both listeners, so their order across loads and shows is checked as
// well as their content.
TEST_F(AdNetworkTest, VelaListenersArriveInOrder) {
    net().config(AdFormat::VelaInterstitial).show_seconds = 3;
    std::vector<std::string> got;
    vela::LoadListener loads{[&](std::string_view p) { got.push_back("loaded " + std::string(p)); },
                             [&](std::string_view p, vela::LoadError e, std::string_view m) {
                                 got.push_back("load failed " + std::string(p) + " " +
                                               std::string(vela::error_name(e)) + " " +
                                               std::string(m));
                             }};
    // The four callbacks are given by position: start, click, complete, failure.
    vela::ShowListener shows{[&](std::string_view) { got.push_back("start"); },
                             [&](std::string_view) { got.push_back("click"); },
                             [&](std::string_view, vela::Completion c) {
                                 got.push_back("complete " + std::string(vela::completion_name(c)));
                             },
                             [&](std::string_view, vela::ShowError e, std::string_view) {
                                 got.push_back("show failed " + std::string(vela::error_name(e)));
                             }};

    // Refused because the library is not running. The refusal is still delivered on a later frame,
    // ahead of "started", and the load is not kept for later: it has to be asked for again below.
    vela::load("Interstitial_Android", loads);  // before start-up
    vela::start("1234567", true, {[&] { got.push_back("started"); }, {}});
    EXPECT_TRUE(got.empty());
    seconds(net().settings().vela_start_seconds);
    vela::load("Interstitial_Android", loads);
    // Fails with NotLoaded, and that failure arrives before the load it was too early for.
    vela::show("Interstitial_Android", shows);  // before the load finished
    seconds(1);
    vela::show("Interstitial_Android", shows);
    frames(1);
    net().click_showing();
    // The ad plays its full 3 s and ends as Watched. The second one below is closed about a second
    // in and ends as Skipped.
    seconds(3);
    vela::load("Interstitial_Android", loads);
    seconds(1);
    vela::show("Interstitial_Android", shows);
    seconds(1);
    net().close_showing();
    frames(1);
    EXPECT_EQ(
        got,
        (std::vector<std::string>{
            "load failed Interstitial_Android NotStarted The Vela library has not started.",
            "started", "show failed NotLoaded", "loaded Interstitial_Android", "start", "click",
            "complete Watched", "loaded Interstitial_Android", "start", "complete Skipped"}));
    EXPECT_TRUE(net().has_operation("vela interstitial shown Interstitial_Android (test)"));
}

// The network's own error code is translated to the library's kind, here NetworkError to
// NoConnection, while the message passes through unchanged. A failed start leaves the library not
// started.
TEST_F(AdNetworkTest, VelaStartFailureReportsKindAndMessage) {
    net().settings().vela_start_error = AdError{AdErrorCode::NetworkError, "offline"};
    std::string got;
    vela::start("1234567", true,
                {[&] { got = "started"; },
                 [&](vela::StartError e, std::string_view m) {
                     got = std::string(vela::error_name(e)) + " - " + std::string(m);
                 }});
    seconds(1);
    EXPECT_EQ(got, "NoConnection - offline");
    EXPECT_FALSE(vela::is_started());
}

TEST_F(AdNetworkTest, ManualModeWaitsForScriptedOutcomesInOrder) {
    net().set_mode(NetworkMode::Manual);
    net().config(AdFormat::Interstitial).load_seconds = 1;
    std::vector<std::string> got;
    // The error is read without a check, so a callback with no ad must bring one.
    auto note = [&](auto ad, std::optional<AdError> e) { got.push_back(ad ? "ad" : e->text); };
    admob::InterstitialAd::load("u", {}, note);
    // Three times the latency goes by and the load still waits, since manual mode answers only
    // from the script.
    seconds(3);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(net().waiting_loads(), 1u);
    net().script_load(AdFormat::Interstitial, Outcome::no_fill("scripted no fill"));
    // Scripting an outcome does not deliver it inside the call; the next frame does.
    EXPECT_TRUE(got.empty());
    frames(1);  // its latency has long passed
    EXPECT_EQ(got, std::vector<std::string>{"scripted no fill"});

    net().script_load(AdFormat::Interstitial, Outcome::fill());
    // Outcomes are used in the order they were queued: the first load gets the ad and the second
    // gets the failure.
    net().script_load(AdFormat::Interstitial, Outcome::no_fill("second"));
    admob::InterstitialAd::load("u", {}, note);
    admob::InterstitialAd::load("u", {}, note);
    seconds(1);
    EXPECT_EQ(got, (std::vector<std::string>{"scripted no fill", "ad", "second"}));

    // A scripted show failure reaches the ad; manual shows stay until closed.
    std::shared_ptr<admob::InterstitialAd> a, b;
    net().script_load(AdFormat::Interstitial, Outcome::fill());
    net().script_load(AdFormat::Interstitial, Outcome::fill());
    admob::InterstitialAd::load("u", {}, [&](auto ad, auto) { a = ad; });
    admob::InterstitialAd::load("u", {}, [&](auto ad, auto) { b = ad; });
    seconds(1);
    Events ea, eb;
    ea.watch(*a);
    eb.watch(*b);
    // One show outcome is queued and the first ad uses it up. The second ad finds none and opens
    // as usual, and since the first never took the screen it does not stand in the way.
    net().script_show(AdFormat::Interstitial, Outcome::fail("scripted show failure"));
    a->show();
    frames(1);
    b->show();
    // A whole minute without a close shows that a manual ad has no time limit of its own.
    seconds(60);
    EXPECT_EQ(ea.names, std::vector<std::string>{"failed: scripted show failure"});
    EXPECT_EQ(eb.names.back(), "opened");
    EXPECT_TRUE(net().close_showing());
    frames(1);
    EXPECT_EQ(eb.names.back(), "closed");
}

TEST_F(AdNetworkTest, OnlyOneFullScreenAdAtATime) {
    auto a = load_interstitial(*this);
    auto b = load_interstitial(*this);
    Events eb;
    eb.watch(*b);
    a->show();
    // Both shows are asked for before a frame runs, so the screen belongs to the ad that asked
    // first, even though it has not opened yet. The later one fails on the next frame and does not
    // wait its turn.
    b->show();
    frames(1);
    EXPECT_EQ(eb.names, std::vector<std::string>{"failed: Another full-screen ad is on screen."});
}

TEST_F(AdNetworkTest, DestroyingAnAdOnScreenStillReportsItsClose) {
    net().config(AdFormat::AppOpen).load_seconds = 0.5;
    std::shared_ptr<admob::AppOpenAd> ad;
    admob::AppOpenAd::load("u", admob::Orientation::LandscapeLeft, {},
                           [&](auto a, auto) { ad = a; });
    seconds(0.5);
    ASSERT_TRUE(ad);
    Events ev;
    ev.watch(*ad);
    // Replaces the handler set by watch, so it has to record the event itself. It destroys the ad
    // and drops the test's last reference while the ad's own callback is running, so the network
    // must keep the ad alive until its close has been reported.
    ad->on_opened = [&] {
        ev.add("opened");
        ad->destroy();  // what the app-open adapter does
        ad.reset();
    };
    ad->show();
    seconds(6);
    EXPECT_EQ(ev.names,
              (std::vector<std::string>{"impression", "paid 1500 USD", "opened", "closed"}));

    // Off screen, destroy silences at once, even an event already queued.
    auto idle = load_interstitial(*this);
    Events ei;
    ei.watch(*idle);
    idle->show();
    frames(1);
    net().close_showing();
    idle->destroy();
    // A show after destroy is silent. An ad that was shown once but not destroyed would answer a
    // second show with a failure, and no such entry may turn up in the list below.
    idle->show();
    frames(2);
    EXPECT_EQ(ei.names,
              (std::vector<std::string>{"impression", "paid 1500 USD", "opened", "closed"}));
}

TEST_F(AdNetworkTest, BackgroundHoldsEventsUntilTheFirstFrameBack) {
    std::vector<std::string> got;
    admob::add_app_state_listener([&](admob::AppPhase p) {
        got.push_back(p == admob::AppPhase::Foreground ? "foreground" : "background");
    });
    net().config(AdFormat::AppOpen).load_seconds = 0.5;
    admob::AppOpenAd::load("u", admob::Orientation::LandscapeLeft, {},
                           [&](auto, auto) { got.push_back("loaded"); });
    app_state().set_foreground(false);
    EXPECT_TRUE(got.empty());
    // The load is due after 30 of these 120 frames but is held back, while the notice of going to
    // the background does come through.
    seconds(2);
    EXPECT_EQ(got, std::vector<std::string>{"background"});
    app_state().set_foreground(true);
    // Coming back delivers nothing inside the call. On the next frame the held load arrives first,
    // and then the notice of the return.
    EXPECT_EQ(got.size(), 1u);
    frames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"background", "loaded", "foreground"}));
}

TEST_F(AdNetworkTest, StartUpAndTheRecordForTheTrace) {
    std::vector<std::string> heard;
    // The listener is handed a view of the text, so a copy is stored.
    net().add_operation_listener([&](std::string_view t) { heard.emplace_back(t); });
    bool started = false;
    // The return value is an error known at once: none here, and the callback reports later that
    // the library is ready.
    EXPECT_FALSE(admob::start([&](const admob::StartStatus& s) { started = s.is_ready; }));
    EXPECT_FALSE(started);
    seconds(net().settings().admob_start_seconds);
    EXPECT_TRUE(started);
    EXPECT_TRUE(admob::is_started());
    EXPECT_EQ(heard, (std::vector<std::string>{"admob start", "admob started"}));

    net().reset();
    net().settings().admob_start_fails = true;
    started = false;
    // When starting fails, the error comes back from the call itself and the callback never runs,
    // so a caller that waits for the callback alone would wait for good.
    EXPECT_TRUE(admob::start([&](const admob::StartStatus&) { started = true; }));
    seconds(1);
    EXPECT_FALSE(started);
}
