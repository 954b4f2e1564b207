// Scene objects, components, transforms and the world that holds them: the scene hierarchy,
// the component lifecycle, finding objects, copies, delayed destruction, the kept set and scene
// loading. Depends on math, time, log and routine. Physics, drawing and the libraries' events
// do their work in the frame's phases (FramePhase); content parsing comes in through the
// builder and copiers installed by content.hpp. This header knows nothing of them.
//
// Lifecycle (pinned by tests/platform/lifecycle_test.cpp):
//   wake     once, the first time the object is active in the hierarchy, before enable
//   enable   each time the component becomes active and enabled; disable on the reverse
//   start    once, in the frame's start phase, before the component's first frame callback
//   frame    the one order of a frame is FramePhase below: its values and the world's steps
//            between them
// Activation inside a callback takes effect at once for the hierarchy.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/assert.hpp"
#include "platform/fallbacks.hpp"
#include "platform/math.hpp"
#include "platform/routine.hpp"
#include "platform/slot_pool.hpp"

namespace sky {

class SceneObject;
class Component;
class Collider;
class World;
struct ComponentType;
struct Operation;
struct SceneSource;

// A checked access that failed: an empty reference, a destroyed target or an index outside a
// list. Thrown by Ref and checked_at; the frame loop turns it into an error line naming the
// component and ends that callback.
class AccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every Ref goes through these (inline below: a Ref's use is one generation check).
inline SceneObject* resolve_object(Handle h);
inline Component* resolve_component(Handle h);
[[noreturn]] void throw_access_error(const char* field, bool is_empty);

// What the scene asks of the component registry; content.cpp, which holds the registry,
// defines them.
const ComponentType* registered_type(const std::type_info& type);  // null when unregistered
std::string_view name_of(const ComponentType& type);
const Operation* operation_of(const ComponentType& type, std::string_view name);  // or null
const char* name_of(const Operation& op);
void call_without_argument(const Operation& op, Component& target);

// Non-owning reference to a scene object (T = SceneObject) or a component of type T that knows
// when its target is gone. Content fields of reference type are Refs; `field` names the content
// field for error lines.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* target) { reset(target); }  // NOLINT: a raw pointer converts

    void reset(T* target);
    void reset(T* target, const char* field_name) {  // names it for error lines too
        reset(target);
        field = field_name;
    }
    T* get() const;  // null when empty or destroyed
    bool is_valid() const { return get() != nullptr; }
    explicit operator bool() const { return is_valid(); }
    T& operator*() const { return checked(); }
    T* operator->() const { return &checked(); }
    T& checked() const;  // throws AccessError when empty or destroyed
    bool operator==(const Ref& o) const { return handle_ == o.handle_; }

    const char* field = nullptr;  // content field name, for error lines
    Handle handle() const { return handle_; }

private:
    Handle handle_{};
};

// A list from content; at() reports an index outside the list as an AccessError.
template <class T>
struct List : std::vector<T> {
    using std::vector<T>::vector;
    const char* field = nullptr;
    T& at(long long i) { return this->operator[](check(i)); }
    const T& at(long long i) const { return this->operator[](check(i)); }

private:
    size_t check(long long i) const {
        if (i < 0 || static_cast<size_t>(i) >= this->size())
            throw AccessError(std::string(field ? field : "list") + "[" + std::to_string(i) +
                              "]: index outside the list of " + std::to_string(this->size()));
        return static_cast<size_t>(i);
    }
};

enum class Space { Self, World };

// Told when a watched transform's world pose may have changed: a write to it or to an ancestor,
// or a new parent. Physics keeps the objects it must bring up to date this way rather than
// looking at every one of them each step.
class TransformWatcher {
public:
    virtual void transform_moved(int32_t key) = 0;

protected:
    ~TransformWatcher() = default;
};

// Position, rotation and scale of a scene object relative to its parent; world values derived.
class Transform {
public:
    Vec3 local_position() const { return local_position_; }
    Quat local_rotation() const {
        if (owed_spins_) settle_spins();
        return local_rotation_;
    }
    Vec3 local_scale() const { return local_scale_; }
    void set_local_position(Vec3 p);
    void set_local_rotation(Quat r);
    void set_local_scale(Vec3 s);
    Vec3 local_euler_angles() const { return local_rotation().euler_angles(); }
    void set_local_euler_angles(Vec3 deg) { set_local_rotation(Quat::euler(deg)); }
    // Turns about its own axes by `turn`, as set_local_rotation(local_rotation() * turn) would,
    // the product worked out when the rotation is next read (to the same bits): a wheel turned
    // every frame that only the window looks at costs a count until it is drawn.
    void spin(Quat turn);

