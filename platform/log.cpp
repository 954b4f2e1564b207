/*
 * Sends every line through Log::write, which escapes control bytes and then passes the same text
 * to stderr, the capture buffer and the listeners, as each is in use. No lock guards this state,
 * so callers on several threads must take turns themselves.
 */
#include "platform/log.hpp"

#include <algorithm>
#include <cstdio>

namespace sky {

Log& log() {
    static Log instance;
    return instance;
}

void Log::info(std::string_view text) { write(LogKind::Plain, text); }
void Log::error(std::string_view text) { write(LogKind::Error, text); }

bool has_control_bytes(std::string_view text) {
    // As a signed char, a UTF-8 byte such as 0xc3 would be negative and count as a control byte.
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string excerpt(std::string_view text, std::size_t max_bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), max_bytes) + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The limit counts output bytes, and an escape adds 4: at 79 of 80, one control byte
        // brings out to 83 before the cut.
        if (out.size() >= max_bytes) {
            // Never cut inside a UTF-8 sequence: back up to its first byte.
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xc0) == 0x80)
                out.pop_back();
            // The lead byte goes too, even if its character was complete: "a" plus a two-byte
            // character, cut at 3, leaves "a...".
            if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xc0) out.pop_back();
            return out + "...";
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Log::write(LogKind kind, std::string_view text) {
    // Content, scripts and save files reach the log; their bytes must not reach a terminal raw.
    std::string escaped;
    if (has_control_bytes(text)) {
        escaped = excerpt(text, std::string::npos);
        text = escaped;
    }
    if (echo_) {
        std::fprintf(stderr, "%s%.*s\n", kind == LogKind::Error ? "error: " : "",
                     static_cast<int>(text.size()), text.data());
    }
    if (capturing_) captured_.push_back({kind, std::string(text)});
    // text may point into the local escaped, so a listener that keeps it must copy it. Listeners
    // must not be added or removed from inside one, as this loop is walking the vector.
    for (auto& [id, listener] : listeners_) listener(kind, text);
}

int Log::add_listener(Listener listener) {
    listeners_.emplace_back(next_listener_, std::move(listener));
    // Ids are not reused, so a stale id removes nothing.
    return next_listener_++;
}

void Log::remove_listener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Log::begin_capture() {
    captured_.clear();
    capturing_ = true;
}

// The captured lines stay readable until the next begin_capture().
void Log::end_capture() { capturing_ = false; }

bool Log::has_captured(std::string_view part) const {
    return std::any_of(captured_.begin(), captured_.end(),
                       [&](const LogLine& l) { return l.text.find(part) != std::string::npos; });
}

bool Log::has_captured_error(std::string_view part) const {
    return std::any_of(captured_.begin(), captured_.end(), [&](const LogLine& l) {
        return l.kind == LogKind::Error && l.text.find(part) != std::string::npos;
    });
}

}  // namespace sky
