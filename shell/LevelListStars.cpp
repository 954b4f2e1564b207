/*
 * Adds a text line to each child of its object and fills it from the saved best stars, taking the
 * child's position as the level index.
 */
#include "shell/LevelListStars.hpp"

#include "platform/saved_values.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void LevelListStars::on_enable() {
    if (lines_.empty()) {
        for (SceneObject* button : object().children()) {
            SceneObject& line = world().create_object("Stars", button);
            auto& rect = line.add_component<RectTransform>();
            rect.anchor_min = rect.anchor_max = {0.5f, 0.0f};
            rect.anchored_position = {0, 20};
            rect.size = {140, 30};
            auto& text = line.add_component<Text>();
            text.font_size = fontSize;
            text.color = color;
            text.alignment = TextAlignment::MiddleCenter;
            lines_.emplace_back(&text);
        }
    }
    for (size_t i = 0; i < lines_.size(); ++i)
        if (Text* text = lines_[i].get())
            text->text = keys::stars_text(
                saved_values().get(keys::stars_key(isAmbulance, static_cast<int32_t>(i))));
}

}  // namespace sky
