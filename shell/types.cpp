// Registers the component types of this folder with the component registry: the splash and
// keep-alive of the first scene, the main menu, its backdrop camera and the level lock display.
#include <algorithm>
#include <string>

#include "platform/content.hpp"
#include "platform/ui.hpp"
#include "shell/CityOrbit.hpp"
#include "shell/LevelListStars.hpp"
#include "shell/Main_Menu.hpp"
#include "shell/SettingsPanel.hpp"
#include "shell/SplashScreen.hpp"
#include "shell/unlock.hpp"

namespace sky {

namespace {

// The highest level index + 1 among the scene's buttons bound to a level-selection operation.
void count_level_buttons(const SceneObject& o, const char* operation, int32_t& count) {
    // A button counts only through a binding that names the operation and carries an int32_t
    // argument; other bindings are passed over. The result follows the largest index, not the
    // number of buttons: indices 0, 1 and 4 give 5, and a duplicate changes nothing.
    if (auto* button = o.get_component<Button>())
        for (const Binding& b : button->on_click)
            if (b.operation && std::string_view(b.operation->name) == operation)
                if (auto* index = std::get_if<int32_t>(&b.argument.value))
                    count = std::max(count, *index + 1);
    // Reaches buttons at any depth. The count is shared by reference, so the caller sets it to
    // zero once and can run several roots into the same maximum.
    for (auto* child : o.children()) count_level_buttons(*child, operation, count);
}

// The built object a reference points to. The content check builds into a world of its own,
// so references are matched against the objects of this build, not resolved globally.
SceneObject* built_object(const BuildContext& ctx, Handle h) {
    // Searches with an explicit list of objects still to visit, started as a copy so that
    // ctx.roots itself stays unchanged. The visiting order does not matter, because the search is
    // for one handle.
    std::vector<SceneObject*> open(ctx.roots.begin(), ctx.roots.end());
    while (!open.empty()) {
        SceneObject* o = open.back();
        open.pop_back();
        if (o->handle() == h) return o;
        open.insert(open.end(), o->children().begin(), o->children().end());
    }
    return nullptr;
}

// One entry per level button, every entry set; locks sit on their level button.
void check_level_list(const List<Ref<SceneObject>>& list, const char* name, int32_t buttons,
                      bool is_lock, bool has_badge, BuildContext& ctx, const std::string& ptr) {
    // Only a list that is too short is reported: with 10 level buttons, 9 entries give an error
    // while 12 pass, and the extra two still go through the loop below. The cast keeps the
    // comparison with the signed button count out of unsigned arithmetic.
    if (static_cast<int64_t>(list.size()) < buttons)
        ctx.error(ptr, std::string("unlock.") + name + " holds " + std::to_string(list.size()) +
                           " entries but the level selection has " + std::to_string(buttons) +
                           " level buttons: give one entry per level button");
    for (size_t i = 0; i < list.size(); ++i) {
        std::string where = std::string("unlock.") + name + "[" + std::to_string(i) + "]";
        if (list[i].handle().is_empty()) {
            ctx.error(ptr, where + " is empty: every entry must be set");
            continue;
        }
        SceneObject* o = built_object(ctx, list[i].handle());
        if (!o) continue;  // a path error was reported already
        // The button must be the direct parent; a lock placed deeper, or at the root, is reported.
        // The parent is tested first because a root object has none.
        if (is_lock && !(o->parent() && o->parent()->get_component<Button>()))
            ctx.error(ptr, where + " ('" + o->path() + "') must be a child of its level button");
        if (has_badge && !o->child(0))
            ctx.error(ptr, where + " ('" + o->path() +
                               "') needs its watch-video badge as its first child");
    }
}

}  // namespace

void register_shell_types() {
    // Looks the menu up at each call, since Main_Menu::instance is set when a menu starts and not
    // at registration. A call therefore needs a menu that has started.
    RewardedVideoMenu::find = []() -> RewardedVideoMenu& { return *Main_Menu::instance; };
    registry()
        .add<SplashScreen>("SplashScreen")
        .field("loadingSlider", &SplashScreen::loadingSlider)
        .field("loadingText", &SplashScreen::loadingText)
        .field("SceneLoadName", &SplashScreen::SceneLoadName)
        .check([](const SplashScreen& c, BuildContext& ctx, const std::string& ptr) {
            // Catches an unknown name while content is checked. At run time loading_routine just
            // ends on an unknown scene, and the splash would stay on screen.
            ctx.check_scene_name(ptr, "SplashScreen.SceneLoadName", c.SceneLoadName);
        });

    registry().add<DontDestroy>("DontDestroy");

    registry()
        .add<CityOrbit>("CityOrbit")
        .field("centre", &CityOrbit::centre)
        .field("degreesPerSecond", &CityOrbit::degreesPerSecond)
        .field("lookHeight", &CityOrbit::lookHeight)
        .check([](const CityOrbit& c, BuildContext& ctx, const std::string& ptr) {
            // CityOrbit returns early without a centre, so without this check the mistake would
            // show only as a camera that never turns.
            if (c.centre.handle().is_empty())
                ctx.error(ptr, "CityOrbit.centre is empty: give the path of the point to circle");
        });

    // Carries no check because the panel copes with gaps: refresh skips empty references, and a
    // list shorter than the rows just leaves the later ones undrawn.
    registry()
        .add<SettingsPanel>("SettingsPanel")
        .field("Values", &SettingsPanel::Values)
        .field("Marks", &SettingsPanel::Marks)
        .field("ControlsPenal", &SettingsPanel::ControlsPenal)
        .field("KeyValues", &SettingsPanel::KeyValues)
        .field("KeyMarks", &SettingsPanel::KeyMarks)
        .field("Message", &SettingsPanel::Message)
        .op("Change", &SettingsPanel::Change)
        .op("MoveFocus", &SettingsPanel::MoveFocus)
        .op("Step", &SettingsPanel::Step)
        .op("Activate", &SettingsPanel::Activate)
        .op("ShowControls", &SettingsPanel::ShowControls)
        .op("HideControls", &SettingsPanel::HideControls)
        .op("Rebind", &SettingsPanel::Rebind)
        .op("PrivacyChoices", &SettingsPanel::PrivacyChoices);

    // The names given to op are matched as text by the unlock check further down. If
    // SpiderRescueSelelctLevel or AmbulanceRescueSelelctLevel is renamed here alone, its count
    // falls to zero and lists that are too short are no longer reported.
    registry()
        .add<Main_Menu>("Main_Menu")
        .field("Main_Penal", &Main_Menu::Main_Penal)
        .field("SpiderRescue_Level_Selection", &Main_Menu::SpiderRescue_Level_Selection)
        .field("AmbulanceRescue_Level_Selection", &Main_Menu::AmbulanceRescue_Level_Selection)
        .field("Exit_Penal", &Main_Menu::Exit_Penal)
        .field("Setting_Penal", &Main_Menu::Setting_Penal)
        .field("Privicy_Penal", &Main_Menu::Privicy_Penal)
        .field("CharacterSelction", &Main_Menu::CharacterSelction)
        .field("SelctButton", &Main_Menu::SelctButton)
        .field("ModeSelection", &Main_Menu::ModeSelection)
        .field("TotalScore", &Main_Menu::TotalScore)
        .field("loadingSlider", &Main_Menu::loadingSlider)
        .field("LoadingPenal", &Main_Menu::LoadingPenal)
        .field("RewardCoinsPenal", &Main_Menu::RewardCoinsPenal)
        .field("CoinAdNotloadPenal", &Main_Menu::CoinAdNotloadPenal)
        .field("LevelAdNotloadPenal", &Main_Menu::LevelAdNotloadPenal)
        .field("Garage_Penal", &Main_Menu::Garage_Penal)
        .field("PrivacyPolicyUrl", &Main_Menu::PrivacyPolicyUrl)
        .field("StoreDetailsUrl", &Main_Menu::StoreDetailsUrl)
        .field("DeveloperPageUrl", &Main_Menu::DeveloperPageUrl)
        .field("LanternUrl", &Main_Menu::LanternUrl)
        .field("KiteUrl", &Main_Menu::KiteUrl)
        .field("AnvilUrl", &Main_Menu::AnvilUrl)
        .op("buttonClicked", &Main_Menu::buttonClicked)
        .op("Setting", &Main_Menu::Setting)
        .op("SettingOk", &Main_Menu::SettingOk)
        .op("Play", &Main_Menu::Play)
        .op("ModeBack", &Main_Menu::ModeBack)
        .op("Mode", &Main_Menu::Mode)
        .op("SpiderRescue_Level_Selection_Back", &Main_Menu::SpiderRescue_Level_Selection_Back)
        .op("AmbulanceRescue_Level_Selection_Back",
            &Main_Menu::AmbulanceRescue_Level_Selection_Back)
        .op("SpiderRescueSelelctLevel", &Main_Menu::SpiderRescueSelelctLevel)
        .op("AmbulanceRescueSelelctLevel", &Main_Menu::AmbulanceRescueSelelctLevel)
        .op("LevelSlect", &Main_Menu::LevelSlect)
        .op("GetLevelWatchAd", &Main_Menu::GetLevelWatchAd)
        .op("WatchAdGetCoins", &Main_Menu::WatchAdGetCoins)
        .op("HideAdNotLoadPenal", &Main_Menu::HideAdNotLoadPenal)
        .op("Exit", &Main_Menu::Exit)
        .op("ExitYes", &Main_Menu::ExitYes)
        .op("ExitNo", &Main_Menu::ExitNo)
        .op("privicy", &Main_Menu::privicy)
        .op("PrivicyAccept", &Main_Menu::PrivicyAccept)
        .op("RateUs", &Main_Menu::RateUs)
        .op("More", &Main_Menu::More)
        .op("CrossPromition", &Main_Menu::CrossPromition)
        .op("Garage", &Main_Menu::Garage);

    // isAmbulance chooses the saved keys, so a menu with both lists needs two of these components:
    // the first line reads "Stars0" in one and "AmbulanceStars0" in the other.
    registry()
        .add<LevelListStars>("LevelListStars")
        .field("isAmbulance", &LevelListStars::isAmbulance)
        .field("fontSize", &LevelListStars::fontSize)
        .field("color", &LevelListStars::color);

    registry()
        .add<unlock>("unlock")
        .field("Locks", &unlock::Locks)
        .field("LockCompleteOpen", &unlock::LockCompleteOpen)
        .field("SelectedLevel", &unlock::SelectedLevel)
        .field("AmbulanceRescueLocks", &unlock::AmbulanceRescueLocks)
        .field("AmbulanceRescueLockOpen", &unlock::AmbulanceRescueLockOpen)
        .op("UpdateUnlockData", &unlock::UpdateUnlockData)
        .op("UnlockLevels", &unlock::UnlockLevels)
        .op("UnlockWatchAd", &unlock::UnlockWatchAd)
        .check([](const unlock& u, BuildContext& ctx, const std::string& ptr) {
            int32_t spider = 0, ambulance = 0;
            // The roots are all searched before a list is checked, because the level buttons may
            // sit under another root than this component. Both counts stay zero in a scene without
            // level buttons, and then empty lists are accepted.
            for (auto* root : ctx.roots) {
                count_level_buttons(*root, "SpiderRescueSelelctLevel", spider);
                count_level_buttons(*root, "AmbulanceRescueSelelctLevel", ambulance);
            }
            // The two flags are is_lock and has_badge. Spider-rescue locks need both: the lock
            // must hang on its button and have a first child.
            check_level_list(u.Locks, "Locks", spider, true, true, ctx, ptr);
            // These objects may sit anywhere in the scene; they need only be set, with one entry
            // for each level index.
            check_level_list(u.LockCompleteOpen, "LockCompleteOpen", spider, false, false, ctx,
                             ptr);
            check_level_list(u.SelectedLevel, "SelectedLevel", spider, false, false, ctx, ptr);
            // Ambulance locks must also be children of a button, but no badge is demanded of them.
            check_level_list(u.AmbulanceRescueLocks, "AmbulanceRescueLocks", ambulance, true, false,
                             ctx, ptr);
            check_level_list(u.AmbulanceRescueLockOpen, "AmbulanceRescueLockOpen", ambulance, false,
                             false, ctx, ptr);
        });
}

}  // namespace sky
