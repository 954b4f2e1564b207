/*
 * Turns named animation flags into joint rotations for a figure. Callers set bools and triggers on
 * an Animator; pose_figure finds the nearest Animator upwards, fetches its controller's rules from
 * PoseLibrary and builds one FigurePoseFrame from the matching poses. States sit beside the
 * parameters list by index, and the methods that reach them resize them first when the counts
 * differ. pose_figure also advances the caller's FigureTrack, so call it once per frame per figure
 * with the same track: a second call would see no movement and take a walking figure for a
 * standing one.
 */
#include "platform/animation.hpp"

#include <algorithm>
#include <cmath>

#include "platform/log.hpp"
#include "platform/time.hpp"

namespace sky {

// Each unknown name is logged once per Animator and then fails quietly with null. The pointer goes
// into states_, so it must not be kept across a later resize.
Animator::State* Animator::find(std::string_view name, const char* what) const {
    if (states_.size() != parameters.size()) states_.resize(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] == name) return &states_[i];
    if (std::find(reported_.begin(), reported_.end(), name) == reported_.end()) {
        reported_.emplace_back(name);
        std::string declared;
        for (auto& p : parameters) declared += (declared.empty() ? "" : ", ") + p;
        log().error(
            std::string(type_name()) + " on " + object().path() + ", " + what +
            ": unknown parameter '" + std::string(name) + "' (" +
            (declared.empty() ? std::string("it declares none") : "parameters: " + declared) + ")");
    }
    return nullptr;
}

void Animator::set_bool(std::string_view name, bool value) {
    if (State* s = find(name, "set_bool")) s->value = value;
}

// Works without find so that an undeclared name is no error; the result tells whether anything was
// set.
bool Animator::set_bool_if_declared(std::string_view name, bool value) {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i] != name) continue;
        if (states_.size() != parameters.size()) states_.resize(parameters.size());
        states_[i].value = value;
        return true;
    }
    return false;
}

int32_t Animator::parameter_index(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] == name) return static_cast<int32_t>(i);
    return -1;
}

// Takes an index from parameter_index, whose -1 for an unknown name is ignored here. An index kept
// by the caller stays right only while the order of parameters is unchanged.
void Animator::set_bool_at(int32_t index, bool value) {
    if (index < 0 || static_cast<size_t>(index) >= parameters.size()) return;
    if (states_.size() != parameters.size()) states_.resize(parameters.size());
    states_[static_cast<size_t>(index)].value = value;
}

bool Animator::get_bool(std::string_view name) const {
    const State* s = find(name, "get_bool");
    return s && s->value;
}

bool Animator::get_bool_if_declared(std::string_view name) const {
    // The has_parameter test comes first because get_bool would log an undeclared name.
    return has_parameter(name) && get_bool(name);
}

void Animator::set_trigger(std::string_view name) {
    if (State* s = find(name, "set_trigger")) {
        s->is_trigger = true;
        // The frame stamp makes a trigger expire by itself: set in frame 100, it no longer reads
        // as set in 101, with no reset needed. The count rises whether or not the trigger is
        // consumed.
        s->trigger_frame = time().frame();
        ++s->trigger_count;
    }
}

void Animator::reset_trigger(std::string_view name) {
    if (State* s = find(name, "reset_trigger")) s->is_trigger = false;
}

bool Animator::is_trigger_set(std::string_view name) const {
    const State* s = find(name, "is_trigger_set");
    return s && s->is_trigger && s->trigger_frame == time().frame();
}

bool Animator::consume_trigger(std::string_view name) {
    State* s = find(name, "consume_trigger");
    if (!s || !s->is_trigger || s->trigger_frame != time().frame()) return false;
    // Cleared on the first success, so a second caller in the same frame gets false.
    s->is_trigger = false;
    return true;
}

uint32_t Animator::trigger_count(std::string_view name) const {
    const State* s = find(name, "trigger_count");
    return s ? s->trigger_count : 0;
}

void Animator::declare(std::string_view name) {
    if (has_parameter(name)) return;
    parameters.emplace_back(name);
    states_.resize(parameters.size());
}

bool Animator::has_parameter(std::string_view name) const {
    return std::find(parameters.begin(), parameters.end(), name) != parameters.end();
}

// ---------------------------------------------------------------- animation sets

PoseLibrary& poses() {
    static auto* instance = new PoseLibrary();
    return *instance;
}

