// Registers the component types of this folder with the component registry.
#include "platform/content.hpp"

namespace sky {

void register_runner_types() {}

}  // namespace sky
