// Draws the 3D scene from the current camera: every active mesh renderer (box, sphere, capsule,
// cylinder, plane) and figure (skinned mesh renderer posed from its Animator), lit by the sun
// with ambient and distance fog, with a soft contact shadow under objects off the ground. The
// hero (tag "Player") fades out as the camera comes into its body, so a camera backed against a
// wall never shows the inside of the suit.
// Depends on platform render, animation, scene and OpenGL 3.3. Does not draw the UI or own the
// window; shapes are made once into vertex buffers at init.
#pragma once

#include <memory>
#include <string>

#include "platform/animation.hpp"
#include "platform/math.hpp"

namespace sky::desktop {

// What one frame of drawing held: for the render benchmark and tests.
struct SceneStats {
    int meshes = 0;      // mesh renderer draws
    int figures = 0;     // figures posed and drawn
    int shadows = 0;     // contact shadows
    int culled = 0;      // shapes outside the camera's view, not drawn
    int draw_calls = 0;  // instanced draws: one per run of the same shape
    int triangles = 0;   // sent to be drawn, all instances
    int width = 0,
        height = 0;  // pixels the 3D view was drawn at (below the window's past 1280x720)
};

// How opaque the hero is drawn for a camera at `eye`, its feet at `feet`, `height` tall: 1 while
// the lens is more than 1.5 m off the line up its middle, fading to 0 (not drawn) at 0.6 m.
float body_fade(Vec3 eye, Vec3 feet, float height);

class SceneView {
public:
    SceneView();
    ~SceneView();
    SceneView(const SceneView&) = delete;
    SceneView& operator=(const SceneView&) = delete;

    bool init(std::string& error);  // needs a current GL context
    void shutdown();
    // Clears to the camera's background (dark without a camera) and draws the world.
    void draw(int width, int height);
    const SceneStats& stats() const;
    // The pose the last draw gave figure `o`, or null if it drew none: the same as
    // pose_figure gives headless at that frame's game time.
    const FigurePoseFrame* figure_pose(const SceneObject& o) const;
    // The player's graphics quality: nothing beyond the draw distance (metres), contact shadows
    // or not, and the detail of rounds scaled (1 = as designed).
    void set_quality(float draw_distance, bool has_shadows, float detail);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sky::desktop
