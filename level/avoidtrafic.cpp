#include "level/avoidtrafic.hpp"

#include "level/playhorn.hpp"
#include "platform/packages/path_follower.hpp"

namespace sky {

void avoidtrafic::on_start() { walk = true; }

void avoidtrafic::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("Player")) return;
    // By name, so with several cars the first "horn" the scene finds honks, not always its own.
    horn.reset(world().find("horn"), "horn");
    horn->require_component<playhorn>("horn").playhorn1();
    stop1();
}

void avoidtrafic::on_trigger_exit(Collider& other) {
    if (!other.object().compare_tag("Player")) return;
    walk = true;
    play1();
}

void avoidtrafic::stop1() {
    walk = false;
    car->require_component<PathFollower>("car").pause(0);
}

void avoidtrafic::play1() { car->require_component<PathFollower>("car").resume(); }

}  // namespace sky
