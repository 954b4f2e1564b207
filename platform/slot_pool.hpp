// Slots reused through a free list, each with a generation that moves on when the slot is
// released, so that a handle {index, generation} to a released slot no longer matches. The
// scene's objects and components and the physics records live in these. Depends on nothing.
// Generations start at 1 and skip 0 when they wrap: a zero generation is the empty handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sky {

// Where a handle points: a slot and the generation it had. Zero generation is empty.
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool is_empty() const { return generation == 0; }
    bool operator==(const Handle&) const = default;
};

template <class T>
class SlotPool {
public:
    // New slots start at first_generation (tests start near the wrap).
    explicit SlotPool(uint32_t first_generation = 1)
        : first_generation_(first_generation ? first_generation : 1) {}

    // A free slot (the last released first) or a new one; its value is as it was left.
    Handle acquire() {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<uint32_t>(values_.size());
            values_.emplace_back();
            generations_.push_back(first_generation_);
        }
        return {index, generations_[index]};
    }
    // Handles to the slot go stale; its value stays until the slot is acquired again.
    void release(uint32_t index) {
        if (++generations_[index] == 0) generations_[index] = 1;
        free_.push_back(index);
    }
    bool is_current(Handle h) const {
        return h.index < generations_.size() && generations_[h.index] == h.generation;
    }

    T& operator[](size_t index) { return values_[index]; }
    const T& operator[](size_t index) const { return values_[index]; }
    size_t size() const { return values_.size(); }  // slots made, live or free
    size_t live() const { return values_.size() - free_.size(); }
    auto begin() { return values_.begin(); }  // every slot's value, live or free
    auto end() { return values_.end(); }
    void reserve(size_t n) { values_.reserve(n), generations_.reserve(n), free_.reserve(n); }
    void clear() {  // forgets every slot; generations start again
        values_.clear();
        generations_.clear();
        free_.clear();
    }

private:
    std::vector<T> values_;
    std::vector<uint32_t> generations_;
    std::vector<uint32_t> free_;
    uint32_t first_generation_;
};

}  // namespace sky
