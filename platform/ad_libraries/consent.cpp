/*
 * Decides whether a consent form is needed and remembers what the player chose. An update reads
 * the region and the kept answer and sets the status; a load hands out a Form; closing the shown
 * form stores an answer in memory, then in the answer file. Apart from each Form's shown flag, the
 * state sits in the ad network's LibraryState, with enums held as ints. Set the answer file before
 * the first update, because has_valid_answer looks only at what is already in memory.
 */
#include "platform/ad_libraries/consent.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/content.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/time.hpp"

namespace sky::consent {

namespace {

AdNetwork& net() { return ad_network(); }

void set_status(Status s) { net().libraries().consent_status = static_cast<int>(s); }

// These words are the file format: set_answer_file accepts just these three, so a word changed
// here alone would make the next run reject the file.
const char* answer_word(Answer a) {
    return a == Answer::Consented ? "consent" : a == Answer::Refused ? "refuse" : "none";
}

// Written whole and synced, so a crash or a full disk leaves the old answer or the new one.
void write_answer_file() {
    LibraryState& lib = net().libraries();
    if (lib.consent_file.empty()) return;
    const std::string text =
        nlohmann::json{{"answer", answer_word(static_cast<Answer>(lib.consent_answer))},
                       {"utc", lib.consent_answer_utc}}
            .dump() +
        "\n";
    std::string why;
    if (write_whole_file(lib.consent_file, text, why)) {
        // A non-empty consent_unsaved means the last write failed. It is tested before being
        // cleared, so the recovery is logged once.
        if (!lib.consent_unsaved.empty())
            log().info("consent: keeping the answer in " + lib.consent_file + " works again");
        lib.consent_unsaved.clear();
        return;
    }
    if (lib.consent_unsaved.empty())
        log().error("consent: cannot write " + lib.consent_file + " (" + why +
                    "); the old file is kept and the answer lasts this run only");
    lib.consent_unsaved = why;
}

void keep_answer(Answer a) {
    LibraryState& lib = net().libraries();
    // Memory changes first because write_answer_file takes both values from there; a failed write
    // still leaves the answer in force for this run.
    lib.consent_answer = static_cast<int>(a);
    lib.consent_answer_utc = time().utc_seconds();
    net().record(std::string("consent answer ") + answer_word(a));
    write_answer_file();
}

// Clocks disagree a little (a headless run starts its clock at the same second every time), so
// an answer dated up to a day after now counts as given now; one dated later has no age to trust
// (a file edited by hand, a clock far ahead) and asks again, or it would never grow old.
constexpr int64_t kMaxAheadSeconds = 24 * 3600;

// A difference that does not fit in 64 bits counts as too late. With now at 1000, an answer dated
// 87400 is exactly 86400 ahead and passes, while 87401 does not.
bool is_dated_too_late(int64_t at, int64_t now) {
    int64_t ahead = 0;
    return __builtin_sub_overflow(at, now, &ahead) || ahead > kMaxAheadSeconds;
}

// Consent lasts the set age, a refusal until the player asks again.
bool has_valid_answer() {
    const LibraryState& lib = net().libraries();
    const auto given = static_cast<Answer>(lib.consent_answer);
    const int64_t now = time().utc_seconds();
    const int64_t at = lib.consent_answer_utc;
    if (given == Answer::None || at < 0 || is_dated_too_late(at, now)) return false;
    if (given == Answer::Refused) return true;
    int64_t age = 0;
    if (__builtin_sub_overflow(now, at, &age)) return false;
    // Strictly less: with a limit of 100 seconds, consent given 99 seconds ago holds and at 100 it
    // has run out. An answer dated slightly ahead gives a negative age and passes under a positive
    // limit.
    return age < net().settings().consent_max_age_seconds;
}

// The region that counts: a test device's debug geography in test mode, else the network's.
bool region_requires(const RequestParameters& p) {
    const NetworkSettings& s = net().settings();
    const auto& ids = p.debug.test_device_ids;
    const bool is_test_device = std::find(ids.begin(), ids.end(), s.device_id_hash) != ids.end();
    // All three conditions must hold before the debug geography takes over; OutsideEea then gives
    // false even where the network's region requires consent.
    if (s.test_mode && is_test_device && p.debug.geography != DebugGeography::Disabled)
        return p.debug.geography == DebugGeography::InsideEea;
    return s.requires_consent;
}

}  // namespace

Answer answer() { return static_cast<Answer>(net().libraries().consent_answer); }

int64_t answer_utc() { return net().libraries().consent_answer_utc; }

bool is_personalised() { return answer() != Answer::Refused; }

void set_answer_file(const std::string& path) {
    LibraryState& lib = net().libraries();
    lib.consent_file = path;
    // The previous answer is dropped before the new file is looked at, so the early returns below
    // leave no answer rather than a stale one.
    lib.consent_unsaved.clear();
    lib.consent_answer = 0;
    lib.consent_answer_utc = 0;
    if (path.empty()) return;
    // lstat looks at the path itself, so a symbolic link whose target is gone does not pass for a
    // missing file.
    if (struct stat st; ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return;  // none yet
    const std::string what = "consent: " + path + ": ";
    std::string text, why;
    if (!read_small_file(path, kMaxAnswerFileBytes, text, why)) {
        log().error(what + why + "; the consent form asks again");
        return;
    }
    // Exceptions are switched off in the parser, so broken JSON comes back as a discarded value.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("answer") || !j["answer"].is_string() ||
        !j.contains("utc") || !j["utc"].is_number_integer()) {
        log().error(what +
                    "not a kept answer ({\"answer\": \"consent\"|\"refuse\", \"utc\": "
                    "seconds}); the consent form asks again and replaces it");
        return;
    }
    const std::string word = j["answer"].get<std::string>();
    if (word != "consent" && word != "refuse" && word != "none") {
        log().error(what + "/answer: expected \"consent\" or \"refuse\", got \"" +
                    excerpt(word, 40) + "\"; the consent form asks again and replaces it");
        return;
    }
    // Read as unsigned too, so that no value of the file is out of reach of the check.
    const bool is_negative = j["utc"].is_number_unsigned() ? false : j["utc"].get<int64_t>() < 0;
    // The sign is settled first because a negative number read as unsigned would turn huge. A
    // value such as 18446744073709551615 fails the range check here instead of wrapping to -1.
    const uint64_t utc = is_negative ? 0 : j["utc"].get<uint64_t>();
    if (is_negative || utc > static_cast<uint64_t>(kMaxAnswerUtc)) {
        log().error(what + "/utc: expected seconds from 0 to " + std::to_string(kMaxAnswerUtc) +
                    ", got " + j["utc"].dump() + "; the consent form asks again and replaces it");
        return;
    }
    lib.consent_answer = static_cast<int>(word == "consent"  ? Answer::Consented
                                          : word == "refuse" ? Answer::Refused
                                                             : Answer::None);
    lib.consent_answer_utc = static_cast<int64_t>(utc);
    // This only reports: the answer stays loaded, and has_valid_answer makes the date check again
    // during an update.
    if (word != "none" && is_dated_too_late(lib.consent_answer_utc, time().utc_seconds()))
        log().error(what + "the answer is dated more than a day after now (" + std::to_string(utc) +
                    "); the consent form asks again and replaces it");
}

bool close_answer_file() {
    LibraryState& lib = net().libraries();
    // The retry needs consent_file, and the result and log line need consent_unsaved, so both are
    // cleared last.
    if (!lib.consent_unsaved.empty()) write_answer_file();
    const bool kept = lib.consent_unsaved.empty();
    if (!kept)
        log().error("consent: the answer given in this run was not kept in " + lib.consent_file +
                    " (" + lib.consent_unsaved + ")");
    lib.consent_file.clear();
    lib.consent_unsaved.clear();
    return kept;
}

std::string_view notice() {
    return net().libraries().consent_unsaved.empty() ? "" : "Privacy choice is not being saved";
}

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
    // The error and region settings are read when the posted task runs, not when update is called.
    // On an error the earlier status and form availability stay as they were.
    net().post(net().settings().consent_update_seconds, 0, [parameters, done = std::move(done)] {
        if (auto error = net().settings().consent_update_error) {
            net().record("consent update failed: " + error->text);
            if (done) done(error);
            return;
        }
        const bool required = !parameters.is_under_age_of_consent && region_requires(parameters);
        // True also when a kept answer makes the status Obtained. Both fields are set before done
        // runs, so the callback can load a form at once.
        net().libraries().consent_form_available = required;
        set_status(!required            ? Status::NotRequired
                   : has_valid_answer() ? Status::Obtained
                                        : Status::Required);
        net().record("consent status " + std::string(status_name(status())));
        if (done) done(std::nullopt);
    });
}

