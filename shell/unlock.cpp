#include "shell/unlock.hpp"

#include <algorithm>

#include "platform/saved_values.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

namespace {

// The UI button of the level button that holds this lock.
Button& level_button_of(SceneObject& lock) {
    SceneObject* button_object = lock.parent();
    Button* button = button_object ? button_object->get_component<Button>() : nullptr;
    if (!button) throw AccessError("lock '" + lock.path() + "': its parent has no Button");
    return *button;
}

// The last index a loop up to and including `status` may touch: stored values can pass the
// last level (the last win, rewarded unlocks), and the lists hold one entry per level only.
long long last_open(int32_t status, size_t levels) {
    return std::min<long long>(status, static_cast<long long>(levels) - 1);
}

}  // namespace

void unlock::on_start() {
    instance = this;
    UnlockLevels();
    UnlockWatchAd();
}

void unlock::UpdateUnlockData() {
    UnlockLevels();
    UnlockWatchAd();
}

void unlock::UnlockLevels() {
    SavedValues& s = saved_values();
    if (s.get(keys::UnlockStatus) < s.get(keys::Unlock))
        s.set(keys::UnlockStatus, s.get(keys::Unlock));
    if (s.get(keys::UnlockStatus1) < s.get(keys::AmbulanceRescueUnlock))
        s.set(keys::UnlockStatus1, s.get(keys::AmbulanceRescueUnlock));

    const int32_t status = s.get(keys::UnlockStatus);
    for (long long i = 0, last = last_open(status, Locks.size()); i <= last; ++i) {
        SceneObject& lock = *Locks.at(i);
        if (i == status) {
            SelectedLevel.at(i)->set_active(true);
            level_button_of(lock).is_interactable = true;
            lock.set_active(false);
        } else {
            lock.set_active(false);
            level_button_of(lock).is_interactable = true;
            LockCompleteOpen.at(i)->set_active(true);
        }
    }

    const int32_t status1 = s.get(keys::UnlockStatus1);
    for (long long i = 0, last = last_open(status1, AmbulanceRescueLocks.size()); i <= last; ++i) {
        SceneObject& lock = *AmbulanceRescueLocks.at(i);
        lock.set_active(false);
        level_button_of(lock).is_interactable = true;
        AmbulanceRescueLockOpen.at(i)->set_active(true);
    }
}

void unlock::UnlockWatchAd() {
    // The level a rewarded unlock opens next; past the last level there is none to offer.
    const long long next = static_cast<long long>(saved_values().get(keys::Unlock)) + 1;
    if (next < 0 || next >= static_cast<long long>(Locks.size())) return;
    SceneObject& lock = *Locks.at(next);
    SceneObject* badge = lock.child(0);
    if (!badge) throw AccessError("lock '" + lock.path() + "' has no watch-video badge child");
    badge->set_active(true);
}

}  // namespace sky
