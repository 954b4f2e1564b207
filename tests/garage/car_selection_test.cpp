// The vehicle garage: stepping through the carousel, buying with coins, and selecting.
#include <string>
#include <vector>

#include "garage/CarSelection.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Drives CarSelection through direct calls and checks the results in active flags, label texts and
// saved values. A test stores coins and ownership flags where it needs them, build() wires the
// component while its panel is inactive, and open() activates the panel and runs a frame. The
// steps that follow are checked straight after the calls, mostly without another frame, so the
// garage has to update its objects inside each call. The fixture's pointers refer to objects
// created in the world and become valid only after build().
struct Garage : testing::GameTest {
    CarSelection* garage = nullptr;
    SceneObject *panel, *hand, *left_button, *right_button, *live_menu, *main_menu, *levels,
        *not_enough, *select_button, *buy_button, *display;
    Button *price_button, *coins_button;
    Text *price_text, *coins_text;
    std::vector<SceneObject*> vehicles, cards;  // a name-and-stats card per vehicle

    SceneObject& make(const char* name, SceneObject* parent, bool active = true) {
        SceneObject& o = world().create_object(name, parent);
        o.set_active(active);
        return o;
    }
    // The garage is handed only the buttons, never these texts, so it has to reach the label
    // through the button. The fixture keeps the returned pointer to read what was written.
    Text& labelled(Button& b) { return make("Label", &b.object()).add_component<Text>(); }

    // Builds the panel closed with three vehicles at the default prices.
    void build(int vehicle_count = 3) {
        // Inactive from the start, so that every reference below is in place before open()
        // switches the component on.
        panel = &make("Garage", nullptr, false);
        panel->add_component<AudioSource>().clip.name = "click";
        garage = &panel->add_component<CarSelection>();
        display = &make("Showroom", nullptr, false);
        for (int i = 0; i < vehicle_count; ++i) {
            // Vehicles start active while the cards start inactive, so opening has to hide all
            // vehicles but the first.
            vehicles.push_back(&make(("Car" + std::to_string(i)).c_str(), display));
            garage->_vehicles.push_back(vehicles.back());
            cards.push_back(&make(("Card" + std::to_string(i)).c_str(), panel, false));
            garage->cards.push_back(cards.back());
        }
        hand = &make("Hand", panel);
        left_button = &make("Left", panel);
        right_button = &make("Right", panel);
        select_button = &make("Select", panel);
        buy_button = &make("Buy", panel);
        not_enough = &make("NotEnough", panel, false);
        live_menu = &make("LiveMenu", nullptr, false);
        main_menu = &make("MainPanel", nullptr, false);
        levels = &make("LevelSelection", nullptr, false);
        // Price, buy and select all start active, a mix that neither for_sale() nor offered()
        // accepts. Either one can hold only after the garage has set the buttons itself.
        price_button = &make("Price", panel).add_component<Button>();
        price_text = &labelled(*price_button);
        coins_button = &make("Coins", panel).add_component<Button>();
        coins_text = &labelled(*coins_button);
        garage->_animatingHand = hand;
        garage->_leftButton = left_button;
        garage->_rightButton = right_button;
        garage->_liveMenu = live_menu;
        garage->_mainMenuPanel = main_menu;
        garage->_levelSelectionPanel = levels;
        garage->_notEnoughPanel = not_enough;
        garage->_select = select_button;
        garage->_buy = buy_button;
        garage->_priceButton = price_button;
        garage->_coins = coins_button;
        garage->_carSelection = display;
    }
    void open() {
        panel->set_active(true);
        frames(1);
    }
    // Not the plain opposite of offered(): each wants all three buttons in its own state, so a
    // half-updated panel fails both.
    bool for_sale() const {
        return price_button->object().active_self() && buy_button->active_self() &&
               !select_button->active_self();
    }
    bool offered() const {
        return !price_button->object().active_self() && !buy_button->active_self() &&
               select_button->active_self();
    }
    // A letter outside these four is ignored without a failure, so a typing slip in a table row
    // just drops a step.
    void step(char c) {
        switch (c) {
            case 'r': garage->right(); break;
            case 'l': garage->left(); break;
            case 'w': garage->nextCar(); break;
            case 'b': garage->buy(); break;
        }
    }
};

