/*
 * Rewrites only the model's world y; x and z stay.
 */
#include "garage/ShowroomStand.hpp"

namespace sky {

void ShowroomStand::on_late_frame() {
    Vec3 at = transform().position();
    at.y = stand->transform().position().y + height;
    transform().set_position(at);
}

}  // namespace sky
