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

void Log::write(LogKind kind, std::string_view text) {
    if (echo_) {
        std::fprintf(stderr, "%s%.*s\n", kind == LogKind::Error ? "error: " : "",
                     static_cast<int>(text.size()), text.data());
    }
    if (capturing_) captured_.push_back({kind, std::string(text)});
    for (auto& [id, listener] : listeners_) listener(kind, text);
}

int Log::add_listener(Listener listener) {
    listeners_.emplace_back(next_listener_, std::move(listener));
    return next_listener_++;
}

void Log::remove_listener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Log::begin_capture() {
    captured_.clear();
    capturing_ = true;
}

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
