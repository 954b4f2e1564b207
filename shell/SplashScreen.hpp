// The first scene's splash: fills the bar and lets in the scene named in its content.
// DontDestroy keeps its object (the ad service's) across every later scene load.
#pragma once

#include <string>

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class SplashScreen : public Component {
public:
    Ref<Slider> loadingSlider;  // range 0 to 1
    Ref<Text> loadingText;      // rich text: "<size=35>46%</size>"
    std::string SceneLoadName;  // must name a scene of the build

    void on_start() override;
};

class DontDestroy : public Component {
public:
    void on_start() override;
};

}  // namespace sky
