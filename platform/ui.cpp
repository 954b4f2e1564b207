/*
 * Lays out widgets, splits sized text into runs, keeps slider values in range, and resolves and
 * runs the bindings behind buttons. A rect is found by walking up the parents to a canvas and
 * placing each RectTransform on the way back down. A button event passes through its binding list
 * to Binding::invoke, which runs a callback or an operation under the world's guard. Bindings from
 * content are read in two steps: names and argument at once, the target object in a deferred step.
 * Canvases and buttons keep themselves in live lists while enabled, and the shortcut lookup
 * searches the buttons' list.
 */
#include "platform/ui.hpp"

#include <algorithm>
#include <cmath>

#include "platform/live_list.hpp"
#include "platform/log.hpp"

namespace sky {

namespace {

std::string shown(const Json& j) {
    std::string s = j.dump();
    // Keeps quoted content within 60 bytes in an error line: the first 57 and three dots.
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// Leaked on purpose: the world's destructor disables components after other statics are gone.

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters are folded, so "escape" matches "Escape" whatever the locale; other
        // bytes must be equal.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// "<size=N>" at text[i]: its length and N, or 0.
size_t size_tag_at(std::string_view text, size_t i, int& size) {
    constexpr std::string_view open = "<size=";
    if (text.substr(i, open.size()) != open) return 0;
    size_t j = i + open.size();
    int n = 0, digits = 0;
    // The digit limit keeps n from overflowing on a long row of digits. "<size=1000>" reads four
    // digits and is refused below; "<size=035>" passes as 35.
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && digits < 4) {
        n = n * 10 + (text[j] - '0');
        ++j;
        ++digits;
    }
    if (digits == 0 || digits > 3 || n < 1 || j >= text.size() || text[j] != '>') return 0;
    size = n;
    // The length counts the closing bracket, so the caller can step over the whole tag:
    // "<size=35>" gives 9.
    return j + 1 - i;
}

}  // namespace

void FieldCodec<Vec2>::read(const Json& j, Vec2& out, BuildContext& ctx, const std::string& ptr,
                            const char*) {
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
        double x = j[0].get<double>(), y = j[1].get<double>();
        // Checked as doubles, because converting a double beyond float's range is undefined. NaN
        // fails these comparisons as well. On an error `out` keeps its earlier value.
        if (x >= -1e30 && x <= 1e30 && y >= -1e30 && y <= 1e30) {
            out = {static_cast<float>(x), static_cast<float>(y)};
            return;
        }
    }
    ctx.error(ptr, "expected " + expected() + ", got " + shown(j));
}

// ---------------------------------------------------------------- canvas and layout

float Canvas::scale_for(Vec2 screen) const {
    if (reference_resolution.x <= 0 || reference_resolution.y <= 0) return 1.0f;
    // The smaller ratio lets the whole reference fit. For a 1280x720 reference, a 2560x1080 screen
    // gives min(2, 1.5) = 1.5, and size_for then gives about 1707x720 units.
    float s = std::min(screen.x / reference_resolution.x, screen.y / reference_resolution.y);
    // A screen with a zero side would give 0, and size_for divides by this result.
    return s > 0 ? s : 1.0f;
}

Vec2 Canvas::size_for(Vec2 screen) const {
    float s = scale_for(screen);
    return {screen.x / s, screen.y / s};
}

const std::vector<Canvas*>& Canvas::live() { return live_list<Canvas>(); }
// Removal here as well as in on_disable keeps a destroyed canvas from staying in the list as a
// dangling pointer.
Canvas::~Canvas() { remove_live(this); }
void Canvas::on_enable() { add_live(this); }
void Canvas::on_disable() { remove_live(this); }

Rect RectTransform::rect_in(const Rect& parent) const {
    Vec2 origin{parent.x, parent.y}, span{parent.width, parent.height};
    Vec2 lo = origin + scale(span, anchor_min);
    Vec2 hi = origin + scale(span, anchor_max);
    // The size is added to the anchors' span, so it may be negative for a margin. With anchors 0
    // and 1 across a parent 1280 wide, size -40 gives a width of 1240; with pivot 0.5 and no
    // offset the pivot lands at 640 and the left edge at 640 - 620 = 20.
    Vec2 own = (hi - lo) + size;
    Vec2 at = lo + scale(hi - lo, pivot) + anchored_position;  // where the pivot lands
    Vec2 corner = at - scale(own, pivot);
    return {corner.x, corner.y, own.x, own.y};
}

