/*
 * Turns the contacts Bullet holds after a step into enter, stay, exit and collision events, and
 * hands those to the components that listen. A call to simulate brings the world up to date, steps
 * it and gathers contacts into one list for triggers and one for solids; diff then compares each
 * with the pairs kept from the step before and fills the shared event list. A later dispatch walks
 * that list and empties it. Events carry handles instead of pointers, so each collider is looked
 * up again at delivery.
 */
#include "platform/physics_impl.hpp"
#include "platform/scene.hpp"

namespace sky {

// Contacts of the step, paired per collider in scene order, then compared with the last
// step's into events.
void Physics::Impl::gather() {
    triggers_now.clear();
    solids_now.clear();
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        const btManifoldPoint& first = m->getContactPoint(0);
        Part* p0 = part_of(m->getBody0(), first.m_index0);
        Part* p1 = part_of(m->getBody1(), first.m_index1);
        // Contacts without a known part on both sides are dropped, and so are those between two
        // triggers; a trigger against a solid goes on as a trigger contact.
        if (!p0 || !p1 || (p0->is_trigger && p1->is_trigger)) continue;
        bool deep = false;
        for (int k = 0; k < points && !deep; ++k) deep = m->getContactPoint(k).getDistance() <= 0;
        Contact c;
        // The lower key goes first, so a pair compares equal whichever way round Bullet lists its
        // bodies.
        if (p1->key < p0->key) std::swap(p0, p1);
        c.a = p0->key;
        c.b = p1->key;
        c.ha = p0->collider->handle();
        c.hb = p1->collider->handle();
        c.is_deep = deep;
        auto& list = p0->is_trigger || p1->is_trigger ? triggers_now : solids_now;
        // The index is taken within the chosen list, before sorting, so diff can trace a sorted
        // entry back to where it was given.
        c.at = static_cast<uint32_t>(list.size());
        list.push_back(c);
    }
    events.clear();
    diff(triggers, triggers_now, true, trigger_memory);
    diff(solids, solids_now, false, solid_memory);
}

// Order and duplicates count too: the same pairs given in another order are no repeat, because
// pair_of is indexed by position.
bool ContactMemory::repeats(const std::vector<Contact>& now) const {
    if (!is_valid || given.size() != now.size()) return false;
    for (size_t i = 0; i < now.size(); ++i)
        if (given[i].first != now[i].a || given[i].second != now[i].b) return false;
    return true;
}

// A pair starts when it really overlaps and lasts while Bullet keeps a contact for it.
void Physics::Impl::diff(std::vector<Contact>& before, std::vector<Contact>& now, bool is_trigger,
                         ContactMemory& memory) {
    auto started = [&](const Contact& c) {
        if (is_trigger) {
            events.push_back({EventKind::Enter, c.ha, c.hb});
            events.push_back({EventKind::Stay, c.ha, c.hb});
        } else {
            events.push_back({EventKind::Collision, c.ha, c.hb});
        }
    };
    if (memory.repeats(now)) {
        // The same pairs as the last step, so `before` holds exactly the kept ones among them:
        // nothing ends, and the merge below would meet them in the same order.
        memory.is_deep.assign(memory.pairs.size(), 0);
        for (const Contact& c : now) {
            const uint32_t k = memory.pair_of[c.at];
            // Several entries may map to one pair; a single deep one makes the pair deep.
            memory.is_deep[k] |= c.is_deep;
            memory.pairs[k].ha = c.ha;
            memory.pairs[k].hb = c.hb;
        }
        before.clear();
        for (size_t k = 0; k < memory.pairs.size(); ++k) {
            const Contact& c = memory.pairs[k];
            // A kept pair goes on even when it is now shallow, so one hovering at the contact
            // margin doesn't end and start again. Solid pairs go on silently.
            if (memory.is_kept[k]) {
                if (is_trigger) events.push_back({EventKind::Stay, c.ha, c.hb});
            } else if (memory.is_deep[k]) {
                started(c);
                memory.is_kept[k] = 1;
            } else {
                continue;
            }
            before.push_back(c);
        }
        now.clear();
        return;
    }

    memory.given.resize(now.size());
    memory.pair_of.resize(now.size());
    // Copied before the sort, since the next step's list is compared in the order given.
    for (size_t j = 0; j < now.size(); ++j) memory.given[j] = {now[j].a, now[j].b};
    std::sort(now.begin(), now.end());
    size_t w = 0;
    // If entries 0 and 2 are pair P and entry 1 is Q, with P before Q, sorting gives P P Q; now
    // shrinks to P Q and pair_of becomes 0, 1, 0.
    for (size_t j = 0; j < now.size(); ++j) {  // one entry per pair, deep if any is
        if (w > 0 && now[w - 1].same_pair(now[j])) {
            now[w - 1].is_deep = now[w - 1].is_deep || now[j].is_deep;
            memory.pair_of[now[j].at] = static_cast<uint32_t>(w - 1);
            continue;
        }
        memory.pair_of[now[j].at] = static_cast<uint32_t>(w);
        now[w++] = now[j];
    }
    now.resize(w);
    // Taken before the merge compacts now, so shallow pairs that haven't started are remembered
    // too and can start during a repeat.
    memory.pairs.assign(now.begin(), now.end());
    memory.is_kept.assign(now.size(), 0);
    memory.is_valid = true;
    size_t i = 0, j = 0;
    w = 0;
    // Both lists are sorted, so one walk sorts pairs into ended, new and continuing. With before P
    // Q and now Q R, P exits, Q stays, and R starts if it is deep.
    while (i < before.size() || j < now.size()) {
        if (j == now.size() || (i < before.size() && before[i] < now[j])) {
            if (is_trigger) events.push_back({EventKind::Exit, before[i].ha, before[i].hb});
            ++i;
        } else if (i == before.size() || now[j] < before[i]) {
            if (now[j].is_deep) {
                started(now[j]);
                memory.is_kept[j] = 1;
                // w never passes j, so writing here can't overwrite an entry still to be read.
                now[w++] = now[j];
            }
            ++j;
        } else {
            if (is_trigger) events.push_back({EventKind::Stay, now[j].ha, now[j].hb});
            memory.is_kept[j] = 1;
            now[w++] = now[j];
            ++i;
            ++j;
        }
    }
    now.resize(w);
    // The kept pairs, still sorted, become the next step's before; the old list is left in now,
    // which gather clears.
    before.swap(now);
}

