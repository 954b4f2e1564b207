// The showroom camera's orbit and the sliding panels' smooth step, frame by frame.
#include <cmath>
#include <vector>

#include "garage/CameraMove2.hpp"
#include "garage/UI_SlideIn.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

using Slide = UI_SlideIn::SlideType;

// Checks two kinds of motion against worked numbers: panels that slide in from off-screen, and a
// camera that circles a model while its zoom changes. Both fixtures set up their objects and
// fields first, then run an exact number of frames and compare positions. A sliding panel keeps a
// target place and covers a share of the remaining way each frame, so closing it means moving the
// target. The camera blends a turning step and a field of view toward values that depend on the
// touch, then turns by that step.
struct SlidingPanel : testing::GameTest {
    UI_SlideIn* slide = nullptr;
    RectTransform* rect = nullptr;
    SceneObject* panel = nullptr;

    // A panel laid out at (100, 50) on a 1280x720 screen, opened at once.
    void open(Slide type, float smooth) {
        panel = &world().create_object("Panel");
        // Kept inactive until the place, direction and smoothness are set, because enabling the
        // panel is what records its layout place as the target and moves it one screen away.
        panel->set_active(false);
        rect = &panel->add_component<RectTransform>();
        rect->anchored_position = {100, 50};
        slide = &panel->add_component<UI_SlideIn>();
        slide->slideType = type;
        slide->smooth = smooth;
        panel->set_active(true);
    }
};