namespace {
Rect area_of(const SceneObject* o, Vec2 canvas_size) {
    // Both sides must be positive for the given size to count; otherwise the canvas's reference
    // resolution is used, or 1280x720 when the parents end without a canvas.
    bool given = canvas_size.x > 0 && canvas_size.y > 0;
    if (!o) return {0, 0, given ? canvas_size.x : 1280.0f, given ? canvas_size.y : 720.0f};
    // The canvas is tested before the RectTransform, so the walk stops at the nearest canvas and a
    // RectTransform on that same object has no effect.
    if (auto* c = o->get_component<Canvas>()) {
        Vec2 s = given ? canvas_size : c->reference_resolution;
        return {0, 0, s.x, s.y};
    }
    if (auto* rt = o->get_component<RectTransform>())
        return rt->rect_in(area_of(o->parent(), canvas_size));
    return area_of(o->parent(), canvas_size);  // a plain object passes its parent's rect on
}
}  // namespace

Rect RectTransform::canvas_rect(Vec2 canvas_size) const {
    // On the canvas object itself the answer is the canvas's own rect; going through rect_in would
    // lay it out inside whatever lies above the canvas.
    if (object().get_component<Canvas>()) return area_of(&object(), canvas_size);
    return rect_in(area_of(object().parent(), canvas_size));
}

// ---------------------------------------------------------------- text

void parse_rich_text(std::string_view text, int base_size, std::vector<TextRun>& out) {
    // Works in one pass with a stack of enclosing sizes, closing the current run at each accepted
    // tag. With base size 14, "at <size=35>46%</size>" gives "at " in 14 and "46%" in 35. The runs
    // are views, so the parsed string must outlive them.
    out.clear();
    constexpr int kMaxDepth = 16;
    constexpr std::string_view close = "</size>";
    int outer[kMaxDepth];
    int depth = 0, size = base_size;
    size_t run_start = 0, i = 0;
    auto flush = [&](size_t end) {
        // Empty stretches are dropped, so two tags side by side leave no empty run between them.
        if (end > run_start) out.push_back({text.substr(run_start, end - run_start), size});
    };
    while (i < text.size()) {
        if (text[i] == '<') {
            int n = 0;
            // The depth test guards the fixed array: with 16 sizes open, a further opening tag
            // stays in the text as ordinary characters.
            if (size_t len = size_tag_at(text, i, n); len > 0 && depth < kMaxDepth) {
                flush(i);
                outer[depth++] = size;
                size = n;
                i += len;
                run_start = i;
                continue;
            }
            // A closing tag counts only while a size is open, so there is always a saved size to
            // take back.
            if (depth > 0 && text.substr(i, close.size()) == close) {
                flush(i);
                size = outer[--depth];
                i += close.size();
                run_start = i;
                continue;
            }
        }
        ++i;
    }
    // Emits what follows the last tag, or the whole string when it has none.
    flush(text.size());
}

std::string strip_rich_text(std::string_view text) {
    std::vector<TextRun> runs;
    // The base size passed here does not matter, since only the texts of the runs are joined.
    parse_rich_text(text, 1, runs);
    std::string s;
    s.reserve(text.size());
    for (auto& r : runs) s += r.text;
    return s;
}

std::string Text::visible_text() const { return is_rich_text ? strip_rich_text(text) : text; }

void Text::runs(std::vector<TextRun>& out) const {
    if (is_rich_text) return parse_rich_text(text, font_size, out);
    out.clear();
    // This run views the component's own string, as the parsed ones do, so it must not be used
    // after `text` changes.
    if (!text.empty()) out.push_back({text, font_size});
}

// ---------------------------------------------------------------- slider

