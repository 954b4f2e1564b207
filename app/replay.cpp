/*
 * Records a run's inputs as text and plays such a text back so that the end states can be
 * compared. ReplayRecorder::begin() notes the starting state and hooks itself into the input
 * listeners and frame phases, add() stamps each input with its frame and phase, and end() unhooks
 * and hashes the final state. Phase 0 is between frames, 1 from a frame's first phase to the
 * Replay phase, 2 the rest of the frame. ReplayPlayer needs load(), check_identity(), prepare()
 * and install() before the loop, then apply_before_frame() and apply_after_frame() around each
 * frame, while ReplayClock supplies the recorded frame lengths.
 */
#include "app/replay.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/ad_libraries/ad_network.hpp"
#include "platform/ad_libraries/consent.hpp"
#include "platform/app_state.hpp"
#include "platform/content.hpp"
#include "platform/device.hpp"
#include "platform/files.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {

// Version 2 keeps the run's own saved values among the inputs; a version 1 file reads the same.
constexpr const char* kMagic = "skyrescue replay 2";
constexpr const char* kMagicV1 = "skyrescue replay 1";

// Set by begin(), cleared by end() or the destructor. While it is null the set_run functions and
// advance_run_clock act without recording.
ReplayRecorder* g_listening = nullptr;  // the recording that hears the run's own values

// Folds each byte in by XOR and then multiplies, so the order of the bytes counts. Changing either
// constant changes each hash, and check_identity() would then refuse the recordings already made.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    void text(std::string_view s) {
        bytes(s.data(), s.size());
        // Adds the terminating zero byte, so that "ab" followed by "c" hashes differently from "a"
        // followed by "bc".
        bytes("", 1);
    }
    template <class T>
    void value(T v) {
        // Hashes the value's bytes as they lie in memory, so T must have no padding. 0.0 and -0.0
        // count as different.
        bytes(&v, sizeof v);
    }
    std::string hex() const {
        // Sixteen digits and the end byte. Leading zeros are kept because load() demands exactly
        // 16 digits of the end hash.
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

void hash_file(Fnv& f, const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The last, short read sets the stream's fail state yet has delivered bytes, hence the
    // gcount() test in the loop: a file of 70000 bytes comes as 65536 and then 4464.
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        f.bytes(buf, static_cast<size_t>(in.gcount()));
}

// Hashes an object and then its children, depth first and in their order. Transforms go in bit by
// bit, so a difference in a float's last bit changes the result. The child count keeps "B under A"
// apart from "B beside A".
void hash_object(Fnv& f, const SceneObject& o) {
    f.text(o.name());
    f.value(o.active_self());
    const Vec3 p = o.transform().position();
    const Quat q = o.transform().rotation();
    for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) f.value(v);
    f.value(static_cast<uint64_t>(o.children().size()));  // one width in every build
    for (const SceneObject* c : o.children()) hash_object(f, *c);
}

