// What the 3D view decides without drawing: how much of the hero it shows with the camera close.
#include "platform/desktop/scene_view.hpp"

#include <gtest/gtest.h>

namespace sky::desktop {
namespace {

// A camera pulled in against a wall comes close to the hero: the hero fades out rather than fill
// the view with the inside of its suit; a camera at its usual place sees it whole.
TEST(SceneView, TheHeroFadesAsTheCameraComesIntoItsBody) {
    struct Case {
        const char* where;
        Vec3 eye;
        float fade;  // -1: between clear and gone
    };
    const Case cases[] = {
        {"behind, as it follows", {0, 2.5f, -6}, 1},
        {"over the head, well clear", {0, 4, 0}, 1},
        {"at the chest", {0, 1.2f, 0.2f}, 0},
        {"inside the head", {0, 1.7f, 0}, 0},
        {"a metre behind the back", {0, 1.2f, -1.0f}, -1},
        {"level with the feet, beside", {1.0f, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const float f = body_fade(c.eye, {0, 0, 0}, 1.8f);
        if (c.fade < 0) {
            EXPECT_GT(f, 0.05f);
            EXPECT_LT(f, 0.95f);
        } else {
            EXPECT_FLOAT_EQ(f, c.fade);
        }
    }
    EXPECT_FLOAT_EQ(body_fade({10, 1.7f, 0.3f}, {10, 0, 0}, 1.8f), 0) << "anywhere in the city";
}

}  // namespace
}  // namespace sky::desktop
