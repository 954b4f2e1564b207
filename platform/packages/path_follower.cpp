#include "platform/packages/path_follower.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "platform/content.hpp"
#include "platform/time.hpp"

namespace sky {

namespace {
bool same_bits(Vec3 a, Vec3 b) {
    return bit_cast<uint32_t>(a.x) == bit_cast<uint32_t>(b.x) &&
           bit_cast<uint32_t>(a.y) == bit_cast<uint32_t>(b.y) &&
           bit_cast<uint32_t>(a.z) == bit_cast<uint32_t>(b.z);
}
}  // namespace

void PathFollower::pause(float seconds) {
    is_paused_ = true;
    is_timed_pause_ = seconds > 0;
    resume_at_ = time().game_time() + (seconds > 0 ? seconds : 0);
}

void PathFollower::resume() {
    is_paused_ = false;
    is_timed_pause_ = false;
}

void PathFollower::set_waypoints(std::vector<Vec3> points) {
    points_ = std::move(points);
    has_points_ = true;
    next_ = 0;
    is_finished_ = false;
}

void PathFollower::on_start() {
    if (has_points_) return;  // set by code
    has_points_ = true;
    if (!path) return;  // no path: it stands still
    points_.clear();
    for (SceneObject* p : path->children()) points_.push_back(p->transform().position());
    // Start towards the waypoint nearest to where the object was placed, so a car put down
    // halfway along its street does not first drive back to the street's start.
    const Vec3 here = transform().position();
    float best = INFINITY;
    for (size_t i = 0; i < points_.size(); ++i) {
        const float d = length(points_[i] - here);
        if (d < best) best = d, next_ = static_cast<int32_t>(i);
    }
}

void PathFollower::on_frame() {
    if (is_paused_) {
        if (!is_timed_pause_ || time().game_time() + 1e-6 < resume_at_) return;
        resume();
    }
    if (points_.empty() || is_finished_) return;
    float budget = speed * time().delta();
    Transform& t = transform();
    const Vec3 start = t.position();
    // The facing from `from` towards `target`, as look_at works it out; none when it is there.
    // It hangs on the direction alone, so a car driving straight on keeps the last one.
    auto facing = [this](Vec3 from, Vec3 target) -> std::optional<Quat> {
        const Vec3 d = target - from;
        if (length(d) < 1e-6f) return std::nullopt;
        const Vec3 way = normalized(d);
        if (!has_facing_ || !same_bits(way, facing_way_)) {
            facing_ = look_rotation(d);
            facing_way_ = way;
            has_facing_ = true;
        }
        return facing_;
    };
    Vec3 pos = start;
    // Facing the waypoint from where the frame began counts only when the object does not face
    // it again from where it ends, so it is worked out only then.
    bool faces_from_start = false;
    Vec3 start_target{};
    // A fast follower may pass several waypoints in one frame; at most one lap.
    for (size_t hops = 0; budget > 0 && hops <= points_.size(); ++hops) {
        const Vec3 target = points_[static_cast<size_t>(next_)];
        const Vec3 d = target - pos;
        const float dist = length(d);
        if (dist > reach && dist > budget) {
            pos = pos + d * (budget / dist);
            faces_from_start = is_facing;
            start_target = target;
            budget = 0;
            break;
        }
        pos = target;
        budget -= dist;
        if (next_ + 1 < static_cast<int32_t>(points_.size())) {
            ++next_;
        } else if (is_looping) {
            next_ = 0;
        } else {
            is_finished_ = true;
            break;
        }
    }
    // One write for the move and the turn: the car's subtree is marked stale once.
    t.move_and_turn(pos, [&](Vec3 landed) {
        std::optional<Quat> turn;
        if (is_facing && !is_finished_) {
            const Vec3 ahead = points_[static_cast<size_t>(next_)];
            if (length(ahead - pos) > reach) turn = facing(landed, ahead);
        }
        if (faces_from_start && !turn) turn = facing(start, start_target);
        return turn;
    });
}

void register_path_follower_types() {
    registry()
        .add<PathFollower>("PathFollower")
        .field("path", &PathFollower::path)
        .field("speed", &PathFollower::speed)
        .field("loop", &PathFollower::is_looping)
        .field("face", &PathFollower::is_facing)
        .op("Pause", &PathFollower::pause)
        .op("Resume", &PathFollower::resume);
}

}  // namespace sky
