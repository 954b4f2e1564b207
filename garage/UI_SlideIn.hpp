// A UI panel that slides into its layout place from one edge of the screen each time it is
// enabled, covering the same share of the remaining way every frame; CloseWindow sends its
// target above the screen.
#pragma once

#include "platform/content.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class UI_SlideIn : public Component {
public:
    enum class SlideType { FromBottom = 0, FromTop = 1, FromLeft = 2, FromRight = 3 };

    SlideType slideType = SlideType::FromBottom;  // the edge the panel comes from
    Ref<RectTransform> rectObject;                // the panel's own rect, taken on wake
    Vec2 anchoredPosition;                        // the target: the layout position from wake
    Vec2 startingPosition;                        // where the panel stands while it slides
    float smooth = 0;                             // blend per frame, 0..1 (clamped)

    static constexpr float kCloseHeight = 1.25f;  // screen heights: the target of CloseWindow

    void on_wake() override;
    void on_enable() override;
    void on_frame() override;

    void OpenWindow();
    void CloseWindow();
};

inline const EnumInfo& enum_info(UI_SlideIn::SlideType) {
    static const EnumInfo info{
        "SlideType", {{"FromBottom", 0}, {"FromTop", 1}, {"FromLeft", 2}, {"FromRight", 3}}};
    return info;
}

}  // namespace sky
