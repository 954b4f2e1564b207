// The main menu's backdrop: the camera circling the town, and the town and the showrooms kept out
// of each other's view while the camera on screen changes from panel to panel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/render.hpp"
#include "shell/CityOrbit.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct CityOrbitTest : testing::GameTest {};

// A camera 100 m from the centre and 30 m above it, circling at 6 degrees a game second.
TEST_F(CityOrbitTest, CirclesItsCentreAtItsRateLookingAtIt) {
    struct Case {
        const char* name;
        int frames;
        float time_scale;
        float degrees;  // turned about the centre by then
    };
    const Case cases[] = {
        {"the first frame", 1, 1, 0.1f},
        {"two and a half seconds", 150, 1, 15},
        {"a quarter turn in fifteen", 900, 1, 90},
        {"held while game time is", 120, 0, 0},
    };
    const Vec3 centre{10, 0, 20}, start{10, 30, -80};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SceneObject& middle = world().create_object("Middle");
        middle.transform().set_position(centre);
        SceneObject& cam = world().create_object("Cam");
        cam.transform().set_position(start);
        auto& orbit = cam.add_component<CityOrbit>();
        orbit.centre.reset(&middle);
        orbit.degreesPerSecond = 6;
        orbit.lookHeight = 5;
        time().time_scale = c.time_scale;
        frames(c.frames);

        const Vec3 expected = centre + Quat::angle_axis(c.degrees, Vec3::up()) * (start - centre);
        const Vec3 at = cam.transform().position();
        EXPECT_NEAR(at.x, expected.x, 0.05f);
        EXPECT_NEAR(at.y, expected.y, 0.05f);
        EXPECT_NEAR(at.z, expected.z, 0.05f);
        const Vec3 ahead = cam.transform().rotation() * Vec3::forward();
        const Vec3 to_target = normalized(centre + Vec3{0, 5, 0} - at);
        EXPECT_GT(dot(ahead, to_target), 0.9999f) << "not looking at the centre";
    }
}

struct MenuCityTest : testing::GameTest {
    // Every drawn object below `root`, with its world place.
    static std::vector<const SceneObject*> drawn_below(const SceneObject& root) {
        std::vector<const SceneObject*> out;
        auto visit = [&](auto&& self, const SceneObject& o) -> void {
            if (o.get_component<MeshRenderer>() || o.get_component<SkinnedMeshRenderer>())
                out.push_back(&o);
            for (const SceneObject* c : o.children()) self(self, *c);
        };
        visit(visit, root);
        return out;
    }
    static Camera* camera_at(const char* path) { return at(path).get_component<Camera>(); }
};

// Each view's far clip ends short of the other place, wherever the menu's camera stands on its
// circle and for a showroom camera at any turn about its model (it stays within a few metres).
TEST_F(MenuCityTest, TheTownAndTheShowroomsAreOutOfEachOthersView) {
    open_with_ad_service("Main_Menu");
    const SceneObject& city = at("/MenuCity");
    const Vec3 middle = city.transform().position();
    Camera* menu = camera_at("/Main Camera");
    ASSERT_NE(menu, nullptr);
    const float circle = length(menu->object().transform().position() - middle);
    const std::vector<const SceneObject*> town = drawn_below(city);
    ASSERT_FALSE(town.empty());
    for (const char* showroom : {"/Canvas/CharacterSelction/Showroom", "/Canvas/Garage/Showroom"}) {
        SCOPED_TRACE(showroom);
        Camera* cam = camera_at((std::string(showroom) + "/ShowroomCamera").c_str());
        ASSERT_NE(cam, nullptr);
        const Vec3 eye = cam->object().transform().position();
        const std::vector<const SceneObject*> room = drawn_below(at(showroom));
        ASSERT_FALSE(room.empty());
        for (const SceneObject* o : town)
            EXPECT_GT(length(o->transform().position() - eye), cam->far_clip + 200)
                << o->path() << " in the showroom's view";
        for (const SceneObject* o : room)
            EXPECT_GT(length(o->transform().position() - middle), menu->far_clip + circle + 200)
                << o->path() << " in the town's view";
    }
}

// The menu's panels show the town; each showroom's panel shows its own camera, and leaving it
// brings the town back.
TEST_F(MenuCityTest, ThePanelsShowTheTownAndEachShowroomItsOwnCamera) {
    saved_values().set(keys::check, 1);  // the privacy notice accepted on an earlier run
    open_with_ad_service("Main_Menu");
    ASSERT_TRUE(on("/Canvas/Main_Penal"));
    Camera* town = camera_at("/Main Camera");
    EXPECT_EQ(Camera::current(), town);

    click("/Canvas/Main_Penal/Garage");
    frames(2);
    ASSERT_TRUE(on("/Canvas/Garage"));
    EXPECT_EQ(Camera::current(), camera_at("/Canvas/Garage/Showroom/ShowroomCamera"));
    click("/Canvas/Garage/Back");
    frames(2);
    EXPECT_EQ(Camera::current(), town) << "back from the garage";

    click("/Canvas/Main_Penal/Play");
    frames(1);
    EXPECT_EQ(Camera::current(), town) << "the mode choice";
    click("/Canvas/ModeSelection/SpiderRescue");
    frames(1);
    click("/Canvas/SpiderRescue_Level_Selection/Levels/Level0");
    frames(1);
    EXPECT_EQ(Camera::current(), town) << "the level list";
    click("/Canvas/SelctButton");
    frames(2);
    ASSERT_TRUE(on("/Canvas/CharacterSelction"));
    EXPECT_EQ(Camera::current(), camera_at("/Canvas/CharacterSelction/Showroom/ShowroomCamera"));
    click("/Canvas/CharacterSelction/Back");
    frames(2);
    EXPECT_EQ(Camera::current(), town) << "back from character selection";
}

}  // namespace
}  // namespace sky
