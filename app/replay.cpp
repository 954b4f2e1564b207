/*
 * Writes a session down as lines of text and plays such a text back. While recording, begin puts
 * the start state in a header and hooks itself into buttons, axes, app state, ads and the frame's
 * phases; what they hear goes through add, which stamps it with frame and phase. For playing, load
 * sorts the lines into start state, events and frame lengths, prepare puts the start state in
 * place, and apply runs the events that fit the current frame and phase. Both sides rest on
 * end_state_hash, whose result closes the recording.
 */
#include "app/replay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// Set by begin and cleared by end or the destructor. It lets the free functions below reach the
// recorder without being handed one; while it is null they make their change and note nothing.
ReplayRecorder* g_listening = nullptr;  // the recording that hears the run's own values

// A running 64-bit hash in the manner of FNV-1a: xor a byte in, then multiply, with unsigned
// wraparound as part of the sum. A change to either constant changes every identity and end hash,
// so stored recordings would no longer match.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    // The extra byte closes each text, so that "ab" followed by "c" does not hash like "a"
    // followed by "bc".
    void text(std::string_view s) {
        bytes(s.data(), s.size());
        bytes("", 1);
    }
    // Hashes the raw bytes, so the width of the type counts: 5 as int32_t and 5 as int64_t give
    // different hashes. Pass only types without padding, whose bytes are all set.
    template <class T>
    void value(T v) {
        bytes(&v, sizeof v);
    }
    std::string hex() const {
        // 16 digits and the closing zero. The format pads with zeros on the left, which load
        // relies on: it refuses an end hash that is not 16 characters long.
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

void hash_file(Fnv& f, const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    char buf[1 << 16];
    // The last read of a file falls short and fails, but gcount still tells how much came. A file
    // of 70000 bytes is hashed as 65536 and then 4464; the read after that brings 0 and ends the
    // loop. A file that cannot be opened adds nothing.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        f.bytes(buf, static_cast<size_t>(in.gcount()));
}

// Walks the tree parent first. The number of children is hashed before them, so a child with its
// own child differs from two children side by side. The order of the children counts too, and
// floats go in bit by bit, so the smallest drift changes the result.
void hash_object(Fnv& f, const SceneObject& o) {
    f.text(o.name());
    f.value(o.active_self());
    const Vec3 p = o.transform().position();
    const Quat q = o.transform().rotation();
    for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) f.value(v);
    f.value(o.children().size());
    for (const SceneObject* c : o.children()) hash_object(f, *c);
}

