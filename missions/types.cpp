// Registers the component types of this folder with the component registry: the mission
// components of the rescue levels and the coins line of the complete panel.
#include <string>

#include "missions/BurningBuilding.hpp"
#include "missions/CompleteCoins.hpp"
#include "missions/CompleteFinish.hpp"
#include "missions/FallingPerson.hpp"
#include "missions/Level1Complete.hpp"
#include "missions/Level5Complete.hpp"
#include "missions/Level9Ist.hpp"
#include "missions/Level_Complete.hpp"
#include "missions/Level_Complete9.hpp"
#include "missions/Plane_Levels.hpp"
#include "missions/RunawayVehicle.hpp"
#include "missions/level2Complete.hpp"
#include "platform/content.hpp"

namespace sky {

// Each chain ties a type, its fields and its callable ops to text names. The compiler checks the
// member pointers but not the strings, so a string with a typo still builds, and content that uses
// a name has to change together with it. The odd spellings are part of those names and must be
// kept as they are.
void register_missions_types() {
    // The arming flag, the quota table and both completions are static members, so they are shared
    // by all instances and are not fields here. The op "start" lets content call the method by
    // name; it arms the quota check again and puts the time scale back to 1.
    registry()
        .add<Level_Complete>("Level_Complete")
        .field("complete", &Level_Complete::complete)
        .field("InjuredGirl", &Level_Complete::InjuredGirl)
        .field("HospitalDropCube", &Level_Complete::HospitalDropCube)
        .field("HospitalDropGirl", &Level_Complete::HospitalDropGirl)
        .field("playerhandGirl", &Level_Complete::playerhandGirl)
        .field("PickInjerdObject", &Level_Complete::PickInjerdObject)
        .field("DropInjuredObject", &Level_Complete::DropInjuredObject)
        .op("start", &Level_Complete::start);

    // The pick-up half of the dying man's rescue. It has no panel and no op, since the completion
    // and its award belong to Level_Complete9.
    registry()
        .add<Level9Ist>("Level9Ist")
        .field("DaiyingMan", &Level9Ist::DaiyingMan)
        .field("DropPoint", &Level9Ist::DropPoint)
        .field("PlayerPickMan", &Level9Ist::PlayerPickMan)
        .field("Icon", &Level9Ist::Icon);

    // The op "wait" gives the delayed call a name to reach the award by, after the drop volume has
    // gone off. Its text has to stay equal to the name that call uses, or the level would be
    // claimed and never awarded.
    registry()
        .add<Level_Complete9>("Level_Complete9")
        .field("PlayerDaiyingMan", &Level_Complete9::PlayerDaiyingMan)
        .field("DropDaiyingMan", &Level_Complete9::DropDaiyingMan)
        .field("DropTrigger", &Level_Complete9::DropTrigger)
        .field("Complete_Penal", &Level_Complete9::Complete_Penal)
        .op("wait", &Level_Complete9::wait);

    // A pick-up step only: it reveals the next goal and holds no completion, hence no complete
    // panel among its fields.
    registry()
        .add<level2Complete>("level2Complete")
        .field("PlayerRescueGirls", &level2Complete::PlayerRescueGirls)
        .field("RescueeGirl", &level2Complete::RescueeGirl)
        .field("MagicRing", &level2Complete::MagicRing)
        .field("CompleteBlock", &level2Complete::CompleteBlock);

    registry()
        .add<CompleteFinish>("CompleteFinish")
        .field("CompleteCam", &CompleteFinish::CompleteCam)
        .field("Complete_Penal", &CompleteFinish::Complete_Penal)
        .field("PlayerRescueGirls", &CompleteFinish::PlayerRescueGirls)
        .field("MobileControl", &CompleteFinish::MobileControl)
        .field("RescueeGirl", &CompleteFinish::RescueeGirl)
        .field("PlayerCam", &CompleteFinish::PlayerCam);

    // Complete_Penal, PlayerCam and MobileControl repeat names of CompleteFinish, but each is
    // bound to this type's own member.
    registry()
        .add<Level1Complete>("Level1Complete")
        .field("ZigCar", &Level1Complete::ZigCar)
        .field("ZigCarCharacter", &Level1Complete::ZigCarCharacter)
        .field("CarCamera", &Level1Complete::CarCamera)
        .field("Complete_Penal", &Level1Complete::Complete_Penal)
        .field("PlayerCam", &Level1Complete::PlayerCam)
        .field("MobileControl", &Level1Complete::MobileControl);

    using L5 = Level5Complete;
    // The alias shortens the member pointers only; the registered name stays "Level5Complete". The
    // first 24 fields are four sets of six, prefixed F, S, T and L, whose map fields are numbered
    // 1 to 4 in that order. The sets are not spelled alike: FDropGrilCube and FDropGril correspond
    // to SDropCube and SDropGirl, so a name can't be made from another set by changing its first
    // letter.
    registry()
        .add<L5>("Level5Complete")
        .field("FPickGril", &L5::FPickGril)
        .field("FPickCube", &L5::FPickCube)
        .field("FDropGrilCube", &L5::FDropGrilCube)
        .field("FDropGril", &L5::FDropGril)
        .field("PickGirl1Map", &L5::PickGirl1Map)
        .field("DropGirl1Map", &L5::DropGirl1Map)
        .field("SPickGril", &L5::SPickGril)
        .field("SPickCube", &L5::SPickCube)
        .field("SDropCube", &L5::SDropCube)
        .field("SDropGirl", &L5::SDropGirl)
        .field("PickGirl2Map", &L5::PickGirl2Map)
        .field("DropGirl2Map", &L5::DropGirl2Map)
        .field("TPickGril", &L5::TPickGril)
        .field("TPickCube", &L5::TPickCube)
        .field("TDropCube", &L5::TDropCube)
        .field("TDropGirl", &L5::TDropGirl)
        .field("PickGirl3Map", &L5::PickGirl3Map)
        .field("DropGirl3Map", &L5::DropGirl3Map)
        .field("LPickGril", &L5::LPickGril)
        .field("LPickCube", &L5::LPickCube)
        .field("LDropCube", &L5::LDropCube)
        .field("LDropGirl", &L5::LDropGirl)
        .field("PickGirl4Map", &L5::PickGirl4Map)
        .field("DropGirl4Map", &L5::DropGirl4Map)
        .field("Player1Rescue", &L5::Player1Rescue)
        .field("Player2Rescue", &L5::Player2Rescue)
        .field("Player3Rescue", &L5::Player3Rescue)
        .field("Player4Rescue", &L5::Player4Rescue)
        .field("Complete_Penal", &L5::Complete_Penal)
        .field("failPenal", &L5::failPenal)
        .field("RoadAccidentPick1", &L5::RoadAccidentPick1)
        .field("RoadAccidentPick2", &L5::RoadAccidentPick2)
        .field("RoadAccidentDrop1", &L5::RoadAccidentDrop1)
        .field("RoadAccidentDrop2", &L5::RoadAccidentDrop2)
        .field("SecondLevels_FPick", &L5::SecondLevels_FPick)
        .field("SecondLevels_SPick", &L5::SecondLevels_SPick)
        .field("SecondLevels_FCube", &L5::SecondLevels_FCube)
        .field("SecondLevels_SCube", &L5::SecondLevels_SCube)
        .field("SecondLevels_PlayerGirls", &L5::SecondLevels_PlayerGirls)
        .field("SecondLevels_PlayerMan", &L5::SecondLevels_PlayerMan)
        .field("SecondLevels_FDropCube", &L5::SecondLevels_FDropCube)
        .field("SecondLevels_SDropCube", &L5::SecondLevels_SDropCube)
        .field("SecondLevels_FDropGirl", &L5::SecondLevels_FDropGirl)
        .field("SecondLevels_SDropMan", &L5::SecondLevels_SDropMan);

    // Stop has no include under its own name; its declaration comes in through one of the headers
    // above.
    registry().add<Stop>("Stop").field("Car", &Stop::Car).field("Truck", &Stop::Truck);

    using PL = Plane_Levels;
    // The delays are constants of the class, not fields, so content can't set them: a drop step
    // comes 2 s after its contact and the award 4 s after the last one.
    registry()
        .add<PL>("Plane_Levels")
        .field("FPickGril", &PL::FPickGril)
        .field("FPickCube", &PL::FPickCube)
        .field("FDropGrilCube", &PL::FDropGrilCube)
        .field("FDropGril", &PL::FDropGril)
        .field("SPickGril", &PL::SPickGril)
        .field("SPickCube", &PL::SPickCube)
        .field("SDropCube", &PL::SDropCube)
        .field("SDropGirl", &PL::SDropGirl)
        .field("TPickGril", &PL::TPickGril)
        .field("TPickCube", &PL::TPickCube)
        .field("TDropCube", &PL::TDropCube)
        .field("TDropGirl", &PL::TDropGirl)
        .field("Player1Rescue", &PL::Player1Rescue)
        .field("Player2Rescue", &PL::Player2Rescue)
        .field("Player3Rescue", &PL::Player3Rescue)
        .field("Complete_Penal", &PL::Complete_Penal);

    registry().add<CompleteCoins>("CompleteCoins").field("CoinsText", &CompleteCoins::CoinsText);

    using FP = FallingPerson;
    // Besides object references this type registers its tuning values and the text missText, so
    // they can be set per instance. It has a fail panel and a reason line but no complete panel.
    registry()
        .add<FP>("FallingPerson")
        .field("GripBar", &FP::GripBar)
        .field("LandingMark", &FP::LandingMark)
        .field("Carried", &FP::Carried)
        .field("DropCube", &FP::DropCube)
        .field("PickIcon", &FP::PickIcon)
        .field("failPenal", &FP::failPenal)
        .field("failReason", &FP::failReason)
        .field("gripSeconds", &FP::gripSeconds)
        .field("fallAcceleration", &FP::fallAcceleration)
        .field("fallSpeed", &FP::fallSpeed)
        .field("groundHeight", &FP::groundHeight)
        .field("missDelay", &FP::missDelay)
        .field("missText", &FP::missText);

    using BB = BurningBuilding;
    // The per-person lists run in parallel: index i means the same person in each, which is why
    // the check below compares their lengths. "Pick" and "Drop" are registered as ops so that they
    // can be called by name.
    registry()
        .add<BB>("BurningBuilding")
        .field("Floors", &BB::Floors)
        .field("Smoke", &BB::Smoke)
        .field("People", &BB::People)
        .field("PersonFloor", &BB::PersonFloor)
        .field("PickCubes", &BB::PickCubes)
        .field("PickIcons", &BB::PickIcons)
        .field("Placed", &BB::Placed)
        .field("Carried", &BB::Carried)
        .field("SafeCube", &BB::SafeCube)
        .field("Complete_Penal", &BB::Complete_Penal)
        .field("failPenal", &BB::failPenal)
        .field("failReason", &BB::failReason)
        .field("firstFloorSeconds", &BB::firstFloorSeconds)
        .field("floorSeconds", &BB::floorSeconds)
        .field("warnSeconds", &BB::warnSeconds)
        .field("lostText", &BB::lostText)
        .op("Pick", &BB::Pick)
        .op("Drop", &BB::Drop)
        .check([](const BB& b, BuildContext& ctx, const std::string& ptr) {
            // One entry per person in each person's list, each on a floor that can burn.
            const size_t people = b.People.size();
            // People sets the expected length. With 4 People and 3 PickCubes the message reads
            // "BurningBuilding: PickCubes holds 3 entries for 4 People".
            const auto same = [&](size_t n, const char* list) {
                if (n != people)
                    ctx.error(ptr, std::string("BurningBuilding: ") + list + " holds " +
                                       std::to_string(n) + " entries for " +
                                       std::to_string(people) + " People");
            };
            same(b.PersonFloor.size(), "PersonFloor");
            same(b.PickCubes.size(), "PickCubes");
            same(b.PickIcons.size(), "PickIcons");
            same(b.Placed.size(), "Placed");
            // Runs over PersonFloor's own length, not that of People, so it stays in range even
            // when the lengths differ. Floors count from 0: with 5 Floors, 0 to 4 pass, while -1
            // and 5 are reported; without Floors every entry is. The sign is tested before the
            // cast, as size_t can't hold a negative value.
            for (size_t i = 0; i < b.PersonFloor.size(); ++i)
                if (b.PersonFloor[i] < 0 ||
                    static_cast<size_t>(b.PersonFloor[i]) >= b.Floors.size())
                    ctx.error(ptr, "BurningBuilding: PersonFloor/" + std::to_string(i) + " is " +
                                       std::to_string(b.PersonFloor[i]) + ", not one of the " +
                                       std::to_string(b.Floors.size()) + " Floors");
            // Fewer Smoke entries than Floors are accepted; only a surplus, such as 4 for 3
            // Floors, is reported.
            if (b.Smoke.size() > b.Floors.size())
                ctx.error(ptr, "BurningBuilding: more Smoke than Floors");
        });
    // A component type of its own, also declared in one of the headers above rather than in one
    // named after it.
    registry()
        .add<BuildingGoal>("BuildingGoal")
        .field("building", &BuildingGoal::building)
        .field("person", &BuildingGoal::person);

    using RV = RunawayVehicle;
    // The PathFollower is not a field: on_wake takes it from the vehicle's own object, so that
    // object needs one. HoldBar and Hazard may stay empty, as the code tests them before use. The
    // numbers have no check here; a holdSeconds of zero makes the vehicle stop at its first
    // rolling step.
    registry()
        .add<RV>("RunawayVehicle")
        .field("HoldBar", &RV::HoldBar)
        .field("Hazard", &RV::Hazard)
        .field("EndMark", &RV::EndMark)
        .field("Complete_Penal", &RV::Complete_Penal)
        .field("failPenal", &RV::failPenal)
        .field("failReason", &RV::failReason)
        .field("cruiseSpeed", &RV::cruiseSpeed)
        .field("acceleration", &RV::acceleration)
        .field("holdSeconds", &RV::holdSeconds)
        .field("frontOffset", &RV::frontOffset)
        .field("holdLength", &RV::holdLength)
        .field("holdWidth", &RV::holdWidth)
        .field("crashText", &RV::crashText);
}

}  // namespace sky
