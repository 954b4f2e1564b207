/*
 * Both handlers ignore which collider came or went and set IsOpen directly.
 */
#include "level/Gate.hpp"

namespace sky {

void Gate::on_trigger_enter(Collider&) { anm->set_bool("IsOpen", true); }

void Gate::on_trigger_exit(Collider&) { anm->set_bool("IsOpen", false); }

}  // namespace sky
