// The level's HUD as laid out on three window shapes, on foot and in flight: no two things the
// player reads or presses (drawn buttons, sticks, the minimap, the clock, the health bar) share
// pixels.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "hero/Game_Play.hpp"
#include "level/AmbulanceRescue.hpp"
#include "level/LevelFeedback.hpp"
#include "level/Level_Manager.hpp"
#include "platform/input.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/ui.hpp"
#include "shell/Main_Menu.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/layout.hpp"

namespace sky {
namespace {

struct HudLayoutTest : testing::GameTest {
    using Box = testing::Box;

    // What is drawn under /HUD: buttons whose picture is on, and the named parts.
    static std::vector<Box> drawn(Vec2 screen) {
        SceneObject* hud = world().find_path("/HUD");
        Vec2 canvas = hud->get_component<Canvas>()->size_for(screen);
        std::vector<Box> out;
        auto add = [&](const SceneObject& o) {
            if (auto* rt = o.get_component<RectTransform>())
                out.push_back({o.path(), rt->canvas_rect(canvas)});
        };
        auto visit = [&](auto&& self, const SceneObject& o) -> void {
            if (!o.active_in_hierarchy()) return;
            const Image* img = o.get_component<Image>();
            const bool is_stick = o.get_component<Joystick>() && img;
            if ((o.get_component<Button>() && img && img->enabled()) || is_stick) add(o);
            for (const SceneObject* c : o.children()) self(self, *c);
        };
        visit(visit, *hud);
        for (const char* part : {"/HUD/Minimap", "/HUD/Clock", "/HUD/HeroHealth"})
            add(*world().find_path(part));
        return out;
    }
};

TEST_F(HudLayoutTest, NothingOverlapsOnFootOrInFlightAtThreeWindowSizes) {
    play_level(0);
    frames(1);
    const Vec2 screens[] = {{1280, 720}, {1920, 1080}, {720, 1280}};
    for (Vec2 s : screens)
        testing::expect_apart(drawn(s), "on foot at " + std::to_string(int(s.x)));
    ASSERT_TRUE(world().find_path("/HUD/Fly")->get_component<Button>()->press());
    frames(1);
    ASSERT_TRUE(world().find_path("/HUD/Fly")->get_component<Button>()->release());
    frames(2);
    ASSERT_TRUE(world().find_path("/HUD/FlyStick/Land")->active_in_hierarchy());
    for (Vec2 s : screens)
        testing::expect_apart(drawn(s), "in flight at " + std::to_string(int(s.x)));
}

// The level's lines of text each have their own place: the objective, an event's message and
// the city edge's warning never share pixels, at any of the three window shapes.
TEST_F(HudLayoutTest, TheObjectiveTheMessageAndTheEdgeWarningKeepApart) {
    play_level(0);
    const Canvas& canvas = *at("/Feedback").get_component<Canvas>();
    for (Vec2 screen : {Vec2{1280, 720}, Vec2{1920, 1080}, Vec2{720, 1280}}) {
        std::vector<Box> lines;
        for (const char* path : {"/Feedback/Objective", "/Feedback/Message", "/Feedback/Edge"})
            lines.push_back({path, at(path).get_component<RectTransform>()->canvas_rect(
                                       canvas.size_for(screen))});
        testing::expect_apart(lines, "at " + std::to_string(int(screen.x)));
    }
}

// Every kind of map icon wears one colour of its own, in every level of both modes, and the
// current goal's mark is none of them; the legend shows a line for exactly the kinds on the map
// (no thug or safe spot in the ambulance's streets, road works where they close streets), each in
// its kind's colour, stacked without gaps.
TEST_F(HudLayoutTest, TheLegendShowsTheIconsInUseEachInItsOwnColour) {
    struct Mode {
        bool is_ambulance;
        int level;
    };
    std::vector<Mode> modes;
    for (int l = 0; l <= 10; ++l) modes.push_back({false, l});
    for (int l = 0; l < AmbulanceRescue::kLevelCount; ++l) modes.push_back({true, l});
    std::map<std::string, Color> colour;              // per icon, over every level
    std::vector<std::pair<std::string, Color>> rows;  // a legend line's icon and colour
    Color mark{};
    for (const Mode& m : modes) {
        SCOPED_TRACE((m.is_ambulance ? "ambulance level " : "level ") + std::to_string(m.level));
        world().clear();
        Main_Menu::AmbulanceMode = m.is_ambulance;
        saved_values().set(keys::AmbulanceRescue, m.level);
        saved_values().set(keys::Levels, m.is_ambulance ? 0 : m.level);
        open_with_ad_service("Gameplay");
        mark = at("/Feedback").get_component<LevelFeedback>()->goalColor;
        at("/Feedback").set_active(false);  // no current goal's mark over its kind's colour
        Level_Manager::instance->SkipScene();
        frames(1);
        click("/Briefing/Panel/OK");
        frames(2);
        std::set<std::string> in_use;
        for (const MinimapItem* item : MinimapItem::live()) {
            in_use.insert(item->icon);
            auto [known, fresh] = colour.emplace(item->icon, item->color);
            EXPECT_EQ(known->second, item->color) << item->object().path();
        }
        if (m.is_ambulance) {
            EXPECT_EQ(in_use.count("enemy"), 0u);
            EXPECT_EQ(in_use.count("safe"), 0u);
            // From the third level on, road works close streets, and the map shows them.
            EXPECT_EQ(in_use.count("roadworks"), m.level >= 2 ? 1u : 0u);
        }
        std::set<std::string> listed;
        float last_y = 1e9f;
        for (const SceneObject* row : at("/HUD/Minimap/Legend").children()) {
            const auto* line = row->get_component<MinimapLegendRow>();
            if (!line) continue;
            const bool used = line->icon.empty() || in_use.count(line->icon);
            EXPECT_EQ(row->active_self(), used) << row->path();
            if (!used) continue;
            listed.insert(line->icon);
            const float y = row->get_component<RectTransform>()->anchored_position.y;
            EXPECT_LT(y, last_y) << row->path();
            last_y = y;
            rows.emplace_back(line->icon, row->get_component<Image>()->color);
        }
        for (const std::string& icon : in_use) EXPECT_EQ(listed.count(icon), 1u) << icon;
    }
    Main_Menu::AmbulanceMode = false;
    for (const auto& [icon, shown] : rows) {
        ASSERT_TRUE(icon.empty() || colour.count(icon)) << icon;
        EXPECT_EQ(shown, icon.empty() ? mark : colour[icon]) << "the legend's " << icon;
    }
    std::vector<Color> kinds;
    for (const auto& [icon, c] : colour) kinds.push_back(c);
    kinds.push_back(mark);
    for (size_t i = 0; i < kinds.size(); ++i)
        for (size_t j = i + 1; j < kinds.size(); ++j)
            EXPECT_NE(kinds[i], kinds[j]) << i << " " << j;
}

}  // namespace
}  // namespace sky
