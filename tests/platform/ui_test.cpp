// UI widgets: slider range, rich-text markup, button delivery rules, bindings resolved and
// checked at load, layout rects.
#include "platform/ui.hpp"

#include <gtest/gtest.h>

#include "platform/builtin_types.hpp"
#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

// What a screen component does with its buttons, recorded.
struct UiProbe : Component {
    // Operations append here in the order they run, so a test can compare both which bindings
    // fired and their sequence.
    std::vector<std::string> calls;
    Ref<SceneObject> panel;  // left empty: Broken meets an empty reference
    void Mode(std::string name) { calls.push_back("Mode " + name); }
    void Level(int32_t i) { calls.push_back("Level " + std::to_string(i)); }
    void Fly(bool on) { calls.push_back(on ? "Fly on" : "Fly off"); }
    void Ping() { calls.push_back("Ping"); }
    void Broken() {
        // Recorded before panel is used, so the list shows that the operation started even though
        // the empty reference then ends it.
        calls.push_back("Broken");
        panel->set_active(true);
    }
};

struct Ui : ::testing::Test {
    static void SetUpTestSuite() {
        register_platform_types();
        // Scene content finds the probe and its operations by these names, so this must run before
        // any build. An unknown operation's error lists them in the order registered here.
        registry()
            .add<UiProbe>("UiProbe")
            .field("panel", &UiProbe::panel)
            .op("Mode", &UiProbe::Mode)
            .op("Level", &UiProbe::Level)
            .op("Fly", &UiProbe::Fly)
            .op("Ping", &UiProbe::Ping)
            .op("Broken", &UiProbe::Broken);
    }
    void SetUp() override {
        // The world and clock are shared by all tests in the process, so objects or elapsed time
        // from a previous test must not carry over.
        world().clear();
        time().reset();
    }
    void TearDown() override { world().clear(); }

    // Builds a scene with the given button components under /Canvas/Play; returns the problems.
    std::vector<std::string> build(const std::string& button_json) {
        // Play is child 0 of object 1, and the given JSON lands in its components array; the
        // pointers expected by the binding tests depend on this layout.
        std::string text = R"({"objects": [
            {"name": "Menu", "components": [{"type": "UiProbe"}]},
            {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
              {"name": "Play", "components": [)" +
                           button_json + R"(]}]}]})";
        std::vector<std::string> problems;
        build_scene(world(), "test.json", std::make_shared<const Json>(Json::parse(text)), true,
                    false, &problems);
        return problems;
    }
    // Looks the probe up on every call, because a test may clear and rebuild the world. It needs a
    // built scene: the path result is used without a null check.
    UiProbe& menu() { return *world().find_path("/Menu")->get_component<UiProbe>(); }
    Button& play() { return *world().find_path("/Canvas/Play")->get_component<Button>(); }
};

// Covers the three argument kinds, text, whole number and true or false. Two bindings on onClick
// let a test check their order, and make one click count as two calls.
const char* kPowerButton = R"({"type": "Button", "shortcut": "Space",
    "onClick": [{"target": "/Menu", "component": "UiProbe", "operation": "Mode", "argument": "SpiderRescue"},
                {"target": "/Menu", "component": "UiProbe", "operation": "Level", "argument": 3}],
    "onPress": [{"target": "/Menu", "component": "UiProbe", "operation": "Fly", "argument": true}],
    "onRelease": [{"target": "/Menu", "component": "UiProbe", "operation": "Fly", "argument": false}]})";

TEST(Slider, ValueStaysWithinTheRange) {
    // Whole-number sliders round to the nearest: 3.4 gives 3 and 3.5 gives 4. The last three cases
    // are the odd ranges and inputs: an empty range 1..1 holds 1, a reversed range 5..2 gives its
    // min, 5, and NAN also gives the min.
    struct Case {
        float min, max;
        bool whole;
        float set, want;
    } cases[] = {
        {0, 1, false, 0.457f, 0.457f}, {0, 1, false, 1.2f, 1.0f}, {0, 1, false, -3, 0},
        {2, 5, false, 0, 2},           {2, 5, true, 3.4f, 3},     {2, 5, true, 3.5f, 4},
        {0, 10, true, 99, 10},         {1, 1, false, 7, 1},       {5, 2, false, 9, 5},
        {0, 1, false, NAN, 0},
    };
    for (const Case& c : cases) {
        Slider s;
        s.min_value = c.min;
        s.max_value = c.max;
        s.is_whole_numbers = c.whole;
        s.set_value(c.set);
        EXPECT_FLOAT_EQ(s.value(), c.want) << c.min << ".." << c.max << " set " << c.set;
    }
}

