/*
 * Runs a tree of named objects and their components, frame by frame. Objects and components sit in
 * slots behind handles, so the queues of starts, delayed calls and destroys hold handles and pass
 * over what has gone by the time they are worked off. Activity is the hub: a switch walks the
 * subtree, runs the wake, enable and disable callbacks, and keeps the name and tag indexes and the
 * frame lists in step. Transforms cache their world values and work them out again when next read.
 * Queued destroys and scene loads wait for the end of the frame, after the lists have been walked.
 */
#include "platform/scene.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/assert.hpp"
#include "platform/log.hpp"
#include "platform/shared.hpp"
#include "platform/time.hpp"

namespace sky {

namespace {
// These numbers index lists_, list_slot_ and kListBits alike, so the bits below must stand in the
// same order.
constexpr int kFrameList = 0, kLateList = 1, kPhysicsList = 2;
constexpr uint32_t kListBits[3] = {kFrameBit, kLateFrameBit, kPhysicsStepBit};
// Lets a step run when rounding leaves the accumulator a hair short of fixed_step; the tiny
// negative rest is made up by the next frame's delta.
constexpr double kStepSlack = 1e-9;

// Objects mostly go in reverse creation order (scene unload, recent copies): search from the back.
void erase_last(std::vector<SceneObject*>& list, SceneObject* o) {
    // A reverse iterator's base() is one past its element: for the element at index 2, base() is
    // index 3 and next(it).base() is index 2, the one to erase.
    auto it = std::find(list.rbegin(), list.rend(), o);
    if (it != list.rend()) list.erase(std::next(it).base());
}

// The routines' error sink: an exception that ends up here is sorted by report_any like one from
// any other callback.
void routine_error(Component& owner, const std::exception& e) {
    World::report_any(owner, "routine", e);
}
}  // namespace

World& world() {
    // Built at the first call and destroyed at program exit, where ~World runs clear() and with it
    // the destroy callbacks of whatever is left.
    static World instance;
    return instance;
}

void throw_access_error(const char* field, bool is_empty) {
    // A null field is named "reference"; field "door" with is_empty false reads "door: its target
    // is destroyed".
    throw AccessError(std::string(field ? field : "reference") +
                      (is_empty ? ": empty reference" : ": its target is destroyed"));
}

// ---------------------------------------------------------------- Transform

void Transform::touch() {
    // Counts this transform's own writes, also while it is already stale; a moved ancestor marks
    // it stale without raising the count.
    ++version_;
    mark_stale();
}

void Transform::mark_stale() {
    // refresh_world refreshes the parent before the child, so everything below a stale transform
    // is stale too and the walk can end here. Ten writes between two reads cost one walk, and the
    // watcher is told once, on the change from fresh to stale.
    if (is_world_stale_) return;
    is_world_stale_ = true;
    if (watcher_) watcher_->transform_moved(watch_key_);
    for (SceneObject* c : owner_->children_)
        if (!c->transform_.is_world_stale_) c->transform_.mark_stale();
}

void Transform::refresh_world() const {
    // Turns that spin() only counted must be in local_rotation_ before it is read below.
    if (owed_spins_) settle_spins();
    const SceneObject* p = owner_->parent();
    if (!p) {
        world_position_ = local_position_;
        world_rotation_ = local_rotation_;
        world_scale_ = local_scale_;
    } else {
        // transform_point and turn_to_world, the parent's values read once.
        const Transform& t = p->transform();
        // Goes up the chain as far as it is stale, which keeps the rule mark_stale relies on: no
        // fresh child under a stale parent.
        if (t.is_world_stale_) t.refresh_world();
        // Under an exact identity parent a local position or rotation that passes_unchanged
        // accepts is taken over as it is, without the arithmetic.
        const bool is_identity = t.is_world_identity_;
        world_position_ =
            is_identity && passes_unchanged(local_position_)
                ? local_position_
                : t.world_position_ + t.world_rotation_ * scale(t.world_scale_, local_position_);
        world_rotation_ = is_identity && passes_unchanged(local_rotation_)
                              ? local_rotation_
                              : t.world_rotation_ * local_rotation_;
        // Scales multiply axis by axis: (2, 1, 1) under (3, 1, 1) gives (6, 1, 1). A rotation
        // between the two is not taken into account.
        world_scale_ = scale(t.world_scale_, local_scale_);
    }
    is_world_stale_ = false;
    // Comes last, since it judges the world values just written.
    note_world_identity();
}

void Transform::note_world_identity() const {
    // Compares bits, not values: -0.0f equals 0 as a float but has its sign bit set, so it does
    // not count as identity here, nor does a w just below 1. Such a transform simply takes the
    // full arithmetic.
    auto is = [](float v, uint32_t bits) { return bit_cast<uint32_t>(v) == bits; };
    constexpr uint32_t kOne = 0x3f800000u;
    is_world_identity_ = is(world_position_.x, 0) && is(world_position_.y, 0) &&
                         is(world_position_.z, 0) && is(world_rotation_.x, 0) &&
                         is(world_rotation_.y, 0) && is(world_rotation_.z, 0) &&
                         is(world_rotation_.w, kOne) && is(world_scale_.x, kOne) &&
                         is(world_scale_.y, kOne) && is(world_scale_.z, kOne);
}

void Transform::set_local_position(Vec3 p) {
    local_position_ = p;
    touch();
}
void Transform::set_local_rotation(Quat r) {
    owed_spins_ = 0;  // they would only be overwritten
    local_rotation_ = normalized(r);
    touch();
}

// Only counts the turn; the multiplying waits until the rotation is needed, so an object that
// nobody looks at costs a counter. One turn is remembered at a time: after spin(a), spin(a),
// spin(b) the two turns by a are multiplied in first and one turn by b is owed.
void Transform::spin(Quat turn) {
    if (owed_spins_ && std::memcmp(&turn, &spin_turn_, sizeof turn) != 0) settle_spins();
    spin_turn_ = turn;
    ++owed_spins_;
    touch();
}

// Multiplies and normalizes once for each owed turn instead of raising the turn to a power, so the
// rotation comes out as if every spin had been applied at once.
void Transform::settle_spins() const {
    for (; owed_spins_ > 0; --owed_spins_)
        local_rotation_ = normalized(local_rotation_ * spin_turn_);
}
void Transform::set_local_scale(Vec3 s) {
    local_scale_ = s;
    touch();
}

void Transform::set_position(Vec3 world_pos) {
    const SceneObject* p = owner_->parent();
    // local_position_ is relative to the parent, so the world point is taken into the parent's
    // space first; for a root the two are the same.
    set_local_position(p ? p->transform().inverse_transform_point(world_pos) : world_pos);
}

void Transform::set_rotation(Quat r) {
    const SceneObject* p = owner_->parent();
    set_local_rotation(p ? p->transform().turn_from_world(r) : r);
}

Vec3 Transform::transform_point(Vec3 local) const {
    if (is_world_identity() && passes_unchanged(local)) return local;
    // Scale, then turn, then move: local (1, 0, 0) at scale 2, unturned and at (5, 0, 0), lands on
    // (7, 0, 0).
    return position() + rotation() * scale(lossy_scale(), local);
}

Vec3 Transform::inverse_transform_point(Vec3 world_pos) const {
    if (is_world_identity() && passes_unchanged(world_pos)) return world_pos;
    // Undoes transform_point in reverse order: move back, turn back, divide by the scale. With the
    // same transform, (7, 0, 0) gives (1, 0, 0) again.
    Vec3 s = lossy_scale();
    Vec3 v = rotation().inverse() * (world_pos - position());
    // An axis scaled to 0 has no inverse; it yields 0 rather than an infinity or NaN that would
    // spread into every position below.
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}

void Transform::translate(Vec3 d, Space space) {
    // In Self space d is turned but not scaled, so one unit forward is one world unit at any
    // scale.
    set_position(position() + (space == Space::Self ? rotation() * d : d));
}

void Transform::rotate(Vec3 euler_deg, Space space) {
    Quat q = Quat::euler(euler_deg);
    // The side of the product decides the axes: on the right, q turns about the object's own axes;
    // on the left of the world rotation, about the world's, and set_rotation then takes the result
    // back into the parent's space.
    if (space == Space::Self)
        set_local_rotation(local_rotation() * q);
    else
        set_rotation(q * rotation());
}

void Transform::rotate(Vec3 axis, float deg, Space space) {
    Quat q = Quat::angle_axis(deg, axis);
    if (space == Space::Self)
        set_local_rotation(local_rotation() * q);
    else
        set_rotation(q * rotation());
}

void Transform::rotate_around(Vec3 point, Vec3 axis, float deg) {
    Quat q = Quat::angle_axis(deg, axis);
    // Turns the offset from the point, then the object by the same amount, so it keeps the same
    // side towards the point. Half a turn about y at the origin takes (1, 0, 0) to (-1, 0, 0).
    set_position(point + q * (position() - point));
    set_rotation(q * rotation());
}

void Transform::look_at(Vec3 target, Vec3 up) {
    Vec3 d = target - position();
    // A target this close gives no usable direction; the rotation stays as it was.
    if (length(d) < 1e-6f) return;
    set_rotation(look_rotation(d, up));
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

Transform& Component::transform() const { return object().transform(); }

bool Component::is_active_and_enabled() const {
    return enabled_ && object_ && object_->active_in_hierarchy();
}

std::string_view Component::type_name() const {
    return type_ ? name_of(*type_) : std::string_view("component");
}

// is_enabled_called_ pairs the callbacks: on_disable runs only after an on_enable. While the
// object is inactive just the flag changes, and run_wake_enable acts on it at activation.
void Component::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!object_ || !object_->active_in_hierarchy()) return;
    World& w = *object_->world_;
    if (enabled && !is_enabled_called_) {
        // Set before the callback runs, so that an on_enable that disables its own component finds
        // the flag true and gets its on_disable at once. The lists are brought up to date first
        // for the same reason.
        is_enabled_called_ = true;
        w.on_component_enabled(*this);
        w.guarded(*this, "enable", [&] { on_enable(); });
    } else if (!enabled && is_enabled_called_) {
        is_enabled_called_ = false;
        w.on_component_disabled(*this);
        w.guarded(*this, "disable", [&] { on_disable(); });
    }
}