    // World values are cached; a write to this transform or an ancestor's marks them stale.
    Vec3 position() const {  // world position
        if (is_world_stale_) refresh_world();
        return world_position_;
    }
    void set_position(Vec3 p);
    Quat rotation() const {  // world rotation
        if (is_world_stale_) refresh_world();
        return world_rotation_;
    }
    void set_rotation(Quat r);
    // Moves to a world position, then turns to what `turn` gives (a std::optional<Quat>, empty
    // to keep the rotation) for the position it lands on, which the parent's round trip can
    // move in the last bits: as set_position then set_rotation, in one write.
    template <class Turn>
    void move_and_turn(Vec3 world_pos, Turn&& turn);
    Vec3 euler_angles() const { return rotation().euler_angles(); }  // world, degrees
    void set_euler_angles(Vec3 deg) { set_rotation(Quat::euler(deg)); }
    Vec3 lossy_scale() const {
        if (is_world_stale_) refresh_world();
        return world_scale_;
    }

    void translate(Vec3 d, Space space = Space::Self);       // Self: along own axes
    void rotate(Vec3 euler_deg, Space space = Space::Self);  // Self: about own axes
    void rotate(Vec3 axis, float deg, Space space = Space::Self);
    void rotate_around(Vec3 point, Vec3 axis, float deg);  // orbit a world point
    void look_at(Vec3 target, Vec3 up = Vec3::up());       // +Z towards target

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 transform_point(Vec3 local) const;          // own space to world
    Vec3 inverse_transform_point(Vec3 world) const;  // world to own space
    Quat turn_to_world(Quat local) const;            // a turn in own space, seen from the world
    Quat turn_from_world(Quat world) const;          // and back

    uint32_t version() const { return version_; }  // bumps on every write to this transform
    // Its world values are exactly the origin, no turn and unit scale (a group under a root).
    bool is_world_identity() const {
        if (is_world_stale_) refresh_world();
        return is_world_identity_;
    }
    SceneObject& object() const { return *owner_; }

