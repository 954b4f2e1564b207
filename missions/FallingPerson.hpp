// A person falling from a height (a crane's arm, a window ledge), on her own figure. She holds
// on for gripSeconds from the level's start while the bar over her head shrinks, then lets go
// and falls, faster and faster up to fallSpeed. Her figure carries the catch volume (a trigger
// collider with a kinematic body): the hero (tag "Player") touching it while she is in the air
// catches her, and the pick step follows at once: her figure off, the carried figure on, the
// pick-up icon removed, the drop-off volume on (a drop-off script there completes the level).
// Should her feet reach the ground first, she lies there and the level fails missDelay later,
// with missText on the fail panel. Depends on physics (the catch volume) and the mission fail.
#pragma once

#include <string>

#include "platform/packages/minimap.hpp"
#include "platform/physics.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class FallingPerson : public Component {
public:
    enum class State { Holding, Falling, Caught, Landed };

    Ref<SceneObject> GripBar;       // over her head; its x scale shrinks with her grip (or null)
    Ref<SceneObject> LandingMark;   // the ring where she will land, until she is caught or lands
    Ref<SceneObject> Carried;       // carried figure, on at the catch
    Ref<SceneObject> DropCube;      // drop-off volume, on at the catch
    Ref<MinimapItem> PickIcon;      // icon of the pick-up point, removed at the catch
    Ref<SceneObject> failPenal;     // the fail panel
    Ref<Text> failReason;           // the reason line on it
    float gripSeconds = 8.0f;       // game seconds she holds on, from the level's start
    float fallAcceleration = 6.0f;  // units/s²: gentler than a stone, so the eye can follow
    float fallSpeed = 8.0f;         // units per game second at most
    float groundHeight = 0.0f;      // world y of her feet once she lies on the street
    float missDelay = 1.5f;         // game seconds from her landing to the fail
    std::string missText = "She fell before you caught her";

    State state() const { return state_; }
    float grip_left() const;  // 1 at the start, 0 when she lets go

    void on_wake() override;
    void on_physics_step() override;
    void on_trigger_enter(Collider& other) override { try_catch(other); }
    void on_trigger_stay(Collider& other) override { try_catch(other); }

private:
    void try_catch(const Collider& other);
    Routine lost();
    State state_ = State::Holding;
    float held_ = 0;    // game seconds held on so far
    float speed_ = 0;   // units per second downward
    Vec3 bar_scale_{};  // the grip bar's full scale
};

}  // namespace sky