// Only the object has to be active, not the component enabled. Deactivating the object ends its
// routines; set_enabled(false) leaves them running.
void Component::start_routine(Routine routine) {
    if (!object_) {
        log().error(std::string(type_name()) +
                    ": a routine cannot start on a component that is on no object");
        return;
    }
    if (!object_->active_in_hierarchy()) {
        log().error(std::string(type_name()) + " on " + object_->path() +
                    ": a routine cannot start while the object is inactive");
        return;
    }
    // routines_ is this component's own record of what it started, which cancel() takes later to
    // end exactly those.
    object_->world_->routines().start(std::move(routine), *this, routines_);
}

void Component::stop_all_routines() { object().world_->routines().cancel(routines_); }

void Component::call_later(std::string_view operation, float delay) {
    // The name is looked up now, so an unknown operation is reported at the call and not when the
    // delay is over.
    const Operation* op = type_ ? operation_of(*type_, operation) : nullptr;
    if (!op) {
        log().error(std::string(type_name()) + " on " + object().path() + ": no operation '" +
                    std::string(operation) + "' to call later");
        return;
    }
    object().world_->add_delayed_call(*this, *op, delay);
}

void Component::cancel_delayed_calls() { object().world_->cancel_delayed_calls(*this); }

// ---------------------------------------------------------------- SceneObject

SceneObject::~SceneObject() = default;