    // One watcher at a time (null for none), told with its key. It hears a move once until it
    // reads a world value again (position, rotation or lossy_scale).
    void set_watcher(TransformWatcher* watcher, int32_t key) {
        watcher_ = watcher;
        watch_key_ = key;
    }

private:
    friend class SceneObject;
    void touch();
    void mark_stale();  // this one and, unless already stale, its subtree
    void refresh_world() const;
    void note_world_identity() const;
    void settle_spins() const;  // the owed turns applied, one after another
    SceneObject* owner_ = nullptr;
    Vec3 local_position_{};
    mutable Quat local_rotation_{};  // mutable: a read applies the owed spins
    mutable uint32_t owed_spins_ = 0;
    Quat spin_turn_{};
    Vec3 local_scale_ = Vec3::one();
    uint32_t version_ = 0;
    int32_t watch_key_ = -1;
    TransformWatcher* watcher_ = nullptr;
    // A stale transform's subtree is stale too, so marking stops at the first stale one.
    mutable bool is_world_stale_ = true;
    mutable Vec3 world_position_{};
    mutable Quat world_rotation_{};
    mutable Vec3 world_scale_ = Vec3::one();
    mutable bool is_world_identity_ = false;
};

// Through an identity parent (Transform::is_world_identity) a point or a turn comes out as it
// went in, to the bit, except a -0, which the full product can turn into +0, and an infinity,
// which it turns into NaN: those are worked out in full.
inline bool passes_unchanged(float v) {
    const uint32_t bits = bit_cast<uint32_t>(v);
    return bits != 0x80000000u && (bits & 0x7f800000u) != 0x7f800000u;
}
inline bool passes_unchanged(Vec3 v) {
    return passes_unchanged(v.x) && passes_unchanged(v.y) && passes_unchanged(v.z);
}
inline bool passes_unchanged(Quat q) {
    return passes_unchanged(q.x) && passes_unchanged(q.y) && passes_unchanged(q.z) &&
           passes_unchanged(q.w);
}

inline Quat Transform::turn_to_world(Quat local) const {
    return is_world_identity() && passes_unchanged(local) ? local : rotation() * local;
}
inline Quat Transform::turn_from_world(Quat world) const {
    return is_world_identity() && passes_unchanged(world) ? world : rotation().inverse() * world;
}

// Callback kinds a component type implements; the engine lists a component only where it has
// something to call.
enum CallbackBits : uint32_t {
    kFrameBit = 1u << 0,
    kLateFrameBit = 1u << 1,
    kPhysicsStepBit = 1u << 2,
    kTriggerEnterBit = 1u << 3,
    kTriggerStayBit = 1u << 4,
    kTriggerExitBit = 1u << 5,
    kCollisionEnterBit = 1u << 6,
    kContactBits = kTriggerEnterBit | kTriggerStayBit | kTriggerExitBit | kCollisionEnterBit,
};

// The base of every behaviour attached to a scene object.
class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    SceneObject& object() const {  // the object it is on
        SKY_ASSERT(object_, "a component is used before it is added to an object");
        return *object_;
    }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool is_active_and_enabled() const;
    bool has_started() const { return started_; }
    Handle handle() const { return handle_; }
    const ComponentType* type() const { return type_; }
    // The contact callbacks it overrides (kTriggerEnterBit...): physics calls only those.
    uint32_t contact_bits() const { return callbacks_ & kContactBits; }
    std::string_view type_name() const;

    // Timed routines owned by this component; the first pass runs inside the call.
    void start_routine(Routine routine);
    void stop_all_routines();
    // A call of one of this component's registered operations after delay game seconds.
    void call_later(std::string_view operation, float delay);
    void cancel_delayed_calls();  // drops every pending delayed call of this component

    // Lifecycle callbacks; override what the component needs.
    virtual void on_wake() {}
    virtual void on_enable() {}
    virtual void on_start() {}
    virtual void on_frame() {}
    virtual void on_physics_step() {}
    virtual void on_late_frame() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}
    virtual void on_trigger_enter(Collider&) {}
    virtual void on_trigger_stay(Collider&) {}
    virtual void on_trigger_exit(Collider&) {}
    virtual void on_collision_enter(Collider&) {}

private:
    friend class SceneObject;
    friend class World;
    SceneObject* object_ = nullptr;
    const ComponentType* type_ = nullptr;
    Handle handle_{};
    uint32_t callbacks_ = 0;
    bool enabled_ = true;
    bool woken_ = false;
    bool is_enabled_called_ = false;  // enable ran and disable has not
    bool started_ = false;
    bool start_pending_ = false;
    int32_t list_slot_[3] = {-1, -1, -1};  // place in the world's frame/late/physics lists
    RoutineList routines_;                 // its live routines
};

