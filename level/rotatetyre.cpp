#include "level/rotatetyre.hpp"

namespace sky {

void rotatetyre::on_start() {
    traffic_.reset(&mycar->require_component<avoidtrafic>("mycar"), "mycar (avoidtrafic)");
}

void rotatetyre::on_frame() {
    if (traffic_->walk) transform().rotate(Vec3{kDegreesPerFrame, 0, 0}, Space::Self);
}

}  // namespace sky
