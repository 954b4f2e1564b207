// Every picture the shipped content asks for is one the UI draws: a misspelt sprite would show as
// a plain box with no error anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/desktop/ui_view.hpp"

namespace sky {
namespace {

namespace fs = std::filesystem;

// Each Image component's sprite below `j`, with its JSON pointer.
void check_sprites(const nlohmann::json& j, const std::string& where, const std::string& ptr) {
    if (j.is_object()) {
        if (j.value("type", "") == "Image" && j.contains("sprite") && j["sprite"].is_string()) {
            EXPECT_TRUE(desktop::is_drawn_sprite(j["sprite"].get<std::string>()))
                << where << "#" << ptr << "/sprite: '" << j["sprite"].get<std::string>()
                << "' is no sprite the UI draws";
        }
        for (auto& [key, value] : j.items()) check_sprites(value, where, ptr + "/" + key);
    } else if (j.is_array()) {
        for (size_t i = 0; i < j.size(); ++i)
            check_sprites(j[i], where, ptr + "/" + std::to_string(i));
    }
}

TEST(UiSprites, EverySpriteInTheContentIsOneTheUiDraws) {
    const fs::path content = fs::path(SKY_TEST_DIR).parent_path() / "content";
    for (const char* sub : {"scenes", "prototypes"})
        for (const auto& entry : fs::directory_iterator(content / sub)) {
            if (entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path());
            check_sprites(nlohmann::json::parse(in), entry.path().filename().string(), "");
        }
    EXPECT_FALSE(desktop::is_drawn_sprite("sirne"));
}

}  // namespace
}  // namespace sky
