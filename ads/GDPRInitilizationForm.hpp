// The consent form: asks for advertising consent through the consent library where the region
// needs it, and shows a fresh form each time the player closes one while consent is still
// required. Stands alone; the ad service does not wait for it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ad_libraries/consent.hpp"
#include "platform/content.hpp"
#include "platform/scene.hpp"

namespace sky {

// Where a test device pretends to be (test mode only).
enum class ConsentDebugGeography { Disabled = 0, InsideEea = 1, OutsideEea = 2 };
inline const EnumInfo& enum_info(ConsentDebugGeography) {
    static const EnumInfo info{"ConsentDebugGeography",
                               {{"Disabled", 0}, {"InsideEea", 1}, {"OutsideEea", 2}}};
    return info;
}

class GDPRInitilizationForm : public Component {
public:
    std::shared_ptr<consent::Form> _consentForm;  // the loaded form, or empty

    // Debug settings, sent only in test mode. Test mode follows the ad service on the same
    // object when there is one, else testMode.
    bool testMode = true;
    ConsentDebugGeography debugGeography = ConsentDebugGeography::InsideEea;
    std::string testDeviceHashedId = "5B1C7E0A9D3F4A62B8E1C0D7F2A94E36";  // 32 hex digits

    void on_start() override;

    void OnConsentInfoUpdated(std::optional<AdError> error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::shared_ptr<consent::Form> consentForm,
                           std::optional<AdError> error);
    void OnShowForm(std::optional<AdError> error);

    bool IsTestMode() const;
};

}  // namespace sky
