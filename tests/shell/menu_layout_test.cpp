// The menu's panels as laid out at 1280x720: no two buttons (or the cards and notices drawn
// with them) share pixels, and nothing the player reads or presses sits under the top
// banner's 320x50 place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/layout.hpp"

namespace sky {
namespace {

struct MenuLayoutTest : testing::GameTest {
    using Box = testing::Box;

    static constexpr Vec2 kScreen{1280, 720};

    static Rect rect_of(const SceneObject& o) {
        Vec2 canvas = world().find_path("/Canvas")->get_component<Canvas>()->size_for(kScreen);
        return o.get_component<RectTransform>()->canvas_rect(canvas);
    }

    // The buttons drawn under `root` (their picture on, some area), and the named parts.
    static std::vector<Box> drawn(const char* root, const std::vector<const char*>& parts) {
        std::vector<Box> out;
        auto visit = [&](auto&& self, const SceneObject& o) -> void {
            if (!o.active_in_hierarchy()) return;
            const Image* img = o.get_component<Image>();
            if (o.get_component<Button>() && img && img->enabled()) {
                Rect r = rect_of(o);
                if (r.width > 0 && r.height > 0) out.push_back({o.path(), r});
            }
            for (const SceneObject* c : o.children()) self(self, *c);
        };
        visit(visit, at(root));
        for (const char* part : parts) {
            EXPECT_TRUE(on(part)) << part;
            out.push_back({part, rect_of(at(part))});
        }
        return out;
    }

    // The banner's place: 320x50 at the top, in the middle.
    static void expect_clear_of_banner(const std::vector<Box>& boxes, const std::string& when) {
        Vec2 canvas = world().find_path("/Canvas")->get_component<Canvas>()->size_for(kScreen);
        Rect banner{canvas.x / 2 - 160, canvas.y - 50, 320, 50};
        for (const Box& box : boxes) {
            EXPECT_FALSE(testing::overlaps(box.rect, banner))
                << when << ": " << box.path << " under the banner";
        }
    }

    // Every Text drawn under `root`: what the player reads.
    static std::vector<Box> texts(const char* root) {
        std::vector<Box> out;
        auto visit = [&](auto&& self, const SceneObject& o) -> void {
            if (!o.active_in_hierarchy()) return;
            if (auto* t = o.get_component<Text>(); t && t->enabled() && !t->text.empty())
                out.push_back({o.path(), rect_of(o)});
            for (const SceneObject* c : o.children()) self(self, *c);
        };
        visit(visit, at(root));
        return out;
    }
};

TEST_F(MenuLayoutTest, NoTwoButtonsShareAPanelAndNoneSitsUnderTheBanner) {
    struct Case {
        const char* panel;
        std::vector<const char*> also_on;  // overlays shown with it
        std::vector<const char*> parts;    // cards and notices drawn with its buttons
    };
    const Case cases[] = {
        {"/Canvas/Main_Penal", {"/Canvas/RewardCoinsPenal"}, {"/Canvas/RewardCoinsPenal"}},
        {"/Canvas/Main_Penal", {"/Canvas/CoinAdNotloadPenal"}, {"/Canvas/CoinAdNotloadPenal"}},
        {"/Canvas/ModeSelection", {}, {}},
        {"/Canvas/SpiderRescue_Level_Selection",
         {"/Canvas/SelctButton", "/Canvas/LevelAdNotloadPenal"},
         {"/Canvas/SelctButton", "/Canvas/LevelAdNotloadPenal"}},
        {"/Canvas/AmbulanceRescue_Level_Selection",
         {"/Canvas/SelctButton"},
         {"/Canvas/SelctButton"}},
        {"/Canvas/Exit_Penal", {}, {}},
        {"/Canvas/Setting_Penal", {}, {}},
        {"/Canvas/Privicy_Penal", {}, {}},
        {"/Canvas/Garage", {}, {"/Canvas/Garage/Hand"}},
        {"/Canvas/CharacterSelction", {}, {"/Canvas/CharacterSelction/Stats/Stats0"}},
    };
    open_with_ad_service("Main_Menu");
    for (const Case& c : cases) {
        for (SceneObject* panel : at("/Canvas").children())
            if (panel->get_component<RectTransform>()) panel->set_active(false);
        at(c.panel).set_active(true);
        for (const char* o : c.also_on) at(o).set_active(true);
        frames(1);
        std::vector<Box> boxes = drawn(c.panel, c.parts);
        testing::expect_apart(boxes, c.panel);
        expect_clear_of_banner(boxes, c.panel);
        expect_clear_of_banner(texts(c.panel), c.panel);
    }
}

// Browsing to a locked hero brings "<" back beside the stat card, and the price with the lock.
TEST_F(MenuLayoutTest, ALockedHeroKeepsItsCardArrowsAndPriceApart) {
    open_with_ad_service("Main_Menu");
    for (SceneObject* panel : at("/Canvas").children())
        if (panel->get_component<RectTransform>()) panel->set_active(false);
    at("/Canvas/CharacterSelction").set_active(true);
    frames(1);
    click("/Canvas/CharacterSelction/Next");
    frames(1);
    ASSERT_TRUE(on("/Canvas/CharacterSelction/Previous"));
    std::vector<Box> boxes =
        drawn("/Canvas/CharacterSelction",
              {"/Canvas/CharacterSelction/Stats/Stats1", "/Canvas/CharacterSelction/Lock/Price",
               "/Canvas/CharacterSelction/Lock/How"});
    testing::expect_apart(boxes, "a locked hero");
    EXPECT_FALSE(on("/Canvas/CharacterSelction/Play/Owned"));
}

}  // namespace
}  // namespace sky
