// Registers every game component type with the component registry, one call per subsystem
// folder; each folder's types.cpp says what it holds.
namespace sky {

void register_shell_types();
void register_garage_types();
void register_ads_types();
void register_level_types();
void register_hero_types();
void register_missions_types();
void register_runner_types();

void register_game_types() {
    register_ads_types();
    register_shell_types();
    register_garage_types();
    register_level_types();
    register_hero_types();
    register_missions_types();
    register_runner_types();
}

}  // namespace sky
