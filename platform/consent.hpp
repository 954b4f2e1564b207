// The AdMob network's consent library: a consent information update, the player's consent
// status, and the consent form (available, load, show until dismissed).
// Depends on the simulated ad network (ad_network.hpp): its region switch `requires_consent`
// decides whether consent is required; debug settings count only in test mode and only for a
// listed test device. Callbacks arrive on the frame loop, never inside the call.
// Does not store the answer across runs; the simulated network keeps it for the run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ad_network.hpp"

namespace sky::consent {

using sky::AdError;

// Where a test device pretends to be, in test mode only.
enum class DebugGeography { Disabled, InsideEea, OutsideEea };

struct DebugSettings {
    DebugGeography geography = DebugGeography::Disabled;
    std::vector<std::string> test_device_ids;  // hashed device ids (32 hex digits)
};

struct RequestParameters {
    bool is_under_age_of_consent = false;  // tagged players are never asked
    DebugSettings debug;
};

enum class Status { Unknown = 0, Required = 1, NotRequired = 2, Obtained = 3 };
std::string_view status_name(Status status);  // "Required", ...

// Updates the consent information; done(error or nothing) on a later frame.
void update(const RequestParameters& parameters, std::function<void(std::optional<AdError>)> done);
Status status();           // Unknown until the first update completes
bool is_form_available();  // a form exists for this player (only where consent is required)

// A loaded consent form; shown once.
class Form : public std::enable_shared_from_this<Form> {
public:
    // On screen until the player dismisses it; dismissed(error or nothing) follows.
    void show(std::function<void(std::optional<AdError>)> dismissed);
    bool was_shown() const { return was_shown_; }

private:
    bool was_shown_ = false;
};

// Loads the form; done(form, nothing) or done(nullptr, error) on a later frame.
void load_form(std::function<void(std::shared_ptr<Form>, std::optional<AdError>)> done);

}  // namespace sky::consent
