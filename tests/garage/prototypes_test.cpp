// The shipped character selection and garage panels, placed in a menu the way the menu scene
// places them: below its canvas, with the menu's own panels filled in.
#include <sstream>
#include <string>
#include <vector>

#include "garage/CarSelection.hpp"
#include "garage/CharecterSlection.hpp"
#include "hero/FlyingControl.hpp"
#include "platform/packages/character.hpp"
#include "platform/render.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Loads the shipped panel prototypes into a small menu and plays them through their real buttons,
// looking objects up by path. build() makes the menu, then a test saves its values, activates a
// panel and clicks, so the wiring inside the prototypes is tested along with the code. The later
// tests compare the garage with the game itself: they describe each hero of the Gameplay scene as
// text, clear the world, build the menu and expect the same text and numbers from the garage.
// Paths and object names are therefore part of what these tests pin down.
struct ShippedPanels : testing::GameTest {
    // A menu with a canvas holding both panels, and the menu panels they point back to.
    int build() {
        // The two panel entries copy a prototype and fill in only the references that lead out of
        // it, by absolute path. The copies keep the object names from their prototypes:
        // "CharacterSelection" is found at /Canvas/CharacterSelction and "VehicleGarage" at
        // /Canvas/Garage. The menu's own panels start inactive, so a test can tell when a button
        // has opened one.
        auto doc = std::make_shared<Json>(Json::parse(R"({"objects": [
          {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Main_Penal", "active": false},
            {"name": "LiveMenu", "active": false},
            {"name": "Levels", "active": false},
            {"name": "SelctButton"},
            {"prototype": "CharacterSelection", "components": [{"type": "CharecterSlection",
              "levelslection_Pnl": "/Canvas/Levels", "SelctButton": "/Canvas/SelctButton"}]},
            {"prototype": "VehicleGarage", "components": [{"type": "CarSelection",
              "_liveMenu": "/Canvas/LiveMenu", "_mainMenuPanel": "/Canvas/Main_Penal",
              "_levelSelectionPanel": "/Canvas/Levels"}]}
          ]}
        ]})"));
        // The callers assert that this is 0 before they touch the panels, so a prototype that does
        // not build stops the test at once.
        return build_scene(world(), "menu", doc);
    }
    // Throws after recording the path, because a gtest ASSERT cannot be used in a function that
    // returns a value. The exception ends the test before a missing object is dereferenced.
    SceneObject& at(const char* path) {
        SceneObject* o = world().find_path(path);
        EXPECT_NE(o, nullptr) << path;
        if (!o) throw std::runtime_error(std::string("no ") + path);
        return *o;
    }
    // The object at the path must carry a Button, as the component is dereferenced without a
    // check.
    Button& button(const char* path) { return *at(path).get_component<Button>(); }
};

TEST_F(ShippedPanels, BuildCleanlyWithSkinsAndVehiclesAsThePanelsNeedThem) {
    LogCapture capture;
    ASSERT_EQ(build(), 0);
    auto* screen = at("/Canvas/CharacterSelction").get_component<CharecterSlection>();
    ASSERT_NE(screen, nullptr);
    // A lower bound, so skins can be added to the content. The price and material checks below run
    // over whatever number there is.
    ASSERT_GE(screen->Driveres.size(), 4u);
    // Skin 0 is free and prices must rise strictly after it, so two skins at the same price fail
    // as well.
    EXPECT_EQ(screen->prices.at(0), 0);
    for (size_t i = 1; i < screen->prices.size(); ++i)
        EXPECT_GT(screen->prices.at(i), screen->prices.at(i - 1));
    for (size_t i = 0; i < screen->Driveres.size(); ++i) {
        auto* skin = screen->Driveres.at(i)->get_component<SkinnedMeshRenderer>();
        ASSERT_NE(skin, nullptr);
        // The material's number must equal the list index, since the saved choice is an index and
        // would otherwise dress the hero in another skin.
        EXPECT_EQ(skin->material.name(), "Skin" + std::to_string(i));
    }
    auto* garage = at("/Canvas/Garage").get_component<CarSelection>();
    ASSERT_NE(garage, nullptr);
    EXPECT_EQ(garage->_vehicles.size(), 3u);
    EXPECT_EQ(garage->_prices, (List<int32_t>{0, 1250, 1800}));
    EXPECT_FALSE(log().has_captured_error(""));
}