void SceneObject::set_name(std::string name) {
    // The new name must be in place before index_name, which files the object under name_ as it
    // then stands; the old place is known from name_entry_.
    std::string old = std::exchange(name_, std::move(name));
    world_->index_name(*this, old);
}

void SceneObject::set_tag(std::string tag) {
    std::string old = std::exchange(tag_, std::move(tag));
    world_->index_tag(*this, old);
}

void SceneObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    // Tells of the object's own switch before any enable or disable callback runs, and also when
    // an inactive parent means that nothing else changes.
    world_->object_switched(*this, active);
    // Outside the scene the flag is only remembered, and attach() works out the activity later.
    // This also keeps a disable callback from reviving an object that destroy_now has taken out of
    // the scene.
    if (!in_scene_) return;
    update_hierarchy_active(parent_ ? parent_->active_in_hierarchy_ : true);
}

void SceneObject::update_hierarchy_active(bool parent_active) {
    bool now = parent_active && active_self_ && in_scene_ && !destroyed_;
    if (now == active_in_hierarchy_) return;  // nothing changes below either
    active_in_hierarchy_ = now;
    // The indexes change before the callbacks, so a find() from on_enable already sees this object
    // and one from on_disable no longer does.
    if (name_entry_) name_entry_->switched(*this, now);
    if (tag_entry_) tag_entry_->switched(*this, now);
    if (now) {
        run_wake_enable();
    } else {
        // By index with the size read anew: a callback may add a component, and the growing vector
        // would invalidate iterators. The component itself stays put behind its unique_ptr.
        for (size_t i = 0; i < components_.size(); ++i) {
            Component& c = *components_[i];
            if (c.is_enabled_called_) {
                c.is_enabled_called_ = false;
                world_->on_component_disabled(c);
                world_->guarded(c, "disable", [&] { c.on_disable(); });
            }
        }
        // After the disable callbacks, which thus still find their routines in place.
        for (auto& c : components_) world_->routines().cancel(c->routines_);
    }
    // Children follow what this object is now, which a callback above may have changed again.
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->update_hierarchy_active(active_in_hierarchy_);
}

// Wake and enable run for one component before the next one's turn. Wake comes once in a
// component's life, also when it is disabled; on_start is only queued here, by
// on_component_enabled.
void SceneObject::run_wake_enable() {
    for (size_t i = 0; i < components_.size(); ++i) {
        // A callback may have switched the object off; the components not reached yet then wait
        // for the next activation.
        if (!active_in_hierarchy_) return;
        Component& c = *components_[i];
        if (!c.woken_) {
            c.woken_ = true;
            world_->guarded(c, "wake", [&] { c.on_wake(); });
        }
        // Asked again after on_wake, which may have disabled the component or enabled it:
        // set_enabled(true) inside on_wake has already run on_enable, and it must not run twice.
        if (c.enabled_ && !c.is_enabled_called_ && active_in_hierarchy_) {
            c.is_enabled_called_ = true;
            world_->on_component_enabled(c);
            world_->guarded(c, "enable", [&] { c.on_enable(); });
        }
    }
}

void SceneObject::set_parent(SceneObject* parent, bool keep_world) {
    if (parent == parent_ || parent == this) return;
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a loop
    // Read before the links change; afterwards the same local values would give a place under the
    // new parent.
    Vec3 pos = transform_.position();
    Quat rot = transform_.rotation();
    // Chosen before kept_ can change below, since a root's list depends on it.
    auto& old_list = parent_ ? parent_->children_ : world_->roots_of(*this);
    std::erase(old_list, this);
    parent_ = parent;
    if (parent) {
        kept_ = parent->kept_;
        parent->children_.push_back(this);
    } else {
        world_->roots_of(*this).push_back(this);
    }
    // A new chain of ancestors: every world value below here is stale.
    transform_.is_world_stale_ = false;
    // The flag is cleared first because mark_stale returns at once on a stale transform, and the
    // watcher would then not hear of the new place.
    transform_.mark_stale();
    // Position and rotation are kept, scale is not: a root of scale 1 moved under a parent of
    // scale 2 has world scale 2.
    if (keep_world) {
        transform_.set_position(pos);
        transform_.set_rotation(rot);
    }
    // The new parent may be active where the old one was not, or the reverse, so callbacks can run
    // before this returns.
    if (in_scene_) update_hierarchy_active(parent_ ? parent_->active_in_hierarchy_ : true);
}

// Walks down from this object by child names. Empty steps and "." are skipped, so "a//b" equals
// "a/b" and an empty path gives the object itself. The first child of a name is taken for good: if
// it has no "b", "a/b" is null even when a second "a" has one. Inactive children count.
SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* at = this;
    size_t pos = 0;
    // The equal sign lets an empty path and a trailing slash through: for "a/" the last round
    // starts at 2, the size, and finds an empty step.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string_view step =
            path.substr(pos, slash == std::string_view::npos ? path.npos : slash - pos);
        if (!step.empty() && step != ".") {
            const SceneObject* next = nullptr;
            for (auto* c : at->children_)
                if (c->name_ == step) {
                    next = c;
                    break;
                }
            if (!next) return nullptr;
            at = next;
        }
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    return const_cast<SceneObject*>(at);
}

std::string SceneObject::path() const {
    // Starts with a slash, as in "/root/child"; find_path strips it again.
    std::string p = parent_ ? parent_->path() : std::string();
    return p + "/" + name_;
}

