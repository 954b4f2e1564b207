// Library callbacks that reach an adapter only while it lives: events of an ad still on screen
// can arrive after the ad-service object is gone (tests clear the world between cases).
#pragma once

#include <utility>

#include "platform/scene.hpp"

namespace sky {

template <class T, class Fn>
auto guarded(T* self, Fn fn) {
    return [ref = Ref<T>(self), fn = std::move(fn)](auto&&... args) {
        if (T* s = ref.get()) fn(*s, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace sky
