// The live components of one type in enable order, for the few kinds that need "the one enabled
// last" (cameras, buttons by shortcut) without a scan of the scene. Internal to platform/.
// The lists are never freed: components may disable after other statics are gone at exit.
#pragma once

#include <vector>

namespace sky {

template <class T>
std::vector<T*>& live_list() {
    static auto* list = new std::vector<T*>();
    return *list;
}

template <class T>
void add_live(T* c) {
    auto& l = live_list<T>();
    std::erase(l, c);
    l.push_back(c);
}

template <class T>
void remove_live(T* c) {
    std::erase(live_list<T>(), c);
}

}  // namespace sky