TEST_F(Garage, OpeningShowsVehicleZeroForSelectionAndTheBalance) {
    saved_values().set("Coins", 2000);
    build();
    open();
    EXPECT_TRUE(display->active_self());
    EXPECT_TRUE(vehicles[0]->active_self());
    EXPECT_FALSE(vehicles[1]->active_self());
    EXPECT_FALSE(vehicles[2]->active_self());
    EXPECT_FALSE(left_button->active_self());
    EXPECT_TRUE(right_button->active_self());
    EXPECT_TRUE(offered());
    EXPECT_EQ(coins_text->text, " 2000");
    EXPECT_EQ(garage->_coinsCash, 2000);
    EXPECT_TRUE(hand->active_self());
    // Together with the next wait this brackets the hand's time on screen: still there after about
    // 1.1 s, gone by about 1.3 s.
    seconds(1.1);
    EXPECT_TRUE(hand->active_self());
    seconds(0.2);
    EXPECT_FALSE(hand->active_self());
}

struct GarageCase {
    const char* name;
    int32_t coins;
    // Holds vehicle indices, unlike owned_after, which holds one flag per vehicle: {1} here
    // corresponds to {0, 1, 0} there.
    std::vector<int> owned;  // vehicles owned before opening
    std::string steps;       // r right, l left, w nextCar, b buy
    int32_t shown;
    bool is_for_sale;   // else offered for selection
    // Compared only when is_for_sale is true; the other rows leave it empty and it goes unchecked.
    const char* price;  // price text when for sale
    // The leading blank matters: opening writes " 2000", while a purchase rewrites the label
    // without it, as in "750".
    const char* balance;
    int32_t coins_after;
    std::vector<int> owned_after;  // "Car0", "Car1", "Car2"
    bool not_enough;
};

