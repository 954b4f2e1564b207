/*
 * Answers one text question at a time about the running game. skyrescue_probe passes the question
 * to answer, which splits it into a verb and up to two arguments, reads the live world, input,
 * saves or ads, and formats one line. Places on screen come from the view given to set_probe_view
 * and are empty until it is set.
 */
#include "app/web/web_probe.hpp"

#include <emscripten.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "app/autoplay.hpp"
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/desktop/ui_view.hpp"
#include "platform/input.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {
const desktop::UiView* g_ui = nullptr;
// Keeps the last answer's text alive after the call that returned a pointer into it.
std::string g_answer;

std::string centre_of(const Component* c) {
    if (!c || !g_ui) return {};
    auto r = g_ui->drawn_rect(c->object());
    if (!r) return {};
    char buf[64];
    // A rect at 100, 40 that is 60 wide and 20 high gives "130.0 50.0".
    std::snprintf(buf, sizeof buf, "%.1f %.1f", r->x + r->w / 2, r->y + r->h / 2);
    return buf;
}

std::string answer(const std::string& question) {
    std::istringstream in(question);
    std::string verb, a, b;
    in >> verb >> a;
    // Takes the whole rest of the line, so this argument may contain spaces; it stays empty when
    // nothing follows.
    std::getline(in >> std::ws, b);
    if (verb == "button") return centre_of(visible_button(a.c_str(), b));
    if (verb == "held") {
        Button* held = visible_button(a.c_str(), b);
        return held ? (held->is_pressed() ? "held" : "up") : "";
    }
    // A missing or non-numeric index reads as 0.
    if (verb == "level") return centre_of(level_button(a.c_str(), std::atoi(b.c_str())));
    if (verb == "stick") {
        if (Joystick::live().empty()) return {};
        const Joystick* j = Joystick::live().front();
        if (a != "value") return centre_of(j);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f %.3f", input().axis(j->horizontalAxisName),
                      input().axis(j->verticalAxisName));
        return buf;
    }
    if (verb == "hero") {
        SceneObject* hero = world().find_with_tag("Player");
        if (!hero) return {};
        Vec3 p = hero->transform().position();
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f", p.x, p.y, p.z);
        return buf;
    }
    if (verb == "scene") return world().current_scene();
    if (verb == "ad") return ad_network().full_screen() ? "full screen" : "";
    if (verb == "saved") return std::to_string(saved_values().get(a));
    return {};
}
}  // namespace

void set_probe_view(const desktop::UiView* ui) { g_ui = ui; }

}  // namespace sky

extern "C" EMSCRIPTEN_KEEPALIVE const char* skyrescue_probe(const char* question) {
    sky::g_answer = question ? sky::answer(question) : std::string();
    return sky::g_answer.c_str();
}
