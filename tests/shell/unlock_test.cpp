// The level lock display: saved progress turned into open buttons, marks and the video badge.
#include "shell/unlock.hpp"

#include <gtest/gtest.h>

#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Levels run from 0 to 5, so the Unlock values 6 and 9 in the cases below lie past the end of the
// list.
constexpr int kLevels = 6;
constexpr int kAmbulanceLevels = 2;

// A level selection as the menu lays it out: button > lock > badge, and the two marks.
struct UnlockTest : testing::GameTest {
    // Plain pointers to objects that belong to the world. After world().clear() they must not be
    // used, which is why the level vectors are cleared along with it.
    struct Level {
        SceneObject *button, *lock, *badge, *open, *current;
    };
    std::vector<Level> spider, ambulance;
    unlock* display = nullptr;

    // Every level starts shut: button not pressable, lock up, badge and marks hidden. Whatever a
    // test then finds open was opened by the component.
    Level make_level(SceneObject& parent, int i, bool with_current) {
        // The empty braces leave `current` null for an ambulance level, which has no such mark;
        // shown_ambulance() never reads it.
        Level l{};
        l.button = &world().create_object("Level" + std::to_string(i), &parent);
        l.button->add_component<Button>().is_interactable = false;
        l.lock = &world().create_object("Lock", l.button);
        l.badge = &world().create_object("WatchAd", l.lock);
        l.badge->set_active(false);
        l.open = &world().create_object("Open", l.button);
        l.open->set_active(false);
        if (with_current) {
            l.current = &world().create_object("Current", l.button);
            l.current->set_active(false);
        }
        return l;
    }
    // The saved values are written before this is called and a frame is run after it, so the
    // component has its full lists and the right progress when it first works.
    void build() {
        auto& root = world().create_object("Levels");
        auto& amb = world().create_object("Ambulance");
        for (int i = 0; i < kLevels; ++i) spider.push_back(make_level(root, i, true));
        for (int i = 0; i < kAmbulanceLevels; ++i) ambulance.push_back(make_level(amb, i, false));
        display = &world().create_object("Locks").add_component<unlock>();
        // The three lists run in parallel: entry i of each belongs to level i, so they must be
        // filled in the same order.
        for (auto& l : spider) {
            display->Locks.emplace_back(l.lock);
            display->LockCompleteOpen.emplace_back(l.open);
            display->SelectedLevel.emplace_back(l.current);
        }
        for (auto& l : ambulance) {
            display->AmbulanceRescueLocks.emplace_back(l.lock);
            display->AmbulanceRescueLockOpen.emplace_back(l.open);
        }
    }
    // What the player sees per level: L locked, O open mark, C current mark, B both marks;
    // a trailing * where the badge is up on a visible lock.
    std::string shown() const {
        // Besides building the string, this checks that the button agrees with the lock: a level
        // is pressable exactly when its lock is hidden. A '?' stands for an open level with no
        // mark, which no expected string contains.
        std::string s;
        for (auto& l : spider) {
            bool pressable = l.button->get_component<Button>()->is_interactable;
            if (l.lock->active_self()) {
                EXPECT_FALSE(pressable);
                s += 'L';
            } else {
                EXPECT_TRUE(pressable);
                bool o = l.open->active_self(), c = l.current->active_self();
                s += o && c ? 'B' : c ? 'C' : o ? 'O' : '?';
            }
            // The badge is a child of the lock and can stay switched on under a hidden one, where
            // the player cannot see it. Both are therefore tested before the star is added.
            if (l.badge->active_self() && l.lock->active_self()) s += '*';
        }
        return s;
    }
    std::string shown_ambulance() const {
        std::string s;
        for (auto& l : ambulance)
            s += l.lock->active_self() ? 'L' : l.open->active_self() ? 'O' : '?';
        return s;
    }
};

