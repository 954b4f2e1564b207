#include "platform/shared.hpp"

namespace sky {

namespace {
// Never freed: the values are static and may be reached while the program ends.
std::vector<SharedValue*>& all() {
    static auto* list = new std::vector<SharedValue*>();
    return *list;
}
}  // namespace

SharedValue::SharedValue(std::string_view name, SharedReset rule) : name_(name), rule_(rule) {
    all().push_back(this);
}

const std::vector<SharedValue*>& shared_values() { return all(); }

void reset_shared_values(bool is_scene_load) {
    for (SharedValue* v : all())
        if (!is_scene_load || v->rule() == SharedReset::OnSceneLoad) v->reset();
}

}  // namespace sky