TEST(Slider, ABarFilledByStepsEndsAtExactlyOne) {
    // The loading bar adds 0.1 per game second; the scene is let in on value() == 1 exactly.
    Slider s;
    int frames = 0;
    // The frame limit ends the loop if the value never equals 1 exactly, so a failure shows as a
    // failed check and not as a hang.
    while (s.value() != 1.0f && frames < 1000) {
        s.set_value(s.value() + (1.0f / 60.0f) * 0.1f);
        ++frames;
    }
    EXPECT_EQ(s.value(), 1.0f);
    // Each step is 0.1/60, about 0.00167, so 600 steps fill the bar; the margin of 2 allows for
    // float rounding that builds up over the additions.
    EXPECT_NEAR(frames, 600, 2);
    s.set_value(s.value() + 0.5f);
    EXPECT_EQ(s.value(), 1.0f);
}

TEST_F(Ui, SliderValueFromContentIsClampedWhateverTheFieldOrder) {
    // The value 7 comes before the maxValue of 2 that limits it, so clamping cannot depend on the
    // range having been read first.
    std::string text = R"({"objects": [{"name": "Bar", "components": [
        {"type": "Slider", "value": 7, "minValue": 0, "maxValue": 2}]}]})";
    EXPECT_EQ(build_scene(world(), "t.json", std::make_shared<const Json>(Json::parse(text))), 0);
    Slider* s = world().find_path("/Bar")->get_component<Slider>();
    EXPECT_EQ(s->value(), 2.0f);
    s->max_value = 1;  // narrowing the range moves the value with it
    EXPECT_EQ(s->value(), 1.0f);
    EXPECT_FLOAT_EQ(s->normalized_value(), 1.0f);
}

TEST(RichText, MarkupIsStrippedAndSized) {
    // Sizes nest: in the fourth case c is drawn at 30, then closing its tag returns d to 20 and
    // closing the outer one returns e to 14. An unclosed size runs to the end of the text. Tags
    // that are not understood, such as a stray close, a size of abc, 0 or 1000, or an unfinished
    // tag, stay visible as plain text. Markup around nothing gives no runs, not one empty run.
    struct Case {
        const char* text;
        const char* visible;
        std::vector<TextRun> runs;  // base size 14
    } cases[] = {
        {"<size=35>46%</size>", "46%", {{"46%", 35}}},
        {"<size=35>100%</size>", "100%", {{"100%", 35}}},
        {"01:30", "01:30", {{"01:30", 14}}},
        {"a<size=20>b<size=30>c</size>d</size>e",
         "abcde",
         {{"a", 14}, {"b", 20}, {"c", 30}, {"d", 20}, {"e", 14}}},
        {"<size=35>open", "open", {{"open", 35}}},
        {"stray</size>", "stray</size>", {{"stray</size>", 14}}},
        {"<size=abc>x</size>", "<size=abc>x</size>", {{"<size=abc>x</size>", 14}}},
        {"<size=0>x", "<size=0>x", {{"<size=0>x", 14}}},
        {"<size=1000>x", "<size=1000>x", {{"<size=1000>x", 14}}},
        {"<b>bold</b>", "<b>bold</b>", {{"<b>bold</b>", 14}}},
        {"<size=35", "<size=35", {{"<size=35", 14}}},
        {"<size=35></size>", "", {}},
        {"", "", {}},
    };
    // Shared by all the cases on purpose of the check: parse_rich_text must replace earlier runs,
    // or the next comparison would see leftovers.
    std::vector<TextRun> runs;
    for (const Case& c : cases) {
        EXPECT_EQ(strip_rich_text(c.text), c.visible) << c.text;
        parse_rich_text(c.text, 14, runs);
        EXPECT_EQ(runs, c.runs) << c.text;
    }
    Text t;
    t.text = "<size=35>46%</size>";
    EXPECT_EQ(t.visible_text(), "46%");
    t.is_rich_text = false;
    EXPECT_EQ(t.visible_text(), "<size=35>46%</size>");
}