void PoseLibrary::clear() {
    sets_.clear();
    loaded_dir_.clear();
    is_loaded_ = false;
}

const std::vector<PoseRule>* PoseLibrary::find(std::string_view controller) {
    // Read on first use and again when content_dir changes. The flag is set before the file is
    // opened, so a missing or broken file is reported once and not retried on each call. A
    // returned pointer is good only until clear or the next reload.
    if (!is_loaded_ || loaded_dir_ != content_dir()) {
        is_loaded_ = true;
        loaded_dir_ = content_dir();
        sets_.clear();
        const std::string file = content_dir() + "/figures.json";
        std::string why;
        auto doc = read_json_file(file, &why);
        if (!doc) {
            log().error(why + "; figures keep a standing pose");
        } else if (!doc->is_object() || !doc->contains("controllers") ||
                   !(*doc)["controllers"].is_object()) {
            log().error(file + "#/controllers: expected {\"controllers\": {NAME: [rules]}}");
        } else {
            const Json& all = (*doc)["controllers"];
            for (auto it = all.begin(); it != all.end(); ++it) {
                if (it.key().starts_with("//")) continue;
                Set set{it.key(), {}};
                const std::string at = file + "#/controllers/" + it.key();
                if (!it.value().is_array()) {
                    log().error(at + ": expected a list of rules, got " +
                                excerpt(it.value().dump(), 60));
                    continue;
                }
                for (size_t i = 0; i < it.value().size(); ++i) {
                    const Json& r = it.value()[i];
                    PoseRule rule;
                    // A missing list is accepted as empty; a list with a non-string entry fails
                    // the whole rule.
                    auto names = [&](const char* key, std::vector<std::string>& out) {
                        if (!r.contains(key)) return true;
                        if (!r[key].is_array()) return false;
                        for (auto& n : r[key]) {
                            if (!n.is_string()) return false;
                            out.push_back(n.get<std::string>());
                        }
                        return true;
                    };
                    const int* pose =
                        r.is_object() && r.contains("pose") && r["pose"].is_string()
                            ? enum_info(FigurePose{}).find(r["pose"].get_ref<const std::string&>())
                            : nullptr;
                    // pose is tested first: it is null when r is not an object, so the later
                    // checks run on an object only. A bad rule is dropped alone and the rest of
                    // the list still counts.
                    bool ok = pose && names("when", rule.when) && names("unless", rule.unless) &&
                              (!r.contains("hold") || r["hold"].is_number());
                    if (!ok) {
                        log().error(at + "/" + std::to_string(i) +
                                    ": expected {\"when\": [parameter, ...], \"unless\": [...], "
                                    "\"pose\": one of " +
                                    enum_info(FigurePose{}).list() + ", \"hold\": seconds}, got " +
                                    excerpt(r.dump(), 60) + "; left out");
                        continue;
                    }
                    rule.pose = static_cast<FigurePose>(*pose);
                    if (r.contains("hold")) rule.hold = r["hold"].get<float>();
                    set.rules.push_back(std::move(rule));
                }
                sets_.push_back(std::move(set));
            }
        }
    }
    for (auto& set : sets_)
        if (set.controller == controller) return &set.rules;
    return nullptr;
}

// ---------------------------------------------------------------- figure poses

