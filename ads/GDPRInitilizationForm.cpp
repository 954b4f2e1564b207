/*
 * Runs consent as a chain of callbacks: update the consent info, load a form if one is available,
 * show it if consent is required, then load again once it closes. An error at any step is logged
 * and ends the chain without a retry.
 */
#include "ads/GDPRInitilizationForm.hpp"

#include "ads/AdsManager.hpp"
#include "ads/guarded.hpp"
#include "platform/log.hpp"

namespace sky {

namespace {
// Disabled leaves the switch and shares the final return with values outside the enum. Without a
// default label, compilers can warn when a new enumerator is not handled.
consent::DebugGeography library_geography(ConsentDebugGeography g) {
    switch (g) {
        case ConsentDebugGeography::InsideEea: return consent::DebugGeography::InsideEea;
        case ConsentDebugGeography::OutsideEea: return consent::DebugGeography::OutsideEea;
        case ConsentDebugGeography::Disabled: break;
    }
    return consent::DebugGeography::Disabled;
}
}  // namespace

// One switch for the whole ad-service object: a live build sends no debug settings.
bool GDPRInitilizationForm::IsTestMode() const {
    // An AdsManager on the same object overrides testMode entirely, so testMode = true still gives
    // false when adsType is not TestAds.
    if (const AdsManager* ads = object().get_component<AdsManager>())
        return ads->adsType == AdsManager::AdsType::TestAds;
    return testMode;
}

void GDPRInitilizationForm::on_start() {
    consent::RequestParameters parameters;
    parameters.is_under_age_of_consent = false;
    // Outside test mode parameters.debug keeps its defaults, so debugGeography and
    // testDeviceHashedId have no effect.
    if (IsTestMode()) {
        parameters.debug.geography = library_geography(debugGeography);
        parameters.debug.test_device_ids = {testDeviceHashedId};
    }
    consent::update(parameters,
                    guarded(this, [](GDPRInitilizationForm& self, std::optional<AdError> error) {
                        self.OnConsentInfoUpdated(std::move(error));
                    }));
}

void GDPRInitilizationForm::OnConsentInfoUpdated(std::optional<AdError> error) {
    if (error) {
        log().error(error->text);
        return;
    }
    if (consent::is_form_available()) LoadConsentForm();
}

void GDPRInitilizationForm::LoadConsentForm() {
    consent::load_form(
        guarded(this, [](GDPRInitilizationForm& self, std::shared_ptr<consent::Form> form,
                         std::optional<AdError> error) {
            self.OnLoadConsentForm(std::move(form), std::move(error));
        }));
}

void GDPRInitilizationForm::OnLoadConsentForm(std::shared_ptr<consent::Form> consentForm,
                                              std::optional<AdError> error) {
    if (error) {
        log().error(error->text);
        return;
    }
    _consentForm = std::move(consentForm);
    // This check ends the loop with OnShowForm: a form loaded after consent stops being Required
    // is kept but not shown. A null form without an error is not shown either.
    if (consent::status() == consent::Status::Required && _consentForm)
        _consentForm->show(guarded(this, [](GDPRInitilizationForm& self, std::optional<AdError> e) {
            self.OnShowForm(std::move(e));
        }));
}

void GDPRInitilizationForm::OnShowForm(std::optional<AdError> error) {
    if (error) {
        log().error(error->text);
        return;
    }
    // Closing without an answer also gets here; if the status is still Required, the newly loaded
    // form comes up at once.
    LoadConsentForm();
}

}  // namespace sky
