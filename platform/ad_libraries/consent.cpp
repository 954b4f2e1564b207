#include "platform/ad_libraries/consent.hpp"

#include <algorithm>

namespace sky::consent {

namespace {

AdNetwork& net() { return ad_network(); }

void set_status(Status s) { net().libraries().consent_status = static_cast<int>(s); }

// The region that counts: a test device's debug geography in test mode, else the network's.
bool region_requires(const RequestParameters& p) {
    const NetworkSettings& s = net().settings();
    const auto& ids = p.debug.test_device_ids;
    const bool is_test_device = std::find(ids.begin(), ids.end(), s.device_id_hash) != ids.end();
    if (s.test_mode && is_test_device && p.debug.geography != DebugGeography::Disabled)
        return p.debug.geography == DebugGeography::InsideEea;
    return s.requires_consent;
}

}  // namespace

std::string_view status_name(Status status) {
    switch (status) {
        case Status::Unknown: return "Unknown";
        case Status::Required: return "Required";
        case Status::NotRequired: return "NotRequired";
        case Status::Obtained: return "Obtained";
    }
    return "?";
}

void update(const RequestParameters& parameters, std::function<void(std::optional<AdError>)> done) {
    net().record(std::string("consent update") +
                 (parameters.is_under_age_of_consent ? " (under age)" : ""));
    net().post(net().settings().consent_update_seconds, 0, [parameters, done = std::move(done)] {
        if (auto error = net().settings().consent_update_error) {
            net().record("consent update failed: " + error->text);
            if (done) done(error);
            return;
        }
        const bool required = !parameters.is_under_age_of_consent && region_requires(parameters);
        LibraryState& lib = net().libraries();
        lib.consent_form_available = required;
        set_status(!required              ? Status::NotRequired
                   : lib.consent_obtained ? Status::Obtained
                                          : Status::Required);
        net().record("consent status " + std::string(status_name(status())));
        if (done) done(std::nullopt);
    });
}

Status status() { return static_cast<Status>(net().libraries().consent_status); }

bool is_form_available() { return net().libraries().consent_form_available; }

void load_form(std::function<void(std::shared_ptr<Form>, std::optional<AdError>)> done) {
    net().record("consent load form");
    if (!is_form_available()) {
        net().post(0, 0, [done = std::move(done)] {
            if (done)
                done(nullptr, AdError{AdErrorCode::NotReady, "No consent form is available."});
        });
        return;
    }
    net().request_load(0, AdFormat::ConsentForm, [done = std::move(done)](const Outcome& o) {
        if (!o.is_fill) {
            net().record("consent form load failed: " + o.error.text);
            if (done) done(nullptr, o.error);
            return;
        }
        net().record("consent form loaded");
        if (done) done(std::make_shared<Form>(), std::nullopt);
    });
}

void Form::show(std::function<void(std::optional<AdError>)> dismissed) {
    if (was_shown_) {
        net().record("consent form show refused: already shown");
        net().post(0, 0, [dismissed = std::move(dismissed)] {
            if (dismissed)
                dismissed(AdError{AdErrorCode::NotReady, "This consent form was already shown."});
        });
        return;
    }
    was_shown_ = true;
    ShowHooks hooks;
    hooks.failed = [dismissed](const AdError& e) {
        if (dismissed) dismissed(e);
    };
    hooks.closed = [dismissed](bool consents) {
        if (consents) {
            net().libraries().consent_obtained = true;
            set_status(Status::Obtained);
        }
        net().record("consent status " + std::string(status_name(status())));
        if (dismissed) dismissed(std::nullopt);
    };
    net().request_show(AdFormat::ConsentForm, "", net().settings().test_mode, std::move(hooks));
}

}  // namespace sky::consent
