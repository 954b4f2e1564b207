// The kept ad-service object as content builds it, for the ad tests: the service, its seven
// adapters and the loading overlay with its label, built switched off so a test can set fields
// before the wake runs.
#pragma once

#include "ads/AdmobBanner.hpp"
#include "ads/AdmobInterstitial.hpp"
#include "ads/AdmobRewarded.hpp"
#include "ads/AdsManager.hpp"
#include "ads/AppOpenAdManager.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky::testing {

struct AdServiceObjects {
    SceneObject* service = nullptr;
    SceneObject* overlay = nullptr;
    Text* label = nullptr;
    AdsManager* manager = nullptr;
};

inline AdServiceObjects build_inactive_ad_service() {
    AdServiceObjects o;
    o.service = &world().create_object("AdsService");
    o.service->set_active(false);
    o.manager = &o.service->add_component<AdsManager>();
    o.service->add_component<AdmobBanner>();
    o.service->add_component<AdmobBannerCustom>();
    o.service->add_component<AdmobInterstitial>();
    o.service->add_component<AdsInitializer>();
    o.service->add_component<VelaInterstitial>();
    o.service->add_component<AdmobRewarded>();
    o.service->add_component<AppOpenAdManager>();
    o.overlay = &world().create_object("adLoadingBG", o.service);
    o.overlay->set_active(false);
    o.overlay->add_component<adLoadingCanvas>();
    o.label = &world().create_object("LoadingText", o.overlay).add_component<Text>();
    o.manager->adLoadingBG = o.overlay;
    o.manager->VelaID = "5550101";
    return o;
}

}  // namespace sky::testing
