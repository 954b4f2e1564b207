// A traffic car as the city builds one: a kinematic body on a straight path along +z, the
// volume ahead of it that slows it for what it meets, and its horn. Tests add what their case
// needs on top (a body collider, a wheel).
#pragma once

#include "level/avoidtrafic.hpp"
#include "level/playhorn.hpp"
#include "platform/audio.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky::testing {

struct TrafficCar {
    SceneObject* car;
    SceneObject* volume;
    avoidtrafic* traffic;
    PathFollower* follower;
};

inline TrafficCar make_traffic_car(const char* name, Vec3 at, float path_length, float speed) {
    SceneObject& car = world().create_object(name);
    car.transform().set_position(at);
    car.add_component<RigidBody>(
        RigidBodyDef{.mass = 1200, .is_kinematic = true, .uses_gravity = false});
    auto& follower = car.add_component<PathFollower>();
    follower.set_waypoints({at, at + Vec3{0, 0, path_length}});
    follower.speed = speed;
    SceneObject& volume = world().create_object("Volume", &car);
    volume.add_component<BoxCollider>(BoxColliderDef{.size = {5, 3, 9}, .is_trigger = true});
    auto& traffic = volume.add_component<avoidtrafic>();
    traffic.car = &car;
    SceneObject& horn = world().create_object("horn", &car);
    auto& source = horn.add_component<AudioSource>();
    auto& honk = horn.add_component<playhorn>();
    honk.impact.name = "horn";
    honk.audio = &source;
    return {&car, &volume, &traffic, &follower};
}

}  // namespace sky::testing
