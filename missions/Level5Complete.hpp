// The multi-rescue script, on the hero (a goal-tag script): a four-person rescue on the volumes
// tagged "Player1" to "Player8", a two-person road-accident rescue on "Player21" to "Player24",
// and a failure volume "Player9". Each contact starts its row's routine, which picks up or sets
// down a person after a delay and switches on the next goal; the last drop of either rescue
// completes the level.
#pragma once

#include "missions/Completion.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

class Level5Complete : public Component {
public:
    // The four-person rescue.
    Ref<SceneObject> FPickGril, FPickCube, FDropGrilCube, FDropGril;
    Ref<MinimapItem> PickGirl1Map, DropGirl1Map;
    Ref<SceneObject> SPickGril, SPickCube, SDropCube, SDropGirl;
    Ref<MinimapItem> PickGirl2Map, DropGirl2Map;
    Ref<SceneObject> TPickGril, TPickCube, TDropCube, TDropGirl;
    Ref<MinimapItem> PickGirl3Map, DropGirl3Map;
    Ref<SceneObject> LPickGril, LPickCube, LDropCube, LDropGirl;
    Ref<MinimapItem> PickGirl4Map, DropGirl4Map;
    Ref<SceneObject> Player1Rescue, Player2Rescue, Player3Rescue, Player4Rescue;  // carried
    Ref<SceneObject> Complete_Penal;  // complete panel (both rescues)
    Ref<SceneObject> failPenal;       // fail panel of the failure volume
    // The road-accident rescue.
    Ref<MinimapItem> RoadAccidentPick1, RoadAccidentPick2, RoadAccidentDrop1, RoadAccidentDrop2;
    Ref<SceneObject> SecondLevels_FPick, SecondLevels_SPick;            // waiting figures
    Ref<SceneObject> SecondLevels_FCube, SecondLevels_SCube;            // pick-up volumes
    Ref<SceneObject> SecondLevels_PlayerGirls, SecondLevels_PlayerMan;  // carried figures
    Ref<SceneObject> SecondLevels_FDropCube, SecondLevels_SDropCube;    // drop-off volumes
    Ref<SceneObject> SecondLevels_FDropGirl, SecondLevels_SDropMan;     // placed figures

    static constexpr float kStepDelay = 2;  // game seconds from a contact to its step
    static constexpr Completion kFourth{.delay = 3, .unlock = UnlockAt::Trigger, .calls_ads = true};
    // The drop step 2 s after the contact, the award 2 s after that.
    static constexpr Completion kRoad{.delay = 4, .unlock = UnlockAt::Trigger, .calls_ads = true};

    void on_trigger_enter(Collider& other) override;

private:
    Routine wait1();
    Routine wait2();
    Routine wait3();
    Routine wait4();
    Routine wait5();
    Routine wait6();
    Routine wait7();
    Routine wait8();
    Routine wait9();
    Routine wait21();
    Routine wait22();
    Routine wait23();
    Routine wait24(bool is_claimed);
};

// Beside the four-person rescue, on the hero: the contact with "Player1" switches off the path
// followers of two vehicles, the first, then the truck.
class Stop : public Component {
public:
    Ref<SceneObject> Car;    // a vehicle with a path follower
    Ref<SceneObject> Truck;  // a vehicle with a path follower

    void on_trigger_enter(Collider& other) override;
};

}  // namespace sky
