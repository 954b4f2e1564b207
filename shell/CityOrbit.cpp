#include "shell/CityOrbit.hpp"

#include "platform/time.hpp"

namespace sky {

void CityOrbit::on_start() { aim(); }

void CityOrbit::on_frame() {
    if (!centre) return;  // the content check has named the empty field; the camera stands still
    transform().rotate_around(centre->transform().position(), Vec3::up(),
                              degreesPerSecond * time().delta());
    aim();
}

void CityOrbit::aim() {
    if (!centre) return;
    transform().look_at(centre->transform().position() + Vec3{0, lookHeight, 0});
}

}  // namespace sky
