#include "level/avoidtrafic.hpp"

#include "level/need.hpp"
#include "level/playhorn.hpp"
#include "platform/packages/path_follower.hpp"

namespace sky {

void avoidtrafic::on_start() {
    walk = true;
    horn.field = "horn";
}

void avoidtrafic::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("Player")) return;
    // By name, so with several cars the first "horn" the scene finds honks, not always its own.
    horn.reset(world().find("horn"));
    need_component<playhorn>(*horn, "horn").playhorn1();
    stop1();
}

void avoidtrafic::on_trigger_exit(Collider& other) {
    if (!other.object().compare_tag("Player")) return;
    walk = true;
    play1();
}

void avoidtrafic::stop1() {
    walk = false;
    need_component<PathFollower>(*car, "car").pause(0);
}

void avoidtrafic::play1() { need_component<PathFollower>(*car, "car").resume(); }

}  // namespace sky