// Handle, type and callback bits must be set before wake and enable run, as on_component_enabled
// queues the handle or reads the bits. On an inactive object nothing is called now;
// run_wake_enable catches up at activation. The returned reference outlives growth of components_,
// which moves only the pointers.
Component& SceneObject::add_component(std::unique_ptr<Component> c, const ComponentType* type,
                                      uint32_t callbacks) {
    Component& ref = *c;
    ref.object_ = this;
    // typeid of the reference gives the class actually made, not Component, since the class is
    // polymorphic.
    ref.type_ = type ? type : registered_type(typeid(ref));
    ref.callbacks_ = callbacks;
    contact_bits_ |= ref.contact_bits();
    components_.push_back(std::move(c));
    world_->register_component(ref);
    if (active_in_hierarchy_) {
        if (!ref.woken_) {
            ref.woken_ = true;
            world_->guarded(ref, "wake", [&] { ref.on_wake(); });
        }
        if (ref.enabled_ && active_in_hierarchy_ && !ref.is_enabled_called_) {
            ref.is_enabled_called_ = true;
            world_->on_component_enabled(ref);
            world_->guarded(ref, "enable", [&] { ref.on_enable(); });
        }
    }
    return ref;
}

void SceneObject::throw_missing_component(const char* what) const {
    throw AccessError(std::string(what) + ": no such component on '" + path() + "'");
}

Component* SceneObject::get_component(std::string_view type_name) const {
    // Compares exact type names in the order of adding; asking for a base class does not find a
    // derived one.
    for (auto& c : components_)
        if (c->type_name() == type_name) return c.get();
    return nullptr;
}

// ---------------------------------------------------------------- World

World::World() {
    routines_.set_error_sink(&routine_error);
    for (auto& l : lists_) l.reserve(256);
    pending_starts_.reserve(256);
    delayed_.reserve(64);
}

World::~World() { clear(); }

void World::report(const Component& who, const char* callback, const std::exception& e) {
    log().error(std::string(who.type_name()) + " on " + who.object().path() + ", " + callback +
                ": " + e.what());
}

void World::report_fault(const Component& who, const char* callback, const std::exception& e) {
#if SKY_ASSERTS
    const std::string what = std::string(who.type_name()) + " on " + who.object().path() + ", " +
                             callback + ": " + e.what();
    assert_failed("a callback threw a programmer's error", what.c_str(), __FILE__, __LINE__);
#else
    report(who, callback, e);
#endif
}

void World::report_any(const Component& who, const char* callback, const std::exception& e) {
    // An AccessError, as thrown for an empty reference or a missing component, is logged and
    // nothing more. Any other exception goes to report_fault, which calls assert_failed when
    // SKY_ASSERTS is on and otherwise logs it too.
    if (dynamic_cast<const AccessError*>(&e))
        report(who, callback, e);
    else
        report_fault(who, callback, e);
}

SceneObject& World::create_object(std::string name, SceneObject* parent) {
    Handle h = object_slots_.acquire();
    auto& slot = object_slots_[h.index];
    slot.reset(new SceneObject(*this));
    SceneObject& o = *slot;
    o.handle_ = h;
    // Numbers only rise, so adding at the back of the index lists below keeps them sorted by
    // order_, which insert_into and switched() need for their binary search.
    o.order_ = next_order_++;
    o.name_ = std::move(name);
    // The object keeps pointers to its entries, so an entry must stay at its address while the
    // maps grow and objects are filed in it.
    o.name_entry_ = &by_name_[o.name_];
    o.tag_entry_ = &by_tag_[o.tag_];
    o.name_entry_->list.push_back(&o);  // the latest made: last in scene order, and inactive
    o.tag_entry_->list.push_back(&o);
    if (parent) {
        o.parent_ = parent;
        o.kept_ = parent->kept_;
        parent->children_.push_back(&o);
    } else {
        roots_.push_back(&o);
    }
    // Objects made by code join the scene at once; a scene being built joins when attached.
    if (!building_ && (!parent || parent->in_scene_)) attach(o);
    return o;
}

void World::attach(SceneObject& object) {
    auto mark = [](auto& self, SceneObject& o) -> void {
        o.in_scene_ = true;
        for (auto* c : o.children_) self(self, *c);
    };
    // The whole subtree is marked first: update_hierarchy_active holds an object outside the scene
    // for inactive, and the wake callback of a parent may already touch its children.
    mark(mark, object);
    object.update_hierarchy_active(object.parent_ ? object.parent_->active_in_hierarchy_ : true);
}

void World::register_component(Component& c) {
    c.handle_ = component_slots_.acquire();
    // The slot borrows the pointer; the object owns the component, and free_object empties the
    // slot before the component dies.
    component_slots_[c.handle_.index] = &c;
}

void World::on_component_enabled(Component& c) {
    // A component that has not started gets no frame callbacks yet. It is queued once, however
    // often it is switched before run_starts, which sets started_ and calls this again to put it
    // on the lists.
    if (!c.started_) {
        if (!c.start_pending_) {
            c.start_pending_ = true;
            pending_starts_.push_back(c.handle_);
        }
        return;
    }
    for (int l = 0; l < 3; ++l)
        if ((c.callbacks_ & kListBits[l]) && c.list_slot_[l] < 0) {
            c.list_slot_[l] = static_cast<int32_t>(lists_[l].size());
            lists_[l].push_back(&c);
        }
}

void World::on_component_disabled(Component& c) {
    for (int l = 0; l < 3; ++l)
        if (c.list_slot_[l] >= 0) {
            // Leaves a hole instead of erasing, because run_list may be walking this very list and
            // the other components' slots must stay true. With five entries, clearing slot 2
            // leaves 3 and 4 where they are; compact_lists closes the gap later.
            lists_[l][c.list_slot_[l]] = nullptr;
            c.list_slot_[l] = -1;
            lists_dirty_ = true;
        }
}

void World::object_switched(const SceneObject& o, bool active) {
    if (listeners.object_switched && o.in_scene_) listeners.object_switched(o, active);
}

namespace {
bool by_order(const SceneObject* a, const SceneObject* b) { return a->order() < b->order(); }
}  // namespace

