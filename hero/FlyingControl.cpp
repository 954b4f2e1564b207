/*
 * While Game_Play::Fly is set, each frame shows the flight controls and either lifts a kinematic
 * body or sinks a dynamic one, depending on canFly. FlyBtn sets canFly and the contact test at the
 * end of the frame clears it, so a contact changes the movement from the next frame on. The flinch
 * from fire runs apart from this, gated by fireEffect.
 */
#include "hero/FlyingControl.hpp"

#include "hero/Game_Play.hpp"
#include "platform/time.hpp"

namespace sky {

void FlyingControl::on_wake() {
    body_.reset(object().get_component<RigidBody>(), "RigidBody");
    capsule_.reset(object().get_component<CapsuleCollider>(), "CapsuleCollider");
    touching_.reserve(16);
}

void FlyingControl::on_start() {
    canFly = false;
    animController.reset(object().get_component<Animator>(), "animController");
}

void FlyingControl::on_frame() {
    Transform& t = transform();
    if (Game_Play::Fly) {
        thirdPersonControls->set_active(false);
        flyinControls->set_active(true);
        ActionButtons->set_active(false);
        if (canFly) {
            animController->set_bool("isFlying", true);
            // The height is tested before the step, so an upright hero at y = 20.0 still rises to
            // 20.02 and stops there.
            if (t.position().y <= maxHieght) t.translate(Vec3::up() * kLiftStep, Space::Self);
            body_->set_kinematic(true);
            flyingCam->set_enabled(true);
        } else {
            animController->set_bool("isFlying", false);
            body_->set_kinematic(false);
            t.translate(Vec3::up() * -gravity, Space::Self);
        }
    } else {
        flyinControls->set_active(false);
        thirdPersonControls->set_active(true);
        ActionButtons->set_active(true);
    }

    // Contact test: the capsule's offset is added as it stands, without rotation or scale.
    Vec3 centre = t.position() + capsule_->center();
    physics().overlap_sphere(centre, kContactRadius, touching_);
    for (Collider* c : touching_)
        if (!c->object().has_tag("Player")) {
            canFly = false;
            break;
        }
}

void FlyingControl::on_trigger_stay(Collider& other) {
    if (!other.object().has_tag("fire") || !fireEffect) return;
    // Disarmed before the timer is set, so further contacts during that second neither flinch nor
    // queue another timer.
    fireEffect = false;
    if (auto* anim = object().get_component<Animator>()) anim->set_trigger("hit");
    call_later("fireHealthWait", 1.0f);
}

void FlyingControl::FlyBtn(bool value) { canFly = value; }
void FlyingControl::TimeScale() { time().time_scale = 0.0f; }
void FlyingControl::fireHealthWait() { fireEffect = true; }

}  // namespace sky
