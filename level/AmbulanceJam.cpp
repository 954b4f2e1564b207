#include "level/AmbulanceJam.hpp"

#include "platform/time.hpp"

namespace sky {

void AmbulanceJam::on_enable() {
    is_standing_ = true;
    if (ClearSeconds > 0) start_routine(clear());
}

Routine AmbulanceJam::clear() {
    co_await game_seconds(ClearSeconds);
    is_standing_ = false;
    Icon->remove();
    Transform& t = object().transform();
    Vec3 along = t.forward();
    along.y = 0;
    along = normalized(along);
    // Its cars roll away in a line; game time, so a paused level holds them where they are.
    for (double gone = 0; gone < DriveOffSeconds;) {
        co_await next_frame();
        const float step = DriveOffSpeed * time().delta();
        t.set_position(t.position() + along * step);
        gone += time().delta();
    }
    object().set_active(false);
}

}  // namespace sky