TEST_F(Ui, ButtonCallsItsBindingsInOrder) {
    ASSERT_TRUE(build(kPowerButton).empty());
    EXPECT_TRUE(play().click());
    EXPECT_TRUE(play().press());
    EXPECT_TRUE(play().is_pressed());
    EXPECT_TRUE(play().release());
    EXPECT_EQ(menu().calls,
              (std::vector<std::string>{"Mode SpiderRescue", "Level 3", "Fly on", "Fly off"}));
    // The content says "Space", so this lookup also shows that letter case is ignored.
    EXPECT_EQ(Button::find_by_shortcut("space"), &play());
}

TEST_F(Ui, ButtonThatCannotReceiveDoesNothing) {
    ASSERT_TRUE(build(kPowerButton).empty());
    Button& b = play();
    SceneObject& canvas = *world().find_path("/Canvas");
    // Each case blocks the button by a different route: its own flag, its component's enabled
    // state, and an inactive ancestor.
    struct Case {
        const char* why;
        std::function<void(bool)> block;  // true blocks, false unblocks
    } cases[] = {
        {"not interactable", [&](bool on) { b.is_interactable = !on; }},
        {"component disabled", [&](bool on) { b.set_enabled(!on); }},
        {"parent inactive", [&](bool on) { canvas.set_active(!on); }},
    };
    for (const Case& c : cases) {
        c.block(true);
        EXPECT_FALSE(b.click()) << c.why;
        EXPECT_FALSE(b.press()) << c.why;
        EXPECT_FALSE(b.release()) << c.why;
        // A blocked button is also hidden from the shortcut lookup, so a key press cannot reach
        // it.
        EXPECT_EQ(Button::find_by_shortcut("Space"), nullptr) << c.why;
        EXPECT_TRUE(menu().calls.empty()) << c.why;
        // Undone before the next case, so each cause is tested alone and the click after the loop
        // must work again.
        c.block(false);
    }
    EXPECT_TRUE(b.click());
    EXPECT_EQ(menu().calls.size(), 2u);
}

TEST_F(Ui, BindingProblemsAreContentErrorsWithTheirPointer) {
    // The pointer to the first onClick binding of Play; each case appends the key at fault, or
    // nothing when the binding as a whole is wrong.
    const std::string at = "test.json#/objects/1/children/0/components/0/onClick/0";
    struct Case {
        const char* binding;
        std::string where;
        const char* what;
    } cases[] = {
        {R"({"target": "/Menu", "component": "Nope", "operation": "Ping"})", "/component",
         "unknown component type 'Nope'"},
        {R"({"target": "/Menu", "component": "UiProbe", "operation": "Pong"})", "/operation",
         "UiProbe has no operation 'Pong' (operations: Mode, Level, Fly, Ping, Broken)"},
        {R"({"target": "/Menu", "component": "UiProbe", "operation": "Level", "argument": "3"})",
         "/argument", "expected a whole number within 32 bits"},
        {R"({"target": "/Menu", "component": "UiProbe", "operation": "Ping", "argument": 1})",
         "/argument", "expected no argument"},
        {R"({"target": "/Menu/Gone", "component": "UiProbe", "operation": "Ping"})", "/target",
         "no object at path '/Menu/Gone'"},
        {R"({"target": "/Canvas", "component": "UiProbe", "operation": "Ping"})", "/target",
         "the object at '/Canvas' has no UiProbe"},
        {R"({"component": "UiProbe", "operation": "Ping"})", "", "a binding needs \"target\""},
        {R"({"target": "/Menu", "component": "UiProbe", "operation": "Ping", "arg": 1})", "/arg",
         "unknown key 'arg'"},
        {R"("/Menu.Ping")", "", "expected a binding"},
    };
    for (const Case& c : cases) {
        // Removes the previous case's scene, so the paths find this case's Menu and Play.
        world().clear();
        auto problems = build(std::string(R"({"type": "Button", "onClick": [)") + c.binding + "]}");
        // Stops the test here on a wrong count, because the lines below read problems[0].
        ASSERT_EQ(problems.size(), 1u) << c.binding;
        // rfind with start 0 can match only at the beginning, so this checks that the message
        // starts with the pointer.
        EXPECT_EQ(problems[0].rfind(at + c.where + ": ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.what), std::string::npos) << problems[0];
        // A binding that failed to resolve is never called, and saying so is an error line.
        LogCapture log;
        // The click still returns true: the result says the button accepted it, not that a binding
        // ran.
        EXPECT_TRUE(play().click());
        EXPECT_TRUE(menu().calls.empty());
        EXPECT_TRUE(log.has_error("Button on /Canvas/Play, onClick: ")) << c.binding;
    }
}

TEST_F(Ui, AGoneTargetOrAFailingOperationIsAnErrorLineAndTheRestStillRun) {
    std::string text = R"({"objects": [
        {"name": "Menu", "components": [{"type": "UiProbe", "panel": null}]},
        {"name": "Extra", "components": [{"type": "UiProbe"}]},
        {"name": "Canvas", "children": [{"name": "Play", "components": [{"type": "Button", "onClick": [
            {"target": "/Extra", "component": "UiProbe", "operation": "Ping"},
            {"target": "/Menu", "component": "UiProbe", "operation": "Broken"},
            {"target": "/Menu", "component": "UiProbe", "operation": "Ping"}]}]}]}]})";
    // The null panel loads without a problem; the empty reference matters only when Broken uses
    // it.
    ASSERT_EQ(build_scene(world(), "t.json", std::make_shared<const Json>(Json::parse(text))), 0);
    world().destroy(*world().find_path("/Extra"));
    // A frame runs between destroy and the click, so the binding meets a target that was there at
    // load and is now gone.
    world().run_frame();
    LogCapture log;
    EXPECT_TRUE(play().click());
    EXPECT_TRUE(
        log.has_error("Button on /Canvas/Play, onClick: Ping on UiProbe at '/Extra': "
                      "its target is destroyed"));
    EXPECT_TRUE(log.has_error("UiProbe on /Menu, onClick: panel: empty reference"));
    // Ping here comes from the third binding, which shows that neither failure before it stopped
    // the list. The Ping meant for Extra would have been recorded on Extra's own probe.
    EXPECT_EQ(menu().calls, (std::vector<std::string>{"Broken", "Ping"}));
}