// Which callbacks T overrides, found at compile time.
template <class T>
constexpr uint32_t callback_bits_of() {
    uint32_t bits = 0;
    if constexpr (!std::is_same_v<decltype(&T::on_frame), void (Component::*)()>) bits |= kFrameBit;
    if constexpr (!std::is_same_v<decltype(&T::on_late_frame), void (Component::*)()>)
        bits |= kLateFrameBit;
    if constexpr (!std::is_same_v<decltype(&T::on_physics_step), void (Component::*)()>)
        bits |= kPhysicsStepBit;
    using ContactCallback = void (Component::*)(Collider&);
    if constexpr (!std::is_same_v<decltype(&T::on_trigger_enter), ContactCallback>)
        bits |= kTriggerEnterBit;
    if constexpr (!std::is_same_v<decltype(&T::on_trigger_stay), ContactCallback>)
        bits |= kTriggerStayBit;
    if constexpr (!std::is_same_v<decltype(&T::on_trigger_exit), ContactCallback>)
        bits |= kTriggerExitBit;
    if constexpr (!std::is_same_v<decltype(&T::on_collision_enter), ContactCallback>)
        bits |= kCollisionEnterBit;
    return bits;
}

// The holders of one name or tag in scene order, and the first active one of them while it is
// known. Switching a holder on keeps it known; switching the first one off makes the next
// lookup look again.
struct IndexEntry {
    std::vector<SceneObject*> list;
    mutable SceneObject* first_active = nullptr;
    mutable bool is_first_known = false;
    // The active ones of `list`, in its order, once asked for; from then on kept as they switch.
    mutable std::vector<SceneObject*> active;
    mutable bool is_active_kept = false;
    void switched(SceneObject& o, bool is_active);
};

// find_with_tag for a tag asked for every frame: its name is looked up on the first call only.
class TagLookup {
public:
    explicit TagLookup(std::string_view tag) : tag_(tag) {}
    SceneObject* find() const;

private:
    std::string tag_;
    mutable const IndexEntry* entry_ = nullptr;
};

// A node of the scene hierarchy: name, tag, own active flag, parent, ordered children, a
// transform and components.
class SceneObject {
public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& name() const { return name_; }
    void set_name(std::string name);
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag);
    bool has_tag(std::string_view tag) const { return tag_ == tag; }

    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool active);  // wake/enable/disable of the subtree run inside the call

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    SceneObject* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    void set_parent(SceneObject* parent, bool keep_world = true);
    SceneObject* find(std::string_view path) const;  // slash path below this object, inactive too
    std::string path() const;                        // "/Root/Child"

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // Adds a component; its wake/enable run at once when the object is active.
    template <class T, class... Args>
    T& add_component(Args&&... args);
    Component& add_component(std::unique_ptr<Component> c, const ComponentType* type,
                             uint32_t callbacks);
    template <class T>
    T* get_component() const;  // first component of type T, or null
    // The first component of type T, or an AccessError "WHAT: no such component on '/Path'"
    // that ends the calling callback with an error line.
    template <class T>
    T& require_component(const char* what) const;
    template <class T>
    T* get_component_in_children() const;  // own first, then children depth first (active ones)
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    uint32_t contact_bits() const { return contact_bits_; }  // its components' together
    Component* get_component(std::string_view type_name) const;

    Handle handle() const { return handle_; }
    uint64_t order() const { return order_; }  // creation serial: load order, then copies
    bool is_kept() const { return kept_; }
    bool is_destroyed() const { return destroyed_; }
    const SceneSource* source() const { return source_.get(); }  // the content it was built from
    void set_source(std::shared_ptr<const SceneSource> s) { source_ = std::move(s); }