float Slider::clamp(float v) const {
    // std::clamp is undefined when the upper bound is below the lower one, so a reversed range
    // shrinks to min_value.
    float lo = min_value, hi = std::max(min_value, max_value);
    // Rounding comes before clamping so that it cannot push the value out of range: 2.6 in 0..2.5
    // rounds to 3 and ends as 2.5.
    if (is_whole_numbers) v = std::round(v);
    // NaN would pass through std::clamp unchanged.
    if (std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}

// Clamped again on reading, because the public range fields may have changed since the value was
// stored: 5 stored under a maximum of 10 reads as 3 once the maximum is 3.
float Slider::value() const { return clamp(value_); }
void Slider::set_value(float v) { value_ = clamp(v); }

float Slider::normalized_value() const {
    float span = max_value - min_value;
    return span > 0 ? (value() - min_value) / span : 0.0f;
}

// ---------------------------------------------------------------- bindings

namespace {
bool arg_fits(const Arg& a, ArgKind kind) {
    if (a.is_none()) return true;  // reads as the type's zero, like a binding with no argument
    switch (kind) {
        // An operation without a parameter refuses a given argument instead of ignoring it.
        case ArgKind::None: return false;
        case ArgKind::Bool: return std::holds_alternative<bool>(a.value);
        case ArgKind::Int:
        case ArgKind::Enum: return std::holds_alternative<int32_t>(a.value);
        case ArgKind::Float:
            // A whole number is accepted where a float is wanted, but a float is not accepted for
            // an Int.
            return std::holds_alternative<float>(a.value) ||
                   std::holds_alternative<int32_t>(a.value);
        case ArgKind::String: return std::holds_alternative<std::string>(a.value);
    }
    return false;
}
}  // namespace

Binding Binding::to(Component& target, std::string_view operation, Arg argument) {
    Binding b;
    std::string where = target.object().path();
    const ComponentType* type = target.type();
    const Operation* op = type ? type->operation(operation) : nullptr;
    if (!type) {
        log().error("a binding to " + std::string(operation) + " on " + where +
                    ": the component's type is not registered");
        return b;
    }
    if (!op) {
        log().error("a binding on " + where + ": " + type->name + " has no operation '" +
                    std::string(operation) + "'");
        return b;
    }
    if (!arg_fits(argument, op->arg)) {
        log().error("a binding to " + type->name + "." + op->name + " on " + where +
                    ": its argument should be " + describe(op->arg, op->enum_info));
        return b;
    }
    // Filled in only after every check has passed; the early returns above give a binding with
    // neither operation nor callback, which invoke reports as not bound.
    b.target.reset(&target);
    b.type = type;
    b.operation = op;
    b.argument = std::move(argument);
    b.path = std::move(where);
    return b;
}

Binding Binding::call(std::function<void()> fn) {
    Binding b;
    b.callback = std::move(fn);
    return b;
}

void Binding::invoke(const Component& source, const char* list) const {
    // A callback takes precedence over an operation and is guarded in the name of the source,
    // while an operation is guarded in the name of its target.
    if (callback) return world().guarded(source, list, callback);
    if (!operation)
        return World::report(
            source, list,
            AccessError("a binding to '" + path +
                        "' is not bound (its content error was reported at load)"));
    // The reference is looked up at each call, since the target may be destroyed between binding
    // and use.
    Component* c = target.get();
    if (!c)
        return World::report(
            source, list,
            AccessError(
                std::string(operation->name) + " on " + (type ? type->name : "?") + " at '" + path +
                "': " + (target.handle().is_empty() ? "no target" : "its target is destroyed")));
    const Operation* op = operation;
    world().guarded(*c, list, [&] { op->call(*c, argument); });
}

void FieldCodec<Binding>::read(const Json& j, Binding& out, BuildContext& ctx,
                               const std::string& ptr, const char*) {
    // Cleared first, so a read that fails part way leaves no earlier binding in force.
    out = Binding{};
    if (!j.is_object()) return ctx.error(ptr, "expected " + expected() + ", got " + shown(j));
    static const char* keys[] = {"target", "component", "operation", "argument"};
    bool is_clean = true;  // a misspelt key ("arg") must not bind a call with a missing argument
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Keys that begin with "//" pass as comments inside the JSON.
        bool known = it.key().starts_with("//");
        for (auto* k : keys) known = known || it.key() == k;
        if (!known) {
            is_clean = false;
            ctx.error(ptr + "/" + it.key(), "unknown key '" + it.key() +
                                                "' of a binding (keys: target, component, "
                                                "operation, argument)");
        }
    }
    auto text = [&](const char* key) -> const std::string* {
        if (!j.contains(key)) {
            ctx.error(ptr, std::string("a binding needs \"") + key + "\"");
            return nullptr;
        }
        if (!j[key].is_string()) {
            ctx.error(ptr + "/" + key, "expected a text, got " + shown(j[key]));
            return nullptr;
        }
        return &j[key].get_ref<const std::string&>();
    };
    // All three are fetched before any is tested, so one load reports each missing or mistyped
    // key.
    const std::string* target = text("target");
    const std::string* component = text("component");
    const std::string* operation = text("operation");
    if (!target || !component || !operation || !is_clean) return;
    const ComponentType* type = registry().find(*component);
    if (!type) return ctx.error(ptr + "/component", "unknown component type '" + *component + "'");
    const Operation* op = type->operation(*operation);
    if (!op) {
        std::string names;
        for (auto& o : type->operations) names += (names.empty() ? "" : ", ") + std::string(o.name);
        return ctx.error(ptr + "/operation",
                         type->name + " has no operation '" + *operation + "'" +
                             (names.empty() ? " (it has none)" : " (operations: " + names + ")"));
    }
    Arg arg;
    if (j.contains("argument")) {
        std::string why;
        if (!read_arg(j["argument"], op->arg, op->enum_info, arg, why))
            return ctx.error(ptr + "/argument", type->name + "." + op->name + ": " + why);
    }
    out.type = type;
    out.argument = std::move(arg);
    out.path = *target;
    // The deferred step writes through this address and uses `ctx` by reference, so neither the
    // binding nor the context may move or go away before the step has run. The current object is
    // copied now, so the path is resolved from the object being read.
    Binding* slot = &out;
    SceneObject* self = ctx.object;
    ctx.deferred.push_back([slot, self, ptr, type, op, &ctx] {
        SceneObject* o = ctx.resolve_path(slot->path, self);
        if (!o) return ctx.error(ptr + "/target", "no object at path '" + slot->path + "'");
        Component* c = nullptr;
        // The first component of exactly this type is taken when the object has several.
        for (auto& comp : o->components())
            if (comp->type() == type) {
                c = comp.get();
                break;
            }
        if (!c)
            return ctx.error(ptr + "/target",
                             "the object at '" + slot->path + "' has no " + type->name);
        slot->target.reset(c);
        slot->operation = op;  // bound only once everything checked out
    });
}

