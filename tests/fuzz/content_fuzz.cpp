// Fuzzes the content loader with a whole scene file: read it as the game reads one from disk
// (depth guard, parse errors with line and column), build it into the world so every component
// wakes, then clear the world for the next input. Prototypes come from the shipped content.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game.hpp"
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/app_state.hpp"
#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/physics.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"

namespace {

std::string scene_path;

void start() {
    sky::register_all_types();
    sky::log().set_echo(false);  // bad content is the point; its lines would drown the fuzzer's
    sky::set_content_dir(SKY_FUZZ_CONTENT_DIR);
    sky::saved_values().open_in_memory();
    sky::World& w = sky::world();
    sky::load_build_list(w);
    sky::install_content(w);
    sky::install_physics(w);
    sky::install_main_thread_queue(w);
    sky::install_ad_network(w);
    const char* tmp = std::getenv("TMPDIR");
    scene_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/content_fuzz." +
                 std::to_string(::getpid()) + ".json";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (start(), true);
    (void)started;
    if (std::FILE* f = std::fopen(scene_path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::string why;
    if (auto doc = sky::read_json_file(scene_path, &why))
        sky::build_scene(sky::world(), "fuzz.json", doc);
    // What the components woke into (queued ad events, saved values, app state) goes too, so
    // every input starts from the same game.
    sky::world().clear();
    sky::ad_network().reset();
    sky::main_thread().clear();
    sky::app_state().clear();
    sky::saved_values().open_in_memory();
    return 0;
}