// Keeps two caches, each only once somebody has asked for it: the active objects in creation order
// and the first of them. Calls that change nothing are harmless, which erase_from needs, as it
// also passes objects that are inactive.
void IndexEntry::switched(SceneObject& o, bool is_active) {
    if (is_active_kept) {
        auto at = std::lower_bound(active.begin(), active.end(), &o, by_order);
        const bool is_there = at != active.end() && *at == &o;
        if (is_active && !is_there) active.insert(at, &o);
        if (!is_active && is_there) active.erase(at);
    }
    if (!is_first_known) return;
    if (is_active) {
        if (!first_active || o.order() < first_active->order()) first_active = &o;
    } else if (first_active == &o) {
        // The next one is not searched for here but by first_active() when asked. With 3, 7 and 9
        // active, switching 3 off makes the first unknown; the next find settles on 7, and
        // switching on 5 then replaces it directly.
        is_first_known = false;
    }
}

void World::erase_from(IndexEntry& e, SceneObject& o) {
    erase_last(e.list, &o);
    e.switched(o, false);  // off the lists of the active ones and of the first one
}

void World::insert_into(IndexEntry& e, SceneObject& o) {
    // Sorted by creation, not by when the name or tag was given: order 4 goes between 2 and 6. A
    // find therefore returns the oldest active object, whatever was renamed since.
    auto at =
        std::lower_bound(e.list.begin(), e.list.end(), &o,
                         [](SceneObject* a, SceneObject* b) { return a->order_ < b->order_; });
    e.list.insert(at, &o);
    if (o.active_in_hierarchy_) e.switched(o, true);
}

void World::index_tag(SceneObject& o, const std::string&) {
    erase_from(*o.tag_entry_, o);
    o.tag_entry_ = &by_tag_[o.tag_];
    insert_into(*o.tag_entry_, o);
}

void World::index_name(SceneObject& o, const std::string&) {
    erase_from(*o.name_entry_, o);
    o.name_entry_ = &by_name_[o.name_];
    insert_into(*o.name_entry_, o);
}

void World::unindex(SceneObject& o) {
    erase_from(*o.name_entry_, o);
    erase_from(*o.tag_entry_, o);
    // update_hierarchy_active tests both for null before using them.
    o.name_entry_ = o.tag_entry_ = nullptr;
}

SceneObject* World::first_active(const IndexEntry& e) {
    if (e.is_first_known) return e.first_active;
    e.first_active = nullptr;
    for (auto* o : e.list)
        if (o->active_in_hierarchy_) {
            e.first_active = o;
            break;
        }
    // A null result is remembered too, so asking for a name with no active object scans once;
    // switched() fills it in when one becomes active.
    e.is_first_known = true;
    return e.first_active;
}

SceneObject* World::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : first_active(it->second);
}

SceneObject* World::find_with_tag(std::string_view tag) const {
    auto it = by_tag_.find(tag);
    return it == by_tag_.end() ? nullptr : first_active(it->second);
}

const IndexEntry& World::tag_entry(std::string_view tag) {
    auto it = by_tag_.find(tag);
    // Creates an empty entry for a tag nobody has yet, so that the caller can hold on to the
    // reference and see later objects through it.
    return it != by_tag_.end() ? it->second : by_tag_[std::string(tag)];
}

SceneObject* TagLookup::find() const {
    // The map is searched once; the entry then serves every later call, while the objects under it
    // come and go.
    if (!entry_) entry_ = &world().tag_entry(tag_);
    return world().find_with_tag(*entry_);
}

SceneObject& World::require_with_tag(std::string_view tag) const {
    SceneObject* o = find_with_tag(tag);
    if (!o) throw AccessError("the object tagged \"" + std::string(tag) + "\": none is active");
    return *o;
}

const std::vector<SceneObject*>& World::objects_with_tag(std::string_view tag) const {
    static const std::vector<SceneObject*> none;
    auto it = by_tag_.find(tag);
    // Inactive objects are included. The reference is to the live list, so creating, destroying or
    // retagging an object changes it under a caller that is still walking it.
    return it == by_tag_.end() ? none : it->second.list;
}

const std::vector<SceneObject*>& World::active_objects_with_tag(std::string_view tag) const {
    static const std::vector<SceneObject*> none;
    auto it = by_tag_.find(tag);
    if (it == by_tag_.end()) return none;
    const IndexEntry& e = it->second;
    // Built at the first request for this tag; from then on switched() keeps it in order. It is
    // live as well: switching an object of the tag inserts or erases while a caller walks it.
    if (!e.is_active_kept) {
        e.active.clear();
        for (SceneObject* o : e.list)
            if (o->active_in_hierarchy_) e.active.push_back(o);
        e.is_active_kept = true;
    }
    return e.active;
}

SceneObject* World::find_path(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // "/a/b" splits into root "a" and rest "b"; without a slash the whole text is the root and
    // rest is empty.
    size_t slash = path.find('/');
    std::string_view root = path.substr(0, slash);
    std::string_view rest = slash == path.npos ? std::string_view() : path.substr(slash + 1);
    auto named = by_name_.find(root);
    if (named == by_name_.end()) return nullptr;
    // Scene roots come before kept ones. Unlike SceneObject::find, a root that lacks the rest does
    // not end the search: the next root of the same name is tried. Inactive objects are found as
    // well.
    for (bool kept : {false, true})
        for (auto* o : named->second.list)
            if (!o->parent_ && o->kept_ == kept && !o->destroyed_) {
                if (rest.empty()) return o;
                if (auto* found = o->find(rest)) return found;
            }
    return nullptr;
}

void World::keep(SceneObject& object) {
    // Only roots are kept on their own, so a child is first cut loose where it stands. One from
    // under a kept parent is kept already and is done at the next line.
    if (object.parent_) object.set_parent(nullptr, true);
    if (object.kept_) return;
    std::erase(roots_, &object);
    kept_roots_.push_back(&object);
    // kept_ is set on the whole subtree, since each object reads its own flag.
    auto mark = [](auto& self, SceneObject& o) -> void {
        o.kept_ = true;
        for (auto* c : o.children_) self(self, *c);
    };
    mark(mark, object);
}

