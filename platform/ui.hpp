// UI widgets as components: canvases, rect layout, texts with <size=N> markup, sliders, buttons
// bound to operations in content, images. Depends on scene, content (bindings resolve through
// the registry) and render (colours). Headless keeps the state; the script clicks buttons through
// click/press/release. Nothing here draws, lays out glyphs or reads a mouse: the desktop does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content.hpp"
#include "platform/render.hpp"
#include "platform/scene.hpp"

namespace sky {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
};
constexpr Vec2 scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

template <>
struct FieldCodec<Vec2> {
    static std::string expected() { return "two numbers [x, y]"; }
    static void read(const Json& j, Vec2& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
};

// An axis-aligned rectangle in canvas units; origin at the bottom left, y up.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(Vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool operator==(const Rect&) const = default;
};

// The root of a UI tree; its children lay out in canvas units over the whole screen.
class Canvas : public Component {
public:
    Vec2 reference_resolution{1280, 720};  // canvas units the layout is made for
    int32_t sort_order = 0;                // higher draws on top (ad overlays)

    // Screen pixels per canvas unit so that the reference fits inside a screen of `screen`
    // pixels; size_for is then the canvas's size in units (the spare room widens one axis).
    float scale_for(Vec2 screen) const;
    Vec2 size_for(Vec2 screen) const;
    static const std::vector<Canvas*>& live();  // enabled on active objects, in enable order

    ~Canvas() override;
    void on_enable() override;
    void on_disable() override;
};

// Where a widget sits inside its parent's rect. Anchors and pivot are fractions of the parent
// (0,0 bottom left .. 1,1 top right).
class RectTransform : public Component {
public:
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};        // the point of this rect that anchored_position places
    Vec2 anchored_position{0, 0};  // canvas units from the anchors' pivot point
    Vec2 size{100, 30};            // canvas units added to the anchors' span (the size when
                                   // the anchors meet)

    Rect rect_in(const Rect& parent) const;  // this rect for a given parent rect
    // This rect in its canvas: parents' RectTransforms up to the Canvas, whose rect is its
    // reference resolution (or `canvas_size` when given).
    Rect canvas_rect(Vec2 canvas_size = {0, 0}) const;
};

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
inline const EnumInfo& enum_info(TextAlignment) {
    static const EnumInfo info{"TextAlignment",
                               {{"UpperLeft", 0},
                                {"UpperCenter", 1},
                                {"UpperRight", 2},
                                {"MiddleLeft", 3},
                                {"MiddleCenter", 4},
                                {"MiddleRight", 5},
                                {"LowerLeft", 6},
                                {"LowerCenter", 7},
                                {"LowerRight", 8}}};
    return info;
}

// One stretch of rich text in one size; `text` points into the parsed string.
struct TextRun {
    std::string_view text;
    int size;  // points
    bool operator==(const TextRun&) const = default;
};

// Rich text markup: "<size=N>...</size>" (N a whole number 1..999, nestable) sets the size of
// what it encloses; a tag that is not exactly that, or a stray "</size>", is shown as written.
// An unclosed <size=N> runs to the end.
void parse_rich_text(std::string_view text, int base_size, std::vector<TextRun>& out);
std::string strip_rich_text(std::string_view text);  // the characters a reader sees

// A text field: the HUD clock, the score, the loading percentage, the briefing.
class Text : public Component {
public:
    std::string text;        // as set, markup included ("<size=35>46%</size>")
    int32_t font_size = 14;  // points outside any <size> markup
    Color color{0.1f, 0.1f, 0.1f, 1.0f};
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool is_rich_text = true;  // false shows the markup as written

    std::string visible_text() const;            // text without markup ("46%")
    void runs(std::vector<TextRun>& out) const;  // sized runs for the renderer; reuses `out`
};

// A value within a range: the loading bars. The value always lies within the range.
class Slider : public Component {
public:
    float min_value = 0.0f;
    float max_value = 1.0f;
    bool is_whole_numbers = false;  // rounds the value to the nearest whole number

    float value() const;             // clamped to [min_value, max_value] (min_value when max < min)
    void set_value(float value);     // clamps and rounds as above, like dragging the handle
    float normalized_value() const;  // 0..1 along the range; 0 for an empty range

private:
    friend void register_platform_types();
    float clamp(float v) const;
    float value_ = 0.0f;
};

// A call bound in content: {"target": "/Path", "component": "Main_Menu", "operation": "Mode",
// "argument": "SpiderRescue"}, resolved and checked at load. Code-built buttons (overlays) can
// set `callback` instead.
struct Binding {
    Ref<Component> target;
    const ComponentType* type = nullptr;
    const Operation* operation = nullptr;  // null: not bound (the content error said why)
    Arg argument;
    std::string path;                // the target's path as written, for error lines
    std::function<void()> callback;  // a code-built binding; used when set

    // A binding to an operation of a registered component, by name; an unknown name is an error
    // line and gives an unbound binding.
    static Binding to(Component& target, std::string_view operation, Arg argument = {});
    static Binding call(std::function<void()> fn);
    bool is_bound() const { return callback || operation; }
    // Calls it. A destroyed target or a failing operation is an error line naming `source` and
    // `list` ("Button on /Canvas/Play, onClick: ..."), never a crash.
    void invoke(const Component& source, const char* list) const;
};

template <>
struct FieldCodec<Binding> {
    static std::string expected() {
        return "a binding {\"target\": PATH, \"component\": TYPE, \"operation\": NAME, "
               "\"argument\": VALUE}";
    }
    static void read(const Json& j, Binding& out, BuildContext& ctx, const std::string& ptr,
                     const char* name);
};

// A button. click/press/release call their bindings in order only while the button is
// interactable, its component enabled and its object active in the hierarchy; otherwise they
// do nothing and return false. The front ends and the headless script use exactly these.
class Button : public Component {
public:
    bool is_interactable = true;
    List<Binding> on_click;    // a tap: press and release on the button
    List<Binding> on_press;    // the finger goes down (power buttons)
    List<Binding> on_release;  // the finger comes up
    std::string shortcut;      // desktop key name: "Enter", "Escape", "Space", "K"; empty none

    bool click();
    bool press();
    bool release();
    // Hears every click, press and release a button takes from outside ("click", "press",
    // "release"); those a button's own operations cause are not heard again (the replay
    // recorder listens).
    static inline std::function<void(const Button&, std::string_view kind)> input_listener;
    bool is_pressed() const { return is_pressed_; }  // between a delivered press and release
    bool can_receive() const;  // interactable, enabled, active in the hierarchy

    // The live, interactable button with this shortcut that was enabled last (the top panel's).
    static Button* find_by_shortcut(std::string_view key);
    // Every enabled button on an active object, in enable order (the autoplayer reads the screen).
    static const std::vector<Button*>& live();

    ~Button() override;
    void on_enable() override;
    void on_disable() override;

private:
    bool is_pressed_ = false;
};

// A picture: a panel background, an icon, a health bar. `enabled` is the component flag that
// the fly button hides.
class Image : public Component {
public:
    Color color;  // tint; white shows the sprite as drawn
    // A name the renderer knows: "round", "frame", "arrow", "tick", "lock", "band" (a shade whose
    // left and right quarters and top and bottom tenths fade out), "edge" (a glow round the
    // whole screen, faded inward, wherever the image stands), or an icon ("bolt",
    // "beam", "boot", "chevrons", "up", "down", "bars", "cross", "heart", "coin", "figure",
    // "siren", "brake");
    // empty is a box.
    std::string sprite;
    float fill_amount = 1.0f;  // 0..1 of the width drawn, for bars
};

}  // namespace sky