// The %a form is hexadecimal and exact: reading it back gives the same bits, where a rounded
// decimal would let a replay drift from its recording. 0.5 is written as 0x1p-1.
std::string hex_float(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// Reads both the hexadecimal and the decimal form. Text with no number at its start gives 0, not
// an error.
double read_float(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

std::string content_identity() {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(content_dir(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    // A directory walk comes in no fixed order, so the files are sorted before they are hashed;
    // else the same content could get two identities.
    std::sort(files.begin(), files.end());
    Fnv f;
    for (const auto& p : files) {
        // The path goes in relative to the content folder, so moving the whole folder keeps the
        // identity while renaming a file in it changes it.
        f.text(fs::relative(p, content_dir()).generic_string());
        hash_file(f, p);
    }
    return f.hex();
}

std::string binary_identity() {
    Fnv f;
    hash_file(f, "/proc/self/exe");
    return f.hex();
}

// What is hashed, and in which order, is part of the recording format: adding or moving a value
// here makes the end hash of each earlier recording differ even if the game plays the same.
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
    // In the line the number stands before the key, because the key is read back as the rest of
    // the line and may hold spaces.
    saved_values().set(key, value);
    if (g_listening) g_listening->add("saved " + std::to_string(value) + " " + key);
}

void set_run_time_scale(float scale) {
    time().time_scale = scale;
    if (g_listening) g_listening->add("timescale " + hex_float(scale));
}

// A jump of 3600 leaves the line "utc advance 3600". The player applies it to its own ReplayClock,
// not to a FixedClock.
void advance_run_clock(FixedClock& clock, int64_t seconds) {
    clock.advance_utc(seconds);
    if (g_listening) g_listening->add("utc advance " + std::to_string(seconds));
}

ReplayRecorder::~ReplayRecorder() {
    if (g_listening == this) g_listening = nullptr;
}

// A click on /HUD/Start among the first events of frame 120 becomes "120 1 click /HUD/Start". Once
// the limit is reached lines are dropped, and is_full_ keeps the error to a single line.
void ReplayRecorder::add(std::string line) {
    if (!is_listening_) return;
    if (lines_.size() >= kMaxLines) {
        if (!is_full_) log().error("replay: the recording is full; later inputs are not kept");
        is_full_ = true;
        return;
    }
    lines_.push_back(std::to_string(time().frame()) + " " + std::to_string(phase_) + " " +
                     std::move(line));
}

// The magic line must come first, as load tests it by its line number; the other header lines are
// told apart by their first word. The hooks set below hold this, so the recorder must stay alive
// until end has taken them off.
void ReplayRecorder::begin(World& w) {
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
    // Clicks and axis changes heard in phase 2, between the Replay hook and FrameDone, are not
    // noted. App, ad and run value lines are kept in all three phases.
    Button::input_listener = [this](const Button& b, std::string_view kind) {
        if (phase_ != 2) add(std::string(kind) + " " + b.object().path());
    };
    input().axis_listener = [this](std::string_view name, float v) {
        if (phase_ != 2) add("axis " + hex_float(v) + " " + std::string(name));
    };
    app_listener_ = app_state().add_listener(
        [this](bool fg) { add(fg ? "app foreground" : "app background"); });
    ad_network().input_listener = [this](std::string_view line) { add("ad " + std::string(line)); };
    // From the frame's first phase, what comes (the window's input) is this frame's; after the
    // input, what it left in the touches and the screen is noted too.
    w.set_phase(FramePhase::FrameBegin, [this] { phase_ = 1; });
    // Only frames that are not exactly 1/60 s long are kept, since ReplayClock gives 1/60 to a
    // frame it has no entry for. This number and ReplayClock::step must change together. Touches
    // and screen size are compared with the last ones noted, so a still finger adds no lines.
    w.set_phase(FramePhase::Replay, [this] {
        // A frame of the wall clock: its own length, for the replay's clock.
        if (time().real_delta_seconds() != 1.0 / 60.0 && is_listening_ && clock_.size() < kMaxLines)
            clock_.emplace_back(time().frame(), time().real_delta_seconds());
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
        // Moved on only after the touch and screen lines are added. They must carry phase 1,
        // because the player applies phase 1 from this same hook.
        phase_ = 2;
    });
    w.set_phase(FramePhase::FrameDone, [this] { phase_ = 0; });
}

// A second call returns at once, so the end line keeps the state of the first. It is stored here
// because the world may run on before text or write is called.
void ReplayRecorder::end() {
    if (!is_listening_) return;
    is_listening_ = false;
    if (g_listening == this) g_listening = nullptr;
    world().set_phase(FramePhase::FrameBegin, nullptr);
    world().set_phase(FramePhase::Replay, nullptr);
    world().set_phase(FramePhase::FrameDone, nullptr);
    Button::input_listener = nullptr;
    input().axis_listener = nullptr;
    app_state().remove_listener(app_listener_);
    ad_network().input_listener = nullptr;
    end_line_ = "end " + std::to_string(time().frame()) + " " + end_state_hash();
}

// The clock lines come first and out of step with the frames of the other inputs. That does no
// harm, as load puts them in a list of their own. If end has not run yet, the end line is made
// from the state at this call.
std::string ReplayRecorder::text() const {
    std::string out;
    for (auto& l : header_) out += l + "\n";
    out += "inputs\n";
    for (auto& [frame, delta] : clock_)
        out += std::to_string(frame) + " 1 clock " + hex_float(delta) + "\n";
    for (auto& l : lines_) out += l + "\n";
    out += (end_line_.empty() ? "end " + std::to_string(time().frame()) + " " + end_state_hash()
                              : end_line_) +
           "\n";
    return out;
}

bool ReplayRecorder::write(const std::string& path, std::string& error) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A failure to make the folders is not reported here: the file then cannot be opened, and the
    // test of the stream below gives the error.
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text();
    if (!out) {
        error = "replay: cannot write " + path;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- clock

double ReplayClock::real_delta() {
    // Frames are counted by calls, so this must be called once per frame. With the single entry
    // (3, 0.05), calls 1 and 2 give 1/60, call 3 gives 0.05, and call 4 steps past the entry and
    // gives 1/60 again.
    ++frame_;
    double d = step;
    while (next_ < deltas.size() && deltas[next_].first < frame_) ++next_;
    if (next_ < deltas.size() && deltas[next_].first == frame_) d = deltas[next_].second;
    elapsed_ += d;
    return d;
}

int64_t ReplayClock::utc_seconds() {
    // Many small steps can add up to a hair under a whole second. With utc_start 1000 and
    // 0.9999999999 elapsed, the added 1e-9 lifts the sum over 1 and gives 1001 instead of 1000.
    return utc_start + static_cast<int64_t>(std::floor(elapsed_ + 1e-9));
}

// ---------------------------------------------------------------- playing back

bool ReplayPlayer::load(const std::string& path, std::string& error) {
    // Reads the magic line, then the header up to "inputs", then the input lines up to "end"; what
    // follows "end" is not read. The lists are added to and not cleared, so use a fresh player for
    // each recording.
    file_ = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string line;
    int number = 0;
    bool in_inputs = false, has_end = false;
    auto bad = [&](const std::string& why) {
        error = path + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            if (line == kMagic)
                version_ = 2;
            else if (line == kMagicV1)
                version_ = 1;
            else
                return bad("not a replay (expected \"" + std::string(kMagic) + "\")");
            continue;
        }
        std::istringstream words(line);
        std::string first;
        words >> first;
        // Looked for in both parts of the file. It cannot be mistaken for an input, since those
        // start with a frame number.
        if (first == "end") {
            words >> end_frame_ >> end_hash_;
            if (end_hash_.size() != 16) return bad("end takes a frame and a 16-digit hash");
            has_end = true;
            break;
        }
        if (!in_inputs) {
            if (first == "binary")
                words >> binary_;
            else if (first == "content")
                words >> content_;
            else if (first == "utc")
                words >> clock_.utc_start;
            else if (first == "consent")
                words >> consent_answer_ >> consent_utc_;
            else if (first == "screen") {
                std::string w, h;
                words >> w >> h;
                screen_w_ = static_cast<float>(read_float(w));
                screen_h_ = static_cast<float>(read_float(h));
            } else if (first == "saved") {
                int32_t v = 0;
                words >> v;
                std::string key;
                // Skipping the blank first and then taking the whole rest keeps a key with spaces
                // in one piece.
                std::getline(words >> std::ws, key);
                saved_.emplace_back(key, v);
            } else if (first == "inputs")
                in_inputs = true;
            else
                return bad("unknown line '" + first + "'");
            continue;
        }
        Event e;
        try {
            e.frame = std::stoull(first);
        } catch (...) {
            return bad("an input line starts with its frame");
        }
        words >> e.phase;
        std::getline(words >> std::ws, e.what);
        if (e.phase < 0 || e.phase > 2 || e.what.empty())
            return bad("an input needs a phase and what");
        if (e.what.rfind("saved ", 0) == 0) {
            std::istringstream r(e.what.substr(6));
            // Read wider than it is stored, so that a number such as 3000000000 is seen to be out
            // of range and refused with its line.
            long long v = 0;
            std::string key;
            if (!(r >> v) || v < INT32_MIN || v > INT32_MAX || !std::getline(r >> std::ws, key) ||
                key.empty())
                return bad("saved takes a whole number and a key");
        } else if (e.what.rfind("utc ", 0) == 0) {
            std::istringstream r(e.what.substr(4));
            std::string advance;
            long long n = 0;
            // The last test wants nothing but blanks after the number: "utc advance 60" passes,
            // "utc advance 60 s" does not.
            if (!(r >> advance >> n) || advance != "advance" || !(r >> std::ws).eof())
                return bad("utc takes advance and a whole number of seconds");
        } else if (e.what.rfind("timescale ", 0) == 0) {
            const double v = read_float(e.what.substr(10));
            if (!std::isfinite(v) || v < 0) return bad("timescale takes a number of 0 or more");
        }
        // Frame lengths go to the clock and not among the events; their phase is not used. "7 1
        // clock 0x1p-4" makes frame 7 last 0.0625 s.
        if (e.what.rfind("clock ", 0) == 0)
            clock_.deltas.emplace_back(e.frame, read_float(e.what.substr(6)));
        else
            events_.push_back(std::move(e));
    }
    if (!has_end) return bad("the recording has no end line (cut short?)");
    return true;
}

// Each call reads all the content files and the binary again, so it is slow for large content.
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

// The store is switched to memory before the recorded values are set, so they land there. The
// clock is handed over by address: the player must stay in place for as long as time uses it.
void ReplayPlayer::prepare() {
    saved_values().open_in_memory();
    for (auto& [key, value] : saved_) saved_values().set(key, value);
    saved_values().commit();
    consent::set_answer_file("");
    auto& lib = ad_network().libraries();
    lib.consent_answer = consent_answer_;
    lib.consent_answer_utc = consent_utc_;
    device().set_screen_size(screen_w_, screen_h_);
    time().set_clock(&clock_);
}

void ReplayPlayer::install(World& w) {
    // The same hook in which the recorder notes touches and screen size, so they take effect at
    // the same point of the frame.
    w.set_phase(FramePhase::Replay, [this] { apply(1); });
}

void ReplayPlayer::apply_before_frame() { apply(0); }
void ReplayPlayer::apply_after_frame() { apply(2); }

void ReplayPlayer::apply(int phase) {
    const uint64_t frame = time().frame();
    while (next_ < events_.size() && events_[next_].frame < frame) ++next_;  // a past phase
    // next_ stays on the frame's first event, because the frame is gone through once for each
    // phase. If frame 5 has events in phases 1 and 2, apply(1) plays the first and apply(2) can
    // still find the second.
    for (size_t i = next_; i < events_.size() && events_[i].frame == frame; ++i) {
        const Event& e = events_[i];
        if (e.phase != phase) continue;
        // An event that throws is logged and the rest of the frame's events are still played.
        try {
            apply_one(e);
        } catch (const std::exception& x) {
            log().error(file_ + ": frame " + std::to_string(frame) + ": '" + e.what +
                        "' could not be played (" + x.what() + ")");
        }
    }
}

// Reads the texts that the recorder's hooks and the set_run functions write, so a new kind of
// input needs a branch here as well. The rest of the line stays whole, because object paths, axis
// names and keys may hold spaces.
void ReplayPlayer::apply_one(const Event& e) {
    const uint64_t frame = e.frame;
    {
        std::istringstream words(e.what);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (verb == "click" || verb == "press" || verb == "release") {
            SceneObject* o = world().find_path(rest);
            Button* b = o ? o->get_component<Button>() : nullptr;
            if (!b) {
                // A missing button does not stop the replay.
                log().error("replay: frame " + std::to_string(frame) + ": no button at " + rest);
                return;
            }
            verb == "click" ? b->click() : verb == "press" ? b->press() : b->release();
        } else if (verb == "axis") {
            std::istringstream r(rest);
            std::string v, name;
            r >> v;
            std::getline(r >> std::ws, name);
            input().set_axis(name, static_cast<float>(read_float(v)));
        } else if (verb == "touch") {
            std::istringstream r(rest);
            std::string dx, dy;
            int on_ui = 0;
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
            saved_values().set(key, v);
        } else if (verb == "timescale") {
            time().time_scale = static_cast<float>(read_float(rest));
        } else if (verb == "utc") {
            // The rest is "advance 3600"; the blank is at index 7, so the number is read from
            // index 8.
            clock_.advance_utc(std::stoll(rest.substr(rest.find(' ') + 1)));
        } else if (verb == "app") {
            app_state().set_foreground(rest == "foreground");
        } else if (verb == "ad") {
            if (!ad_network().replay(rest))
                log().error("replay: frame " + std::to_string(frame) + ": unknown ad input '" +
                            rest + "'");
        }
    }
}

}  // namespace sky