TEST_F(UnlockTest, SavedProgressShowsAsLocksMarksAndTheBadge) {
    // The higher of Unlock and UnlockStatus decides what is open and is kept as the new status;
    // the badge goes on the level after Unlock. With 4 and 2, status becomes 4, levels 0 to 3 show
    // the open mark, 4 is current and 5 is locked with the badge. With 2 and 6, all six are open,
    // so the badge due on level 3 has no visible lock to show on.
    struct Case {
        const char* what;
        int32_t unlock_value, status, ambulance_source;
        const char* levels;
        int32_t status_after;
        const char* ambulance_levels;
    } cases[] = {
        {"fresh install", 0, 0, 0, "CL*LLLL", 0, "OL"},
        {"won level 3 after opening 2", 4, 2, 0, "OOOOCL*", 4, "OL"},
        {"replayed level 1 with 0..6 open: badge on an open level", 2, 6, 0, "OOOOOO", 6, "OL"},
        {"the last level current: no badge past the list", 5, 5, 0, "OOOOOC", 5, "OL"},
        {"the last level won", 6, 5, 0, "OOOOOO", 6, "OL"},
        {"rewarded unlocks past the last level open what exists", 9, 8, 0, "OOOOOO", 9, "OL"},
        {"a negative value opens nothing beyond level 0", -3, 0, 0, "CLLLLL", 0, "OL"},
        {"ambulance source beyond its list", 0, 0, 5, "CL*LLLL", 0, "OO"},
        {"an ambulance win opens the next ambulance level", 0, 0, 1, "CL*LLLL", 0, "OO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().clear();
        spider.clear();
        ambulance.clear();
        // The rows do not write UnlockStatus1 themselves, so a value kept from the row before,
        // such as 5, could spoil the check in a row that expects 1.
        saved_values().open_in_memory();
        saved_values().set(keys::Unlock, c.unlock_value);
        saved_values().set(keys::UnlockStatus, c.status);
        saved_values().set(keys::AmbulanceRescueUnlock, c.ambulance_source);
        LogCapture log;
        build();
        frames(1);
        EXPECT_EQ(shown(), c.levels);
        EXPECT_EQ(shown_ambulance(), c.ambulance_levels);
        EXPECT_EQ(saved_values().get(keys::UnlockStatus), c.status_after);
        // The ambulance progress is kept as it is, not cut to the length of the list: a source of
        // 5 is stored as 5 although there are only two levels.
        EXPECT_EQ(saved_values().get(keys::UnlockStatus1), std::max(c.ambulance_source, 0));
        EXPECT_FALSE(log.has_error(""));  // never reaches past a list
        // The static instance must follow the newly built component and not stay with the one from
        // the cleared world.
        EXPECT_EQ(unlock::instance.get(), display);
    }
}

TEST_F(UnlockTest, ARewardedUnlockOpensOneMoreLevelDuringTheVisit) {
    saved_values().set(keys::Unlock, 2);
    saved_values().set(keys::UnlockStatus, 2);
    build();
    frames(1);
    EXPECT_EQ(shown(), "OOCL*LL");
    saved_values().add(keys::Unlock, 1);  // what the rewarded grant does before refreshing
    // No frame is run after this call: the refresh takes effect at once. Unlock is now 3 against a
    // status of 2, so level 3 opens and the badge moves on to level 4.
    unlock::instance->UpdateUnlockData();
    // The old current level keeps its mark until the menu loads again.
    EXPECT_EQ(shown(), "OOBCL*L");
    EXPECT_EQ(saved_values().get(keys::UnlockStatus), 3);
}

TEST_F(UnlockTest, ARewardedUnlockBelowTheHighestOpensNothing) {
    saved_values().set(keys::Unlock, 3);
    saved_values().set(keys::UnlockStatus, 5);
    build();
    frames(1);
    // Unlock becomes 4, still below the status of 5, so neither the status nor the open levels
    // change. The badge is now due on level 5, whose lock is already hidden, so no star appears.
    saved_values().add(keys::Unlock, 1);
    unlock::instance->UpdateUnlockData();
    EXPECT_EQ(shown(), "OOOOOC");
    EXPECT_EQ(saved_values().get(keys::UnlockStatus), 5);
}

// The content check: a menu whose lists are shorter than its level buttons is rejected.
TEST_F(UnlockTest, TheContentCheckRejectsListsShorterThanTheButtons) {
    // Builds three level objects as JSON text, with a comma before each but the first. Each button
    // passes its own number to SpiderRescueSelelctLevel.
    std::string levels;
    for (int i = 0; i < 3; ++i)
        levels += std::string(i ? "," : "") + R"({"name": "Level)" + std::to_string(i) +
                  R"(", "components": [{"type": "Button", "onClick": [{"target": "/Menu",
                      "component": "Main_Menu", "operation": "SpiderRescueSelelctLevel",
                      "argument": )" +
                  std::to_string(i) + R"(}]}],
                    "children": [{"name": "Lock", "children": [{"name": "WatchAd"}]},
                                 {"name": "Open"}, {"name": "Current"}]})";
    // Only Locks is one entry short, two against three buttons; the other two level lists have all
    // three. The complaint looked for below can therefore be about Locks alone.
    auto doc = std::make_shared<Json>(Json::parse(R"({"objects": [
        {"name": "Menu", "components": [{"type": "Main_Menu"}, {"type": "unlock",
          "Locks": ["/Levels/Level0/Lock", "/Levels/Level1/Lock"],
          "LockCompleteOpen": ["/Levels/Level0/Open", "/Levels/Level1/Open", "/Levels/Level2/Open"],
          "SelectedLevel": ["/Levels/Level0/Current", "/Levels/Level1/Current", "/Levels/Level2/Current"],
          "AmbulanceRescueLocks": [], "AmbulanceRescueLockOpen": []}]},
        {"name": "Levels", "children": [)" + levels +
                                                  "]}]}"));
    std::vector<std::string> problems;
    EXPECT_GT(build_scene(world(), "short.json", doc, false, false, &problems), 0);
    // A count above zero could come from some other problem in this small scene, so the messages
    // are searched for the one about the short list.
    bool named = false;
    for (auto& p : problems) named |= p.find("Locks holds 2 entries") != std::string::npos;
    EXPECT_TRUE(named) << (problems.empty() ? "no problems" : problems.front());
}

// The counterpart of the test above: the same check that rejects the short lists must find nothing
// in the real menu.
TEST_F(UnlockTest, TheShippedMenuPassesTheContentCheck) {
    std::vector<std::string> problems;
    auto doc = read_json_file(scene_file("Main_Menu"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(build_scene(world(), scene_file("Main_Menu"), doc, false, false, &problems), 0)
        << (problems.empty() ? "" : problems.front());
}

}  // namespace
}  // namespace sky