private:
    friend class World;
    friend class Transform;
    friend class Component;
    explicit SceneObject(World& world) : world_(&world) { transform_.owner_ = this; }
    void update_hierarchy_active(bool parent_active);
    void run_wake_enable();
    [[noreturn]] void throw_missing_component(const char* what) const;

    World* world_;
    std::string name_, tag_ = "Untagged";
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool kept_ = false;
    bool destroyed_ = false;
    bool in_scene_ = false;  // built and attached; before that nothing is woken
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    // A component is never taken off its object (it goes with it) and new ones go last, so the
    // first of a type, once found, stays the first: the last few types asked for are kept.
    // "None" stands while no component was added since. A hero is asked for about six types a
    // frame by its own and other components: fewer slots would drop each before it is asked again.
    struct Lookup {
        const void* type = nullptr;
        void* found = nullptr;
        size_t count = 0;  // components when it was looked up
    };
    mutable std::array<Lookup, 8> lookups_{};
    mutable uint8_t next_lookup_ = 0;
    uint32_t contact_bits_ = 0;
    Handle handle_{};
    uint64_t order_ = 0;
    IndexEntry* name_entry_ = nullptr;  // its entries in the world's name and tag indexes
    IndexEntry* tag_entry_ = nullptr;
    std::shared_ptr<const SceneSource> source_;
};

// An asynchronous scene load: polled by the caller every frame.
class SceneLoad {
public:
    const std::string& scene_name() const { return name_; }
    float progress() const { return progress_; }  // 0 to 0.9 while held, 1 when done
    bool is_done() const { return done_; }
    bool allow_activation = true;  // false holds the load at 0.9

private:
    friend class World;
    std::string name_;
    float progress_ = 0;
    bool done_ = false;
    double started_real_ = 0;
    double min_seconds_ = 0;
    struct Worker;
    std::shared_ptr<Worker> worker_;
};

// The frame, in order: the one list of it (World::run_frame runs exactly this). Each phase is
// where an engine service or a front end does its work; each has one owner, who sets its work
// (World::set_phase), and an empty phase is skipped. The world's own steps sit between them.
// A held frame (a game paused from outside) runs FrameBegin to Replay, Render and the last
// steps only.
enum class FramePhase : uint8_t {
    FrameBegin,  // the frame begins (a replay's recorder marks what comes as this frame's)
    Settings,    // the player's settings applied when they changed (volumes, window)
    AdNetwork,   // the simulated ad network posts the events that are due
    MainThread,  // the main-thread queue runs what libraries posted (ad events)
    Input,       // the front end's window events and real input
    Replay,      // a replay's recorder notes this frame's input, or its player plays it
    // The world: background scene loads move on; then the physics steps the scaled time asks
    // for (at most World::max_physics_steps), each the components' on_physics_step, then:
    PhysicsStep,      // one fixed step of the simulation (World::fixed_step game seconds)
    PhysicsContacts,  // the trigger and collision callbacks of that step
    // The world: pending starts, on_frame, the routines and delayed calls that are due,
    // on_late_frame.
    Render,  // drawing and sound
    // The world: destroyed objects removed, a scene load applied.
    EndOfFrame,  // saved values committed
    FrameDone,   // the frame is whole (a replay's recorder closes it)
};
inline constexpr size_t kFramePhaseCount = 11;

// What the trace and the front end hear of the world.
struct WorldListeners {
    std::function<void(const std::string&)> scene_changed;          // a scene became current
    std::function<void(const SceneObject&, bool)> object_switched;  // own active flag changed
};

// Builds a scene from its content. Installed by the content loader.
using SceneBuilder = std::function<bool(World&, const std::string& scene_name,
                                        const std::shared_ptr<const void>& parsed)>;
using SceneParser = std::function<std::shared_ptr<const void>(const std::string& scene_name)>;
using SourceCopier = std::function<SceneObject*(const SceneSource&, Vec3, Quat, SceneObject*)>;
using PrototypeCopier = std::function<SceneObject*(std::string_view, Vec3, Quat)>;