// Forgets the collider's pairs without sending exits. Erasing keeps the order the merge relies on.
// Both memories must be invalidated, or a repeat would still find these pairs marked as kept and
// put them back.
void Physics::Impl::purge(Handle h) {
    auto involves = [h](const Contact& c) { return c.ha == h || c.hb == h; };
    std::erase_if(triggers, involves);
    std::erase_if(solids, involves);
    trigger_memory.is_valid = solid_memory.is_valid = false;
}

namespace {
constexpr uint32_t bit_of(EventKind kind) {
    // Indexed by the value of EventKind, so the order must match the enum.
    constexpr uint32_t bits[] = {kTriggerEnterBit, kTriggerStayBit, kTriggerExitBit,
                                 kCollisionEnterBit};
    return bits[static_cast<int>(kind)];
}
}  // namespace

void Physics::Impl::send(SceneObject& receiver, Collider& other, EventKind kind) {
    static constexpr const char* names[] = {"trigger enter", "trigger stay", "trigger exit",
                                            "collision enter"};
    const uint32_t bit = bit_of(kind);
    if (!(receiver.contact_bits() & bit)) return;
    const auto& comps = receiver.components();
    const size_t count = comps.size();
    // Components appended by a callback wait for a later event, and the second test stops the loop
    // if the list shrinks. The other collider is checked on each turn, as a callback may have
    // taken it out.
    for (size_t i = 0; i < count && i < comps.size(); ++i) {
        Component& c = *comps[i];
        if (!(c.contact_bits() & bit) || !c.is_active_and_enabled() || other.record_ < 0) continue;
        world().guarded(c, names[static_cast<int>(kind)], [&] {
            switch (kind) {
                case EventKind::Enter: c.on_trigger_enter(other); break;
                case EventKind::Stay: c.on_trigger_stay(other); break;
                case EventKind::Exit: c.on_trigger_exit(other); break;
                case EventKind::Collision: c.on_collision_enter(other); break;
            }
        });
    }
}

void Physics::Impl::deliver(const Event& e) {
    // Either collider may have left the world in an earlier callback: then it is not heard.
    Collider* a = collider_at(e.a);
    Collider* b = collider_at(e.b);
    if (!a || !b || a->record_ < 0 || b->record_ < 0) return;
    // Most pairs have no one to tell: a car's volume hears entries and exits, not stays.
    const uint32_t bit = bit_of(e.kind);
    if (!((a->object().contact_bits() | b->object().contact_bits()) & bit)) return;
    send(a->object(), *b, e.kind);
    // The first send may have run callbacks that removed either collider, so the old pointers
    // aren't reused.
    a = collider_at(e.a);
    b = collider_at(e.b);
    if (!a || !b || a->record_ < 0 || b->record_ < 0) return;
    send(b->object(), *a, e.kind);
}

void Physics::simulate(float dt) {
    Impl& m = *impl_;
    // Events of an earlier step that were never dispatched are dropped here, even if there is no
    // world to step.
    m.events.clear();
    if (!m.bullet) return;
    m.sync();
    if (!m.bullet) return;
    m.bullet->stepSimulation(dt, 0, dt);  // exactly one step of dt
    m.bounds_refreshed();
    m.write_back();
    m.gather();
}

void Physics::dispatch() {
    Impl& m = *impl_;
    // Callbacks may query or switch objects; the gathered list is ours and stays put.
    for (size_t i = 0; i < m.events.size(); ++i) m.deliver(m.events[i]);
    m.events.clear();
}

}  // namespace sky
