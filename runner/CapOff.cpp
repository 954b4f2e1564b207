/*
 * Hides the player's hat during two windows, one opened at start and one by CheckForCap, each
 * closed by a delayed call. Enabled instances share a list, and in_scene returns its last entry.
 */
#include "runner/CapOff.hpp"

#include <algorithm>

namespace sky {

std::vector<CapOff*>& CapOff::live() {
    static auto* list = new std::vector<CapOff*>();  // never freed: components may go after it
    return *list;
}

CapOff* CapOff::in_scene() {
    auto& l = live();
    return l.empty() ? nullptr : l.back();
}

void CapOff::on_enable() {
    // Erasing first keeps one entry per instance and moves it to the end.
    std::erase(live(), this);
    live().push_back(this);
}

void CapOff::on_disable() { std::erase(live(), this); }

CapOff::~CapOff() { std::erase(live(), this); }

void CapOff::on_start() {
    player.reset(world().find("Player"), "player");
    checkCap = false;
    checkAtStart = true;
    call_later("FalseCheck", 4.0f);
}

void CapOff::CheckForCap() {
    checkCap = true;
    call_later("StopChecking", 10.0f);
}

void CapOff::StopChecking() { checkCap = false; }

void CapOff::FalseCheck() { checkAtStart = false; }

void CapOff::on_frame() {
    if (!checkCap && !checkAtStart) return;
    // No player in the scene: nothing to check, quietly.
    SceneObject* p = player.get();
    if (!p) return;
    // Repeated on each frame of a window, so a hat switched on meanwhile is hidden again.
    if (SceneObject* hat = p->find(kHatPath)) hat->set_active(false);
}

}  // namespace sky
