// One camera move of a cut scene: the camera on this object glides through its points while it
// films, looking at the matching target of each point, and puts its caption line on screen. It
// only runs while its camera is enabled, so the cut scene's clock (CutScene2) decides which
// shot is on; its own clock starts when its camera is first on and holds at the last point.
#pragma once

#include <string>

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class Camera;

class CutSceneShot : public Component {
public:
    List<Vec3> points;           // where the camera passes, world metres; one at least
    List<Vec3> targets;          // what it looks at on each point; one per point
    List<float> times;           // game seconds from the shot's start to each point, rising
    Ref<Text> caption;           // the cut scene's caption line; may be empty
    List<std::string> captions;  // the caption from each point on ("" keeps the one before)

    struct Pose {
        Vec3 position;
        Vec3 target;
    };
    // Where the camera is and what it looks at t game seconds into the shot: a smooth curve
    // through the points that starts and ends at rest (held before the first and after the last).
    Pose pose_at(float t) const;
    // The caption shown t game seconds into the shot ("" before any).
    const std::string& caption_at(float t) const;
    bool is_usable() const;  // a point at least, a target and a time per point, times rising
    float elapsed() const { return elapsed_; }  // game seconds its camera has filmed so far
    float seconds() const { return times.empty() ? 0.0f : times.back(); }

    void on_start() override;
    void on_frame() override;

private:
    Camera* camera_ = nullptr;
    float elapsed_ = 0;  // game seconds this camera has filmed
    void show(float t);
};

// Registers CutSceneShot with the component registry (called with the level's types).
void register_cut_scene_shot_type();

}  // namespace sky