TEST_F(Ui, CodeBuiltBindingsCheckTheOperation) {
    ASSERT_TRUE(build(R"({"type": "Button"})").empty());
    LogCapture log;
    play().on_click.push_back(Binding::to(menu(), "Mode", Arg{std::string("Free")}));
    play().on_click.push_back(Binding::to(menu(), "Mode", Arg{true}));  // wrong kind
    play().on_click.push_back(Binding::to(menu(), "Nope"));
    // Checked before any click, so the errors must come from building the bindings.
    EXPECT_TRUE(log.has_error("its argument should be a text"));
    EXPECT_TRUE(log.has_error("UiProbe has no operation 'Nope'"));
    play().click();
    // All three bindings are in the list, yet only the valid one calls its operation.
    EXPECT_EQ(menu().calls, (std::vector<std::string>{"Mode Free"}));
}

TEST(RectTransform, RectsFollowAnchorsPivotAndSize) {
    const Rect parent{0, 0, 1280, 720};
    // Size is added to the span between the anchors, and the pivot says which point of the rect
    // sits at the anchored position. Centred: 640 - 0.5*200 = 540 and 360 - 0.5*50 = 335.
    // Stretched with size -40: 1280 - 40 = 1240 wide, starting at 20. Pinned to the far corner:
    // 1280 - 10 - 100 = 1170 and 720 - 10 - 40 = 670.
    struct Case {
        Vec2 anchor_min, anchor_max, pivot, position, size;
        Rect want;
    } cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 50}, {540, 335, 200, 50}},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1280, 720}},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}, {20, 20, 1240, 680}},
        {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 40}, {1170, 670, 100, 40}},
        {{0, 0}, {1, 0}, {0.5f, 0}, {0, 20}, {0, 60}, {0, 20, 1280, 60}},
    };
    for (const Case& c : cases) {
        RectTransform rt;
        rt.anchor_min = c.anchor_min;
        rt.anchor_max = c.anchor_max;
        rt.pivot = c.pivot;
        rt.anchored_position = c.position;
        rt.size = c.size;
        EXPECT_EQ(rt.rect_in(parent), c.want);
    }
    Canvas canvas;
    // Twice 1280 by 720 in both directions, hence a scale of 2.
    EXPECT_FLOAT_EQ(canvas.scale_for({2560, 1440}), 2.0f);
    Vec2 portrait = canvas.size_for({720, 1280});  // a portrait screen: the canvas grows tall
    EXPECT_FLOAT_EQ(portrait.x, 1280.0f);
    // The width sets the scale, 720/1280 = 0.5625, so the 1280 pixels of height become about
    // 2275.6 canvas units.
    EXPECT_FLOAT_EQ(portrait.y, 1280.0f * 1280.0f / 720.0f);
}

}  // namespace
