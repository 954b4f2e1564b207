// The script verb that plays the ad network's part in a headless run:
//   ad mode manual|auto
//   ad admob banner|interstitial|rewarded|appopen fill | nofill TEXT | open | fail TEXT
//   ad vela interstitial|rewarded                 (the same outcomes)
//   ad admob|vela FORMAT close | reward | click   (the full-screen ad on screen now)
//   ad consent form consent | refuse | close      (the player answers the consent form, or
//                                                  closes it unanswered; an answer given while
//                                                  no form is up answers the next one)
//   ad config KEY VALUE                           (the network's settings, below)
// fill / nofill script the next load of the format, open / fail its next show.
// ad config keys: start-delay SECONDS, start-failure yes|no (AdMob start-up); vela-start-delay
// SECONDS, vela-start-failure yes|no; consent-region required|not-required; fill.FORMAT yes|no
// and expiry.FORMAT SECONDS (0: never) for FORMAT banner, interstitial, rewarded, appopen,
// vela-interstitial, vela-rewarded. Set before the start-up they change, at the script's top.
#include <cmath>
#include <string>
#include <vector>

#include "app/script.hpp"
#include "platform/ad_libraries/ad_network.hpp"

namespace sky {

namespace {

bool format_of(const std::string& network, const std::string& name, AdFormat& out) {
    if (network == "admob") {
        if (name == "banner") return out = AdFormat::Banner, true;
        if (name == "interstitial") return out = AdFormat::Interstitial, true;
        if (name == "rewarded") return out = AdFormat::Rewarded, true;
        if (name == "appopen") return out = AdFormat::AppOpen, true;
    } else if (network == "vela") {
        if (name == "interstitial") return out = AdFormat::VelaInterstitial, true;
        if (name == "rewarded") return out = AdFormat::VelaRewarded, true;
    } else if (network == "consent") {
        if (name == "form") return out = AdFormat::ConsentForm, true;
    }
    return false;
}

// The words from index 3 on, as one text.
std::string text_from(const std::vector<std::string>& a) {
    std::string t;
    for (size_t i = 3; i < a.size(); ++i) t += (t.empty() ? "" : " ") + a[i];
    return t;
}

// A format as the config keys name it.
bool config_format(const std::string& name, AdFormat& out) {
    if (name == "vela-interstitial") return out = AdFormat::VelaInterstitial, true;
    if (name == "vela-rewarded") return out = AdFormat::VelaRewarded, true;
    return format_of("admob", name, out);
}

bool parse_seconds(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out) && out >= 0;
    } catch (...) {
        return false;
    }
}

// Applies (or, with apply false, only checks) one "ad config KEY VALUE".
bool configure(const std::string& key, const std::string& value, bool apply, std::string& why) {
    NetworkSettings& s = ad_network().settings();
    const size_t dot = key.find('.');
    const std::string head = key.substr(0, dot);
    AdFormat f{};
    const bool has_format = dot != std::string::npos && config_format(key.substr(dot + 1), f);
    enum class Kind { Seconds, YesNo, Region } kind;
    if (key == "start-delay" || key == "vela-start-delay" || (head == "expiry" && has_format))
        kind = Kind::Seconds;
    else if (key == "start-failure" || key == "vela-start-failure" ||
             (head == "fill" && has_format))
        kind = Kind::YesNo;
    else if (key == "consent-region")
        kind = Kind::Region;
    else {
        why =
            "ad config key is start-delay, start-failure, vela-start-delay, vela-start-failure, "
            "consent-region, fill.FORMAT or expiry.FORMAT (FORMAT banner, interstitial, "
            "rewarded, appopen, vela-interstitial, vela-rewarded)";
        return false;
    }
    double seconds = 0;
    const bool yes = value == "yes";
    if ((kind == Kind::Seconds && !parse_seconds(value, seconds)) ||
        (kind == Kind::YesNo && !yes && value != "no") ||
        (kind == Kind::Region && value != "required" && value != "not-required")) {
        why = "ad config " + key + " takes " +
              (kind == Kind::Seconds ? "a number of seconds, 0 or more"
               : kind == Kind::YesNo ? "yes or no"
                                     : "required or not-required");
        return false;
    }
    if (!apply) return true;
    if (key == "start-delay") s.admob_start_seconds = seconds;
    if (key == "vela-start-delay") s.vela_start_seconds = seconds;
    if (key == "start-failure") s.admob_start_fails = yes;
    if (key == "vela-start-failure") {
        if (yes)
            s.vela_start_error = AdError{AdErrorCode::Internal, "Vela start-up failed."};
        else
            s.vela_start_error.reset();
    }
    if (key == "consent-region") s.requires_consent = value == "required";
    if (head == "fill") ad_network().config(f).fills = yes;
    if (head == "expiry") ad_network().config(f).expire_seconds = seconds;
    return true;
}

bool check(const std::vector<std::string>& a, std::string& why) {
    if (!a.empty() && a[0] == "config") {
        if (a.size() == 3) return configure(a[1], a[2], false, why);
        why = "ad config takes a key and a value";
        return false;
    }
    if (a.size() == 2 && a[0] == "mode") {
        if (a[1] == "manual" || a[1] == "auto") return true;
        why = "ad mode takes manual or auto";
        return false;
    }
    AdFormat f;
    if (a.size() < 3 || !format_of(a[0], a[1], f)) {
        why =
            "ad takes NETWORK FORMAT OUTCOME [TEXT] (admob banner|interstitial|rewarded|appopen, "
            "vela interstitial|rewarded, consent form) or mode manual|auto";
        return false;
    }
    const std::string& o = a[2];
    if (f == AdFormat::ConsentForm) {
        if (a.size() == 3 && (o == "consent" || o == "refuse" || o == "close")) return true;
        why = "ad consent form takes consent, refuse or close";
        return false;
    }
    if ((o == "fill" || o == "open" || o == "close" || o == "reward" || o == "click") &&
        a.size() == 3)
        return true;
    if ((o == "nofill" || o == "fail") && a.size() >= 4) return true;
    why = "ad outcome is fill, nofill TEXT, open, fail TEXT, close, reward or click";
    return false;
}

void run(const std::vector<std::string>& a) {
    AdNetwork& net = ad_network();
    std::string why;
    if (a[0] == "config") return void(configure(a[1], a[2], true, why));
    if (a[0] == "mode")
        return net.set_mode(a[1] == "manual" ? NetworkMode::Manual : NetworkMode::Auto);
    AdFormat f{};
    format_of(a[0], a[1], f);
    const std::string& o = a[2];
    if (f == AdFormat::ConsentForm && o == "close")
        net.close_consent_form();
    else if (f == AdFormat::ConsentForm)
        net.dismiss_consent_form(o == "consent");
    else if (o == "fill")
        net.script_load(f, Outcome::fill());
    else if (o == "nofill")
        net.script_load(f, Outcome::no_fill(text_from(a)));
    else if (o == "open")
        net.script_show(f, Outcome::fill());
    else if (o == "fail")
        net.script_show(f, Outcome::fail(text_from(a)));
    else if (o == "close")
        net.close_showing();
    else if (o == "reward")
        net.grant_reward();
    else if (o == "click")
        net.click_showing();
}

}  // namespace

void register_ad_script_verbs() { add_script_verb({"ad", check, run}); }

}  // namespace sky
