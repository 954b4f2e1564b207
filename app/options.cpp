// The command line, read by CLI11: every option with its type and range, and one usage text that
// lists them all within 80 columns, with the exit codes. Errors name the option and quote what
// was given short and escaped.
#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

#include "app/autoplay.hpp"
#include "app/game.hpp"
#include "platform/log.hpp"

namespace sky {
namespace {

// A bare --trace copies this whole list into GameOptions::trace. The help text of --trace and the
// message in check_trace spell the kinds out by hand, so a new kind has to be added there too.
const char* kTraceKinds[] = {"scene", "saved", "switch", "log", "ad"};
constexpr long long kMaxFrames = 1000000000000LL;  // some 500 years of play at 60 a second

// The comparison is exact, case included. The empty string matches no kind, which is how
// check_trace refuses "scene,,ad".
bool known_kind(std::string_view k) {
    for (auto* t : kTraceKinds)
        if (k == t) return true;
    return false;
}

// A whole number of frames: digits only, so that "12x", "-3" or 2^64 are refused, not cut.
CLI::Validator frame_count() {
    // CLI11 takes an empty return as "accepted" and anything else as the error text. The
    // description, the last argument, stays empty because CLI11 would otherwise append it to the
    // type name that usage() prints.
    return CLI::Validator(
        [](std::string& v) -> std::string {
            // The length is tested before std::stoll runs: 13 digits are at most 9999999999999,
            // which fits a long long, so the conversion cannot throw. The limit itself,
            // 1000000000000, has 13 digits, so nothing shorter would do.
            bool digits = !v.empty() && v.size() <= 13;
            for (char c : v) digits = digits && c >= '0' && c <= '9';
            if (digits && std::stoll(v) <= kMaxFrames) return {};
            return "takes a whole number of frames from 0 to " + std::to_string(kMaxFrames) +
                   ", got '" + excerpt(v, 40) + "'";
        },
        "");
}

// A path that names something: an empty one would quietly fall back to a default.
CLI::Validator named(const char* what) {
    // Only the pointer is captured and it is read during the parse, so `what` must outlive the
    // option; the callers pass string literals.
    return CLI::Validator(
        [what](std::string& v) -> std::string {
            return v.empty() ? std::string("takes ") + what + ", got ''" : std::string();
        },
        "");
}

// Adapts a check that returns bool and fills a reason to the form CLI11 wants. The checks convert
// into throwaway variables; parse_options converts the same text again once the whole line has
// been accepted.
CLI::Validator with(bool (*check)(const std::string&, std::string&)) {
    return CLI::Validator(
        [check](std::string& v) -> std::string {
            std::string why;
            if (check(v, why)) return {};
            // The checks name the option themselves; CLI11 names it again in front.
            if (auto colon = why.find(": "); why.starts_with("--") && colon != std::string::npos)
                why = why.substr(colon + 2);
            else if (auto space = why.find(' ');
                     why.starts_with("--") && space != std::string::npos)
                why = why.substr(space + 1);
            // "--levels: reason" has become "reason", as has "--levels reason"; a text without
            // leading dashes passes unchanged. An empty text would mean acceptance to CLI11, so a
            // check that returns false must have filled `why`.
            return why;
        },
        "");
}

// The numbers read here are dropped: only the verdict and the reason count, so a refused value
// never reaches GameOptions.
bool check_levels(const std::string& v, std::string& why) {
    int a = 0, b = 0;
    return Autoplayer::parse_levels(v, a, b, why);
}

bool check_skill(const std::string& v, std::string& why) {
    bool novice = false;
    return Autoplayer::parse_skill(v, novice, why);
}

bool check_vehicle(const std::string& v, std::string& why) {
    int k = 0;
    return Autoplayer::parse_vehicle(v, k, why);
}

bool check_runs(const std::string& v, std::string& why) {
    int n = 0;
    return Autoplayer::parse_runs(v, n, why);
}

// --window WxH, within the sizes the settings allow.
bool parse_window(const std::string& v, int& w, int& h, std::string& why) {
    // The first 'x' splits the text. A second one ends up among the height's digits and is refused
    // there, as in "800x600x2".
    const auto x = v.find('x');
    // At most four digits are read, so the sum stays below 10000 and cannot overflow an int.
    auto number = [](std::string_view digits, int lo, int hi, int& out) {
        if (digits.empty() || digits.size() > 4) return false;
        out = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            // "720" builds up as 7, 72, 720.
            out = out * 10 + (c - '0');
        }
        // `out` has been written even when the range test fails, so callers may use it only after
        // a true result.
        return out >= lo && out <= hi;
    };
    const std::string_view s(v);
    // The npos test has to come first, since x + 1 would wrap to 0 without an 'x'. "1280x720"
    // gives 1280 and 720; "640x" leaves an empty height, which number() refuses.
    if (x != std::string::npos && number(s.substr(0, x), 640, 7680, w) &&
        number(s.substr(x + 1), 360, 4320, h))
        return true;
    why = "takes WxH from 640x360 to 7680x4320, got '" + excerpt(v, 40) + "'";
    return false;
}

bool check_window(const std::string& v, std::string& why) {
    int w = 0, h = 0;
    return parse_window(v, w, h, why);
}

// Walks the list from comma to comma and stops at the first unknown kind. For "scene,log" the
// comma is at 5, so "scene" is tested, then pos is 6 and "log" runs to the end.
bool check_trace(const std::string& list, std::string& why) {
    for (std::size_t pos = 0;;) {
        const std::size_t comma = list.find(',', pos);
        const std::string k = list.substr(pos, comma == std::string::npos ? comma : comma - pos);
        if (!known_kind(k)) {
            why = "unknown kind '" + excerpt(k, 40) + "' (kinds: scene, saved, switch, log, ad)";
            return false;
        }
        if (comma == std::string::npos) return true;
        // After a trailing comma pos equals the size, which substr still allows; the piece is then
        // empty and refused as an unknown kind.
        pos = comma + 1;
    }
}

// The one description of the command line, for parsing and for the usage text alike.
struct Line {
    // CLI11 keeps references to the strings below and to the GameOptions given to the constructor,
    // so both must stay in place until the parse is over.
    CLI::App app{"Sky Rescue: fly through the city and carry people to safety.", "skyrescue"};
    // Values that need converting or a further check land here as text first. The option pointers
    // belong to `app`; their count() tells an option given without a value from one not given at
    // all, which an empty string cannot.
    std::string trace, autoplay_goal, levels, frames, vehicle, skill, window, runs;
    CLI::Option* trace_option = nullptr;
    CLI::Option* autoplay_option = nullptr;
    CLI::Option* levels_option = nullptr;
    CLI::Option* frames_option = nullptr;
    CLI::Option* vehicle_option = nullptr;
    CLI::Option* skill_option = nullptr;
    CLI::Option* runs_option = nullptr;
    CLI::Option* window_option = nullptr;

