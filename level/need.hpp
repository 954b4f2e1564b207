// A component the content promises on an object, or an AccessError naming what is missing, so
// the callback ends with an error line instead of touching nothing.
#pragma once

#include <string>

#include "platform/scene.hpp"

namespace sky {

template <class T>
T& need_component(const SceneObject& o, const char* what) {
    T* c = o.get_component<T>();
    if (!c) throw AccessError(std::string(what) + ": no such component on '" + o.path() + "'");
    return *c;
}

}  // namespace sky
