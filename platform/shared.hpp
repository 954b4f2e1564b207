// Shared game state: a value that a component class holds for every object of the game (a flag,
// a counter, a state), declared where its class lives and registered with the world in one list
// with its reset rule, so that a world clear (a new game, a test) puts every one back to its
// start value and a scene load those whose rule says so. Depends on nothing; the world (scene.hpp)
// applies the rules. Reads and writes are plain: a Shared<bool> converts to bool and takes a bool.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sky {

enum class SharedReset : uint8_t {
    OnClear,      // kept across scene loads, lost when the game ends (its world is cleared)
    OnSceneLoad,  // belongs to the loaded scene: back to its start value at each scene load, too
};

class SharedValue {
public:
    SharedValue(const SharedValue&) = delete;
    std::string_view name() const { return name_; }  // "Class.Field", as the game names it
    SharedReset rule() const { return rule_; }
    virtual void reset() = 0;  // back to the start value
    virtual bool is_at_start() const = 0;

protected:
    SharedValue(std::string_view name, SharedReset rule);
    ~SharedValue() = default;  // static for the program's life: never unregistered

private:
    std::string_view name_;
    SharedReset rule_;
};

// Every shared value of the program, in the order they were made (static initialisation).
const std::vector<SharedValue*>& shared_values();
// Applies the rules: every value at a clear; only OnSceneLoad ones at a scene load.
void reset_shared_values(bool is_scene_load);

template <class T>
class Shared final : public SharedValue {
public:
    // Declared as a static member: `static inline Shared<bool> Fly{"Game_Play.Fly", false};`
    Shared(std::string_view name, T start, SharedReset rule = SharedReset::OnClear)
        : SharedValue(name, rule), value_(start), start_(start) {}

    operator const T&() const { return value_; }
    Shared& operator=(const T& v) {
        value_ = v;
        return *this;
    }
    Shared& operator=(const Shared& other) {  // the value only: each keeps its own registration
        value_ = other.value_;
        return *this;
    }
    T& value() { return value_; }  // for a hook that takes the plain value's address
    const T& value() const { return value_; }
    const T& start() const { return start_; }

    void reset() override { value_ = start_; }
    bool is_at_start() const override { return value_ == start_; }

private:
    T value_;
    const T start_;
};

}  // namespace sky
