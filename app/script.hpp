// Headless scripts: timed inputs and checks, one command a line, `#` starts a comment.
//   wait N                      run N frames
//   click PATH | press PATH | release PATH      a UI button by object path
//   axis NAME VALUE             a joystick axis, kept until changed
//   app background | app foreground
//   timescale V                 set the time scale (0 freezes game time)
//   clock advance SECONDS       jump the UTC clock only; frames and real seconds stay
//   expect scene NAME | expect saved KEY VALUE | expect active PATH | expect inactive PATH
//   expect text PATH TEXT       TEXT in double quotes keeps its leading and trailing blanks
//   expect log TEXT | expect no log TEXT  a log line so far has (has not) the text in it
//   expect timescale V | expect volume V
//   expect position PATH X Y Z [TOLERANCE]   world position, metres (default within 0.01)
//   expect rotation PATH X Y Z [TOLERANCE]   world rotation, Euler degrees (default 0.1)
//   expect enabled PATH COMPONENT | expect disabled PATH COMPONENT   the component's own flag
//   expect camera PATH          the camera on screen | expect material PATH NAME
// A malformed line is reported with its line number before anything runs; a failed expectation
// prints "FILE:LINE: expected ..., got ..." and ends the run with exit code 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sky {

struct ScriptCommand {
    int line = 0;
    std::string verb;               // "wait", "click", "expect", ...
    std::vector<std::string> args;  // the words after the verb; TEXT arguments keep their spaces
};

struct Script {
    std::string file;
    std::vector<ScriptCommand> commands;
};

// Parses a script; on a malformed line returns false with "FILE:LINE: what is wrong" in error.
bool parse_script(const std::string& file, const std::string& text, Script& out,
                  std::string& error);
// Reads the file (a regular file of at most kMaxScriptBytes) and parses it.
constexpr long long kMaxScriptBytes = 4ll << 20;
bool load_script(const std::string& path, Script& out, std::string& error);

// Extra verbs that later subsystems add (ad network outcomes...): checked at parse time, run in
// order with the others.
struct ScriptVerb {
    std::string name;
    std::function<bool(const std::vector<std::string>&, std::string& why)> check;
    std::function<void(const std::vector<std::string>&)> run;
};
void add_script_verb(ScriptVerb verb);
void register_ad_script_verbs();  // "ad": the simulated network's outcomes and settings

// Plays a script against the running world, frame by frame.
class ScriptRunner {
public:
    explicit ScriptRunner(Script script);
    // Runs the commands due before the next frame. false when an expectation failed.
    bool step();
    bool is_finished() const { return pc_ >= script_.commands.size() && wait_ == 0; }
    const std::string& failure() const { return failure_; }
    void frame_done() {
        if (wait_ > 0) --wait_;
    }

private:
    bool run(const ScriptCommand& c);
    bool fail(const ScriptCommand& c, const std::string& expected, const std::string& got);
    Script script_;
    size_t pc_ = 0;
    long long wait_ = 0;
    std::string failure_;
    std::vector<std::string> log_seen_;  // every log line so far, for "expect log"
    int log_listener_ = 0;

public:
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;
};

}  // namespace sky