void World::destroy(SceneObject& object, float delay) {
    // Queues the handle, so asking twice is harmless: the second entry finds no object. A negative
    // delay counts as 0, which means the end of the running frame.
    pending_destroys_.push_back({object.handle_, time().game_time() + std::max(0.0f, delay)});
}

void World::destroy_now(SceneObject& object) {
    // Stops a second run when an on_destroy destroys its own object again.
    if (object.destroyed_) return;
    // Switch the subtree off first so disable callbacks and routine ends run while it is whole.
    if (object.active_in_hierarchy_) {
        // With in_scene_ off the object stays inactive even if a disable callback calls
        // set_active(true).
        object.in_scene_ = false;
        object.update_hierarchy_active(false);
    }
    // Runs the destroy callbacks parent first, and only for components that were woken. Nothing is
    // freed until the walk is over, so a callback can still reach the rest of the subtree.
    auto finish = [this](auto& self, SceneObject& o) -> void {
        o.destroyed_ = true;
        for (auto& c : o.components_) {
            routines_.cancel(c->routines_);
            if (c->woken_) guarded(*c, "destroy", [&] { c->on_destroy(); });
        }
        for (size_t i = 0; i < o.children_.size(); ++i) self(self, *o.children_[i]);
    };
    finish(finish, object);
    // Looked up while parent_ is still set, as it decides which list holds the object.
    auto& list = object.parent_ ? object.parent_->children_ : roots_of(object);
    erase_last(list, &object);
    object.parent_ = nullptr;
    free_object(object);
}

void World::free_object(SceneObject& o) {
    for (size_t i = o.children_.size(); i-- > 0;) {  // last made first: see erase_last
        o.children_[i]->parent_ = nullptr;
        free_object(*o.children_[i]);
    }
    o.children_.clear();
    unindex(o);
    for (auto& c : o.components_) {
        // Takes the component off the frame lists, which hold plain pointers. Queued starts and
        // delayed calls need no such care: they hold handles and find nothing once the slot is
        // released.
        on_component_disabled(*c);
        component_slots_[c->handle_.index] = nullptr;
        component_slots_.release(c->handle_.index);
    }
    const uint32_t index = o.handle_.index;
    SKY_ASSERT(object_slots_[index].get() == &o,
               "an object is freed from a slot that is not its own");
    object_slots_.release(index);
    object_slots_[index].reset();  // components go with it
}

SceneObject* World::copy(const SceneObject& original, Vec3 position, Quat rotation,
                         SceneObject* parent) {
    // An object made by code has no source_ and cannot be copied. Only the source is passed on,
    // not what the original has changed since it was built.
    if (!original.source_ || !copy_source_) {
        log().error("cannot copy " + original.path() + ": it was not built from content");
        return nullptr;
    }
    return copy_source_(*original.source_, position, rotation, parent);
}

SceneObject* World::copy_prototype(std::string_view name, Vec3 position, Quat rotation) {
    if (!copy_prototype_) {
        log().error("cannot copy prototype '" + std::string(name) + "': no content loaded");
        return nullptr;
    }
    return copy_prototype_(name, position, rotation);
}

void World::set_content_copiers(SourceCopier source, PrototypeCopier prototype) {
    copy_source_ = std::move(source);
    copy_prototype_ = std::move(prototype);
}

// ---------------------------------------------------------------- delayed calls

void World::add_delayed_call(Component& c, const Operation& op, float delay) {
    // Notes the frame as well as the time, because even a call with delay 0 waits for the next
    // frame.
    delayed_.push_back({c.handle_, &op, time().game_time(), std::max(0.0f, delay), time().frame()});
}

void World::cancel_delayed_calls(const Component& c) {
    for (auto& d : delayed_)
        if (d.component == c.handle_) d.op = nullptr;
}

void World::run_delayed_calls() {
    const double game = time().game_time();
    const uint64_t frame = time().frame();
    bool fired = false;
    // Fixed before the loop, so calls added by the ones being run wait for a later frame.
    const size_t count = delayed_.size();
    for (size_t i = 0; i < count; ++i) {
        // A copy, since the call may add another and move the whole vector.
        DelayedCall d = delayed_[i];
        // A call asked for in frame 10 runs in frame 11 at the earliest. The slack forgives
        // rounding: begun at 2.0 with delay 0.5, it is due at 2.4999995 too.
        if (!d.op || d.begin_frame >= frame || game - d.begin + 1e-6 < d.delay) continue;
        // Cleared before the call, so the entry is spent even if its component has gone. The
        // component need not be enabled or its object active.
        delayed_[i].op = nullptr;
        fired = true;
        if (Component* c = component_at(d.component)) {
            guarded(*c, name_of(*d.op), [&] { call_without_argument(*d.op, *c); });
        }
    }
    if (fired) std::erase_if(delayed_, [](const DelayedCall& d) { return d.op == nullptr; });
}

// ---------------------------------------------------------------- frame loop

void World::run_list(int list, void (Component::*callback)(), const char* name) {
    auto& l = lists_[list];
    // Components that join during the walk are added behind count and get their first call on the
    // next walk; those that leave it become null and are skipped. Access is by index because
    // joining may move the vector.
    const size_t count = l.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = l[i];
        if (!c) continue;
        guarded(*c, name, [&] { (c->*callback)(); });
    }
}

void World::run_starts() {
    // The size is read each time, so a component enabled by an on_start also starts in this pass.
    for (size_t i = 0; i < pending_starts_.size(); ++i) {
        Component* c = component_at(pending_starts_[i]);
        if (!c) continue;
        // Cleared even if the component is switched off by now, so that enabling it again can
        // queue it again.
        c->start_pending_ = false;
        if (c->started_ || !c->is_enabled_called_) continue;
        // Must come before on_component_enabled, which would otherwise queue the component again
        // instead of listing it.
        c->started_ = true;
        on_component_enabled(*c);  // now it joins the frame lists
        guarded(*c, "start", [&] { c->on_start(); });
    }
    pending_starts_.clear();
}

