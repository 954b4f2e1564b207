// The gameplay packages the game's components lean on: the character template, the path
// follower, the minimap and the runner template. Each lives in its own header here; this one
// registers all their component kinds with the content registry. Depends on the engine only.
#pragma once

namespace sky {

// Safe to call more than once: a kind already registered is left as it is.
void register_package_types();

}  // namespace sky
