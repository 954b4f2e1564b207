// Registers the component types of this folder with the component registry, and the platform
// packages the level content stands on (path follower, minimap).
#include <string>

#include "level/AmbulanceRescue.hpp"
#include "level/ArrowController.hpp"
#include "level/BossFight.hpp"
#include "level/CityEdge.hpp"
#include "level/CutScene2.hpp"
#include "level/CutSceneShot.hpp"
#include "level/Dialough.hpp"
#include "level/Drone.hpp"
#include "level/EnemyMarker.hpp"
#include "level/FireDamage.hpp"
#include "level/Gate.hpp"
#include "level/Instruction.hpp"
#include "level/LevelContinue.hpp"
#include "level/LevelFeedback.hpp"
#include "level/LevelKind.hpp"
#include "level/LevelStars.hpp"
#include "level/Level_Manager.hpp"
#include "level/TimeController.hpp"
#include "level/avoidtrafic.hpp"
#include "level/hitfx.hpp"
#include "level/playhorn.hpp"
#include "level/rotatetyre.hpp"
#include "missions/MissionLayouts.hpp"
#include "platform/content.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/packages/path_follower.hpp"

namespace sky {

namespace {
// The highest level index that level selection and "Next" can store.
constexpr size_t kLevelCount = 11;

// An object tagged "Arrow" that is on as soon as the layout is switched on: the layout's own
// flag aside, it and every object between it and the layout are active in the content.
bool has_arrow_at_start(const SceneObject& o, bool is_layout) {
    // An inactive object hides everything below it, so the search gives up on the whole branch
    // here. The layout passes is_layout as true because its own flag may still be off when the
    // content is checked.
    if (!is_layout && !o.active_self()) return false;
    // Reached only by an object that has passed the active test, so a match here is on. A tag on
    // the layout itself does not count; the arrow has to sit somewhere below it.
    if (!is_layout && o.has_tag("Arrow")) return true;
    // Depth first, ending at the first hit. Children pass false, so the exemption covers the root
    // alone. With layout (off), group (on), arrow (on) the result is true; switch the group off
    // and it is false, although the arrow's own flag is still on.
    for (const SceneObject* child : o.children())
        if (has_arrow_at_start(*child, false)) return true;
    return false;
}
}  // namespace

// Sets the layout lookup, then adds the component types one by one. Each string is tied by hand to
// a member pointer: the compiler checks the member but not the string, so renaming a member leaves
// the registered name as it was. A check() reports what it finds through ctx, with ptr passed
// along as the place.
void register_level_types() {
    // The enemy quota asks for the live manager's layouts each time it gathers them: every
    // load of the level scene brings a manager of its own.
    MissionLayouts::find = []() -> const List<Ref<SceneObject>>* {
        // Read anew on each call and not captured, so the lookup follows whichever manager is live
        // at that moment.
        const Level_Manager* manager = Level_Manager::instance.get();
        // Null while no manager is live, so a caller has to test the result. The pointer leads
        // into the manager's own list and must not be kept beyond that manager's life.
        return manager ? &manager->Levels : nullptr;
    };
    registry().add<EnemyMarker>("EnemyMarker");
    // Only kind is required; an empty reachText is not reported here.
    registry()
        .add<LevelKind>("LevelKind")
        .field("kind", &LevelKind::kind)
        .field("reachText", &LevelKind::reachText)
        .check([](const LevelKind& k, BuildContext& ctx, const std::string& ptr) {
            if (k.kind.empty()) ctx.error(ptr, "LevelKind: kind is empty");
        });
    registry()
        .add<Level_Manager>("Level_Manager")
        .field("CutScene", &Level_Manager::CutScene)
        .field("Levels", &Level_Manager::Levels)
        .field("StartPosition", &Level_Manager::StartPosition)
        .field("charecterbody", &Level_Manager::charecterbody)
        .field("chacter_materials", &Level_Manager::chacter_materials)
        .field("playercam", &Level_Manager::playercam)
        .field("Hud_Canvas", &Level_Manager::Hud_Canvas)
        .field("Level_Fail", &Level_Manager::Level_Fail)
        .field("SelectCharacter", &Level_Manager::SelectCharacter)
        .field("SlectedCharacterIndex", &Level_Manager::SlectedCharacterIndex)
        .op("SkipScene", &Level_Manager::SkipScene)
        .op("LevelsCheck", &Level_Manager::LevelsCheck)
        .op("Fail", &Level_Manager::Fail)
        .op("buttonClicked", &Level_Manager::buttonClicked)
        .check([](const Level_Manager& m, BuildContext& ctx, const std::string& ptr) {
            // "Levels" indexes three lists; level selection and "Next" reach index 10.
            auto per_level = [&](const List<Ref<SceneObject>>& l, const char* name) {
                // A lower bound: a longer list passes. A list of 9 entries is reported as needing
                // an entry per level index 0 to 10 (has 9).
                if (l.size() < kLevelCount)
                    ctx.error(ptr, std::string("Level_Manager: ") + name +
                                       " needs an entry per level index 0 to " +
                                       std::to_string(kLevelCount - 1) + " (has " +
                                       std::to_string(l.size()) + ")");
            };
            // Only the length is tested, so a null entry still counts towards the 11.
            per_level(m.CutScene, "CutScene");
            per_level(m.Levels, "Levels");
            // Every level opens with something for the guide arrow to point at.
            for (size_t i = 0; i < m.Levels.size(); ++i) {
                // The loop runs over the entries there are, not over kLevelCount, so a list that
                // is too short is still searched without reading past its end, and extra layouts
                // are held to the same rule.
                const SceneObject* layout = m.Levels[i].get();
                // A null entry is skipped: there is no tree to search and no path to name in the
                // message.
                if (layout && !has_arrow_at_start(*layout, true))
                    ctx.error(ptr, "Level_Manager: Levels[" + std::to_string(i) + "] ('" +
                                       layout->path() +
                                       "') holds no object tagged \"Arrow\" that is on at the "
                                       "level's start: the guide arrow has nothing to point at");
            }
            per_level(m.StartPosition, "StartPosition");
            // One material is enough to pass; the number is not compared with any other list. The
            // same goes for the vehicles below.
            if (m.chacter_materials.empty())
                ctx.error(ptr, "Level_Manager: chacter_materials needs a material per hero skin");
            if (m.SelectCharacter.empty())
                ctx.error(ptr, "Level_Manager: SelectCharacter needs a player object per vehicle");
        });

    registry()
        .add<TimeController>("TimeController")
        .field("timecounterText", &TimeController::timecounterText)
        .field("timeToCompleteLevels", &TimeController::timeToCompleteLevels)
        .field("timeToCompleteLevel", &TimeController::timeToCompleteLevel)
        .field("remainder", &TimeController::remainder)
        .op("starton_failtime", &TimeController::starton_failtime)
        .check([](const TimeController& t, BuildContext& ctx, const std::string& ptr) {
            // An exact count, unlike the minimum of 11 for the level lists: 9 and 11 time limits
            // are both reported.
            if (t.timeToCompleteLevels.size() != 10)
                ctx.error(ptr, "TimeController: timeToCompleteLevels needs 10 time limits (has " +
                                   std::to_string(t.timeToCompleteLevels.size()) + ")");
        });

    registry()
        .add<CutScene2>("CutScene2")
        .field("FirstCam", &CutScene2::FirstCam)
        .field("ScendCam", &CutScene2::ScendCam)
        .field("CutScence", &CutScene2::CutScence);

    registry()
        .add<Instruction>("Instruction")
        .field("Inst", &Instruction::Inst)
        .field("isntructionCanvas", &Instruction::isntructionCanvas)
        .field("isntruction_penal", &Instruction::isntruction_penal)
        .field("DialoughText", &Instruction::DialoughText)
        .op("Instruction_Conform", &Instruction::Instruction_Conform)
        .op("InstructionOk", &Instruction::InstructionOk)
        .op("buttonClicked", &Instruction::buttonClicked)
        .check([](const Instruction& i, BuildContext& ctx, const std::string& ptr) {
            // Held to the same minimum as the manager's per-level lists, so a change of
            // kLevelCount moves both checks. What a briefing says is not tested.
            if (i.DialoughText.size() < kLevelCount)
                ctx.error(ptr, "Instruction: DialoughText needs a briefing per level index 0 to " +
                                   std::to_string(kLevelCount - 1) + " (has " +
                                   std::to_string(i.DialoughText.size()) + ")");
        });

    registry()
        .add<Dialough>("Dialough")
        .field("TimePause", &Dialough::TimePause)
        .field("Complete_Text", &Dialough::Complete_Text)
        .field("DlgBar_Text", &Dialough::DlgBar_Text)
        .op("ShowDlgBar", &Dialough::ShowDlgBar);

    registry().add<ArrowController>("ArrowController");

    registry().add<Gate>("Gate").field("anm", &Gate::anm);

    // walk is also what rotatetyre reads on every frame, so its value decides whether the car's
    // wheels turn as well.
    registry()
        .add<avoidtrafic>("avoidtrafic")
        .field("car", &avoidtrafic::car)
        .field("walk", &avoidtrafic::walk)
        .op("stop1", &avoidtrafic::stop1)
        .op("play1", &avoidtrafic::play1);

    // The volume cannot be set per car: it is the constant kVolume, 0.7.
    registry()
        .add<playhorn>("playhorn")
        .field("impact", &playhorn::impact)
        .field("audio", &playhorn::audio)
        .op("playhorn1", &playhorn::playhorn1);

    // mycar has to name an object that carries an avoidtrafic, which on_start() requires. That is
    // not tested here. The two private references are filled at start and so are not registered.
    registry().add<rotatetyre>("rotatetyre").field("mycar", &rotatetyre::mycar);

    // Only the effect is open to the content; how long a copy stays is the constant
    // kEffectSeconds.
    registry().add<hitfx>("hitfx").field("explosion", &hitfx::explosion);
    // Distances, times and damages are registered without a check(), so a zero or negative value
    // is not reported here. The defaults and any limits have to come from the class itself.
    registry()
        .add<BossFight>("BossFight")
        .field("fightRange", &BossFight::fightRange)
        .field("moveInterval", &BossFight::moveInterval)
        .field("tellTime", &BossFight::tellTime)
        .field("chargeSpeed", &BossFight::chargeSpeed)
        .field("chargeTime", &BossFight::chargeTime)
        .field("chargeDamage", &BossFight::chargeDamage)
        .field("throwSpeed", &BossFight::throwSpeed)
        .field("throwDamage", &BossFight::throwDamage)
        .field("blockShare", &BossFight::blockShare)
        .field("victoryTime", &BossFight::victoryTime)
        .field("Bar", &BossFight::Bar)
        .field("Tell", &BossFight::Tell)
        .field("Thrown", &BossFight::Thrown)
        .field("Helpers", &BossFight::Helpers)
        .field("Victory", &BossFight::Victory)
        .field("Opens", &BossFight::Opens);
    // Field names belong to their type: blockShare here is bound to Drone's own member and has
    // nothing to do with the BossFight field of that name.
    registry()
        .add<Drone>("Drone")
        .field("detectRange", &Drone::detectRange)
        .field("speed", &Drone::speed)
        .field("keepAway", &Drone::keepAway)
        .field("hoverAbove", &Drone::hoverAbove)
        .field("shotInterval", &Drone::shotInterval)
        .field("aimTime", &Drone::aimTime)
        .field("shotSpeed", &Drone::shotSpeed)
        .field("shotDamage", &Drone::shotDamage)
        .field("blockShare", &Drone::blockShare)
        .field("Light", &Drone::Light)
        .field("AimLight", &Drone::AimLight)
        .field("Shot", &Drone::Shot)
        .field("Icon", &Drone::Icon);
    registry()
        .add<FireDamage>("FireDamage")
        .field("damage", &FireDamage::damage)
        .field("interval", &FireDamage::interval);

    // From here on the types register themselves through functions of their own, so a new field on
    // one of them is added there and not in this list.
    register_feedback_types();
    register_ambulance_types();  // the ambulance mode's own components
    register_city_edge_type();
    register_stars_type();
    register_continue_type();
    register_cut_scene_shot_type();
}

}  // namespace sky
