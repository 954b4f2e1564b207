// The script verb that plays the ad network's part in a headless run:
//   ad mode manual|auto
//   ad admob banner|interstitial|rewarded|appopen fill | nofill TEXT | open | fail TEXT
//   ad vela interstitial|rewarded                 (the same outcomes)
//   ad admob|vela FORMAT close | reward | click   (the full-screen ad on screen now)
//   ad consent form consent | refuse | close      (the player answers the consent form, or
//                                                  closes it unanswered; an answer given while
//                                                  no form is up answers the next one)
// fill / nofill script the next load of the format, open / fail its next show.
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

bool check(const std::vector<std::string>& a, std::string& why) {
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
