#include "level/avoidtrafic.hpp"

#include <algorithm>

#include "level/playhorn.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/time.hpp"

namespace sky {

void avoidtrafic::on_start() { walk = true; }

void avoidtrafic::on_trigger_enter(Collider& other) {
    if (!other.object().has_tag("Player")) return;
    ++players_inside_;
    // By name, so with several cars the first "horn" the scene finds honks, not always its own.
    horn.reset(world().find("horn"), "horn");
    horn->require_component<playhorn>("horn").playhorn1();
    stop1();
}

void avoidtrafic::on_trigger_exit(Collider& other) {
    if (!other.object().has_tag("Player")) return;
    players_inside_ = std::max(0, players_inside_ - 1);
    walk = true;
    play1();
}

void avoidtrafic::stop1() {
    walk = false;
    car->require_component<PathFollower>("car").pause(0);
}

void avoidtrafic::play1() { car->require_component<PathFollower>("car").resume(); }

void avoidtrafic::on_enable() {
    std::erase(live_, this);
    live_.push_back(this);
}

void avoidtrafic::on_disable() {
    std::erase(live_, this);
    players_inside_ = 0;  // deactivated volumes owe no exit
}

Vec3 avoidtrafic::car_position() const { return car->transform().position(); }

void avoidtrafic::give_way(Vec3 side) {
    if (!is_aside_) {
        is_aside_ = true;
        aside_dir_ = side;
        aside_moved_ = 0.0f;
    }
    if (walk) stop1();
    aside_until_ = time().game_time() + kAsideHold;
}

void avoidtrafic::on_frame() {
    if (!is_aside_) return;
    if (aside_moved_ < kAsideDistance) {
        const float step = std::min(kAsideSpeed * time().delta(), kAsideDistance - aside_moved_);
        Transform& t = car->transform();
        t.set_position(t.position() + aside_dir_ * step);
        aside_moved_ += step;
    }
    if (time().game_time() < aside_until_) return;
    // The siren has gone by: back into the lane along the path, unless someone stands close.
    is_aside_ = false;
    if (players_inside_ > 0) return;
    walk = true;
    play1();
}

}  // namespace sky
