// A burning building, on the building: people wait at windows of its upper floors while the
// fire climbs floor by floor on a timer, and the hero carries them one at a time to the safe
// spot. Floor i catches fire firstFloorSeconds + i * floorSeconds after the level's start, its
// smoke showing warnSeconds before; a person still waiting at a window when their floor burns
// is lost and the level fails with lostText. A person already in the hero's arms is safe.
// The goal volumes carry a BuildingGoal: a window's pick-up volume picks its person up, the
// safe spot's drop-off volume sets the carried person down. One person at a time: while the
// hero carries someone every window's volume is off and the safe spot's on, and a drop brings
// back the volumes of those still waiting. The last drop completes the level (Completion, 3 s,
// "Unlock" at the drop, the ad calls).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "missions/Completion.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class BurningBuilding : public Component {
public:
    List<Ref<SceneObject>> Floors;     // each floor's fire, lowest first; on when it burns
    List<Ref<SceneObject>> Smoke;      // each floor's smoke, on warnSeconds before its fire
    List<Ref<SceneObject>> People;     // the waiting figures at the windows, one per person
    List<int32_t> PersonFloor;         // the floor (index into Floors) of each person
    List<Ref<SceneObject>> PickCubes;  // each person's pick-up volume at their window
    List<Ref<MinimapItem>> PickIcons;  // each person's icon on the map
    List<Ref<SceneObject>> Placed;     // each person's placed figure at the safe spot
    Ref<SceneObject> Carried;          // carried figure
    Ref<SceneObject> SafeCube;         // drop-off volume at the safe spot, on while carrying
    Ref<SceneObject> Complete_Penal;   // complete panel
    Ref<SceneObject> failPenal;        // fail panel
    Ref<Text> failReason;              // the reason line on it
    float firstFloorSeconds = 6.0f;    // game seconds from the level's start to the first fire
    float floorSeconds = 12.0f;        // game seconds for the fire to climb one floor
    float warnSeconds = 5.0f;          // game seconds of smoke before a floor burns
    std::string lostText = "The fire reached a floor before you got its people out";

    static constexpr Completion kLast{.delay = 3, .unlock = UnlockAt::Trigger, .calls_ads = true};

    // Floors burning so far (0 to Floors' size).
    int32_t floors_burning() const { return burning_; }
    // The person in the hero's arms, or -1.
    int32_t carried_person() const { return carrying_; }
    // Game seconds from the level's start until floor `floor` burns.
    float burns_at(int32_t floor) const { return firstFloorSeconds + floorSeconds * floor; }

    void on_wake() override;
    void on_start() override;
    void Pick(int32_t person);  // the hero at person's window
    void Drop();                // the hero at the safe spot

private:
    enum class Fate : uint8_t { Waiting, Carried, Saved, Lost };
    Routine spread();
    Routine award();
    std::vector<Fate> fates_;
    int32_t carrying_ = -1;
    int32_t burning_ = 0;
};

// On a goal volume of a burning building: the hero (tag "Player") entering it picks up
// `person` at their window, or, with person -1 (the safe spot), sets the carried person down.
class BuildingGoal : public Component {
public:
    Ref<BurningBuilding> building;  // the building whose goal this is
    int32_t person = -1;            // index into the building's People; -1: the safe spot

    void on_trigger_enter(Collider& other) override;
};

}  // namespace sky
