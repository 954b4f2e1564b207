/*
 * Keeps an Animator's values in states_, one slot per declared parameter at the same index.
 * Setters and getters go through find, which turns a name into its slot or logs an unknown name
 * once. Triggers are stamped with the frame they were set in and expire by comparison, so nothing
 * has to clear them when a frame ends.
 */
#include "platform/animation.hpp"

#include <algorithm>

#include "platform/log.hpp"
#include "platform/time.hpp"

namespace sky {

Animator::State* Animator::find(std::string_view name, const char* what) const {
    // Content can fill the parameter list directly, so the slots are brought to its length at the
    // first lookup. Resizing may move them, so a State pointer must not be kept across calls.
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

bool Animator::set_bool_if_declared(std::string_view name, bool value) {
    // Searches on its own because find would log the missing name.
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i] != name) continue;
        if (states_.size() != parameters.size()) states_.resize(parameters.size());
        states_[i].value = value;
        return true;
    }
    return false;
}

bool Animator::get_bool(std::string_view name) const {
    const State* s = find(name, "get_bool");
    return s && s->value;
}

void Animator::set_trigger(std::string_view name) {
    if (State* s = find(name, "set_trigger")) {
        s->is_trigger = true;
        s->trigger_frame = time().frame();
        ++s->trigger_count;
    }
}

void Animator::reset_trigger(std::string_view name) {
    if (State* s = find(name, "reset_trigger")) s->is_trigger = false;
}

bool Animator::is_trigger_set(std::string_view name) const {
    const State* s = find(name, "is_trigger_set");
    // A trigger set in frame 10 still has is_trigger true in frame 11, but 10 differs from 11, so
    // it reads as not set.
    return s && s->is_trigger && s->trigger_frame == time().frame();
}

bool Animator::consume_trigger(std::string_view name) {
    State* s = find(name, "consume_trigger");
    if (!s || !s->is_trigger || s->trigger_frame != time().frame()) return false;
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

}  // namespace sky