// Vehicle 1 costs 1250 and vehicle 2 costs 1800. The last row, "rbrb" with 5000 coins, steps to 1
// and pays 1250, leaving 3750, then steps to 2 and pays 1800, leaving 1950. Vehicle 0 is offered
// on opening without its flag being set, but stepping left onto it does test the flag and puts it
// up for sale at 0.
TEST_F(Garage, SteppingAndBuyingTable) {
    // clang-format off
    const GarageCase cases[] = {
        {"right onto a vehicle for sale", 0, {}, "r", 1, true, "1250", " 0", 0, {0, 0, 0}, false},
        {"right onto an owned vehicle", 0, {1}, "r", 1, false, "", " 0", 0, {0, 1, 0}, false},
        {"too few coins shows the panel and changes nothing", 0, {}, "rb", 1, true, "1250", " 0",
         0, {0, 0, 0}, true},
        {"buying with enough coins", 2000, {}, "rb", 1, false, "", "750", 750, {0, 1, 0}, false},
        {"buying at exactly the price", 1800, {}, "rrb", 2, false, "", "0", 0, {0, 0, 1}, false},
        {"one coin short of the price", 1799, {}, "rrb", 2, true, "1800", " 1799", 1799, {0, 0, 0},
         true},
        {"left back onto vehicle 0 tests its flag", 0, {}, "rl", 0, true, "0", " 0", 0, {0, 0, 0},
         false},
        {"vehicle 0 bought for nothing", 0, {}, "rlb", 0, false, "", "0", 0, {1, 0, 0}, false},
        {"right on the last vehicle stays", 0, {}, "rrr", 2, true, "1800", " 0", 0, {0, 0, 0},
         false},
        {"left on vehicle 0 stays", 0, {}, "l", 0, false, "", " 0", 0, {0, 0, 0}, false},
        {"nextCar onto a vehicle for sale has a blank before the price", 0, {}, "w", 1, true,
         " 1250", " 0", 0, {0, 0, 0}, false},
        {"nextCar wraps to vehicle 0 without a test", 0, {}, "www", 0, false, "", " 0", 0,
         {0, 0, 0}, false},
        {"two purchases in one visit", 5000, {}, "rbrb", 2, false, "", "1950", 1950, {0, 1, 1},
         false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs again for each row, paired with TearDown() at the end of the loop, because rows
        // must not inherit saved values: one row buys vehicle 1 and the next expects it unowned.
        SetUp();
        // build() appends to both lists, so without clearing them the second row would have six
        // entries, the first three left over from the row before.
        vehicles.clear();
        cards.clear();
        saved_values().set("Coins", c.coins);
        for (int v : c.owned) saved_values().set("Car" + std::to_string(v), 1);
        build();
        open();
        for (char s : c.steps) step(s);
        EXPECT_EQ(garage->_current, c.shown);
        // Checks every index, so a vehicle or card left showing from an earlier step fails too.
        for (size_t i = 0; i < vehicles.size(); ++i) {
            EXPECT_EQ(vehicles[i]->active_self(), static_cast<int>(i) == c.shown)
                << "vehicle " << i;
            EXPECT_EQ(cards[i]->active_self(), static_cast<int>(i) == c.shown) << "card " << i;
        }
        if (c.is_for_sale) {
            EXPECT_TRUE(for_sale());
            EXPECT_EQ(price_text->text, c.price);
        } else {
            EXPECT_TRUE(offered());
        }
        EXPECT_EQ(coins_text->text, c.balance);
        EXPECT_EQ(saved_values().get("Coins"), c.coins_after);
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(saved_values().get("Car" + std::to_string(v)), c.owned_after[v])
                << "Car" << v;
        EXPECT_EQ(not_enough->active_self(), c.not_enough);
        TearDown();
    }
}

// With three vehicles the path is 0, 1, 2, 1, 0: the middle one shows both buttons, and each end
// hides the one that would lead past it.
TEST_F(Garage, StepButtonsFollowTheEnds) {
    build();
    open();
    garage->right();
    EXPECT_TRUE(left_button->active_self());
    EXPECT_TRUE(right_button->active_self());
    garage->right();
    EXPECT_FALSE(right_button->active_self());
    garage->left();
    EXPECT_TRUE(left_button->active_self());
    EXPECT_TRUE(right_button->active_self());
    garage->left();
    EXPECT_FALSE(left_button->active_self());
}

// Each right() or left() raises the vehicle being left by 1, and the lifts add up: vehicle 0 is
// left twice and ends at 2, vehicle 1 once and ends at 1. The two nextCar() calls then go from 1
// to 2 and wrap to 0 without changing any height.
TEST_F(Garage, EachStepAwayLiftsTheVehicleAndNextCarDoesNot) {
    build();
    open();
    garage->right();  // lifts 0
    garage->left();   // lifts 1
    garage->right();  // lifts 0 again
    EXPECT_FLOAT_EQ(vehicles[0]->transform().position().y, 2.0f);
    EXPECT_FLOAT_EQ(vehicles[1]->transform().position().y, 1.0f);
    garage->nextCar();
    garage->nextCar();
    EXPECT_FLOAT_EQ(vehicles[1]->transform().position().y, 1.0f);
    EXPECT_FLOAT_EQ(vehicles[2]->transform().position().y, 0.0f);
    EXPECT_EQ(garage->_prev, 2);  // shown before the wrap
}

TEST_F(Garage, ReopeningStartsOverAtVehicleZeroWithTheSavedBalance) {
    saved_values().set("Coins", 2000);
    build();
    open();
    garage->right();
    garage->right();
    garage->buy();
    EXPECT_EQ(coins_text->text, "200");
    // The same objects are reused without another build(), so opening has to reset the position
    // and hide vehicle 2 itself. The balance stays 2000 - 1800 = 200, but its text regains the
    // leading blank.
    panel->set_active(false);
    open();
    EXPECT_EQ(garage->_current, 0);
    EXPECT_TRUE(vehicles[0]->active_self());
    EXPECT_FALSE(vehicles[2]->active_self());
    EXPECT_EQ(coins_text->text, " 200");
}

TEST_F(Garage, ExitNotEnoughHidesThePanel) {
    build();
    open();
    garage->right();
    garage->buy();
    // The panel is built hidden, so the final check would pass even if it had never appeared; this
    // makes sure buy() showed it first.
    ASSERT_TRUE(not_enough->active_self());
    garage->exitNotEnough();
    EXPECT_FALSE(not_enough->active_self());
}

TEST_F(Garage, SelectStoresTheVehicleAndOpensLevelSelection) {
    build();
    open();
    garage->right();
    garage->right();
    // Called directly, since vehicle 2 is unowned here and its select button is hidden.
    garage->select();
    EXPECT_EQ(saved_values().get("SelectedCar"), 2);
    EXPECT_TRUE(levels->active_self());
    EXPECT_FALSE(panel->active_self());
}

TEST_F(Garage, BackReturnsToTheMainPanel) {
    build();
    open();
    garage->back();
    EXPECT_TRUE(main_menu->active_self());
    EXPECT_TRUE(live_menu->active_self());
    // The showroom is a root object, not a child of the panel, so closing the panel alone would
    // leave it active.
    EXPECT_FALSE(display->active_self());
    EXPECT_FALSE(panel->active_self());
    EXPECT_EQ(saved_values().get("SelectedCar"), 0);
}

}  // namespace
}  // namespace sky
