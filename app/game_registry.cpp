// Registers every game component type with the component registry, one call per subsystem
// folder as they arrive.
namespace sky {

void register_game_types() {}

}  // namespace sky