TEST_F(ShippedPanels, CharacterButtonsReachTheScreenAndPlayShowsTheLoadingPanel) {
    LogCapture capture;
    ASSERT_EQ(build(), 0);
    saved_values().set("Secore", 700);
    at("/Canvas/CharacterSelction").set_active(true);
    frames(1);
    EXPECT_TRUE(at("/Canvas/CharacterSelction/Showroom/Skins/Skin0").active_self());
    // The menu has a Main Camera of its own, so this shows that the showroom's camera takes over
    // once the panel is open.
    EXPECT_EQ(Camera::current(),
              at("/Canvas/CharacterSelction/Showroom/ShowroomCamera").get_component<Camera>());
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Next").click());
    frames(1);
    // Skin 1 costs 600 and the score is 700, yet Buy shows: stepping forward does not unlock a
    // skin that could be afforded.
    EXPECT_TRUE(at("/Canvas/CharacterSelction/Buy").active_self());
    EXPECT_EQ(at("/Canvas/CharacterSelction/Balance/Value").get_component<Text>()->text, "700");
    EXPECT_EQ(at("/Canvas/CharacterSelction/Lock/Price/Value").get_component<Text>()->text, "600");
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Buy").click());
    EXPECT_TRUE(at("/Canvas/CharacterSelction/BuyPanel").active_self());
    EXPECT_TRUE(button("/Canvas/CharacterSelction/BuyPanel/Close").click());
    EXPECT_FALSE(at("/Canvas/CharacterSelction/BuyPanel").active_self());
    // Goes on to skin 2 only to come back, because it is the back step that compares 700 with 600
    // and unlocks skin 1.
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Next").click());
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Previous").click());  // 700 covers skin 1
    frames(1);
    EXPECT_EQ(saved_values().get("1"), 1);
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Play").click());
    EXPECT_EQ(saved_values().get("CurrentDriver"), 1);
    EXPECT_TRUE(at("/Canvas/CharacterSelction/LoadingPanel").active_self());
    // The level load is asked for a frame after the click, so its log line cannot be expected
    // straight away.
    frames(2);
    EXPECT_TRUE(log().has_captured("Pro :0")) << "the level load has started";
    // Starting the load does not disable the panel's buttons: Back still leads to the level list.
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Back").click());
    EXPECT_TRUE(at("/Canvas/Levels").active_self());
    EXPECT_FALSE(at("/Canvas/SelctButton").active_self());
}

// Follows one purse through the garage. 1300 coins buy vehicle 1 for 1250 and leave 50, which is
// too little for vehicle 2 at 1800 and brings up the NotEnough panel. The labels are read right
// after the clicks with no frame between, so the buttons must update them at once.
TEST_F(ShippedPanels, GarageButtonsStepBuyAndSelect) {
    LogCapture capture;
    ASSERT_EQ(build(), 0);
    saved_values().set("Coins", 1300);
    at("/Canvas/Garage").set_active(true);
    frames(1);
    EXPECT_TRUE(at("/Canvas/Garage/Showroom").active_self());
    // The label has a leading space when the garage opens but none after a purchase, and both
    // forms are matched exactly.
    EXPECT_EQ(at("/Canvas/Garage/Coins/Label").get_component<Text>()->text, " 1300");
    EXPECT_TRUE(button("/Canvas/Garage/Right").click());
    EXPECT_EQ(at("/Canvas/Garage/Price/Label").get_component<Text>()->text, "1250");
    EXPECT_TRUE(button("/Canvas/Garage/Buy").click());
    EXPECT_EQ(saved_values().get("Car1"), 1);
    EXPECT_EQ(at("/Canvas/Garage/Coins/Label").get_component<Text>()->text, "50");
    EXPECT_TRUE(button("/Canvas/Garage/Right").click());
    EXPECT_TRUE(button("/Canvas/Garage/Buy").click());
    EXPECT_TRUE(at("/Canvas/Garage/NotEnough").active_self());
    EXPECT_TRUE(button("/Canvas/Garage/NotEnough/Ok").click());
    // Vehicle 2 was refused, so the test steps back to the one just bought before selecting, and 1
    // is what must be saved.
    EXPECT_TRUE(button("/Canvas/Garage/Left").click());
    EXPECT_TRUE(button("/Canvas/Garage/Select").click());
    EXPECT_EQ(saved_values().get("SelectedCar"), 1);
    EXPECT_TRUE(at("/Canvas/Levels").active_self());
    EXPECT_FALSE(at("/Canvas/Garage").active_self());
    // Select closed the garage, so it is opened again to try the other way out. Back must also put
    // away the showroom, which would otherwise stay in view behind the menu.
    at("/Canvas/Garage").set_active(true);
    EXPECT_TRUE(button("/Canvas/Garage/Back").click());
    EXPECT_TRUE(at("/Canvas/Main_Penal").active_self());
    EXPECT_TRUE(at("/Canvas/LiveMenu").active_self());
    EXPECT_FALSE(at("/Canvas/Garage/Showroom").active_self());
    EXPECT_FALSE(log().has_captured_error(""));
}