// The share covered per frame is the smooth step s * s * (3 - 2 * s) of the clamped smoothness. At
// 0.5 it is 0.5, so a panel at -670 with its target at 50 goes to -310 and then -130. At 0.25 it
// is 0.0625 * 2.5 = 0.15625, so from 770 the panel drops 112.5 of 720 to 657.5. At 0 nothing
// moves, and at 1 the whole way is covered in one frame.
TEST_F(SlidingPanel, SlideTable) {
    struct Case {
        const char* name;
        Slide type;
        float smooth;
        // With 0 frames the row checks the starting place alone, which enabling the panel sets
        // without waiting for a frame.
        int frames;
        Vec2 expected;
    };
    // clang-format off
    const Case cases[] = {
        {"enabled: one screen below", Slide::FromBottom, 0.5f, 0, {100, -670}},
        {"enabled: one screen above", Slide::FromTop, 0.5f, 0, {100, 770}},
        {"enabled: one screen left", Slide::FromLeft, 0.5f, 0, {-1180, 50}},
        {"enabled: one screen right", Slide::FromRight, 0.5f, 0, {1380, 50}},
        {"0.5 covers half the way", Slide::FromBottom, 0.5f, 1, {100, -310}},
        {"and half of the rest", Slide::FromBottom, 0.5f, 2, {100, -130}},
        {"sideways on x only", Slide::FromLeft, 0.5f, 1, {-540, 50}},
        {"0.25 covers 0.15625 of the way", Slide::FromTop, 0.25f, 1, {100, 657.5f}},
        {"0 stays off-screen", Slide::FromRight, 0.0f, 30, {1380, 50}},
        {"1 arrives on the first frame", Slide::FromTop, 1.0f, 1, {100, 50}},
        {"above 1 clamps to 1", Slide::FromLeft, 3.0f, 1, {100, 50}},
        {"below 0 clamps to 0", Slide::FromBottom, -1.0f, 5, {100, -670}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        open(c.type, c.smooth);
        frames(c.frames);
        EXPECT_NEAR(rect->anchored_position.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(rect->anchored_position.y, c.expected.y, 1e-3f);
        EXPECT_EQ(slide->anchoredPosition, (Vec2{100, 50}));  // the target is the layout place
        TearDown();
    }
}

TEST_F(SlidingPanel, CloseWindowRaisesTheTargetAboveTheScreen) {
    open(Slide::FromBottom, 1.0f);
    frames(1);
    // Moves only the target. With a smoothness of 1 the panel itself follows on the next frame.
    slide->CloseWindow();
    EXPECT_FLOAT_EQ(slide->anchoredPosition.y, 900.0f);  // 1.25 screen heights
    frames(1);
    EXPECT_EQ(rect->anchored_position, (Vec2{100, 900}));
}

// The layout place stays the target here, so the panel still rests at (100, 50) three frames
// later.
TEST_F(SlidingPanel, CloseWindowLeavesASidewaysPanelWhereItIs) {
    open(Slide::FromLeft, 1.0f);
    frames(1);
    slide->CloseWindow();
    frames(3);
    EXPECT_EQ(rect->anchored_position, (Vec2{100, 50}));
}

// Enabling the panel again does not bring back its layout place. The start is counted from where
// closing left it, 900 - 720 = 180, and the slide then ends at 900, above the 720 high screen.
TEST_F(SlidingPanel, ReopeningAfterCloseStartsOneMoreScreenAwayAndStaysOutOfView) {
    open(Slide::FromBottom, 1.0f);
    frames(1);
    slide->CloseWindow();
    frames(1);
    panel->set_active(false);
    panel->set_active(true);
    EXPECT_EQ(rect->anchored_position, (Vec2{100, 180}));  // 900 less one screen
    frames(1);
    EXPECT_EQ(rect->anchored_position, (Vec2{100, 900}));
}

struct Showroom : testing::GameTest {
    CameraMove2* orbit = nullptr;
    Camera* camera = nullptr;
    SceneObject* cam = nullptr;

    // Puts the model at the origin and the camera 10 behind and 2 above it, which are the
    // distances the orbit must keep. The parameter x is the turning step in degrees per frame.
    void build(float x = 0, float fov = 60) {
        SceneObject& root = world().create_object("Model");
        root.transform().set_position({0, 0, 0});
        cam = &world().create_object("ShowroomCamera");
        cam->set_tag("MainCamera");
        // The menu's own camera sits below the showroom's; the one on screen is zoomed.
        SceneObject& menu = world().create_object("Main Camera");
        menu.add_component<Camera>().depth = -1;
        cam->transform().set_position({0, 2, -10});
        camera = &cam->add_component<Camera>();
        camera->field_of_view = fov;
        camera->depth = 1;
        orbit = &cam->add_component<CameraMove2>();
        orbit->vehicleRoot = &root;
        orbit->x = x;
    }
    // The touch stays set until it is changed, so a drag of 50 is seen again on each frame of the
    // run. That is how a row can drag for 600 frames.
    void touch(int count, float dx) {
        input().touches.count = count;
        input().touches.delta_x = dx;
        input().touches.delta_y = 0;
    }
    // The camera's angle about the model, degrees, measured in the ground plane.
    float yaw() const {
        // Measured from the +z axis and kept within -180 to 180. The starting camera at z = -10
        // therefore reads as 180, and a turn can jump across the boundary.
        Vec3 p = cam->transform().position();
        return std::atan2(p.x, p.z) * 180.0f / 3.14159265f;
    }
};

// Idle frames blend the step toward 0.1: 0 becomes 0.005, then 0.005 + 0.095 * 0.05 = 0.00975. A
// drag blends it toward 5 times the counted pixels, at most 2 either way, so 50 pixels give 10 *
// 0.05 = 0.5 and -1 gives -0.25. The view heads for 50 during a drag and for 60 when idle,
// covering a sixtieth of the gap: 60 becomes 59.83333.
TEST_F(Showroom, OrbitTable) {
    struct Case {
        const char* name;
        float x0, fov0;
        int fingers;
        float dx;  // pixels this frame
        int frames;
        float x, fov;
    };
    // At 1/60 s a frame: x blends by 3/60 = 0.05, the view by 1/60.
    // clang-format off
    const Case cases[] = {
        {"idle: toward 0.1 per frame", 0, 60, 0, 0, 1, 0.005f, 60},
        {"idle, two frames", 0, 60, 0, 0, 2, 0.00975f, 60},
        {"idle settles at 0.1", 0, 60, 0, 0, 600, 0.1f, 60},
        {"idle pulls the view back toward 60", 0, 50, 0, 0, 1, 0.005f, 50.16667f},
        {"idle does not clamp a wide view", 0, 70, 0, 0, 1, 0.005f, 69.83333f},
        {"a 50 px drag counts as 2: toward 10", 0, 60, 1, 50, 1, 0.5f, 59.83333f},
        {"a small drag the other way", 0, 60, 1, -1, 1, -0.25f, 59.83333f},
        {"a drag clamps a wide view to 60 first", 0, 70, 1, 50, 1, 0.5f, 59.83333f},
        {"a long drag tends to 10 and 50", 0, 60, 1, 50, 600, 10.0f, 50.0f},
        {"one finger held still keeps both", 3, 55, 1, 0, 5, 3, 55},
        {"two fingers count as no touch", 0, 60, 2, 50, 1, 0.005f, 60},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        build(c.x0, c.fov0);
        touch(c.fingers, c.dx);
        frames(c.frames);
        EXPECT_NEAR(orbit->x, c.x, 1e-4f);
        EXPECT_NEAR(camera->field_of_view, c.fov, 1e-3f);
        TearDown();
    }
}

TEST_F(Showroom, TheCameraTurnsAboutTheModelByTheStepEachFrame) {
    build(/*x=*/30, /*fov=*/55);
    touch(1, 0);  // held still: the step stays 30 degrees a frame
    float before = yaw();
    frames(1);
    // Removes the jump at the boundary: going from 180 to -150 gives -330, which remainder turns
    // into 30.
    float turned = std::remainder(yaw() - before, 360.0f);
    EXPECT_NEAR(std::fabs(turned), 30.0f, 1e-3f);
    // Two more frames make three turns of 30 since the first reading, so the total must be 90.
    frames(2);
    EXPECT_NEAR(std::fabs(std::remainder(yaw() - before, 360.0f)), 90.0f, 1e-3f);
    // A positive step turns the way the engine turns by a positive angle about world up.
    Vec3 want = Quat::angle_axis(90, Vec3::up()) * Vec3{0, 0, -10};
    EXPECT_NEAR(cam->transform().position().x, want.x, 1e-3f);
    EXPECT_NEAR(cam->transform().position().z, want.z, 1e-3f);
    // The camera turns along with its place, so it keeps facing the model instead of sliding round
    // it sideways.
    EXPECT_NEAR(cam->transform().euler_angles().y, 90.0f, 1e-2f);
    Vec3 p = cam->transform().position();
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);                    // about the up axis only
    EXPECT_NEAR(std::hypot(p.x, p.z), 10.0f, 1e-3f);  // same distance
}

}  // namespace
}  // namespace sky