// ---------------------------------------------------------------- button

bool Button::can_receive() const { return is_interactable && is_active_and_enabled(); }

namespace {
void invoke_all(const Button& b, const List<Binding>& list, const char* name) {
    for (size_t i = 0; i < list.size(); ++i) list[i].invoke(b, name);
}
}  // namespace

namespace {
int g_button_depth = 0;  // inside a button's operations: what they click is not heard again

// Lives for as long as a button's bindings run; its destructor lowers the depth again even if one
// throws. When a click on A makes an operation click B, A is met at depth 0 and heard, B at depth
// 1 and not. The listener is called before the bindings, so it hears the input before its effects.
struct HeardInput {
    HeardInput(const Button& b, std::string_view kind) {
        if (g_button_depth == 0 && Button::input_listener) Button::input_listener(b, kind);
        ++g_button_depth;
    }
    ~HeardInput() { --g_button_depth; }
};
}  // namespace

bool Button::click() {
    // Refused input returns before HeardInput is made, so the listener does not hear it either.
    if (!can_receive()) return false;
    HeardInput heard(*this, "click");
    invoke_all(*this, on_click, "onClick");
    return true;
}

bool Button::press() {
    if (!can_receive()) return false;
    HeardInput heard(*this, "press");
    // Set before the bindings run, so they see the button as pressed, and one that disables the
    // button can still clear it through on_disable.
    is_pressed_ = true;
    invoke_all(*this, on_press, "onPress");
    return true;
}

bool Button::release() {
    bool was = can_receive();
    // Cleared even when the button can no longer receive, so one made non-interactable during a
    // press does not stay pressed.
    is_pressed_ = false;
    if (!was) return false;
    HeardInput heard(*this, "release");
    invoke_all(*this, on_release, "onRelease");
    return true;
}

Button* Button::find_by_shortcut(std::string_view key) {
    // An empty key would otherwise match the buttons that have no shortcut.
    if (key.empty()) return nullptr;
    auto& l = live_list<Button>();
    // Walks from the newest entry back; testing before the decrement ends the loop at 0 without
    // the unsigned index wrapping.
    for (size_t i = l.size(); i-- > 0;)
        if (same_key(l[i]->shortcut, key) && l[i]->can_receive()) return l[i];
    return nullptr;
}

const std::vector<Button*>& Button::live() { return live_list<Button>(); }

Button::~Button() { remove_live(this); }
void Button::on_enable() { add_live(this); }
void Button::on_disable() {
    // A button disabled during a press must not come back still pressed when it is enabled again.
    is_pressed_ = false;
    remove_live(this);
}

}  // namespace sky