// What a player sees of a hero and its gear: every figure and shape below `root`, by its path,
// kind, size, colour and place in root's own space (metres and degrees, rounded to a centimetre
// and a degree), one line each.
std::string look_of(SceneObject& root) {
    std::ostringstream out;
    // Whole hundredths absorb the small float differences between two builds of the same hero:
    // 1.234 becomes 123. Colour channels go through it too, so 0.5 is printed as 50.
    auto round = [](float v) { return static_cast<long>(std::lround(v * 100)); };
    // Takes itself as a parameter because a lambda has no name to call itself by. The place and
    // turn are passed by value, so one child's offset does not leak into the next.
    auto walk = [&](auto& self, SceneObject& o, const std::string& path, Vec3 at,
                    Quat turn) -> void {
        if (&o != &root) {  // the root's own place is where it stands in its scene
            // The offset is turned by the parent's rotation, so the place must be worked out
            // before turn takes in the object's own. With no rotation, a parent at (1, 0, 0) and a
            // child offset of (0, 0.5, 0) print as "at 100 50 0".
            at = at + turn * o.transform().local_position();
            turn = turn * o.transform().local_rotation();
        }
        const Vec3 deg = turn.euler_angles();
        out << path;
        if (auto* m = o.get_component<MeshRenderer>()) {
            const Color c = m->material.color();
            out << " shape " << static_cast<int>(m->shape) << " size " << round(m->size.x) << ' '
                << round(m->size.y) << ' ' << round(m->size.z) << " colour " << round(c.r) << ' '
                << round(c.g) << ' ' << round(c.b);
        }
        if (auto* f = o.get_component<SkinnedMeshRenderer>()) out << " figure " << f->model;
        out << " at " << round(at.x) << ' ' << round(at.y) << ' ' << round(at.z) << " turn "
            << std::lround(deg.x) << ' ' << std::lround(deg.y) << ' ' << std::lround(deg.z) << '\n';
        // Children are written in their stored order, so two heroes match only if their parts are
        // listed in the same order. Leaving a child out leaves out everything below it too.
        for (SceneObject* child : o.children())
            if (child->active_self() && child->name() != "Arrow" && child->name() != "FlyCam" &&
                child->name() != "Effects" && child->name() != "FlightAudio")
                self(self, *child, path + "/" + child->name(), at, turn);
    };
    walk(walk, root, ".", {}, Quat{});
    return out.str();
}