// Everything that lives: the current scene's objects and the kept set, the frame loop.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Creates an object at the root of the current scene (or below parent). Its components'
    // wake runs when it is first active in the hierarchy.
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    // Destroys the object and its subtree at the end of the frame in which delay game seconds
    // have passed (0 = this frame).
    void destroy(SceneObject& object, float delay = 0);
    // A copy of an object built from content, at a world position and rotation.
    SceneObject* copy(const SceneObject& original, Vec3 position, Quat rotation,
                      SceneObject* parent = nullptr);
    // A copy of a prototype from content/prototypes/.
    SceneObject* copy_prototype(std::string_view name, Vec3 position, Quat rotation);

    SceneObject* find(std::string_view name) const;          // first active object by name
    SceneObject* find_with_tag(std::string_view tag) const;  // first active object by tag
    // A tag asked for every frame finds its holders here once (TagLookup); the entry is made if
    // no object holds the tag yet and, like every entry, kept for good.
    const IndexEntry& tag_entry(std::string_view tag);
    SceneObject* find_with_tag(const IndexEntry& tag) const { return first_active(tag); }
    // The first active object by tag, or an AccessError "the object tagged "TAG": none is active".
    SceneObject& require_with_tag(std::string_view tag) const;
    const std::vector<SceneObject*>& objects_with_tag(std::string_view tag) const;  // all, in order
    // The active ones, in the same order, without a walk over the rest; switching objects
    // changes the list, so it is read, not held across a switch.
    const std::vector<SceneObject*>& active_objects_with_tag(std::string_view tag) const;
    SceneObject* find_path(std::string_view path) const;  // "/Root/Child": scene or kept
    const std::vector<SceneObject*>& roots() const { return roots_; }
    const std::vector<SceneObject*>& kept_roots() const { return kept_roots_; }
    size_t object_count() const { return object_slots_.live(); }
    void keep(SceneObject& object);  // moves it (as a root) into the kept set

    // Scenes. Names come from the build list; an unknown name is an error line and changes
    // nothing.
    void set_build_list(std::vector<std::string> scenes) { build_list_ = std::move(scenes); }
    const std::vector<std::string>& build_list() const { return build_list_; }
    bool has_scene(std::string_view name) const;
    const std::string& current_scene() const { return current_scene_; }
    bool load_scene(std::string_view name);  // replaces the current scene at the end of the frame
    std::shared_ptr<SceneLoad> load_scene_async(std::string_view name);
    void set_min_load_seconds(std::string name, double seconds);  // test hook, real seconds
    double default_min_load_seconds = 0.5;  // real seconds a background load takes at least
    void set_scene_source(SceneParser parser, SceneBuilder builder);
    void set_content_copiers(SourceCopier source, PrototypeCopier prototype);
    bool load_scene_now(std::string_view name);  // builds at once, outside a frame (start-up)

    // One frame of the loop, and its parts for front ends that interleave their own work.
    // While holds_frame says so, run_frame runs a held frame instead.
    void run_frame();
    // A frame of a paused game, as a phone pauses it: real time passes and the phases FrameBegin
    // to Replay run, then Render and the end of the frame; game time, physics, starts, frame
    // callbacks, routines and delayed calls wait.
    void run_held_frame();
    // True while the game is paused from outside (in the background, under a full-screen ad).
    std::function<bool()> holds_frame;
    float fixed_step = 0.02f;   // game seconds per physics step
    int max_physics_steps = 8;  // per frame, against a spiral of death
    uint64_t physics_steps() const { return physics_steps_; }

    // The work of a phase, set by its one owner; an empty one clears it (the owner leaves).
    // Setting work on a phase that already has an owner is an assert: two services would fight
    // over one step of the frame.
    void set_phase(FramePhase phase, std::function<void()> work);
    // A new owner takes a phase over on purpose (the desktop's settings over the headless ones).
    void replace_phase(FramePhase phase, std::function<void()> work);
    const std::function<void()>& phase(FramePhase phase) const {
        return phases_[static_cast<size_t>(phase)];
    }
    void clear_phases();
    WorldListeners listeners;
    RoutineScheduler& routines() { return routines_; }

    // Runs fn for `who`. An AccessError (content that does not hold: an empty reference, a gone
    // target, an index outside a list, a missing component) becomes an error line and ends the
    // callback; play goes on. Anything else (std::out_of_range from at(), bad_alloc, a logic
    // error) is a programmer's error and goes to the assert channel, with the same words.
    template <class Fn>
    void guarded(const Component& who, const char* callback, Fn&& fn);
    // The error line "Type on /Path, callback: what".
    static void report(const Component& who, const char* callback, const std::exception& e);
    // A programmer's error thrown out of a callback: an assert (an error line when asserts are
    // off, so a shipped game still goes on).
    static void report_fault(const Component& who, const char* callback, const std::exception& e);
    // report for an AccessError, report_fault for anything else.
    static void report_any(const Component& who, const char* callback, const std::exception& e);

    // Clears everything: objects, kept set, pending work, and every shared value back to its
    // start (platform/shared.hpp): a new game (tests, and program end). A scene load resets only
    // the shared values that belong to a scene.
    void clear();

    // Engine internals used by SceneObject and Component.
    SceneObject* object_at(Handle h) const {
        if (!object_slots_.is_current(h)) return nullptr;
        SceneObject* o = object_slots_[h.index].get();
        return o && !o->destroyed_ ? o : nullptr;
    }
    Component* component_at(Handle h) const {
        return component_slots_.is_current(h) ? component_slots_[h.index] : nullptr;
    }
    void on_component_enabled(Component& c);
    void on_component_disabled(Component& c);
    void register_component(Component& c);
    void object_switched(const SceneObject& o, bool active);
    void index_tag(SceneObject& o, const std::string& old_tag);
    void index_name(SceneObject& o, const std::string& old_name);
    std::vector<SceneObject*>& roots_of(const SceneObject& o) {
        return o.kept_ ? kept_roots_ : roots_;
    }
    void attach(SceneObject& object);  // wakes a built subtree into the scene
    void add_delayed_call(Component& c, const Operation& op, float delay);
    void cancel_delayed_calls(const Component& c);
    size_t pending_delayed_calls() const { return delayed_.size(); }
    bool is_building() const { return building_ > 0; }
    void begin_building() { ++building_; }  // objects made now wait for attach()
    void end_building();