// Turns frame time into whole steps and carries the rest over: with fixed_step 0.02, a delta of
// 0.05 gives two steps and leaves 0.01 for the next frame.
void World::run_physics() {
    physics_accumulator_ += time().delta();
    int steps = 0;
    while (physics_accumulator_ + kStepSlack >= fixed_step) {
        // Reached only when one more step would be due; a rest smaller than a step is kept. With a
        // limit of 5, a delta of 0.25 at step 0.02 runs five and drops the remaining 0.15.
        if (steps == max_physics_steps) {
            physics_accumulator_ = 0;  // drop the backlog rather than fall further behind
            break;
        }
        physics_accumulator_ -= fixed_step;
        ++steps;
        ++physics_steps_;
        run_list(kPhysicsList, &Component::on_physics_step, "physics step");
        run_phase(FramePhase::PhysicsStep);
        run_phase(FramePhase::PhysicsContacts);
    }
}

// Closes the holes in place and keeps the order: [A, null, B] becomes [A, B] and B's slot goes
// from 2 to 1. The slots must follow, or a later disable would clear someone else's entry. Must
// not run while run_list walks a list.
void World::compact_lists() {
    if (!lists_dirty_) return;
    lists_dirty_ = false;
    for (int l = 0; l < 3; ++l) {
        auto& list = lists_[l];
        size_t out = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]) {
                list[i]->list_slot_[l] = static_cast<int32_t>(out);
                list[out++] = list[i];
            }
        list.resize(out);
    }
}

void World::run_frame() {
    SKY_ASSERT(!in_frame_, "a frame is run from inside a frame");
    in_frame_ = true;
    // Resets the flag on every way out, including the early return for a held frame and an
    // exception.
    struct LeaveFrame {
        bool& in_frame;
        ~LeaveFrame() { in_frame = false; }
    } leave{in_frame_};
    if (holds_frame && holds_frame()) return run_held_frame();
    time().begin_frame();
    run_opening_phases();
    update_async_load();
    run_physics();
    // Before the frame list, so a component gets on_start and its first on_frame in the same
    // frame. It comes after physics, so its first physics step falls in a later frame.
    run_starts();
    run_list(kFrameList, &Component::on_frame, "frame");
    routines_.run_due();
    run_delayed_calls();
    run_list(kLateList, &Component::on_late_frame, "late frame");
    run_phase(FramePhase::Render);
    end_of_frame();
}

void World::set_phase(FramePhase phase, std::function<void()> work) {
    auto& slot = phases_[static_cast<size_t>(phase)];
    // Clearing is accepted at any time; only a second owner for a filled phase trips the assert.
    SKY_ASSERT(!work || !slot,
               "this frame phase already has an owner; a new owner takes over with replace_phase");
    slot = std::move(work);
}

void World::replace_phase(FramePhase phase, std::function<void()> work) {
    phases_[static_cast<size_t>(phase)] = std::move(work);
}

void World::clear_phases() {
    for (auto& p : phases_) p = nullptr;
}

void World::end_building() {
    SKY_ASSERT(building_ > 0, "a build ends that never began");
    --building_;
}

// Goes by the enum's numeric order, so a phase placed between these two in the enum runs here as
// well.
void World::run_opening_phases() {
    // FrameBegin to Replay: what comes in from outside the game, before anything of the game runs.
    for (auto p = static_cast<size_t>(FramePhase::FrameBegin);
         p <= static_cast<size_t>(FramePhase::Replay); ++p)
        run_phase(static_cast<FramePhase>(p));
}

// Skips physics, starts, component callbacks, routines, delayed calls and the progress of an async
// load. Due destroys and a requested scene change still go through in end_of_frame.
void World::run_held_frame() {
    time().begin_held_frame();
    run_opening_phases();
    run_phase(FramePhase::Render);
    end_of_frame();
}

void World::end_of_frame() {
    if (!pending_destroys_.empty()) {
        const double now = time().game_time();
        // By index and with the size read anew, since a destroy callback may queue more; those
        // already due go in this same pass.
        for (size_t i = 0; i < pending_destroys_.size(); ++i) {
            if (pending_destroys_[i].due_game_time > now + 1e-6) continue;
            Handle h = pending_destroys_[i].object;
            // Emptied before the destroy, which marks the entry as spent for the erase below; the
            // handle was copied because the vector may move.
            pending_destroys_[i].object = {};
            if (SceneObject* o = object_at(h)) destroy_now(*o);
        }
        std::erase_if(pending_destroys_,
                      [](const PendingDestroy& p) { return p.object.is_empty(); });
    }
    // After the destroys and before compact_lists, as tearing down the old scene leaves holes in
    // the frame lists too.
    apply_scene_change();
    compact_lists();
    run_phase(FramePhase::EndOfFrame);
    run_phase(FramePhase::FrameDone);
}

// ---------------------------------------------------------------- scenes

// The loader's thread writes only into `result`, which it shares; it never holds the Worker, so
// the Worker always ends (and joins) on the main thread.
struct SceneLoad::Worker {
    std::thread thread;
    bool is_parse_due = false;  // without threads: the scene is still to be read
    // The outer pointer is a box held by both threads, the inner one what the parser returned,
    // null until then. No lock guards it: joining the thread is what makes reading it valid.
    std::shared_ptr<std::shared_ptr<const void>> result =
        std::make_shared<std::shared_ptr<const void>>();
    std::shared_ptr<const void> parsed() const { return *result; }  // after the join
    ~Worker() {
        // A std::thread destroyed while joinable ends the program, so letting go of a load waits
        // for its parser.
        if (thread.joinable()) thread.join();
    }
};

bool World::has_scene(std::string_view name) const {
    return std::find(build_list_.begin(), build_list_.end(), name) != build_list_.end();
}

void World::set_scene_source(SceneParser parser, SceneBuilder builder) {
    parser_ = std::move(parser);
    builder_ = std::move(builder);
}

