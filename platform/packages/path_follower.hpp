// The waypoint path follower: drives an object (a traffic car, a rescue vehicle) along a path
// that a designer drew as the children of a path object, at a steady speed, looping back to the
// first waypoint after the last. It can be paused for a length of time (0 = until resumed),
// resumed, and switched off by its enabled flag. Depends on scene, content and time.
// It moves the transform in the frame callback, by game time, so a time scale of 0 holds it;
// a kinematic body on the same object follows. It does no steering, avoidance or physics.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene.hpp"

namespace sky {

class PathFollower : public Component {
public:
    Ref<SceneObject> path;   // its children, in order, are the waypoints (content "path")
    float speed = 8.0f;      // units per game second (content "speed"); a car drives about 8
    bool is_looping = true;  // after the last waypoint, on to the first (content "loop")
    bool is_facing = true;   // turns to face the way it drives (content "face")
    float reach = 0.05f;     // units: a waypoint this close counts as reached

    // Holds the object where it is for `seconds` game seconds; 0 (or less) holds it until
    // resume(). A second pause replaces the first.
    void pause(float seconds);
    void resume();  // drives on at once
    bool is_paused() const { return is_paused_; }
    int32_t waypoint() const { return next_; }         // the index driven towards
    bool is_finished() const { return is_finished_; }  // not looping and the last one reached

    // The waypoints in world units. Read from `path` at start; code may set them instead.
    void set_waypoints(std::vector<Vec3> points);
    const std::vector<Vec3>& waypoints() const { return points_; }

    void on_start() override;
    void on_frame() override;

private:
    std::vector<Vec3> points_;
    int32_t next_ = 0;
    bool is_paused_ = false;
    bool is_timed_pause_ = false;
    double resume_at_ = 0;  // game time that ends a timed pause
    bool is_finished_ = false;
    bool has_points_ = false;
    Vec3 facing_way_{};  // the direction the last facing was worked out for
    Quat facing_{};
    bool has_facing_ = false;
};

// Registers PathFollower under that name (fields path, speed, loop, face; operations Pause with
// a float, Resume). Safe to call more than once.
void register_path_follower_types();

}  // namespace sky
