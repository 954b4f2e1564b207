// The parts of one player object that the level's shared HUD switches: its blast and run
// effects, its laser, its wind, its flight camera. Each player object (one per vehicle) names
// its own, so the HUD's controller and flight stick take them from whichever hero is active
// (the object tagged "Player") instead of naming one hero by path. The carried figure rides
// with the active hero on its own (CarriedFigure).
#pragma once

#include "platform/scene.hpp"

namespace sky {

class HeroRig : public Component {
public:
    Ref<SceneObject> ElectricBlast;  // the two electric blast effects
    Ref<SceneObject> ElectricBlast1;
    Ref<SceneObject> RunParticles;  // the run's particles
    Ref<SceneObject> FlyCam;        // the flight camera
    Ref<SceneObject> Laser;         // the laser beam
    Ref<SceneObject> Wind;          // the wind shown while flying forward

    // The active hero's rig, or null when no active object tagged "Player" carries one.
    static HeroRig* of_active_hero();
};

// The figure shown on the hero while a person is carried: one object for the level, placed
// every late frame at `offset` in the active hero's own space (the object tagged "Player"), so
// every mission switches the same figure whichever vehicle is played.
class CarriedFigure : public Component {
public:
    Vec3 offset{0.0f, 1.0f, 0.45f};  // in the hero's own space: in its arms
    Vec3 turn{};                     // Euler degrees in the hero's own space: how the person lies

    void on_enable() override { on_late_frame(); }  // shown in the arms from its first frame
    void on_late_frame() override;
};

}  // namespace sky