void World::set_min_load_seconds(std::string name, double seconds) {
    min_load_seconds_[std::move(name)] = seconds;
}

bool World::load_scene(std::string_view name) {
    if (!has_scene(name)) {
        log().error("scene '" + std::string(name) +
                    "' cannot be loaded: it is not in the build list (content/build.json)");
        return false;
    }
    // Only noted; the change comes at the end of the frame, and a later request before then
    // replaces this one.
    pending_scene_ = std::string(name);
    return true;
}

std::shared_ptr<SceneLoad> World::load_scene_async(std::string_view name) {
    if (!has_scene(name)) {
        log().error("scene '" + std::string(name) +
                    "' cannot be loaded: it is not in the build list (content/build.json)");
        return nullptr;
    }
    auto load = std::make_shared<SceneLoad>();
    load->name_ = std::string(name);
    load->started_real_ = time().real_time();
    auto it = min_load_seconds_.find(load->name_);
    load->min_seconds_ = it != min_load_seconds_.end() ? it->second : default_min_load_seconds;
    load->worker_ = std::make_shared<SceneLoad::Worker>();
    if (parser_) {
#if SKY_HAS_THREADS
        // The thread gets its own copies of the box, the parser and the name, so it touches
        // neither the World nor the load, either of which may change meanwhile.
        auto result = load->worker_->result;
        auto parser = parser_;
        std::string scene = load->name_;
        load->worker_->thread = std::thread([result, parser, scene] { *result = parser(scene); });
#else
        // No threads: the next frame's load step reads the scene on the main loop.
        load->worker_->is_parse_due = true;
#endif
    }
    async_load_ = load;  // a newer load replaces an older one, as a scene can only be one
    return load;
}

void World::update_async_load() {
    if (!async_load_ || async_load_->done_) return;
    SceneLoad& l = *async_load_;
    if (l.worker_ && l.worker_->is_parse_due) {  // a frame of its own, with the bar on screen
        l.worker_->is_parse_due = false;
        *l.worker_->result = parser_(l.name_);
    }
    double elapsed = time().real_time() - l.started_real_;
    // Progress follows the clock, not the worker, so that runs are reproducible; the worker is
    // joined when the clock says the load is through.
    double share = l.min_seconds_ > 0 ? std::min(1.0, elapsed / l.min_seconds_) : 1.0;
    // If the parser needs longer than the minimum time, this frame waits for it here.
    if (share >= 1.0 && l.worker_ && l.worker_->thread.joinable()) l.worker_->thread.join();
    // Loading fills the first nine tenths: 1 second into a minimum of 2 shows 0.45. The last tenth
    // comes when the scene has been built.
    l.progress_ = static_cast<float>(0.9 * share);
    // Exactly the float that apply_scene_change compares with.
    if (share >= 1.0) l.progress_ = 0.9f;
}

bool World::apply_scene_change() {
    std::string scene;
    std::shared_ptr<const void> parsed;
    std::shared_ptr<SceneLoad> finished;
    // A finished async load goes before a plain request, which is then dropped. If the async load
    // is not ready yet or may not activate, a plain request is carried out and the async load
    // stays for later.
    if (async_load_ && !async_load_->done_ && async_load_->allow_activation &&
        async_load_->progress_ >= 0.9f) {
        finished = async_load_;
        if (finished->worker_ && finished->worker_->thread.joinable())
            finished->worker_->thread.join();
        scene = finished->name_;
        parsed = finished->worker_ ? finished->worker_->parsed() : nullptr;
    } else if (!pending_scene_.empty()) {
        scene = std::move(pending_scene_);
    } else {
        return true;
    }
    // Both requests are emptied before any callback runs, so a load asked for by a destroy or wake
    // callback survives until the next scene change. The clear is needed after the move as well,
    // since a moved-from string may hold anything.
    pending_scene_.clear();
    if (finished) async_load_.reset();
    // Reads the scene now for a plain request, and again if the async read gave nothing.
    if (!parsed && parser_) parsed = parser_(scene);
    clear_scene(false);
    reset_shared_values(true);  // what belonged to the old scene, before the new one wakes
    current_scene_ = scene;
    bool is_built = true;
    if (builder_) {
        // While this is above 0, create_object does not attach, so nothing wakes in a half-built
        // scene until the builder attaches it.
        ++building_;
        is_built = builder_(*this, scene, parsed);
        --building_;
    }
    if (finished) {
        finished->done_ = true;
        finished->progress_ = 1.0f;
    }
    if (listeners.scene_changed) listeners.scene_changed(current_scene_);
    return is_built;
}

bool World::load_scene_now(std::string_view name) {
    if (!load_scene(name)) return false;
    // A first scene that cannot be read is a failed start, not an empty game.
    return apply_scene_change();
}

void World::clear_scene(bool include_kept) {
    // Backwards, with the index checked again each time: a destroy callback may destroy other
    // roots, and the list can shrink by more than one.
    for (size_t i = roots_.size(); i-- > 0;)
        if (i < roots_.size()) destroy_now(*roots_[i]);
    if (include_kept)
        for (size_t i = kept_roots_.size(); i-- > 0;)
            if (i < kept_roots_.size()) destroy_now(*kept_roots_[i]);
    pending_destroys_.clear();
}

void World::clear() {
    // Comes first, because the destroy callbacks may still queue calls, starts and routines, which
    // the lines below then throw away. The parser, builder, copiers, phases and listeners stay, so
    // a new scene can be loaded afterwards.
    clear_scene(true);
    async_load_.reset();
    pending_scene_.clear();
    routines_.clear();
    delayed_.clear();
    pending_starts_.clear();
    for (auto& l : lists_) l.clear();
    lists_dirty_ = false;
    physics_accumulator_ = 0;
    physics_steps_ = 0;
    current_scene_.clear();
    reset_shared_values(false);  // a new game: the shared state as the program starts it
}

}  // namespace sky
