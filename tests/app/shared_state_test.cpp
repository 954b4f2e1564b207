// The game's shared flags and values, in one table with their reset rules: every one is kept
// across a scene load (restart, next, home) and back at its program-start value after a world
// clear (a new game); the level's outcome alone belongs to the loaded scene. The flight inputs of
// the character template are shared the same way.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hero/FlyControl.hpp"
#include "hero/Game_Play.hpp"
#include "level/Instruction.hpp"
#include "level/TimeController.hpp"
#include "missions/LevelOutcome.hpp"
#include "missions/Level_Complete.hpp"
#include "platform/packages/character.hpp"
#include "platform/shared.hpp"
#include "shell/LevelListRequest.hpp"
#include "shell/Main_Menu.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct Entry {
    const char* name;
    SharedReset rule;
    std::function<void()> change;  // away from the program-start value
};

using SharedStateTest = testing::GameTest;

TEST_F(SharedStateTest, EverySharedValueOfTheGameResetsByItsRule) {
    const Entry table[] = {
        {"Game_Play.Fly", SharedReset::OnClear, [] { Game_Play::Fly = true; }},
        {"Game_Play.Force", SharedReset::OnClear, [] { Game_Play::Force = true; }},
        {"Game_Play.CurrentForce", SharedReset::OnClear, [] { Game_Play::CurrentForce = true; }},
        {"Game_Play.N", SharedReset::OnClear, [] { Game_Play::N = 1; }},
        {"Main_Menu.C", SharedReset::OnClear, [] { Main_Menu::C = 1; }},
        {"Main_Menu.AmbulanceMode", SharedReset::OnClear, [] { Main_Menu::AmbulanceMode = true; }},
        {"Instruction.TimeTrue", SharedReset::OnClear, [] { Instruction::TimeTrue = true; }},
        {"TimeController.isTimeOver", SharedReset::OnClear,
         [] { TimeController::isTimeOver = true; }},
        {"Level_Complete.Adss", SharedReset::OnClear, [] { Level_Complete::Adss = false; }},
        {"FlyControl.not", SharedReset::OnClear, [] { FlyControl::not_ = true; }},
        {"CharacterMovement.turn_input", SharedReset::OnClear,
         [] { CharacterMovement::turn_input = 0.5f; }},
        {"CharacterMovement.forward_input", SharedReset::OnClear,
         [] { CharacterMovement::forward_input = -1.0f; }},
        {"LevelOutcome.state", SharedReset::OnSceneLoad, [] { LevelOutcome::fail(); }},
        {"LevelOutcome.claimant", SharedReset::OnSceneLoad,
         [] {
             SceneObject& o = world().create_object("Claimant");
             LevelOutcome::claim(o.add_component<Instruction>());
         }},
    };
    // The table is the whole list: nothing shared is left out of it.
    ASSERT_EQ(shared_values().size(), std::size(table));
    for (const Entry& e : table) {
        SCOPED_TRACE(e.name);
        const SharedValue* value = nullptr;
        for (const SharedValue* v : shared_values())
            if (v->name() == e.name) value = v;
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->rule(), e.rule);
        ASSERT_TRUE(world().load_scene_now("Main_Menu"));
        e.change();
        EXPECT_FALSE(value->is_at_start());
        ASSERT_TRUE(world().load_scene_now("Main_Menu"));
        EXPECT_EQ(value->is_at_start(), e.rule == SharedReset::OnSceneLoad);
        e.change();
        world().clear();
        EXPECT_TRUE(value->is_at_start());
    }
}

}  // namespace
}  // namespace sky
