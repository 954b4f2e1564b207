#include "level/rotatetyre.hpp"

namespace sky {

void rotatetyre::on_start() {
    wheel_ = &transform();
    traffic_.reset(&mycar->require_component<avoidtrafic>("mycar"), "mycar (avoidtrafic)");
}

// The same turn every frame, worked out once: it is what rotate() would work out each time.
// Only the window looks at a wheel, so the turns wait for it (Transform::spin).
void rotatetyre::on_frame() {
    static const Quat kTurn = Quat::euler(Vec3{kDegreesPerFrame, 0, 0});
    if (!traffic_->walk) return;
    wheel_->spin(kTurn);
}

}  // namespace sky
