// Character selection: browsing, unlocking by score, the chosen skin, and play.
#include <string>
#include <vector>

#include "ads/AdsManager.hpp"
#include "garage/CharecterSlection.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Builds a character selection panel by hand, drives it through its buttons and methods, and
// checks which objects show and what is saved. The screen reads its saved values while it opens,
// so a test writes the score, the owned flags and the chosen skin first and calls open()
// afterwards. A click then changes the shown skin, and a frame lets the balance text catch up
// before the checks. Skins, stats and prices are parallel lists: one index picks the skin, its
// stats, its price and its saved owned flag. Choosing a skin writes "CurrentDriver", which the
// play tests follow into the start of the level load.
struct CharacterScreen : testing::GameTest {
    CharecterSlection* screen = nullptr;
    SceneObject *panel, *lock, *buy, *play, *buy_panel, *loading, *levels, *select_button;
    Button *next, *previous;
    Text *coins, *price;
    std::vector<SceneObject*> skins, stats;

    // The parent may be null, which makes a root object. An object made inactive can be given its
    // components and fields before it first wakes.
    SceneObject& make(const char* name, SceneObject* parent, bool active = true) {
        SceneObject& o = world().create_object(name, parent);
        o.set_active(active);
        return o;
    }

    // Skins priced 0, 500 and 1000, as the screen's content gives them; the panel opens last.
    void open(std::vector<int32_t> prices = {0, 500, 1000}) {
        // Starts inactive because the screen's lists and references are still empty here. Waking
        // it now would open a screen with no skins to show.
        panel = &make("CharacterSelction", nullptr, false);
        panel->add_component<AudioSource>().clip.name = "click";
        screen = &panel->add_component<CharecterSlection>();
        // The same index ties the lists together: with the default prices, Skin2 goes with Stats2
        // and costs 1000. Both objects start hidden, so one that is active later was shown by the
        // screen.
        for (size_t i = 0; i < prices.size(); ++i) {
            skins.push_back(&make(("Skin" + std::to_string(i)).c_str(), panel, false));
            stats.push_back(&make(("Stats" + std::to_string(i)).c_str(), panel, false));
            screen->Driveres.push_back(skins.back());
            screen->stats.push_back(stats.back());
            screen->prices.push_back(prices[i]);
        }
        lock = &make("Lock", panel);
        buy = &make("Buy", panel);
        play = &make("Play", panel);
        buy_panel = &make("BuyPanel", panel, false);
        // Loading, LevelSelection and Select have no parent, so hiding the panel does not take
        // them off the screen with it.
        loading = &make("Loading", nullptr, false);
        levels = &make("LevelSelection", nullptr, false);
        select_button = &make("Select", nullptr);
        next = &make("Next", panel).add_component<Button>();
        previous = &make("Previous", panel).add_component<Button>();
        coins = &make("Coins", panel).add_component<Text>();
        price = &make("Price", panel).add_component<Text>();
        screen->Lock = lock;
        screen->buybtn = buy;
        screen->playbtn = play;
        screen->buypnl = buy_panel;
        screen->loading_pnl = loading;
        screen->levelslection_Pnl = levels;
        screen->Charecterslection_pnl = panel;
        screen->SelctButton = select_button;
        screen->next = next;
        screen->previous = previous;
        screen->cointext = coins;
        screen->pricetext = price;
        screen->loadingSlider = &make("Bar", loading).add_component<Slider>();
        // The two buttons find their methods by name, so these strings must match the names the
        // screen exposes. Buy and Play get no button here, and their tests call the methods
        // directly.
        next->on_click.push_back(Binding::to(*screen, "Next_fn"));
        previous->on_click.push_back(Binding::to(*screen, "previous_fn"));
        // Must follow the last assignment above, since activation is what makes the screen read
        // its lists and saved choice. The frame after it runs the first refresh of the texts.
        panel->set_active(true);
        frames(1);
    }

    // A skin's owned flag is saved under its bare index, so saved("1") is 1 when skin 1 is owned
    // and 0 when it is not.
    int32_t saved(std::string_view key) const { return saved_values().get(key); }
};

TEST_F(CharacterScreen, FirstRunShowsFreeSkinZeroOwnedWithPlayAndNoBackButton) {
    open();
    // The test saved nothing beforehand, so opening the screen itself must have recorded the free
    // skin as owned.
    EXPECT_EQ(saved("0"), 1);
    EXPECT_EQ(screen->activeobjectidx, 0);
    EXPECT_TRUE(skins[0]->active_self());
    EXPECT_TRUE(stats[0]->active_self());
    EXPECT_FALSE(skins[1]->active_self());
    EXPECT_TRUE(play->active_self());
    EXPECT_FALSE(lock->active_self());
    EXPECT_FALSE(buy->active_self());
    EXPECT_FALSE(previous->object().active_self());
    EXPECT_TRUE(next->object().active_self());
    EXPECT_EQ(coins->text, "0");
    EXPECT_EQ(price->text, "0");
    EXPECT_EQ(device().sleep_timeout(), SleepTimeout::NeverSleep);
}