// "%a" writes the exact binary value, 0.5 as 0x1p-1, so that reading it back gives the same bits.
// A rounded decimal could let a replay drift away from its recording.
std::string hex_float(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// Does no checking of its own; the numbers it gets from a replay have passed read_real() in
// load().
double read_float(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

std::string content_identity() {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code an unreadable or missing folder ends the walk instead of throwing from
    // the iterator.
    for (auto it = fs::recursive_directory_iterator(content_dir(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    // Directories list their entries in no fixed order; without sorting, equal content could hash
    // differently on two machines.
    std::sort(files.begin(), files.end());
    Fnv f;
    for (const auto& p : files) {
        // The path relative to the content folder goes in with the bytes: renaming a file changes
        // the identity, moving the whole folder does not.
        f.text(fs::relative(p, content_dir()).generic_string());
        hash_file(f, p);
    }
    return f.hex();
}

// Hashes the running executable's own file through Linux's /proc.
std::string binary_identity() {
    Fnv f;
    hash_file(f, "/proc/self/exe");
    return f.hex();
}

// Covers the frame, game time, scene, saved values and both object trees. Recording and replay
// must take it at the same point of the run, since one more frame already changes it.
std::string end_state_hash() {
    Fnv f;
    f.value(time().frame());
    f.value(time().game_time());
    f.text(world().current_scene());
    for (auto& [key, value] : saved_values().entries()) {
        f.text(key);
        f.value(value);
    }
    for (const auto* roots : {&world().roots(), &world().kept_roots()})
        for (const SceneObject* o : *roots) hash_object(f, *o);
    return f.hex();
}

// ---------------------------------------------------------------- recording

void set_run_value(const std::string& key, int32_t value) {
    saved_values().set(key, value);
    // The value stands before the key because a key may contain blanks: "saved 3 best score" has
    // the key "best score".
    if (g_listening) g_listening->add("saved " + std::to_string(value) + " " + key);
}

void set_run_time_scale(float scale) {
    time().time_scale = scale;
    if (g_listening) g_listening->add("timescale " + hex_float(scale));
}

void advance_run_clock(FixedClock& clock, int64_t seconds) {
    // The wall clock stays where a recording can hold it (and its sums cannot overflow).
    const int64_t now = clock.utc_seconds();
    int64_t after = 0;
    // The overflow test must come first: a signed sum that overflows is undefined, and `after` is
    // meaningful only once it has passed.
    if (__builtin_add_overflow(now, seconds, &after) || after < 0 ||
        after > consent::kMaxAnswerUtc) {
        log().error("clock advance " + std::to_string(seconds) +
                    ": the wall clock would leave 0 to " + std::to_string(consent::kMaxAnswerUtc) +
                    " (the year 9999); it stays at " + std::to_string(now));
        // A refused advance changes neither the clock nor the recording, so load() does not meet
        // it later.
        return;
    }
    clock.advance_utc(seconds);
    if (g_listening) g_listening->add("utc advance " + std::to_string(seconds));
}

// Clears only the shared pointer. The listeners and phase callbacks set by begin() hold `this`
// until end() removes them, so end() must run before the recorder goes away.
ReplayRecorder::~ReplayRecorder() {
    if (g_listening == this) g_listening = nullptr;
}

// Does nothing before begin() and after end(). A stored line reads "120 2 timescale 0x1p-1":
// frame, phase, verb and its values.
void ReplayRecorder::add(std::string line) {
    if (!is_listening_) return;
    if (lines_.size() >= kMaxLines) {
        // The flag makes the log say this once, not for each input dropped afterwards.
        if (!is_full_) log().error("replay: the recording is full; later inputs are not kept");
        is_full_ = true;
        return;
    }
    lines_.push_back(std::to_string(time().frame()) + " " + std::to_string(phase_) + " " +
                     std::move(line));
}

void ReplayRecorder::begin(World& w) {
    // The state the run starts from, which prepare() restores before a replay. It must be read
    // before the first input can change it.
    header_ = {
        kMagic,
        "binary " + binary_identity(),
        "content " + content_identity(),
        "utc " + std::to_string(time().utc_seconds()),
        "screen " + hex_float(device().screen_width()) + " " + hex_float(device().screen_height()),
        "consent " + std::to_string(static_cast<int>(consent::answer())) + " " +
            std::to_string(consent::answer_utc())};
    for (auto& [key, value] : saved_values().entries())
        header_.push_back("saved " + std::to_string(value) + " " + key);
    is_listening_ = true;
    g_listening = this;
    // Clicks and axis values that arrive in phase 2, while the frame's own work runs, are not
    // written down; a replay runs that work again.
    Button::input_listener = [this](const Button& b, std::string_view kind) {
        if (phase_ != 2) add(std::string(kind) + " " + b.object().path());
    };
    input().axis_listener = [this](std::string_view name, float v) {
        if (phase_ != 2) add("axis " + hex_float(v) + " " + std::string(name));
    };
    // Unlike buttons and axes, changes of the app's state and ad inputs are kept in every phase.
    app_listener_ = app_state().add_listener(
        [this](bool fg) { add(fg ? "app foreground" : "app background"); });
    ad_network().input_listener = [this](std::string_view line) { add("ad " + std::string(line)); };
    // From the frame's first phase, what comes (the window's input) is this frame's; after the
    // input, what it left in the touches and the screen is noted too.
    w.set_phase(FramePhase::FrameBegin, [this] { phase_ = 1; });
    // Frames of exactly 1/60 s get no clock line. The others go to clock_, apart from lines_ and
    // with a cap of their own, so uneven frame times do not use up the room for inputs.
    w.set_phase(FramePhase::Replay, [this] {
        // A frame of the wall clock: its own length, for the replay's clock.
        if (time().real_delta_seconds() != 1.0 / 60.0 && is_listening_ && clock_.size() < kMaxLines)
            clock_.emplace_back(time().frame(), time().real_delta_seconds());
        // Compared with what was last noted, so fingers at rest cost one line and not one per
        // frame.
        const auto& t = input().touches;
        if (t.count != last_count_ || t.delta_x != last_dx_ || t.delta_y != last_dy_ ||
            t.is_on_ui != last_on_ui_) {
            last_count_ = t.count;
            last_dx_ = t.delta_x;
            last_dy_ = t.delta_y;
            last_on_ui_ = t.is_on_ui;
            add("touch " + std::to_string(t.count) + " " + hex_float(t.delta_x) + " " +
                hex_float(t.delta_y) + " " + (t.is_on_ui ? "1" : "0"));
        }
        if (device().screen_width() != last_w_ || device().screen_height() != last_h_) {
            last_w_ = device().screen_width();
            last_h_ = device().screen_height();
            add("screen " + hex_float(last_w_) + " " + hex_float(last_h_));
        }
        // Comes after the add() calls above, which must still be stamped with phase 1, the phase
        // in which install() plays them back.
        phase_ = 2;
    });
    w.set_phase(FramePhase::FrameDone, [this] { phase_ = 0; });
}

// A second call returns at once and keeps the first end line.
void ReplayRecorder::end() {
    if (!is_listening_) return;
    is_listening_ = false;
    if (g_listening == this) g_listening = nullptr;
    // The callbacks hold `this`, so each one set in begin() has to be taken out here.
    world().set_phase(FramePhase::FrameBegin, nullptr);
    world().set_phase(FramePhase::Replay, nullptr);
    world().set_phase(FramePhase::FrameDone, nullptr);
    Button::input_listener = nullptr;
    input().axis_listener = nullptr;
    app_state().remove_listener(app_listener_);
    ad_network().input_listener = nullptr;
    // Hashed now and kept as text, because the world may have changed by the time text() is
    // called.
    end_line_ = "end " + std::to_string(time().frame()) + " " + end_state_hash();
}

std::string ReplayRecorder::text() const {
    std::string out;
    for (auto& l : header_) out += l + "\n";
    out += "inputs\n";
    // Clock lines form a block ahead of the inputs, so frame numbers rise within each block but
    // not through the whole file. load() separates the two by verb.
    for (auto& [frame, delta] : clock_)
        out += std::to_string(frame) + " 1 clock " + hex_float(delta) + "\n";
    for (auto& l : lines_) out += l + "\n";
    // A recording that is still running gets an end line for the present moment, so it can be
    // written out without being stopped.
    out += (end_line_.empty() ? "end " + std::to_string(time().frame()) + " " + end_state_hash()
                              : end_line_) +
           "\n";
    return out;
}

bool ReplayRecorder::write(const std::string& path, std::string& error) const {
    std::string why;
    if (write_whole_file(path, text(), why)) return true;
    error = "replay: cannot write " + path + " (" + why + ")";
    return false;
}

// ---------------------------------------------------------------- clock

double ReplayClock::real_delta() {
    // Counts its own frames, so it must be called exactly once per frame to stay in step with the
    // recorded numbers.
    ++frame_;
    double d = step;
    while (next_ < deltas.size() && deltas[next_].first < frame_) ++next_;
    // Takes the recorded length if there is one for this frame, else the fixed step. With the
    // single entry (5, 0.1) only the call that brings frame_ to 5 returns 0.1. Of two entries for
    // one frame the first counts.
    if (next_ < deltas.size() && deltas[next_].first == frame_) d = deltas[next_].second;
    elapsed_ += d;
    return d;
}

int64_t ReplayClock::utc_seconds() {
    // The small addition makes up for rounding: sixty frames of 1/60 s may sum to a hair under 1,
    // and floor() would then give 0 seconds.
    return utc_start + static_cast<int64_t>(std::floor(elapsed_ + 1e-9));
}

// ---------------------------------------------------------------- playing back

namespace {

// A whole number in [lo, hi], the whole text and nothing else.
bool read_whole(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
    int64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Refuses overflow, trailing text such as "12x" and values out of range; `out` is written only
    // on success.
    if (error != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// A finite number in [lo, hi] (the recorder writes them as hexadecimal floats).
bool read_real(const std::string& text, double lo, double hi, double& out) {
    // For an empty text strtod stops where it began, which is also the text's end, so the test
    // below would accept it as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan"; isfinite() keeps them out.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The line after its first `count` words and the blanks that follow them (a key may end in one).
std::string rest_after(const std::string& line, int count) {
    // For "12 1 axis 0x1p-1 name" and a count of 2 the result is "axis 0x1p-1 name".
    size_t at = 0;
    const auto blank = [&](size_t i) {
        // The cast matters: isspace() is undefined for negative values, which a plain char can
        // hold in a UTF-8 key.
        return std::isspace(static_cast<unsigned char>(line[i])) != 0;
    };
    for (int i = 0; i < count; ++i) {
        while (at < line.size() && blank(at)) ++at;
        while (at < line.size() && !blank(at)) ++at;
    }
    while (at < line.size() && blank(at)) ++at;
    return line.substr(at);
}

// Runs of blanks are lost here, so keys are taken with rest_after() and these words serve for
// counting and for numbers.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Bounds of what a recording may hold, so that every number read is safe to add and to convert.
constexpr double kMaxFrameSeconds = 0.25;  // the wall clock's longest frame (a stall)
constexpr double kMaxTimeScale = 100;
constexpr double kMaxAxis = 1.0e6;    // an axis or a touch's movement, either way
constexpr double kMaxScreen = 65536;  // pixels a side
constexpr int64_t kMaxTouches = 10;

}  // namespace

// Reads in one pass: the magic line, the header up to "inputs", then the input lines up to "end".
// The fields fill as it goes, so after a false result the player must not be used.
bool ReplayPlayer::load(const std::string& path, std::string& error) {
    file_ = path;
    std::string text, why;
    if (!read_small_file(path, kMaxFileBytes, text, why)) {
        error = path + ": " + why;
        return false;
    }
    int number = 0;
    bool in_inputs = false, has_end = false;
    int64_t utc_now = 0;  // the recorded wall clock after each advance
    // Always returns false, so a caller can report "path:12: reason" and leave in one statement.
    auto bad = [&](const std::string& why) {
        error = path + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    const std::string utc_range = "0 to " + std::to_string(consent::kMaxAnswerUtc);
    for (size_t at = 0; at < text.size();) {
        size_t stop = text.find('\n', at);
        if (stop == std::string::npos) stop = text.size();
        ++number;
        // Tested before the line is copied and split.
        if (stop - at > kMaxLineBytes)
            return bad("a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
        const std::string line = text.substr(at, stop - at);
        at = stop + 1;
        if (number == 1) {
            if (line == kMagic)
                version_ = 2;
            else if (line == kMagicV1)
                version_ = 1;
            else
                return bad("not a replay (expected \"" + std::string(kMagic) + "\")");
            continue;
        }
        const std::vector<std::string> w = words_of(line);
        const std::string first = w.empty() ? "" : w[0];
        // Recognised in the header as well as among the inputs. Reading stops here, so anything
        // after the end line is ignored.
        if (first == "end") {
            int64_t frame = 0;
            if (w.size() != 3 || !read_whole(w[1], 0, kMaxEndFrame, frame) || w[2].size() != 16)
                return bad("end takes a frame from 0 to " + std::to_string(kMaxEndFrame) +
                           " and a 16-digit hash");
            end_frame_ = static_cast<uint64_t>(frame);
            end_hash_ = w[2];
            has_end = true;
            break;
        }
        // A repeated header line replaces the earlier one, except "saved", where each line adds a
        // value.
        if (!in_inputs) {
            if (first == "binary" && w.size() == 2)
                binary_ = w[1];
            else if (first == "content" && w.size() == 2)
                content_ = w[1];
            else if (first == "utc") {
                if (w.size() != 2 || !read_whole(w[1], 0, consent::kMaxAnswerUtc, utc_now))
                    return bad("utc takes the seconds since 1970, from " + utc_range);
                clock_.utc_start = utc_now;
            } else if (first == "consent") {
                int64_t answer = 0, utc = 0;
                if (w.size() != 3 || !read_whole(w[1], 0, 2, answer) ||
                    !read_whole(w[2], 0, consent::kMaxAnswerUtc, utc))
                    return bad("consent takes an answer from 0 to 2 and its date, from " +
                               utc_range);
                consent_answer_ = static_cast<int>(answer);
                consent_utc_ = utc;
            } else if (first == "screen") {
                double sw = 0, sh = 0;
                if (w.size() != 3 || !read_real(w[1], 1, kMaxScreen, sw) ||
                    !read_real(w[2], 1, kMaxScreen, sh))
                    return bad("screen takes a width and a height from 1 to 65536 pixels");
                screen_w_ = static_cast<float>(sw);
                screen_h_ = static_cast<float>(sh);
            } else if (first == "saved") {
                int64_t v = 0;
                // The bounds are those of int32_t, so the cast below loses nothing.
                if (w.size() < 3 || !read_whole(w[1], INT32_MIN, INT32_MAX, v))
                    return bad("saved takes a whole number and a key");
                saved_.emplace_back(rest_after(line, 2), static_cast<int32_t>(v));
            } else if (first == "inputs" && w.size() == 1)
                in_inputs = true;
            else
                return bad("unknown line '" + excerpt(first, 40) + "'");
            continue;
        }
        Event e;
        int64_t frame = 0, phase = 0;
        if (!read_whole(first, 0, kMaxEndFrame, frame))
            return bad("an input line starts with its frame, from 0 to " +
                       std::to_string(kMaxEndFrame));
        e.frame = static_cast<uint64_t>(frame);
        if (w.size() < 3 || !read_whole(w[1], 0, 2, phase))
            return bad("an input needs a phase and what");
        e.phase = static_cast<int>(phase);
        // Keeps the verb and its values as text; apply_one() splits them again when the frame
        // comes.
        e.what = rest_after(line, 2);
        const std::string& verb = w[2];
        // Cannot wrap below zero: fewer than three words were refused above.
        const size_t n = w.size() - 3;  // words after the verb
        double v = 0, v2 = 0;
        int64_t whole = 0;
        // Checks numbers and word counts by verb. Verbs without numbers, such as click or ad, pass
        // here, and apply_one() logs a button it cannot find or an ad input that is not known.
        if (verb == "saved") {
            if (n < 2 || !read_whole(w[3], INT32_MIN, INT32_MAX, whole))
                return bad("saved takes a whole number and a key");
        } else if (verb == "utc") {
            if (n != 2 || w[3] != "advance" ||
                !read_whole(w[4], -consent::kMaxAnswerUtc, consent::kMaxAnswerUtc, whole))
                return bad("utc takes advance and a whole number of seconds");
            utc_now += whole;  // both within the range: no overflow
            // Checks the running sum as well as each step: from a start of 100 an advance of -200
            // would reach -100 and is refused.
            if (utc_now < 0 || utc_now > consent::kMaxAnswerUtc)
                return bad("utc advance takes the clock outside " + utc_range);
        } else if (verb == "timescale") {
            if (n != 1 || !read_real(w[3], 0, kMaxTimeScale, v))
                return bad("timescale takes a number from 0 to 100");
        } else if (verb == "clock") {
            if (n != 1 || !read_real(w[3], 0, kMaxFrameSeconds, v))
                return bad("clock takes a frame's real seconds, from 0 to 0.25");
        } else if (verb == "axis") {
            if (n < 2 || !read_real(w[3], -kMaxAxis, kMaxAxis, v))
                return bad("axis takes a number and the axis");
        } else if (verb == "touch") {
            if (n != 4 || !read_whole(w[3], 0, kMaxTouches, whole) ||
                !read_real(w[4], -kMaxAxis, kMaxAxis, v) ||
                !read_real(w[5], -kMaxAxis, kMaxAxis, v2) || (w[6] != "0" && w[6] != "1"))
                return bad("touch takes a count of fingers, two movements and 0 or 1");
        } else if (verb == "screen") {
            if (n != 2 || !read_real(w[3], 1, kMaxScreen, v) || !read_real(w[4], 1, kMaxScreen, v2))
                return bad("screen takes a width and a height from 1 to 65536 pixels");
        }
        // Clock lines go to the replay's clock, which looks them up by frame alone; their phase is
        // not used.
        if (verb == "clock") {
            if (clock_.deltas.size() >= ReplayRecorder::kMaxLines)
                return bad("more clock lines than a recording keeps (" +
                           std::to_string(ReplayRecorder::kMaxLines) + ")");
            clock_.deltas.emplace_back(e.frame, v);
        } else {
            if (events_.size() >= ReplayRecorder::kMaxLines)
                return bad("more inputs than a recording keeps (" +
                           std::to_string(ReplayRecorder::kMaxLines) + ")");
            // The order of the file is kept. apply() only moves forward, so it relies on frames
            // that never go down, as the recorder writes them.
            events_.push_back(std::move(e));
        }
    }
    // The end line is the recorder's last, so its absence shows a file that was cut off.
    if (!has_end) return bad("the recording has no end line (cut short?)");
    return true;
}

// Other content is an error, another binary only a warning, because a different build may still
// reach the same end state. Both hashes are computed afresh, which reads the whole content folder
// and the executable.
bool ReplayPlayer::check_identity(std::string& error, std::string& warning) const {
    const std::string here = content_identity();
    if (content_ != here) {
        error = file_ + ": recorded with other content (" + content_ + ", this content is " + here +
                " in " + content_dir() + "); refused";
        return false;
    }
    if (binary_ != binary_identity())
        warning = file_ + ": recorded by another build of the game (" + binary_ +
                  "); the end state may differ";
    return true;
}

void ReplayPlayer::prepare() {
    // The store in memory is opened before any value is set, so the recorded values go there.
    saved_values().open_in_memory();
    for (auto& [key, value] : saved_) saved_values().set(key, value);
    saved_values().commit();
    consent::set_answer_file("");
    auto& lib = ad_network().libraries();
    lib.consent_answer = consent_answer_;
    lib.consent_answer_utc = consent_utc_;
    device().set_screen_size(screen_w_, screen_h_);
    // Hands over a pointer to a member, so the player must live as long as the clock is in use.
    time().set_clock(&clock_);
}

void ReplayPlayer::install(World& w) {
    // Phase 1 inputs are applied in the same frame phase in which the recorder closes phase 1. The
    // callback holds `this`, so the player must outlive it.
    w.set_phase(FramePhase::Replay, [this] { apply(1); });
}

void ReplayPlayer::apply_before_frame() { apply(0); }
void ReplayPlayer::apply_after_frame() { apply(2); }

// Called up to three times per frame, once for each phase, and plays that phase's inputs in file
// order.
void ReplayPlayer::apply(int phase) {
    const uint64_t frame = time().frame();
    while (next_ < events_.size() && events_[next_].frame < frame) ++next_;  // a past phase
    // Scans with its own index and leaves next_ at the frame's first event, since a later phase of
    // the same frame still has to find its events behind it.
    for (size_t i = next_; i < events_.size() && events_[i].frame == frame; ++i) {
        const Event& e = events_[i];
        if (e.phase != phase) continue;
        // An input that throws is logged and skipped; the rest of the frame's inputs are still
        // played.
        try {
            apply_one(e);
        } catch (const std::exception& x) {
            log().error(file_ + ": frame " + std::to_string(frame) + ": '" + e.what +
                        "' could not be played (" + x.what() + ")");
        }
    }
}

void ReplayPlayer::apply_one(const Event& e) {
    const uint64_t frame = e.frame;
    {
        std::istringstream words(e.what);
        std::string verb;
        words >> verb;
        std::string rest;
        // Drops the blanks after the verb but keeps those inside and at the end of the text, which
        // may belong to a path or key.
        std::getline(words >> std::ws, rest);
        if (verb == "click" || verb == "press" || verb == "release") {
            SceneObject* o = world().find_path(rest);
            Button* b = o ? o->get_component<Button>() : nullptr;
            if (!b) {
                // A button that is gone means the run has taken another course; the replay goes
                // on, and the end hash will tell.
                log().error("replay: frame " + std::to_string(frame) + ": no button at " + rest);
                return;
            }
            verb == "click" ? b->click() : verb == "press" ? b->press() : b->release();
        } else if (verb == "axis") {
            std::istringstream r(rest);
            std::string v, name;
            r >> v;
            std::getline(r >> std::ws, name);
            // Narrowing to float is exact here, because the recorder widened a float to write it.
            input().set_axis(name, static_cast<float>(read_float(v)));
        } else if (verb == "touch") {
            std::istringstream r(rest);
            std::string dx, dy;
            int on_ui = 0;
            // The movements are read as words first: stream extraction cannot be relied on for
            // hexadecimal floats, while strtod reads them.
            r >> input().touches.count >> dx >> dy >> on_ui;
            input().touches.delta_x = static_cast<float>(read_float(dx));
            input().touches.delta_y = static_cast<float>(read_float(dy));
            input().touches.is_on_ui = on_ui != 0;
        } else if (verb == "screen") {
            std::istringstream r(rest);
            std::string sw, sh;
            r >> sw >> sh;
            device().set_screen_size(static_cast<float>(read_float(sw)),
                                     static_cast<float>(read_float(sh)));
        } else if (verb == "saved") {
            std::istringstream r(rest);
            int32_t v = 0;
            r >> v;
            std::string key;
            std::getline(r >> std::ws, key);
            // Sets the value directly instead of through set_run_value(), so the replayed input is
            // not offered to a recorder.
            saved_values().set(key, v);
        } else if (verb == "timescale") {
            time().time_scale = static_cast<float>(read_float(rest));
        } else if (verb == "utc") {
            // Takes the number after the blank: "advance 3600" gives 3600. load() has checked its
            // range and the sum.
            clock_.advance_utc(std::stoll(rest.substr(rest.find(' ') + 1)));
        } else if (verb == "app") {
            // Any word but "foreground" puts the app in the background.
            app_state().set_foreground(rest == "foreground");
        } else if (verb == "ad") {
            if (!ad_network().replay(rest))
                log().error("replay: frame " + std::to_string(frame) + ": unknown ad input '" +
                            rest + "'");
        }
    }
}

}  // namespace sky
