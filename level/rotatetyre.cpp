#include "level/rotatetyre.hpp"

#include "level/need.hpp"

namespace sky {

void rotatetyre::on_start() {
    traffic_.field = "mycar (avoidtrafic)";
    traffic_.reset(&need_component<avoidtrafic>(*mycar, "mycar"));
}

void rotatetyre::on_frame() {
    if (traffic_->walk) transform().rotate(Vec3{kDegreesPerFrame, 0, 0}, Space::Self);
}

}  // namespace sky
