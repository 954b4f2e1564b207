// The log: plain lines and error lines with the game's fixed texts.
// Depends on nothing. Lines go to stderr (unless silenced), to listeners (the trace, scripts) and,
// while a capture is open, into a buffer that tests read. Nothing is shown to the player from it.
// A line never carries a raw control byte: those are written as \xNN wherever they came from.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

enum class LogKind { Plain, Error };

struct LogLine {
    LogKind kind;
    std::string text;
};

class Log {
public:
    using Listener = std::function<void(LogKind, std::string_view)>;

    void info(std::string_view text);   // a plain line
    void error(std::string_view text);  // an error line
    void write(LogKind kind, std::string_view text);

    void set_echo(bool echo) { echo_ = echo; }  // mirror lines to stderr (default on)
    bool is_echo() const { return echo_; }

    int add_listener(Listener listener);  // returns an id for remove_listener
    void remove_listener(int id);

    void begin_capture();  // clears and opens the capture buffer
    void end_capture();
    const std::vector<LogLine>& captured() const { return captured_; }
    bool has_captured(std::string_view part) const;        // any captured line containing part
    bool has_captured_error(std::string_view part) const;  // the same, error lines only

private:
    bool echo_ = true;
    bool capturing_ = false;
    std::vector<LogLine> captured_;
    std::vector<std::pair<int, Listener>> listeners_;
    int next_listener_ = 1;
};

Log& log();  // the process's one log

// text as one printable line: control bytes (and DEL) become \xNN, so a name or a script line
// can never move the terminal's cursor; cut to about max_bytes with "..." when longer.
std::string excerpt(std::string_view text, std::size_t max_bytes = 80);
// Whether text holds a byte that excerpt() would escape.
bool has_control_bytes(std::string_view text);

// Opens a capture for the lifetime of a test and silences the echo.
class LogCapture {
public:
    LogCapture() : was_echo_(log().is_echo()) {
        log().set_echo(false);
        log().begin_capture();
    }
    ~LogCapture() {
        log().end_capture();
        log().set_echo(was_echo_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<LogLine>& lines() const { return log().captured(); }
    bool has(std::string_view part) const { return log().has_captured(part); }
    bool has_error(std::string_view part) const { return log().has_captured_error(part); }

private:
    bool was_echo_;
};

}  // namespace sky
