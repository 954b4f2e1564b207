// The AdMob app-open adapter: keeps one app-open ad loaded and shows it when the ad service
// hears that the app came back to the foreground.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ad_libraries/admob.hpp"
#include "platform/scene.hpp"

namespace sky {

inline constexpr const char* kTestAppOpenUnit = "ca-app-pub-3940256099942544/9257395921";
inline constexpr int64_t kAppOpenAdLifetime = 4 * 3600;  // UTC seconds a loaded ad stays good

class AppOpenAdManager : public Component {
public:
    std::string APP_OpenUnitID;            // handed over by the ad service on wake
    std::shared_ptr<admob::AppOpenAd> ad;  // the loaded ad, or empty
    int64_t loadTime = 0;  // UTC seconds since 1970 when the held ad finished loading
    bool TestAds = false;

    void on_start() override;
    void on_destroy() override;

    void LoadAd();
    void ShowAppOpenAd();
    bool IsAdAvailable() const;  // an ad is held and it loaded less than 4 hours ago

private:
    void OnLoaded(std::shared_ptr<admob::AppOpenAd> loaded, std::optional<AdError> error);
    uint64_t load_tickets_[2] = {0, 0};  // at most two loads in flight (start and start-up)
};

}  // namespace sky
