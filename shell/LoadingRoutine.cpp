/*
 * Runs a scene load as a routine that resumes once per frame. Each pass advances the slider by
 * game time, writes the percentage if asked to, then tests the load's progress and the bar
 * together. Once both are satisfied it keeps looping until the load reports done.
 */
#include "shell/LoadingRoutine.hpp"

#include <charconv>
#include <cmath>
#include <memory>

#include "ads/AdsManager.hpp"
#include "platform/fallbacks.hpp"
#include "platform/log.hpp"
#include "platform/time.hpp"

namespace sky {

namespace {

// The progress as plain number text: "0", "0.9".
std::string number_text(float v) {
    char buf[32];
    return std::string(buf, float_to_chars(buf, buf + sizeof buf, v));
}

void make_ad_call(LoadingAdCall call) {
    switch (call) {
        case LoadingAdCall::None: return;
        case LoadingAdCall::RemoveNativeBannerAd:
            AdsManager::instance->RemoveNativeBannerAd();
            return;
        case LoadingAdCall::RemoveBannerAd: AdsManager::instance->RemoveBannerAd(); return;
    }
}

}  // namespace

int32_t loading_percent(float bar_value) {
    return static_cast<int32_t>(std::lround(static_cast<double>(bar_value) * 100.0));
}

Routine loading_routine(LoadingVariant variant, Ref<Slider> bar, Ref<Text> percent) {
    co_await next_frame();

    std::shared_ptr<SceneLoad> load = world().load_scene_async(variant.scene);
    if (!load) co_return;  // unknown scene: the world said so, the screen stays
    // Set before the loop's first wait, so the new scene cannot take over while the bar is still
    // filling.
    load->allow_activation = false;
    if (variant.logs_progress) log().info("Pro :" + number_text(load->progress()));

    char digits[16];
    for (;;) {
        if (load->is_done()) co_return;
        bar->set_value(bar->value() + time().delta() * kLoadingFillRate);
        int32_t shown = loading_percent(bar->value());
        if (variant.shows_percent) {
            auto r = std::to_chars(digits, digits + sizeof digits, shown);
            std::string& t = percent->text;
            t.assign("<size=35>");
            t.append(digits, r.ptr);
            t.append("%</size>");
        }
        // The equality needs a slider whose maximum is exactly 1 and which stops there; a bar held
        // at 0.99 or running past 1 would not let the scene in.
        if (load->progress() >= kLoadingActivationProgress && bar->value() == 1.0f) {
            load->allow_activation = true;
            make_ad_call(variant.ad_call);
        }
        co_await next_frame();
    }
}

}  // namespace sky