private:
    struct PendingDestroy {
        Handle object;
        double due_game_time;
    };
    struct DelayedCall {
        Handle component;
        const Operation* op;  // null once fired or cancelled
        double begin;
        float delay;
        uint64_t begin_frame;
    };
    struct TransparentHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Index = std::unordered_map<std::string, IndexEntry, TransparentHash, std::equal_to<>>;
    static SceneObject* first_active(const IndexEntry& e);
    static void erase_from(IndexEntry& e, SceneObject& o);
    static void insert_into(IndexEntry& e, SceneObject& o);

    void run_physics();
    void run_starts();
    void run_delayed_calls();
    void run_list(int list, void (Component::*callback)(), const char* name);
    void compact_lists();
    void end_of_frame();
    void update_async_load();
    bool apply_scene_change();  // false: the scene's file could not be read or parsed
    void destroy_now(SceneObject& object);
    void unindex(SceneObject& o);
    void free_object(SceneObject& o);
    void clear_scene(bool include_kept);

    SlotPool<std::unique_ptr<SceneObject>> object_slots_;
    SlotPool<Component*> component_slots_;
    uint64_t next_order_ = 1;

    std::vector<SceneObject*> roots_, kept_roots_;
    Index by_name_, by_tag_;  // entries are never erased: objects keep pointers to theirs

    std::vector<Component*> lists_[3];  // frame, late frame, physics step; null = removed
    bool lists_dirty_ = false;
    std::vector<Handle> pending_starts_;
    std::vector<PendingDestroy> pending_destroys_;
    RoutineScheduler routines_;
    std::vector<DelayedCall> delayed_;
    double physics_accumulator_ = 0;
    uint64_t physics_steps_ = 0;

    std::vector<std::string> build_list_;
    std::string current_scene_;
    std::string pending_scene_;  // immediate load asked for this frame
    std::shared_ptr<SceneLoad> async_load_;
    std::unordered_map<std::string, double> min_load_seconds_;
    SceneParser parser_;
    SceneBuilder builder_;
    SourceCopier copy_source_;
    PrototypeCopier copy_prototype_;
    int building_ = 0;
    bool in_frame_ = false;
    void run_opening_phases();  // FrameBegin to Replay, in order
    std::function<void()> phases_[kFramePhaseCount];
    void run_phase(FramePhase phase) {
        if (auto& work = phases_[static_cast<size_t>(phase)]) work();
    }
};

