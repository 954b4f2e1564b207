// The shipped character selection and garage panels, placed in a menu the way the menu scene
// places them: below its canvas, with the menu's own panels filled in.
#include <string>

#include "garage/CarSelection.hpp"
#include "garage/CharecterSlection.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct ShippedPanels : testing::GameTest {
    // A menu with a canvas holding both panels, and the menu panels they point back to.
    int build() {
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
        return build_scene(world(), "menu", doc);
    }
    SceneObject& at(const char* path) {
        SceneObject* o = world().find_path(path);
        EXPECT_NE(o, nullptr) << path;
        if (!o) throw std::runtime_error(std::string("no ") + path);
        return *o;
    }
    Button& button(const char* path) { return *at(path).get_component<Button>(); }
};

TEST_F(ShippedPanels, BuildCleanlyWithSkinsAndVehiclesAsThePanelsNeedThem) {
    LogCapture capture;
    ASSERT_EQ(build(), 0);
    auto* screen = at("/Canvas/CharacterSelction").get_component<CharecterSlection>();
    ASSERT_NE(screen, nullptr);
    ASSERT_GE(screen->Driveres.size(), 4u);
    EXPECT_EQ(screen->prices.at(0), 0);
    for (size_t i = 1; i < screen->prices.size(); ++i)
        EXPECT_GT(screen->prices.at(i), screen->prices.at(i - 1));
    for (size_t i = 0; i < screen->Driveres.size(); ++i) {
        auto* skin = screen->Driveres.at(i)->get_component<SkinnedMeshRenderer>();
        ASSERT_NE(skin, nullptr);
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
    EXPECT_EQ(Camera::current(),
              at("/Canvas/CharacterSelction/Showroom/ShowroomCamera").get_component<Camera>());
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Next").click());
    frames(1);
    EXPECT_TRUE(at("/Canvas/CharacterSelction/Buy").active_self());
    EXPECT_EQ(at("/Canvas/CharacterSelction/Balance/Value").get_component<Text>()->text, "700");
    EXPECT_EQ(at("/Canvas/CharacterSelction/Lock/Price/Value").get_component<Text>()->text, "600");
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Buy").click());
    EXPECT_TRUE(at("/Canvas/CharacterSelction/BuyPanel").active_self());
    EXPECT_TRUE(button("/Canvas/CharacterSelction/BuyPanel/Close").click());
    EXPECT_FALSE(at("/Canvas/CharacterSelction/BuyPanel").active_self());
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Next").click());
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Previous").click());  // 700 covers skin 1
    frames(1);
    EXPECT_EQ(saved_values().get("1"), 1);
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Play").click());
    EXPECT_EQ(saved_values().get("CurrentDriver"), 1);
    EXPECT_TRUE(at("/Canvas/CharacterSelction/LoadingPanel").active_self());
    frames(2);
    EXPECT_TRUE(log().has_captured("Pro :0")) << "the level load has started";
    EXPECT_TRUE(button("/Canvas/CharacterSelction/Back").click());
    EXPECT_TRUE(at("/Canvas/Levels").active_self());
    EXPECT_FALSE(at("/Canvas/SelctButton").active_self());
}

TEST_F(ShippedPanels, GarageButtonsStepBuyAndSelect) {
    LogCapture capture;
    ASSERT_EQ(build(), 0);
    saved_values().set("Coins", 1300);
    at("/Canvas/Garage").set_active(true);
    frames(1);
    EXPECT_TRUE(at("/Canvas/Garage/Showroom").active_self());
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
    EXPECT_TRUE(button("/Canvas/Garage/Left").click());
    EXPECT_TRUE(button("/Canvas/Garage/Select").click());
    EXPECT_EQ(saved_values().get("SelectedCar"), 1);
    EXPECT_TRUE(at("/Canvas/Levels").active_self());
    EXPECT_FALSE(at("/Canvas/Garage").active_self());
    at("/Canvas/Garage").set_active(true);
    EXPECT_TRUE(button("/Canvas/Garage/Back").click());
    EXPECT_TRUE(at("/Canvas/Main_Penal").active_self());
    EXPECT_TRUE(at("/Canvas/LiveMenu").active_self());
    EXPECT_FALSE(at("/Canvas/Garage/Showroom").active_self());
    EXPECT_FALSE(log().has_captured_error(""));
}

}  // namespace
}  // namespace sky
