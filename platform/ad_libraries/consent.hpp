// The AdMob network's consent library: information update, the player's status, the form.
// Depends on the simulated ad network: its region switch `requires_consent` decides; debug
// settings count only in test mode and for a listed test device (`device_id_hash`).
// Callbacks arrive on the frame loop, never inside the call. Main thread only.
// Keeps the player's answer and when it was given, between runs in a small file of its own (as a
// real consent library keeps it on the device, apart from the game's saved values): the form
// comes again only with no answer, consent older than `consent_max_age_seconds` or an answer
// dated more than a day after now. A refusal is a choice kept until the player asks again from the
// settings; ads then run without personalisation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ad_libraries/ad_network.hpp"

namespace sky::consent {

using sky::AdError;

// Where a test device pretends to be, in test mode only.
enum class DebugGeography { Disabled, InsideEea, OutsideEea };

// Debug settings of a request; ignored outside test mode.
struct DebugSettings {
    DebugGeography geography = DebugGeography::Disabled;
    std::vector<std::string> test_device_ids;  // hashed device ids (32 hex digits)
};

// What an information update asks with.
struct RequestParameters {
    bool is_under_age_of_consent = false;  // tagged players are never asked
    DebugSettings debug;
};

// The player's consent status.
enum class Status { Unknown = 0, Required = 1, NotRequired = 2, Obtained = 3 };
std::string_view status_name(Status status);  // "Required", ...

// The player's last answer to a form. A form closed without an answer leaves the one before.
enum class Answer { None = 0, Consented = 1, Refused = 2 };
Answer answer();
int64_t answer_utc();  // when it was given, seconds since 1970 UTC; 0 with none
// Latest answer date a file or a replay may hold: the last second of the year 9999.
constexpr int64_t kMaxAnswerUtc = 253402300799;
// Whether ads may be personalised: not after a refusal.
bool is_personalised();

// Files larger than this hold no answer (one holds some 40 bytes).
constexpr long long kMaxAnswerFileBytes = 64 << 10;
// Keeps the answer in this file from now on and reads the one kept there (none when the file is
// missing; a damaged file, a folder or a pipe is an error line and counts as none; a file is
// replaced at the next answer, anything else never). Written whole and synced; a write that fails
// keeps the old file and is told once (the log, notice()). Empty: the answer lasts this run only
// (tests). The network's reset forgets the file.
void set_answer_file(const std::string& path);
// Makes a last try at an answer the file did not take and stops keeping answers in it.
// false = the answer of this run is not in the file (the log says so).
bool close_answer_file();
// What the player is to see: "" while the file takes every answer, else one short line.
std::string_view notice();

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

// Loads the form; done(form, nothing) or done(nullptr, error) on a later frame. Where the region
// asks for no consent there is no form, except for the player's own privacy choices.
void load_form(std::function<void(std::shared_ptr<Form>, std::optional<AdError>)> done);

// The player asks to change their privacy choices: a form is loaded and shown whatever the
// status; the new answer replaces the kept one. dismissed(error or nothing) follows.
void show_privacy_options_form(std::function<void(std::optional<AdError>)> dismissed);

}  // namespace sky::consent