Status status() { return static_cast<Status>(net().libraries().consent_status); }

bool is_form_available() { return net().libraries().consent_form_available; }

namespace {
void load_any_form(bool is_own_choice,
                   std::function<void(std::shared_ptr<Form>, std::optional<AdError>)> done) {
    net().record("consent load form");
    // The player's own request passes this gate, so choices can be changed where no form is
    // required. The refusal is posted so that done does not run inside load_form.
    if (!is_own_choice && !is_form_available()) {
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
}  // namespace

void load_form(std::function<void(std::shared_ptr<Form>, std::optional<AdError>)> done) {
    load_any_form(false, std::move(done));
}

void show_privacy_options_form(std::function<void(std::optional<AdError>)> dismissed) {
    load_any_form(true, [dismissed](std::shared_ptr<Form> form, std::optional<AdError> error) {
        if (!form) {
            if (dismissed) dismissed(error);
            return;
        }
        // This callback keeps no reference to the form, and need not: the hooks made in show hold
        // the dismissed callback, not the form.
        form->show(dismissed);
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
    // Set before the request, so a show that ends in the failed hook uses the form up too.
    was_shown_ = true;
    ShowHooks hooks;
    hooks.failed = [dismissed](const AdError& e) {
        if (dismissed) dismissed(e);
    };
    hooks.closed = [dismissed](bool) {
        // Either answer is the player's choice obtained; closed without one, nothing changes.
        const auto given = static_cast<Answer>(net().libraries().consent_form_answer);
        if (given != Answer::None) {
            keep_answer(given);
            // An answer given where no consent is needed is kept, but the status stays
            // NotRequired.
            if (status() != Status::NotRequired) set_status(Status::Obtained);
        }
        net().record("consent status " + std::string(status_name(status())));
        if (dismissed) dismissed(std::nullopt);
    };
    net().request_show(AdFormat::ConsentForm, "", net().settings().test_mode, std::move(hooks));
}

}  // namespace sky::consent