    explicit Line(GameOptions& o) {
        // The last of a repeated option wins: "--frames 10 --frames 20" stops after 20. Options
        // copy these defaults when they are added, so this line must come before them.
        app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.set_help_flag("-h,--help", "print this help and exit");
        // Without the override ban "--headless=false" would be accepted as a way to switch the
        // flag off; now it is an error. The other flags do the same.
        app.add_flag("--headless", o.headless,
                     "play without a window at a fixed 1/60 s frame, as fast as it runs")
            ->disable_flag_override();
        frames_option = app.add_option("--frames", frames, "stop after N frames")
                            ->check(frame_count())
                            ->type_name("N");
        app.add_option("--save", o.save_path,
                       "the saved-values file (default: $XDG_DATA_HOME/skyrescue/saved-values.db)")
            ->check(named("a file path"))
            ->type_name("PATH");
        app.add_option("--script", o.script_path, "play timed inputs and checks from FILE")
            ->check(named("a script file"))
            ->type_name("FILE");
        // Zero or one value, so a bare --trace is valid and leaves the text empty. No check is
        // attached here; parse_options checks the list itself. The "[=" in the type name makes
        // usage() print it right after the option's name.
        trace_option = app.add_option("--trace", trace,
                                      "print one line per event of these kinds: scene, saved, "
                                      "switch, log, ad (all when none are given)")
                           ->expected(0, 1)
                           ->type_name("[=KINDS]");
        app.add_flag("--check-content", o.check_content,
                     "load every scene of the build list and report every problem")
            ->disable_flag_override();
        autoplay_option = app.add_option("--autoplay", autoplay_goal,
                                         "let the autoplayer play through buttons and sticks "
                                         "(goals: levels, the default, ambulance and runner)")
                              ->expected(0, 1)
                              ->check(with(&Autoplayer::is_known_goal))
                              ->type_name("[GOAL]");
        levels_option =
            app.add_option("--levels", levels, "the levels the autoplayer plays, 0-10 by default")
                ->check(with(&check_levels))
                ->type_name("A-B");
        vehicle_option = app.add_option("--vehicle", vehicle,
                                        "the vehicle the autoplayer plays with (0-2, 0 by "
                                        "default), bought in the garage with seeded coins when "
                                        "it is not owned")
                             ->check(with(&check_vehicle))
                             ->type_name("K");
        skill_option = app.add_option("--skill", skill,
                                      "how the autoplayer plays the levels: expert (default) or "
                                      "novice, a first-time player")
                           ->check(with(&check_skill))
                           ->type_name("SKILL");
        runs_option =
            app.add_option("--runs", runs, "the runs the runner autoplayer plays (1 by default)")
                ->check(with(&check_runs))
                ->type_name("N");
        app.add_option("--content", o.content_dir,
                       "the content folder (default: next to the binary, then "
                       "BIN/../share/games/skyrescue/content, then BIN/../share/skyrescue/content)")
            ->check(named("a folder"))
            ->type_name("DIR");
        app.add_option("--screenshot", o.screenshot, "write the last frame as PNG (desktop only)")
            ->check(named("a file path"))
            ->type_name("FILE");
        window_option = app.add_option("--window", window,
                                       "open the window at this landscape size (default: the "
                                       "settings' size, else one that suits the display)")
                            ->check(with(&check_window))
                            ->type_name("WxH");
        app.add_option("--config", o.config_dir,
                       "the folder of settings.json and consent.json (default: "
                       "$XDG_CONFIG_HOME/skyrescue)")
            ->check(named("a folder"))
            ->type_name("DIR");
        app.add_option("--record", o.record_path,
                       "write every input and the end state's hash as a replay")
            ->check(named("a file path"))
            ->type_name("FILE");
        app.add_option("--replay", o.replay_path,
                       "play a replay headless, alone; exit 0 only if the end state matches")
            ->check(named("a replay file"))
            ->type_name("FILE");
        app.add_flag("--version", o.version,
                     "the version and the identities of the content and the binary")
            ->disable_flag_override();
    }
};

constexpr std::size_t kColumns = 80;  // a terminal's width
constexpr std::size_t kIndent = 26;   // where the options' descriptions start

// Words of `text` in lines of at most kColumns, each after `indent` blanks; `first` is already
// on the first line (its width counts).
std::string wrapped(const std::string& text, std::size_t indent, std::string first = "") {
    std::string out;
    std::string line = std::move(first);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        // A head padded exactly to the indent counts as empty too, so no extra blank goes in front
        // of the first word.
        const bool empty = line.size() <= indent;  // nothing but the indent yet
        // The 1 is the blank that would join the word: a line of 74 takes a word of 5 (80 in all),
        // while one of 6 starts a new line. A word too long for any line is kept whole on a line
        // of its own.
        if (!empty && line.size() + 1 + word.size() > kColumns) {
            out += line + "\n";
            line = std::string(indent, ' ');
        } else if (!empty) {
            line += ' ';
        }
        // Pads an empty or short first line up to the column where the text starts.
        if (line.size() < indent) line.resize(indent, ' ');
        line += word;
    }
    return out + line + "\n";
}