// Each slot of the garage shows the vehicle of its index as the level plays it: the hero's figure
// with that player object's gear, and a card with that player object's own numbers.
TEST_F(ShippedPanels, EachGarageSlotShowsItsVehicleAsPlayedWithItsOwnNumbers) {
    LogCapture capture;
    // Holds copies and no pointers, because the heroes they describe are gone once the world is
    // cleared for the menu.
    struct Played {
        std::string look;
        float flySpeed, maxHealth, maxHieght;
    };
    std::vector<Played> played;
    ASSERT_TRUE(world().load_scene_now("Gameplay"));
    for (int i = 0; i < 3; ++i) {
        SceneObject& hero = at(("/Players/Player" + std::to_string(i)).c_str());
        played.push_back({look_of(hero), hero.get_component<CharacterMovement>()->flySpeed,
                          hero.get_component<Health>()->maxHealth,
                          hero.get_component<FlyingControl>()->maxHieght});
    }
    // Empties the level before the menu is built, so the lookups below cannot find the level's
    // objects.
    world().clear();
    ASSERT_EQ(build(), 0);
    auto* garage = at("/Canvas/Garage").get_component<CarSelection>();
    ASSERT_EQ(garage->_vehicles.size(), played.size());
    ASSERT_EQ(garage->cards.size(), played.size());
    // Reads the figure printed on a card, so "120" gives 120. A missing row is reported and gives
    // -1, which lets the remaining rows still be checked.
    auto number = [&](int i, const char* row) {
        SceneObject* value = garage->cards.at(i)->find(std::string(row) + "/Value");
        EXPECT_NE(value, nullptr) << row;
        return value ? std::stof(value->get_component<Text>()->text) : -1.0f;
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("vehicle " + std::to_string(i));
        // The hero is the first child of its slot. look_of ignores where its root stands, so the
        // slot's place in the showroom does not affect the comparison.
        SceneObject* hero = garage->_vehicles.at(i)->child(0);
        ASSERT_NE(hero, nullptr);
        EXPECT_EQ(look_of(*hero), played[i].look);
        // Guards against two equally empty descriptions: the text must contain a figure whose
        // model name itself begins with "figure".
        EXPECT_NE(played[i].look.find("figure figure"), std::string::npos);
        // Compared exactly, so a card that rounds its number fails.
        EXPECT_EQ(number(i, "FlightSpeed"), played[i].flySpeed);
        EXPECT_EQ(number(i, "Health"), played[i].maxHealth);
        EXPECT_EQ(number(i, "Ceiling"), played[i].maxHieght);
    }
    EXPECT_FALSE(log().has_captured_error(""));
}

// The carousel lifts the slot it steps away from; the hero on show stays on its stand.
TEST_F(ShippedPanels, TheVehicleOnShowStaysOnItsStandAfterTheCarouselLiftsItsSlot) {
    ASSERT_EQ(build(), 0);
    at("/Canvas/Garage").set_active(true);
    frames(1);
    SceneObject& hero = at("/Canvas/Garage/Showroom/Vehicles/Car0/Hero");
    // Taken after the first frame, once the garage has settled, and in world space, so it would
    // show the hero moving along with its slot.
    const float on_stand = hero.transform().position().y;
    // Steps away and back three times, so a hero that moved a little on each lift would show it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(button("/Canvas/Garage/Right").click());
        EXPECT_TRUE(button("/Canvas/Garage/Left").click());
    }
    frames(1);
    // The slot has to be lifted for the next line to mean anything: its height is 3 while the hero
    // inside it stands where it did.
    EXPECT_FLOAT_EQ(at("/Canvas/Garage/Showroom/Vehicles/Car0").transform().position().y, 3.0f);
    EXPECT_FLOAT_EQ(hero.transform().position().y, on_stand);
}

// The garage's heroes wear the skin the player chose last, as the level dresses the hero; a
// choice the garage does not know leaves the starter's.
TEST_F(ShippedPanels, TheGaragesHeroesWearTheChosenSkin) {
    // The values 9 and -1 lie on either side of the known skins and must both fall back to Skin0.
    const struct {
        int32_t chosen;
        const char* worn;
    } cases[] = {{0, "Skin0"}, {2, "Skin2"}, {3, "Skin3"}, {9, "Skin0"}, {-1, "Skin0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        SetUp();
        saved_values().set("CurrentDriver", c.chosen);
        ASSERT_EQ(build(), 0);
        at("/Canvas/Garage").set_active(true);
        for (int i = 0; i < 3; ++i) {
            frames(1);
            const std::string body =
                "/Canvas/Garage/Showroom/Vehicles/Car" + std::to_string(i) + "/Hero/Body";
            EXPECT_EQ(at(body.c_str()).get_component<SkinnedMeshRenderer>()->material.name(),
                      c.worn)
                << body;
            // Brings the next vehicle on show, as each one is checked while it is on its stand.
            // The result is not checked, because the last pass clicks with no vehicle left to look
            // at.
            button("/Canvas/Garage/Right").click();
        }
        TearDown();
    }
}

}  // namespace
}  // namespace sky