TEST_F(CharacterScreen, WakeShowsTheChosenSkin) {
    // Has to be saved before open(), because the choice is looked up as the screen opens. Index 2
    // leads to the third price, 1000.
    saved_values().set("CurrentDriver", 2);
    open();
    EXPECT_EQ(screen->activeobjectidx, 2);
    EXPECT_TRUE(skins[2]->active_self());
    EXPECT_EQ(price->text, "1000");
    EXPECT_FALSE(next->object().active_self());  // the last skin
}

TEST_F(CharacterScreen, ASavedSkinBeyondTheListShowsSkinZero) {
    // Created before open() so that it catches the error logged while the screen opens.
    LogCapture capture;
    saved_values().set("CurrentDriver", 7);
    open();
    EXPECT_TRUE(log().has_captured_error("CurrentDriver 7 is outside the 3 skins"));
    EXPECT_EQ(screen->activeobjectidx, 0);
    EXPECT_TRUE(skins[0]->active_self());
    EXPECT_EQ(price->text, "0");
    EXPECT_EQ(saved("CurrentDriver"), 7);  // the player's next choice writes it
}

// One row of the browsing table: what is saved before opening, the clicks to make, and what must
// show and be saved afterwards. Browsing starts at skin 0 because no choice is saved, so the steps
// "nnp" visit 1, 2 and then 1 again.
struct BrowseCase {
    const char* name;
    int32_t score;
    std::vector<int> owned;  // skins owned before opening
    std::string steps;       // 'n' next, 'p' previous
    int32_t shown;
    bool locked;  // lock and buy shown, play hidden
    // The saved choice can differ from the shown skin: with skin 1 owned, "nn" shows locked skin 2
    // while the choice stays 1.
    int32_t current_driver;
    std::vector<int> owned_after;  // owned flags of skins 1 and 2
};