// Codes 3 and 4 are kNoWindow and kNotSaved of app/game.hpp, repeated here as text; change both
// together.
const char* const kExitCodes[][2] = {
    {"0", "the run ended as asked"},
    {"1",
     "it failed: content with problems, a script check or a goal missed, a replay whose end "
     "differs, output that could not be written"},
    {"2", "a bad command line or script, or a replay of other content"},
    {"3", "no window could be opened (play with --headless)"},
    {"4", "progress was played that could not be saved"},
};

}  // namespace

// Builds the command line over a throwaway GameOptions just to read the options' names and
// descriptions back; nothing is parsed. An option added to Line thus shows up here by itself.
std::string usage() {
    GameOptions ignored;
    Line line(ignored);
    std::string out = line.app.get_description() + "\n\nUsage: skyrescue [OPTIONS]\n\nOptions:\n";
    for (const CLI::Option* o : line.app.get_options()) {
        std::string names;
        for (const auto& s : o->get_snames()) names += (names.empty() ? "-" : ", -") + s;
        for (const auto& l : o->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
        const std::string type = o->get_type_name();
        // Gives "--frames N" with a blank but "--trace[=KINDS]" without one.
        if (!type.empty()) names += (type.starts_with("[=") ? "" : " ") + type;
        std::string head = "  " + names;
        // A long name takes its own line; the description starts on the next.
        if (head.size() + 2 > kIndent) {
            out += head + "\n";
            head.clear();
        }
        // "  --frames N" is 12 characters and is padded to 26. A head of up to 24 leaves at least
        // two blanks before the description; after a longer one the cleared head becomes 26
        // blanks.
        head.resize(kIndent, ' ');
        out += wrapped(o->get_description(), kIndent, head);
    }
    out += "\nExit status:\n";
    // The prefix, two blanks, one digit and three blanks, is exactly the indent of 6, so this
    // layout relies on codes of one digit.
    for (const auto& [code, meaning] : kExitCodes)
        out += wrapped(meaning, 6, std::string("  ") + code + "   ");
    out += "\n" + wrapped(
                      "In the window: F9 writes the session's replay to "
                      "$XDG_STATE_HOME/skyrescue/replays/, F11 toggles fullscreen.",
                      0);
    return out;
}

// Works in three steps: CLI11 checks each option alone, then the texts are converted, then the
// rules between options are applied. On false `o` may already be partly filled and must not be
// used.
bool parse_options(int argc, char** argv, GameOptions& o, std::string& error) {
    // "--trace=" would read as a bare --trace (every kind); it names one kind, an empty one.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--trace=") {
            // Called for its message only: an empty list always fails.
            check_trace("", error);
            error = "--trace: " + error;
            return false;
        }
    Line line(o);
    try {
        // The help request is itself a kind of ParseError in CLI11, so its handler must stand
        // first or -h would be reported as an error.
        line.app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Returns before the conversions below, so a caller has to look at `help` before it relies
        // on the other fields.
        o.help = true;
        return true;
    } catch (const CLI::ParseError& e) {
        // CLI11 quotes what it was given as it came: keep the line short and printable.
        error = excerpt(e.what(), 200);
        return false;
    }
    // frame_count() has accepted this text, so std::stoll cannot throw. Without the option
    // `frames` keeps its -1.
    if (line.frames_option->count()) o.frames = std::stoll(line.frames);
    if (line.trace_option->count()) {
        if (line.trace.empty()) {
            o.trace.assign(std::begin(kTraceKinds), std::end(kTraceKinds));
        } else {
            if (!check_trace(line.trace, error)) {
                error = "--trace: " + error;
                return false;
            }
            // The same walk as in check_trace, which has just accepted the list, so each piece is
            // a known kind. Repeated kinds are kept as often as they were given.
            for (std::size_t pos = 0;;) {
                const std::size_t comma = line.trace.find(',', pos);
                o.trace.push_back(
                    line.trace.substr(pos, comma == std::string::npos ? comma : comma - pos));
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        }
    }
    if (line.autoplay_option->count()) {
        o.autoplay = true;
        // A bare --autoplay keeps the default goal, "levels".
        if (!line.autoplay_goal.empty()) o.autoplay_goal = line.autoplay_goal;
    }
    // The results of these parsers are ignored because the checks accepted the same texts during
    // the parse.
    if (line.levels_option->count())
        Autoplayer::parse_levels(line.levels, o.first_level, o.last_level, error);
    if (line.vehicle_option->count()) Autoplayer::parse_vehicle(line.vehicle, o.vehicle, error);
    if (line.skill_option->count()) Autoplayer::parse_skill(line.skill, o.is_novice, error);
    // Needs the autoplay goal settled above. "--runs 5" is refused without --autoplay runner,
    // rather than having no effect.
    if (line.runs_option->count()) {
        if (!o.autoplay || o.autoplay_goal != "runner") {
            error = "--runs counts the runs of --autoplay runner";
            return false;
        }
        Autoplayer::parse_runs(line.runs, o.runs, error);
    }
    if (line.window_option->count())
        parse_window(line.window, o.window_width, o.window_height, error);
    // Tests o.autoplay, so it must follow the lines that set it. Each of the three options would
    // add input to the replay or make another recording of it.
    if (!o.replay_path.empty() &&
        (o.autoplay || !o.script_path.empty() || !o.record_path.empty())) {
        error = "--replay plays a recording alone (no --script, --autoplay or --record)";
        return false;
    }
    return true;
}

}  // namespace sky
