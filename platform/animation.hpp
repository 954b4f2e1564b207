// Animation controllers as data: bool and trigger parameters by name on an Animator component,
// the animation sets that turn them into a figure's poses (content/figures.json), and the pose
// of a jointed figure at the frame's game time. Depends on scene, content and time (trigger
// lifetime is one frame). Headless runs, replays and the window evaluate the same poses; only
// the window draws them. No clips, states or blending live here.
// Triggers: a trigger set during frame N reads as set for the rest of frame N, including that
// frame's render, and is gone when frame N+1 begins (or earlier through reset or consume).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content.hpp"
#include "platform/math.hpp"
#include "platform/scene.hpp"

namespace sky {

// The hero's, a gate's or a person's controller. Content declares its parameter names; using a
// name it does not declare is an error line, once per name, and changes nothing.
class Animator : public Component {
public:
    List<std::string> parameters;  // declared names: "isFlying", "fly", "kick", "hit", ...
    std::string controller;        // which animation set the renderer uses ("hero", "gate")

    void set_bool(std::string_view name, bool value);
    // set_bool for a switch the controller may not declare: an undeclared name is left alone,
    // with no error line. False then.
    bool set_bool_if_declared(std::string_view name, bool value);
    bool get_bool(std::string_view name) const;  // false for an unknown name
    // get_bool for a switch the controller may not declare: false then, with no error line.
    bool get_bool_if_declared(std::string_view name) const;
    // A switch set every frame looks its name up once: its place among `parameters` (-1 when
    // undeclared), which later declarations keep, for set_bool_at (-1 leaves all alone).
    int32_t parameter_index(std::string_view name) const;
    void set_bool_at(int32_t index, bool value);
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    bool is_trigger_set(std::string_view name) const;
    bool consume_trigger(std::string_view name);  // the renderer starts its state: true once
    uint32_t trigger_count(std::string_view name) const;  // set_trigger calls so far

    void declare(std::string_view name);  // adds a parameter (code-built controllers)
    bool has_parameter(std::string_view name) const;

private:
    struct State {
        bool value = false;
        uint64_t trigger_frame = 0;  // frame of the last set_trigger; valid while is_trigger
        bool is_trigger = false;
        uint32_t trigger_count = 0;
    };
    // The state of a declared name, or null after reporting an unknown one.
    State* find(std::string_view name, const char* what) const;

    mutable std::vector<State> states_;          // parallel to `parameters`, sized on first use
    mutable std::vector<std::string> reported_;  // unknown names already reported
};

// What a figure does with its limbs; the renderer knows each pose by name. The first six are
// whole-body poses (the first rule that holds wins, else the figure stands, or walks when it
// moves); the rest lay over them. Jump tucks the legs in the air; Slide leans back on the
// ground, one leg ahead. WindUp draws the right arm back high (a blow about to come); Guard
// crosses the forearms before the face.
enum class FigurePose {
    Run,
    Fly,
    Hover,
    Lie,
    Jump,
    Slide,
    Cast,
    Kick,
    Punch,
    Flinch,
    Wave,
    WindUp,
    Guard
};
inline const EnumInfo& enum_info(FigurePose) {
    static const EnumInfo info{"FigurePose",
                               {{"Run", 0},
                                {"Fly", 1},
                                {"Hover", 2},
                                {"Lie", 3},
                                {"Jump", 4},
                                {"Slide", 5},
                                {"Cast", 6},
                                {"Kick", 7},
                                {"Punch", 8},
                                {"Flinch", 9},
                                {"Wave", 10},
                                {"WindUp", 11},
                                {"Guard", 12}}};
    return info;
}
inline bool is_whole_body(FigurePose p) { return p <= FigurePose::Slide; }

// One line of an animation set: while any Animator parameter of `when` is on (a bool that is
// true, a trigger just set) and none of `unless`, the figure takes `pose`; `hold` keeps it that
// many seconds after (a kick's swing outlasts its one-frame trigger). No `when`: always.
struct PoseRule {
    std::vector<std::string> when, unless;
    FigurePose pose = FigurePose::Run;
    float hold = 0;  // game seconds
};

// The animation sets by Animator controller name, from content/figures.json:
//   {"controllers": {"hero": [{"when": ["isFlying"], "unless": ["IdleFly"], "pose": "Fly"}]}}
// read on the first lookup (and again when the content folder changes). A bad line is reported
// once with its place and left out.
class PoseLibrary {
public:
    const std::vector<PoseRule>* find(std::string_view controller);  // null when unknown
    void clear();

private:
    struct Set {
        std::string controller;
        std::vector<PoseRule> rules;
    };
    std::vector<Set> sets_;
    std::string loaded_dir_;
    bool is_loaded_ = false;
};

PoseLibrary& poses();  // the process's one library

// A procedural figure: joints in a tree, each part hung on one joint. Figure space has the feet
// at the origin, +Z ahead; a positive turn about +X tips a limb's far end back, so a limb
// swings ahead with a negative one.
enum FigureJoint {
    kBody,
    kNeck,
    kShoulderL,
    kElbowL,
    kShoulderR,
    kElbowR,
    kHipL,
    kKneeL,
    kHipR,
    kKneeR,
    kCape,
    kJoints
};

// A figure's pose: per joint a turn about it in its parent's frame, and the whole figure's lift.
struct FigurePoseFrame {
    Vec3 lift{};          // whole-figure offset, metres (bob, lying down)
    Quat joint[kJoints];  // identity at rest
};

// What a figure's pose carries from one frame to the next: its walk cycle, the holds of its
// animation set's rules and its cape's swing. One per figure, kept by whoever evaluates it.
struct FigureTrack {
    uint32_t generation = ~0u;  // the figure's object generation this track follows
    Vec3 at{};                  // where the figure stood at the last evaluation
    double stride = 0;          // radians of the walk cycle
    double hold_until[8] = {};  // game time, per rule of the animation set (the last shared)
    float cape = 6;             // degrees out from the back
};

// The pose of figure `o` this frame, from the Animator on it or above it (the hero's figure is a
// child of the object whose Animator the controls drive) through its controller's animation
// set, at the frame's game time. Advances `track`: call it once a frame per figure. A held rule
// holds in game seconds, so a frozen game (time scale 0) keeps the figure as it stood.
FigurePoseFrame pose_figure(const SceneObject& o, FigureTrack& track);

}  // namespace sky
