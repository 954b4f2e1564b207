/*
 * Turns a text of one command per line into checked commands and plays them against the running
 * scene, input, app state, clock and log. Parsing settles the form of each argument, so running
 * reads the stored words without checking them again; a verb's argument order is therefore shared
 * by its branch in parse_script and its branch in run, and both must change together. A runner
 * keeps its place between calls of step, which runs commands until a wait, the end or the first
 * failure. Verbs from add_script_verb live in one process-wide list that is searched by name at
 * parsing and again at running, so they must be added before a script that uses them is parsed.
 */
#include "app/script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/replay.hpp"
#include "platform/app_state.hpp"
#include "platform/audio.hpp"
#include "platform/content.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/math.hpp"
#include "platform/packages/character.hpp"
#include "platform/render.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {

// A static inside a function is built on first use, so verbs can be added even while other files'
// globals are still being constructed.
std::vector<ScriptVerb>& extra_verbs() {
    static std::vector<ScriptVerb> verbs;
    return verbs;
}

// The pointer leads into the vector and is good only until the next added verb, which may move the
// elements.
const ScriptVerb* find_verb(const std::string& name) {
    for (auto& v : extra_verbs())
        if (v.name == name) return &v;
    return nullptr;
}

// The whole word must be the number: for "12x" from_chars stops at the x, p is short of the end
// and the result is false. A leading plus and a value beyond 64 bits are refused too.
bool parse_int(const std::string& s, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// stof throws on a word that is no number and on one out of range, and both become false here. It
// also reads "inf" and "nan", which parse_finite then turns down.
bool parse_float(const std::string& s, float& out) {
    try {
        size_t used = 0;
        out = std::stof(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

// A finite number: what the state checks and the time scale accept.
bool parse_finite(const std::string& s, float& out) {
    return parse_float(s, out) && std::isfinite(out);
}

// Splits off the first n words; the rest of the line (spaces kept) is the last argument.
std::vector<std::string> split(const std::string& line, size_t words, bool rest) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        // A carriage return ends a word, so it must be skipped here too, or i never moves.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        // With rest set, n words are cut off and what follows stays one piece: "expect log two
        // words" with n = 2 gives "expect", "log" and "two  words", both blanks kept. When nothing
        // follows there is no extra element, so callers tell the cases apart by size.
        if (rest && out.size() == words) {
            // Blanks at the end of the line, a carriage return included, are dropped. Position i
            // is already on a non-blank, so end is never before it.
            size_t end = line.find_last_not_of(" \t\r");
            out.push_back(line.substr(i, end + 1 - i));
            break;
        }
        // At least one character is taken here, so no returned word is empty; the parser relies on
        // that when it calls front() on a word.
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// A number as a check prints it: "0.5", "1", "-3.25".
std::string number_text(double v) {
    char buf[32];
    // %g keeps six significant digits, so 1234567 prints as 1.23457e+06, and the longest result
    // fits well within the buffer.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string vec_text(Vec3 v) {
    return "(" + number_text(v.x) + ", " + number_text(v.y) + ", " + number_text(v.z) + ")";
}

// The renderer's material on an object: the figure's skin first, then a solid shape's.
const MaterialRef* material_of(const SceneObject& o) {
    if (auto* r = o.get_component<SkinnedMeshRenderer>()) return &r->material;
    if (auto* r = o.get_component<MeshRenderer>()) return &r->material;
    return nullptr;
}

// Degrees between two rotations, whatever Euler angles named them.
float degrees_between(Quat a, Quat b) {
    // A quaternion and its negative are the same rotation, hence the absolute value: turns of 350
    // and -10 degrees about one axis have a dot product of -1, which becomes 1 and gives 0
    // degrees. A quarter turn against no turn has 0.7071, whose acos is 45 degrees, doubled to 90.
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    // Rounding can lift the dot product just above 1, where acos gives NaN. NaN is not greater
    // than any tolerance, so without the min such a result would pass a rotation check unnoticed.
    return 2.0f * std::acos(std::min(d, 1.0f)) * kRadToDeg;
}

}  // namespace

// A name is held once: adding it again replaces the earlier verb. Built-in verbs are matched first
// in both parsing and running, so an added verb called "wait" would not be reached.
void add_script_verb(ScriptVerb verb) {
    for (auto& v : extra_verbs())
        if (v.name == verb.name) {
            v = std::move(verb);
            return;
        }
    extra_verbs().push_back(std::move(verb));
}

// On false, out holds the commands read before the bad line, so it is to be used only after true.
// Parsing stops at the first error.
bool parse_script(const std::string& file, const std::string& text, Script& out,
                  std::string& error) {
    out.file = file;
    out.commands.clear();
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are passed over, so messages carry the line
        // number an editor shows.
        ++number;
        auto where = file + ":" + std::to_string(number) + ": ";
        size_t first = raw.find_first_not_of(" \t\r");
        // Past this point the line has a non-blank character, which is what makes words[0] below
        // valid.
        if (first == std::string::npos || raw[first] == '#') continue;
        auto words = split(raw, 1, false);
        ScriptCommand c;
        c.line = number;
        c.verb = words[0];
        // A line is quoted short and with its control bytes escaped: it may be anything.
        auto bad = [&](const std::string& why) {
            error = where + why + " in '" + excerpt(std::string_view(raw).substr(first), 80) + "'";
            return false;
        };
        if (c.verb == "wait") {
            long long n;
            if (words.size() != 2 || !parse_int(words[1], n) || n < 0)
                return bad("wait takes one whole number of frames");
            c.args = {words[1]};
        } else if (c.verb == "click" || c.verb == "press" || c.verb == "release") {
            if (words.size() != 2 || words[1].front() != '/')
                return bad(c.verb + " takes one object path starting with /");
            c.args = {words[1]};
        } else if (c.verb == "axis") {
            float v;
            if (words.size() != 3 || !parse_float(words[2], v))
                return bad("axis takes a name and a number");
            c.args = {words[1], words[2]};
        } else if (c.verb == "app") {
            if (words.size() != 2 || (words[1] != "background" && words[1] != "foreground"))
                return bad("app takes background or foreground");
            c.args = {words[1]};
        } else if (c.verb == "timescale") {
            float v;
            if (words.size() != 2 || !parse_finite(words[1], v) || v < 0)
                return bad("timescale takes a number of 0 or more");
            c.args = {words[1]};
        } else if (c.verb == "hurt") {
            float v;
            if (words.size() != 3 || words[1].front() != '/' || !parse_finite(words[2], v) ||
                v <= 0)
                return bad("hurt takes one object path starting with / and an amount above 0");
            c.args = {words[1], words[2]};
        } else if (c.verb == "clock") {
            long long n;
            if (words.size() != 3 || words[1] != "advance" || !parse_int(words[2], n))
                return bad("clock takes advance and a whole number of seconds");
            c.args = {words[2]};
        } else if (c.verb == "expect") {
            if (words.size() < 2) return bad("expect needs what to check");
            const std::string& what = words[1];
            if (what == "scene" || what == "active" || what == "inactive") {
                if (words.size() != 3) return bad("expect " + what + " takes one argument");
                c.args = {what, words[2]};
            } else if (what == "saved") {
                long long v;
                // The number is read in 64 bits and then held to 32, so 2147483648 is refused here
                // instead of wrapping to a negative value that might match.
                if (words.size() != 4 || !parse_int(words[3], v) || v < INT32_MIN || v > INT32_MAX)
                    return bad("expect saved takes a key and a 32-bit whole number");
                c.args = {what, words[2], words[3]};
            } else if (what == "timescale" || what == "volume") {
                float v;
                if (words.size() != 3 || !parse_finite(words[2], v))
                    return bad("expect " + what + " takes a number");
                c.args = {what, words[2]};
            } else if (what == "position" || what == "rotation") {
                bool ok = words.size() == 6 || words.size() == 7;
                float v = 0;
                for (size_t i = 3; ok && i < words.size(); ++i) ok = parse_finite(words[i], v);
                if (!ok || v < 0)
                    return bad("expect " + what +
                               " takes a path, X Y Z and a tolerance of 0 or more");
                // Only the word "expect" is dropped, which leaves the path at 1, X Y Z at 2 to 4
                // and, when given, the tolerance at 5.
                c.args.assign(words.begin() + 1, words.end());
            } else if (what == "enabled" || what == "disabled" || what == "material") {
                if (words.size() != 4)
                    return bad("expect " + what + " takes a path and a " +
                               (what == "material" ? "material name" : "component type"));
                c.args = {what, words[2], words[3]};
            } else if (what == "camera") {
                if (words.size() != 3) return bad("expect camera takes one path");
                c.args = {what, words[2]};
            } else if (what == "text") {
                // The raw line is split again because words has lost the blanks inside the text.
                // Element 2 is the path and element 3, if present, the text.
                auto parts = split(raw.substr(first), 3, true);
                if (parts.size() < 3) return bad("expect text takes a path and a text");
                // No text after the path means the object's text must be empty. A single quote
                // mark alone is kept as it is, since stripping needs one at each end.
                std::string text = parts.size() > 3 ? parts[3] : std::string();
                // Quotes keep the blanks at either end: expect text /HUD/Score " 2000"
                if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                    text = text.substr(1, text.size() - 2);
                c.args = {what, parts[2], std::move(text)};
            } else if (what == "log") {
                auto parts = split(raw.substr(first), 2, true);
                if (parts.size() < 3) return bad("expect log takes a text");
                c.args = {what, parts[2]};
            } else if (what == "no" && words.size() >= 3 && words[2] == "log") {
                auto parts = split(raw.substr(first), 3, true);
                if (parts.size() < 4) return bad("expect no log takes a text");
                // The two words are joined into one argument, so run can tell this from "log" by
                // its first argument and finds the text in the same place.
                c.args = {"no log", parts[3]};
            } else {
                return bad("unknown expectation '" + excerpt(what, 40) + "'");
            }
        } else if (const ScriptVerb* v = find_verb(c.verb)) {
            c.args.assign(words.begin() + 1, words.end());
            std::string why;
            // An added verb's check sees its words without the verb itself and runs at parsing, so
            // a wrong argument is reported before any command has acted.
            if (v->check && !v->check(c.args, why)) return bad(why);
        } else {
            return bad("unknown command '" + excerpt(c.verb, 40) + "'");
        }
        out.commands.push_back(std::move(c));
    }
    return true;
}

bool load_script(const std::string& path, Script& out, std::string& error) {
    std::string text, why;
    if (!read_small_file(path, kMaxScriptBytes, text, why)) {
        error = path + ": " + why;
        return false;
    }
    return parse_script(path, text, out, error);
}

// Listening starts here, so log checks cover what is logged from construction on, including lines
// before the first step. The text is copied because a string_view owns nothing. The listener holds
// this, so the runner must stay at its address while registered.
ScriptRunner::ScriptRunner(Script script) : script_(std::move(script)) {
    log_listener_ = log().add_listener(
        [this](LogKind, std::string_view text) { log_seen_.emplace_back(text); });
}

// The listener must go before log_seen_ does, or the next log line would be written into a
// destroyed object.
ScriptRunner::~ScriptRunner() { log().remove_listener(log_listener_); }

// The false it returns is passed straight through run to step, so each check can store its message
// and stop in one statement.
bool ScriptRunner::fail(const ScriptCommand& c, const std::string& expected,
                        const std::string& got) {
    // What was got comes from content and may hold anything: short, and no raw control bytes.
    failure_ = script_.file + ":" + std::to_string(c.line) + ": expected " +
               excerpt(expected, 200) + ", got " + excerpt(got, 200);
    return false;
}

// Commands up to the next wait run in one call, hence within the same frame if called once a
// frame. True means nothing failed, not that the script is finished: it is also the answer while
// waiting and after the last command.
bool ScriptRunner::step() {
    while (wait_ == 0 && pc_ < script_.commands.size()) {
        // The position moves on before the command runs, so a failed command is not repeated if
        // step is called again.
        const ScriptCommand& c = script_.commands[pc_++];
        if (!run(c)) return false;
    }
    return true;
}

bool ScriptRunner::run(const ScriptCommand& c) {
    // The arguments are indexed, and the number parsers' results ignored, on the strength of
    // parse_script; commands built in another way must keep the same count and form.
    const auto& a = c.args;
    if (c.verb == "wait") {
        long long n = 0;
        parse_int(a[0], n);
        // A value above 0 ends the loop in step; "wait 0" leaves it running, so the next command
        // follows in the same call.
        wait_ = n;
        return true;
    }
    if (c.verb == "click" || c.verb == "press" || c.verb == "release") {
        // Paths are looked up when the command runs, so a script may name objects that appear only
        // after an earlier command or wait.
        SceneObject* o = world().find_path(a[0]);
        Button* b = o ? o->get_component<Button>() : nullptr;
        if (!b)
            return fail(c, "a button at " + a[0], o ? "an object without a button" : "no object");
        if (c.verb == "click")
            b->click();
        else if (c.verb == "press")
            b->press();
        else
            b->release();
        return true;
    }
    if (c.verb == "axis") {
        float v = 0;
        parse_float(a[1], v);
        input().set_axis(a[0], v);
        return true;
    }
    if (c.verb == "app") {
        app_state().set_foreground(a[0] == "foreground");
        return true;
    }
    if (c.verb == "hurt") {
        SceneObject* o = world().find_path(a[0]);
        Health* h = o ? o->get_component<Health>() : nullptr;
        if (!h) return fail(c, "a Health at " + a[0], o ? "an object without one" : "no object");
        float v = 0;
        parse_float(a[1], v);
        h->take_damage(v);
        return true;
    }
    if (c.verb == "timescale") {
        float v = 0;
        parse_float(a[0], v);
        // Set through the run function and not on time() directly, so that a listening recording
        // keeps the change; the clock jump below does likewise.
        set_run_time_scale(v);
        return true;
    }
    if (c.verb == "clock") {
        // Only a FixedClock can be moved by a script. With any other clock the cast gives null and
        // the command fails instead of being passed over.
        auto* fixed = dynamic_cast<FixedClock*>(time().clock());
        if (!fixed) return fail(c, "the fixed clock of a scripted run", "a wall clock");
        long long n = 0;
        parse_int(a[0], n);
        advance_run_clock(*fixed, n);
        return true;
    }
    if (c.verb == "expect") {
        const std::string& what = a[0];
        if (what == "scene") {
            if (world().current_scene() != a[1])
                return fail(c, "scene " + a[1], "scene " + world().current_scene());
        } else if (what == "saved") {
            long long want = 0;
            parse_int(a[2], want);
            int32_t got = saved_values().get(a[1]);
            if (got != want)
                return fail(c, a[1] + " = " + a[2], a[1] + " = " + std::to_string(got));
        } else if (what == "active" || what == "inactive") {
            SceneObject* o = world().find_path(a[1]);
            bool want = what == "active";
            // A missing object fails both checks: "expect inactive" wants an object that exists
            // and is off.
            if (!o) return fail(c, a[1] + " " + what, "no object at that path");
            if (o->active_in_hierarchy() != want)
                return fail(c, a[1] + " " + what, want ? "inactive" : "active");
        } else if (what == "text") {
            SceneObject* o = world().find_path(a[1]);
            Text* t = o ? o->get_component<Text>() : nullptr;
            if (!t)
                return fail(c, "a text at " + a[1], o ? "an object without a text" : "no object");
            // The match is exact, blanks and letter case included, unlike the log checks, which
            // look for a part of a line.
            if (t->text != a[2]) return fail(c, "\"" + a[2] + "\"", "\"" + t->text + "\"");
        } else if (what == "timescale" || what == "volume") {
            float want = 0;
            parse_float(a[1], want);
            const float got = what == "timescale" ? time().time_scale : audio().volume;
            const std::string name = what == "timescale" ? "time scale " : "volume ";
            if (std::fabs(got - want) > 1e-5f)
                return fail(c, name + number_text(want), name + number_text(got));
        } else if (what == "position" || what == "rotation") {
            SceneObject* o = world().find_path(a[1]);
            if (!o) return fail(c, "an object at " + a[1], "no object");
            Vec3 want;
            parse_float(a[2], want.x);
            parse_float(a[3], want.y);
            parse_float(a[4], want.z);
            float tolerance = what == "position" ? 0.01f : 0.1f;  // metres, degrees
            if (a.size() > 5) parse_float(a[5], tolerance);
            const std::string within = " within " + number_text(tolerance);
            if (what == "position") {
                const Vec3 got = o->transform().position();
                if (distance(got, want) > tolerance)
                    return fail(c, a[1] + " at " + vec_text(want) + within, "at " + vec_text(got));
            } else {
                const Quat got = o->transform().rotation();
                // Compared as rotations, so a script may write any angles that name the same turn.
                // The message shows the angles read back from the quaternion, which can differ
                // from those in the script even for an equal turn.
                if (degrees_between(got, Quat::euler(want)) > tolerance)
                    return fail(c, a[1] + " turned " + vec_text(want) + within,
                                "turned " + vec_text(got.euler_angles()));
            }
        } else if (what == "enabled" || what == "disabled") {
            SceneObject* o = world().find_path(a[1]);
            Component* comp = o ? o->get_component(a[2]) : nullptr;
            // Without the component both checks fail, so "disabled" cannot pass merely because a
            // path or type name is misspelt.
            if (!comp)
                return fail(c, "a " + a[2] + " at " + a[1],
                            o ? "an object without one" : "no object");
            if (comp->enabled() != (what == "enabled"))
                return fail(c, a[2] + " at " + a[1] + " " + what,
                            comp->enabled() ? "enabled" : "disabled");
        } else if (what == "camera") {
            Camera* current = Camera::current();
            // Compared by object address. A path that leads nowhere gives null, which matches no
            // camera's object, so it fails as well.
            if (!current || &current->object() != world().find_path(a[1]))
                return fail(c, "the camera at " + a[1] + " on screen",
                            current ? "the camera at " + current->object().path() : "no camera");
        } else if (what == "material") {
            SceneObject* o = world().find_path(a[1]);
            const MaterialRef* m = o ? material_of(*o) : nullptr;
            if (!m)
                return fail(c, "a renderer at " + a[1],
                            o ? "an object without a renderer" : "no object");
            if (m->name() != a[2])
                return fail(c, "material " + a[2],
                            m->is_empty() ? "no material" : "material " + std::string(m->name()));
        } else if (what == "log") {
            bool found = false;
            // Every line heard since the runner was built is searched, not just those since the
            // last check, so an early match still satisfies a later "expect log" and still breaks
            // a later "expect no log".
            for (auto& l : log_seen_) found = found || l.find(a[1]) != std::string::npos;
            if (!found) return fail(c, "a log line with \"" + a[1] + "\"", "none");
        } else if (what == "no log") {
            for (auto& l : log_seen_)
                if (l.find(a[1]) != std::string::npos)
                    return fail(c, "no log line with \"" + a[1] + "\"", "\"" + l + "\"");
        }
        return true;
    }
    if (const ScriptVerb* v = find_verb(c.verb)) {
        // An added verb has no way to fail the script: its run may be empty, and the command
        // counts as done either way.
        if (v->run) v->run(a);
        return true;
    }
    return true;
}

}  // namespace sky
