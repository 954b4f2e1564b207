#include "level/rotatetyre.hpp"

namespace sky {

void rotatetyre::on_start() {
    traffic_.reset(&mycar->require_component<avoidtrafic>("mycar"), "mycar (avoidtrafic)");
}

// The same turn every frame, worked out once: it is what rotate() would work out each time.
void rotatetyre::on_frame() {
    static const Quat kTurn = Quat::euler(Vec3{kDegreesPerFrame, 0, 0});
    if (!traffic_->walk) return;
    Transform& t = transform();
    t.set_local_rotation(t.local_rotation() * kTurn);
}

}  // namespace sky