// The two directions follow different rules. A forward step looks at the owned flag and never
// buys. A back step compares the score with the price: 500 against 500 unlocks skin 1, while 400
// leaves lock, buy and play as the step before had them. That is why "nnp" with only skin 2 owned
// and no score ends on skin 1 with play still shown and 2 still chosen, and why an owned skin 1
// can appear locked on the way back from skin 2.
TEST_F(CharacterScreen, BrowsingTable) {
    // clang-format off
    const BrowseCase cases[] = {
        {"forward onto a skin not owned", 600, {}, "n", 1, true, 0, {0, 0}},
        {"forward onto an owned skin chooses it", 0, {1}, "n", 1, false, 1, {1, 0}},
        {"forward never unlocks, even when affordable", 5000, {}, "n", 1, true, 0, {0, 0}},
        {"forward onto a locked skin after an owned one", 0, {1}, "nn", 2, true, 1, {1, 0}},
        {"back onto an affordable skin unlocks and chooses it", 600, {}, "nnp", 1, false, 1, {1, 0}},
        {"back onto an unaffordable skin keeps the view before", 400, {}, "nnp", 1, true, 0, {0, 0}},
        {"back onto an unaffordable skin keeps an owned skin's play button", 0, {2}, "nnp", 1, false,
         2, {0, 1}},
        {"back tests the price, not the owned flag", 0, {1}, "nnp", 1, true, 1, {1, 0}},
        {"back onto skin 0 always chooses it", 0, {}, "np", 0, false, 0, {0, 0}},
        {"back to skin 1 at exactly its price", 500, {}, "nnp", 1, false, 1, {1, 0}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the row its own world and saved values. The two lists belong to the fixture and
        // open() appends to them, so without clearing them indices 0 to 2 would still point at the
        // previous row's objects.
        SetUp();
        skins.clear();
        stats.clear();
        saved_values().set("Secore", c.score);
        for (int s : c.owned) saved_values().set(std::to_string(s), 1);
        open();
        // The view of the previous step, to check that an unaffordable back step keeps it.
        for (char step : c.steps) {
            // A click on a hidden button returns false, so a row that tries to step past either
            // end fails here instead of passing by accident.
            if (step == 'n')
                EXPECT_TRUE(next->click());
            else
                EXPECT_TRUE(previous->click());
            frames(1);
        }
        // The index moves on a back step even when the skin is too dear, so exactly one skin and
        // its stats must show at that index whatever the lock says.
        EXPECT_EQ(screen->activeobjectidx, c.shown);
        for (size_t i = 0; i < skins.size(); ++i) {
            EXPECT_EQ(skins[i]->active_self(), static_cast<int>(i) == c.shown) << "skin " << i;
            EXPECT_EQ(stats[i]->active_self(), static_cast<int>(i) == c.shown) << "stats " << i;
        }
        EXPECT_EQ(lock->active_self(), c.locked);
        EXPECT_EQ(buy->active_self(), c.locked);
        EXPECT_EQ(play->active_self(), !c.locked);
        EXPECT_EQ(saved("CurrentDriver"), c.current_driver);
        EXPECT_EQ(saved("1"), c.owned_after[0]);
        EXPECT_EQ(saved("2"), c.owned_after[1]);
        EXPECT_EQ(saved("Secore"), c.score);  // never spent
        EXPECT_EQ(coins->text, std::to_string(c.score));
        // The price follows the shown skin whether or not it is owned.
        EXPECT_EQ(price->text, std::to_string(screen->prices.at(c.shown)));
        TearDown();
    }
}

// Walks 0, 1, 2, 1, 0, so both ends and the middle are visited and each button is seen both hidden
// and shown.
TEST_F(CharacterScreen, BrowseButtonsHideAtTheEndsAndShowAfterAStepBack) {
    open();
    next->click();
    frames(1);
    EXPECT_TRUE(previous->object().active_self());
    EXPECT_TRUE(next->object().active_self());
    next->click();
    frames(1);
    EXPECT_FALSE(next->object().active_self());
    EXPECT_FALSE(next->click());  // hidden: the index cannot leave the list
    previous->click();
    frames(1);
    EXPECT_TRUE(next->object().active_self());
    previous->click();
    frames(1);
    EXPECT_FALSE(previous->object().active_self());
    EXPECT_EQ(screen->activeobjectidx, 0);
    // Two steps forward and two back landed. The click refused at the last skin is not counted on,
    // and other sounds may add to the total.
    EXPECT_GE(audio().played_total(), 4u);  // a click per step
}

TEST_F(CharacterScreen, AScoreRewardShowsInTheBalanceOnTheNextFrame) {
    open();
    // Changes the score behind the open screen. The label is refreshed by the frame and not by the
    // save, so it still reads "0" on the next line.
    saved_values().add("Secore", 250);
    EXPECT_EQ(coins->text, "0");
    frames(1);
    EXPECT_EQ(coins->text, "250");
}

TEST_F(CharacterScreen, BuyPanelOpensAndCloses) {
    open();
    screen->buymethod_fn();
    EXPECT_TRUE(buy_panel->active_self());
    screen->no();
    EXPECT_FALSE(buy_panel->active_self());
}

TEST_F(CharacterScreen, BackReturnsToLevelSelection) {
    open();
    screen->back_fn();
    EXPECT_FALSE(panel->active_self());
    EXPECT_TRUE(levels->active_self());
    EXPECT_FALSE(select_button->active_self());
}

// The score of 600 would cover skin 1, but a forward step leaves it locked at 500. Playing from
// there still saves it as the choice, and swaps the lock for the play button.
TEST_F(CharacterScreen, PlayChoosesTheShownSkinAndStartsTheLevelLoadBehindTheLoadingPanel) {
    LogCapture capture;
    // An ad service that never started: it records the calls and serves nothing.
    SceneObject& ads = make("Ads", nullptr, false);
    AdsManager::instance = &ads.add_component<AdsManager>();
    saved_values().set("Secore", 600);
    open();
    next->click();
    frames(1);
    // Going through guarded turns a failure inside played_fn into a logged error, the way the test
    // without an ad service sees it.
    world().guarded(*screen, "played_fn", [&] { screen->played_fn(); });
    EXPECT_EQ(saved("CurrentDriver"), 1);
    EXPECT_TRUE(loading->active_self());
    EXPECT_TRUE(play->active_self());
    EXPECT_FALSE(lock->active_self());
    const auto& ops = ad_network().operations();
    std::vector<std::string> service;
    for (const auto& op : ops)
        if (op.starts_with("service ")) service.push_back(op);
    // Comparing whole lists also pins the order of the three calls and rules out a fourth.
    EXPECT_EQ(service,
              (std::vector<std::string>{"service ShowMediationOnLoading",
                                        "service ShowNativeBanner", "service RemoveBannerAd"}));
    // The routine waits a frame before it asks for the level scene; "Pro :" follows the ask.
    EXPECT_FALSE(log().has_captured("Pro :"));
    frames(1);
    EXPECT_TRUE(log().has_captured("Pro :0"));
    EXPECT_FALSE(log().has_captured_error("scene 'Gameplay'"));
    // The load has only begun, so the menu world is still there and its panel still open.
    EXPECT_TRUE(panel->active_self());
}

TEST_F(CharacterScreen, PlayWithoutTheAdServiceStillStartsTheLoad) {
    LogCapture capture;
    // The instance is shared by the whole class and an earlier test may have set it, so this test
    // empties it itself instead of relying on the order of tests.
    AdsManager::instance.reset(nullptr);
    open();
    // The missing service ends the step after the load began, as a button's call would.
    world().guarded(*screen, "played_fn", [&] { screen->played_fn(); });
    EXPECT_TRUE(log().has_captured_error("empty reference"));
    frames(1);
    EXPECT_TRUE(log().has_captured("Pro :0"));
}

}  // namespace
}  // namespace sky