World& world();  // the process's one world

// ---- templates ----

// The world is looked up once, not called for on each use.
template <class Turn>
void Transform::move_and_turn(Vec3 world_pos, Turn&& turn) {
    if (owed_spins_) settle_spins();
    const SceneObject* p = owner_->parent();
    const Transform* pt = p ? &p->transform() : nullptr;
    local_position_ = pt ? pt->inverse_transform_point(world_pos) : world_pos;
    // Where a read of the world position after the move would find it.
    const Vec3 landed = pt ? pt->transform_point(local_position_) : local_position_;
    if (const auto r = turn(landed))
        local_rotation_ = normalized(pt ? pt->turn_from_world(*r) : *r);
    touch();
    // What a read would work out now (the parent stays as it is until then, or marks this one
    // stale again), kept: the mover reads it next frame, and physics before that.
    world_position_ = landed;
    world_rotation_ = pt ? pt->turn_to_world(local_rotation_) : local_rotation_;
    world_scale_ = pt ? scale(pt->lossy_scale(), local_scale_) : local_scale_;
    is_world_stale_ = false;
    note_world_identity();
}

inline SceneObject* resolve_object(Handle h) {
    static World& w = world();
    return w.object_at(h);
}
inline Component* resolve_component(Handle h) {
    static World& w = world();
    return w.component_at(h);
}

template <class T>
void Ref<T>::reset(T* target) {
    if (!target) {
        handle_ = {};
        return;
    }
    if constexpr (std::is_same_v<T, SceneObject>)
        handle_ = target->handle();
    else
        handle_ = static_cast<const Component*>(target)->handle();
}

template <class T>
inline T* Ref<T>::get() const {
    if (handle_.is_empty()) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>)
        return resolve_object(handle_);
    else
        return static_cast<T*>(resolve_component(handle_));
}

template <class T>
inline T& Ref<T>::checked() const {
    T* t = get();
    if (!t) throw_access_error(field, handle_.is_empty());
    return *t;
}

template <class T, class... Args>
T& SceneObject::add_component(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    add_component(std::move(c), nullptr, callback_bits_of<T>());
    return ref;
}

namespace detail {
template <class T>
inline constexpr char kTypeKey = 0;  // its address stands for T
}

template <class T>
T* SceneObject::get_component() const {
    const void* key = &detail::kTypeKey<T>;
    for (const Lookup& l : lookups_)
        if (l.type == key && (l.found || l.count == components_.size()))
            return static_cast<T*>(l.found);
    T* found = nullptr;
    for (auto& c : components_)
        if ((found = dynamic_cast<T*>(c.get()))) break;
    lookups_[next_lookup_] = {key, static_cast<void*>(found), components_.size()};
    next_lookup_ = static_cast<uint8_t>((next_lookup_ + 1) % lookups_.size());
    return found;
}

template <class T>
T& SceneObject::require_component(const char* what) const {
    T* c = get_component<T>();
    if (!c) throw_missing_component(what);
    return *c;
}

template <class T>
T* SceneObject::get_component_in_children() const {
    if (auto* t = get_component<T>()) return t;
    for (auto* child : children_)
        if (child->active_in_hierarchy())
            if (auto* t = child->get_component_in_children<T>()) return t;
    return nullptr;
}

template <class Fn>
void World::guarded(const Component& who, const char* callback, Fn&& fn) {
    try {
        fn();
    } catch (const AccessError& e) {
        report(who, callback, e);
    } catch (const std::exception& e) {
        report_fault(who, callback, e);
    }
}

}  // namespace sky