FigurePoseFrame pose_figure(const SceneObject& o, FigureTrack& track) {
    FigurePoseFrame p;
    const Animator* an = nullptr;
    for (const SceneObject* at = &o; at && !an; at = at->parent())
        an = at->get_component<Animator>();
    const Vec3 here = o.transform().position();
    Vec3 moved = here - track.at;
    moved.y = 0;
    track.at = here;
    const float step = std::min(length(moved), 1.0f);  // a teleport is no stride
    // The stride is an angle in radians driven by ground covered, so the legs match the distance.
    // Moving 0.5 adds 1.2, and about 2.6 units make a full cycle of both legs. Height was dropped
    // above, so falling swings no legs.
    track.stride += step * 2.4;
    const double now = time().game_time();
    const float t = static_cast<float>(now);
    bool is_whole = false;
    FigurePose base = FigurePose::Run;
    // Bit positions are the FigurePose values, so an overlay's value must stay below 32.
    uint32_t over = 0;  // overlay poses, one bit each
    const std::vector<PoseRule>* rules = an ? poses().find(an->controller) : nullptr;
    if (rules) {
        auto is_on = [&](const std::string& n) {
            // has_parameter comes first so that a rule naming a parameter this Animator lacks
            // reads as off without an error line.
            return an->has_parameter(n) && (an->get_bool(n) || an->is_trigger_set(n));
        };
        for (size_t i = 0; i < rules->size(); ++i) {
            const PoseRule& r = (*rules)[i];
            // One name in when is enough, an empty when matches by itself, and a single name in
            // unless vetoes the match.
            bool on = (r.when.empty() || std::any_of(r.when.begin(), r.when.end(), is_on)) &&
                      std::none_of(r.unless.begin(), r.unless.end(), is_on);
            // The index is clamped to the array; rules from the last slot on share it.
            const size_t slot = std::min(i, std::size(track.hold_until) - 1);
            if (on && r.hold > 0) track.hold_until[slot] = now + r.hold;
            // Keeps a one-frame trigger visible. With hold 0.5, a match at time 10.0 lasts until
            // just before 10.5, even if unless turns on meanwhile, since this test looks at the
            // time only.
            if (!on && r.hold > 0 && track.hold_until[slot] > now) on = true;
            if (!on) continue;
            // Overlays add up, while only the first matching whole-body rule counts, so the order
            // of rules in the file is their priority.
            if (!is_whole_body(r.pose))
                over |= 1u << static_cast<int>(r.pose);
            else if (!is_whole)
                base = r.pose, is_whole = true;
        }
    }
    auto x = [](float deg) { return Quat::angle_axis(deg, Vec3::right()); };
    auto z = [](float deg) { return Quat::angle_axis(deg, Vec3::forward()); };
    float cape = 6;
    // Tested before base, because base starts as Run and means nothing until a rule has set it.
    if (!is_whole) {
        if (step > 0.004f) {  // walking (or chasing): legs keep time with the ground
            float s = std::sin(static_cast<float>(track.stride));
            float c = std::cos(static_cast<float>(track.stride));
            p.joint[kHipL] = x(-25 * s), p.joint[kHipR] = x(25 * s);
            // Negative swings are cut to zero so a knee bends one way only. At c = 1 the left knee
            // is at 35 and the right at 0; at c = -1 they swap.
            p.joint[kKneeL] = x(std::max(0.0f, c) * 35),
            p.joint[kKneeR] = x(std::max(0.0f, -c) * 35);
            p.joint[kShoulderL] = x(20 * s) * z(-5), p.joint[kShoulderR] = x(-20 * s) * z(5);
            p.joint[kElbowL] = p.joint[kElbowR] = x(-20);
            cape = 16;
        } else {  // standing at ease, breathing
            p.lift = {0, 0.006f * std::sin(t * 2), 0};
            p.joint[kShoulderL] = z(-7), p.joint[kShoulderR] = z(7);
            p.joint[kElbowL] = p.joint[kElbowR] = x(-10);
            cape = 5 + 2 * std::sin(t * 1.3f);
        }
    } else if (base == FigurePose::Run) {
        // Running keeps time with the clock, not the ground: 11 radians a second is a cycle of
        // about 0.57 seconds. The absolute sine below lifts the body twice in each, once per leg.
        float s = std::sin(t * 11), c = std::cos(t * 11);
        p.joint[kBody] = x(12);
        p.joint[kHipL] = x(-45 * s), p.joint[kHipR] = x(45 * s);
        p.joint[kKneeL] = x(10 + std::max(0.0f, c) * 70),
        p.joint[kKneeR] = x(10 + std::max(0.0f, -c) * 70);
        p.joint[kShoulderL] = x(45 * s), p.joint[kShoulderR] = x(-45 * s);
        p.joint[kElbowL] = p.joint[kElbowR] = x(-75);
        p.lift = {0, 0.05f * std::fabs(s), 0};
        cape = 45 + 6 * s;
    } else if (base == FigurePose::Fly) {
        p.joint[kBody] = x(78);         // level, head first
        p.joint[kShoulderR] = x(-170);  // one fist ahead
        p.joint[kShoulderL] = x(-10) * z(-8);
        p.joint[kHipL] = x(6 + 4 * std::sin(t * 6)), p.joint[kHipR] = x(2 - 4 * std::sin(t * 6));
        p.joint[kKneeL] = x(12);
        cape = 14 + 5 * std::sin(t * 9);
    } else if (base == FigurePose::Hover) {
        p.lift = {0, 0.08f * std::sin(t * 2.5f), 0};
        p.joint[kShoulderL] = z(-28), p.joint[kShoulderR] = z(28);
        p.joint[kElbowL] = p.joint[kElbowR] = x(-25);
        p.joint[kHipL] = x(-12), p.joint[kHipR] = x(6);
        p.joint[kKneeL] = x(25), p.joint[kKneeR] = x(12);
        cape = 10 + 4 * std::sin(t * 2.5f);
    } else if (base == FigurePose::Jump) {  // legs tucked, arms thrown up
        p.joint[kBody] = x(8);
        p.joint[kHipL] = x(-70), p.joint[kKneeL] = x(95);
        p.joint[kHipR] = x(-35), p.joint[kKneeR] = x(60);
        p.joint[kShoulderL] = x(-150) * z(-12), p.joint[kShoulderR] = x(-150) * z(12);
        p.joint[kElbowL] = p.joint[kElbowR] = x(-20);
        p.lift = {0, 0.1f, 0};
        cape = 35;
    } else if (base == FigurePose::Slide) {  // low and leaning back: one leg flat ahead,
        p.joint[kBody] = x(-60);             // the other knee up, a hand down behind
        p.lift = {0, -0.72f, 0};
        p.joint[kHipR] = x(-25), p.joint[kKneeR] = x(5);
        p.joint[kHipL] = x(-50), p.joint[kKneeL] = x(70);
        p.joint[kShoulderL] = x(90) * z(-20), p.joint[kElbowL] = x(-10);
        p.joint[kShoulderR] = x(-45) * z(10), p.joint[kElbowR] = x(-40);
        p.joint[kNeck] = x(45);  // eyes ahead, not up at the sky
        cape = 10;
    } else if (base == FigurePose::Lie) {  // on the back, one knee up
        p.joint[kBody] = x(-90);
        p.lift = {0, -0.8f, 0};
        p.joint[kHipL] = x(-40), p.joint[kKneeL] = x(70);
        p.joint[kShoulderL] = z(-20), p.joint[kShoulderR] = z(20);
        cape = 0;
    }
    // Overlays go over the base pose in a fixed order, and a later one replaces joints set
    // earlier: Guard takes both arms from Cast, Punch or WindUp, and Wave then takes the right
    // one. Joints no overlay names keep the base pose.
    auto has = [&](FigurePose f) { return (over >> static_cast<int>(f)) & 1u; };
    if (has(FigurePose::Cast)) {
        p.joint[kShoulderL] = x(-88) * z(-6), p.joint[kShoulderR] = x(-88) * z(6);
        p.joint[kElbowL] = p.joint[kElbowR] = Quat::identity();
    }
    if (has(FigurePose::Punch)) {
        p.joint[kShoulderR] = x(-90), p.joint[kElbowR] = Quat::identity();
        p.joint[kShoulderL] = x(-50), p.joint[kElbowL] = x(-100);
    }
    if (has(FigurePose::Kick)) {
        p.joint[kHipR] = x(-88), p.joint[kKneeR] = x(5);
        p.joint[kKneeL] = x(12);
        // Multiplied, not assigned, so the lean adds to the base: a run leaning 12 becomes 2 with
        // a kick, and -18 if a flinch follows.
        p.joint[kBody] = p.joint[kBody] * x(-10);
    }
    if (has(FigurePose::Flinch)) p.joint[kBody] = p.joint[kBody] * x(-20), p.joint[kNeck] = x(-12);
    if (has(FigurePose::WindUp)) {  // the fist drawn back over the shoulder, the body turned
        p.joint[kShoulderR] = x(-160) * z(20), p.joint[kElbowR] = x(-70);
        p.joint[kBody] = p.joint[kBody] * x(8);
    }
    if (has(FigurePose::Guard)) {  // forearms up before the face
        p.joint[kShoulderL] = x(-75) * z(-25), p.joint[kShoulderR] = x(-75) * z(25);
        p.joint[kElbowL] = x(-115), p.joint[kElbowR] = x(-115);
    }
    if (has(FigurePose::Wave)) {
        p.joint[kShoulderR] = z(150);
        p.joint[kElbowR] = z(25 * std::sin(t * 8));
    }
    // The cape follows its target smoothly, as cloth does.
    track.cape += (cape - track.cape) * 0.2f;
    // Each call closes a fifth of the gap: with track.cape at 5 and a target of 45 it goes to 13,
    // then 19.4. The speed thus follows how often the function is called.
    p.joint[kCape] = x(track.cape);
    return p;
}

}  // namespace sky
