// Bad input to the real binary: broken content, broken or unusable save files (bad rows, a full
// disk, a lock held by another program), settings and consent files that are bad or cannot be
// written, bad recordings, malformed scripts and command lines. Each case pins the exact message
// and exit code; every save-file case also shows that what was saved before is still there
// afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "platform/saved_values.hpp"
#include "tests/support/sql.hpp"

namespace fs = std::filesystem;

namespace {

const std::string kBad = std::string(SKY_TEST_DIR) + "/fixtures/bad";

// Every case's folder lives under this one, removed when the tests end.
const fs::path kScratch =
    fs::temp_directory_path() / ("sky_hardening_" + std::to_string(::getpid()));
struct RemoveScratch {
    ~RemoveScratch() {
        std::error_code ignored;
        fs::remove_all(kScratch, ignored);
    }
} remove_scratch;

struct Outcome {
    int code = -1;
    std::string err;
    std::vector<std::string> lines;  // of err
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A fresh folder that another user may enter (the cases that run as nobody need to).
std::string fresh_dir(const std::string& name) {
    fs::path dir = kScratch / name;
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, ignored);  // a failed run may have left it shut
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    fs::permissions(dir.parent_path(), fs::perms(0755));
    fs::permissions(dir, fs::perms(0755));
    return dir.string();
}

// Runs the binary with the arguments (already quoted) and returns its exit code and stderr;
// standard output goes to `out` (a file, or /dev/full).
Outcome run(const std::string& args, const std::string& prefix = "",
            const std::string& out = "/dev/null") {
    std::string err = kScratch.string() + ".err";
    // Headless runs keep their consent answer apart from the user's own.
    const std::string config =
        args.find("--headless") != std::string::npos && args.find("--config ") == std::string::npos
            ? " --config " + quote((kScratch / "config").string())
            : "";
    std::string cmd = prefix + std::string(SKY_BINARY) + " " + args + config + " 2>" + quote(err) +
                      " >" + quote(out);
    int status = std::system(cmd.c_str());
    Outcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = read_file(err);
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    std::remove(err.c_str());
    return r;
}

bool has_line(const Outcome& r, const std::string& line) {
    for (auto& l : r.lines)
        if (l == line) return true;
    return false;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// --check-content on `dir` reports exactly `lines` ({dir} filled in) and exits 1; the same content
// played headless for 5 frames exits `headless_code`. The play and the wanted lines are returned
// for the case's own look at what the play said.
std::pair<Outcome, std::vector<std::string>> check_then_play(const std::string& dir,
                                                             const std::vector<std::string>& lines,
                                                             int headless_code,
                                                             const std::string& save) {
    Outcome check = run("--check-content --content " + quote(dir));
    EXPECT_EQ(check.code, 1);
    std::vector<std::string> want;
    for (auto& l : lines) want.push_back(replaced(l, "{dir}", dir));
    EXPECT_EQ(check.lines, want);
    Outcome play =
        run("--headless --content " + quote(dir) + " --save " + quote(save) + " --frames 5");
    EXPECT_EQ(play.code, headless_code) << play.err;
    return {play, want};
}

// ---------------------------------------------------------------- content

TEST(BadContent, EveryProblemIsNamedAndTheGameStartsOrFailsCleanly) {
    struct Case {
        const char* dir;                 // under tests/fixtures/bad/
        std::vector<std::string> lines;  // --check-content's stderr, exactly ({dir} = the folder)
        int headless_code;               // --headless --frames 5
        std::string headless_error;      // the start of an error line it shows; "" = none
    };
    const std::string start = "{dir}/scenes/Start.json";
    const Case cases[] = {
        {"truncated_json",
         {start +
          ": not valid JSON at line 1, column 63: syntax error while parsing object - unexpected "
          "end of input; expected '}'"},
         1,
         "error: " + start + ": not valid JSON at line 1, column 63"},
        {"not_utf8",
         {start +
          ": not valid JSON at line 1, column 28: syntax error while parsing value - invalid "
          "string: ill-formed UTF-8 byte; last read: '\"Caf\xe9\"'"},
         1,
         "error: " + start + ": not valid JSON at line 1, column 28"},
        {"wrong_types",
         {start + "#/objects/0/active: expected true or false",
          start + "#/objects/0/position: expected three numbers [x, y, z]",
          start + "#/objects/0/components/0/fontSize: expected a whole number within 32 bits, got "
                  "\"big\"",
          start + "#/objects/0/components/0/richText: expected true or false, got 1",
          start + "#/objects/0/components/0/text: expected a text, got 5",
          start + "#/objects/0/components/1/minValue: expected a number, got [0]",
          start + "#/objects/0/children: expected a list of objects"},
         0,
         "error: " + start + "#/objects/0/active: expected true or false"},
        {"out_of_range",
         {start + "#/objects/0/components/0/fontSize: expected a whole number within 32 bits, got "
                  "4294967296",
          start + "#/objects/0/components/1/sortOrder: expected a whole number within 32 bits, got "
                  "-2147483649",
          start + "#/objects/0/components/2/maxValue: expected a number within single precision, "
                  "got 1e+39"},
         0,
         "error: " + start +
             "#/objects/0/components/0/fontSize: expected a whole number within 32 bits, got "
             "4294967296"},
        {"number_overflow",
         {start + ": not valid JSON: number overflow parsing '1e400'"},
         1,
         "error: " + start + ": not valid JSON: number overflow parsing '1e400'"},
        {"deep_nesting",
         {start + ": nested deeper than 64 levels"},
         1,
         "error: " + start + ": nested deeper than 64 levels"},
        {"unknown_names",
         {start + "#/objects/0/colour: unknown key 'colour' of an object",
          start + "#/objects/0/components/0/type: unknown component type 'Txet'",
          start + "#/objects/0/components/1/alignment: expected one of UpperLeft, UpperCenter, "
                  "UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, "
                  "LowerRight, got \"Middle\"",
          start +
              "#/objects/0/components/1/fontSzie: unknown field 'fontSzie' of Text (fields: text, "
              "fontSize, color, alignment, richText)"},
         0,
         "error: " + start + "#/objects/0/colour: unknown key 'colour' of an object"},
        {"unknown_binding",
         {start + "#/objects/1/children/0/components/0/onClick/0/operation: AudioSource has no "
                  "operation 'Paly' (operations: Play, Stop)",
          start + "#/objects/1/children/0/components/0/onClick/2/component: unknown component type "
                  "'Radio'",
          start +
              "#/objects/1/children/0/components/0/onClick/1/target: no object at path '/Musik'"},
         0,
         "error: " + start +
             "#/objects/1/children/0/components/0/onClick/0/operation: AudioSource "
             "has no operation 'Paly' (operations: Play, Stop)"},
        {"self_copy",
         {"{dir}/prototypes/Self.json#/children/0/prototype: prototype 'Self' copies itself"},
         0,
         "error: {dir}/prototypes/Self.json#/children/0/prototype: prototype 'Self' copies itself"},
        // The first scene plays; the missing one is only found by the check or when it is asked
        // for.
        {"missing_scene", {"{dir}/scenes/Missing.json: cannot be read"}, 0, ""},
        {"first_scene_missing",
         {"{dir}/scenes/Missing.json: cannot be read"},
         1,
         "error: {dir}/scenes/Missing.json: cannot be read"},
        {"bad_build_list",
         {"error: {dir}/build.json#/scenes: expected a list of scene names, the first scene first",
          "{dir}/build.json: the build list cannot be read"},
         1,
         "error: {dir}/build.json#/scenes: expected a list of scene names, the first scene first"},
        // Names that become paths stay inside the content folder; they once loaded files from
        // outside it, and an embedded NUL cut off ".json" so that any file was opened.
        {"traversal_build_list",
         {"error: {dir}/build.json#/scenes/0: '../outside/Start' is not a plain scene name (it "
          "climbs out of the content folder)",
          "{dir}/build.json: the build list cannot be read"},
         1,
         "error: {dir}/build.json#/scenes/0: '../outside/Start' is not a plain scene name"},
        {"traversal_prototype",
         {start + "#/objects/1/prototype: '../../../outside/Secret' is not a plain prototype name "
                  "(it climbs out of the content folder)"},
         0,
         "error: " + start + "#/objects/1/prototype: '../../../outside/Secret' is not a plain"},
        {"nul_name",
         {start + "#/objects/1/prototype: 'Car\\x00../../x' is not a plain prototype name (it "
                  "holds a control character)"},
         0,
         "error: " + start + "#/objects/1/prototype: 'Car\\x00../../x' is not a plain"},
        // The splash waited forever for a scene the build does not have; an empty first scene
        // ran nothing and exited 0.
        {"scene_name_field",
         {start + "#/objects/0: SplashScreen.SceneLoadName 'Nowhere' is not a scene of the build "
                  "list (Start)"},
         0,
         "error: " + start + "#/objects/0: SplashScreen.SceneLoadName 'Nowhere' is not a scene"},
        // The menu's circling camera with nothing to circle: named once, and the camera stands.
        {"orbit_without_centre",
         {start + "#/objects/0: CityOrbit.centre is empty: give the path of the point to circle"},
         0,
         "error: " + start + "#/objects/0: CityOrbit.centre is empty"},
        // A name from content once reached the terminal with its control bytes.
        {"control_bytes",
         {start + "#/objects/0/colour\\x1b[31m: unknown key 'colour\\x1b[31m' of an object"},
         0,
         "error: " + start + "#/objects/0/colour\\x1b[31m: unknown key 'colour\\x1b[31m'"},
        {"empty_first_scene",
         {"error: {dir}/build.json#/scenes/0: '' is not a plain scene name (an empty name)",
          "{dir}/build.json: the build list cannot be read"},
         1,
         "error: {dir}/build.json#/scenes/0: '' is not a plain scene name (an empty name)"},
    };
    const std::string save = fresh_dir("content") + "/saved-values.db";
    for (const auto& c : cases) {
        const std::string dir = kBad + "/" + c.dir;
        SCOPED_TRACE(c.dir);
        const auto [play, want] = check_then_play(dir, c.lines, c.headless_code, save);
        std::string error = replaced(c.headless_error, "{dir}", dir);
        if (error.empty()) {
            EXPECT_EQ(play.err.find("error: "), std::string::npos) << play.err;
        } else {
            bool found = false;
            for (auto& l : play.lines) found = found || l.starts_with(error);
            EXPECT_TRUE(found) << "no line starting " << error << " in\n" << play.err;
        }
    }

    // The scene the content fuzz target found: the game ended on an uncaught exception.
    const std::string dir = fresh_dir("found");
    fs::create_directories(dir + "/scenes");
    write_file(dir + "/build.json", "{\"scenes\": [\"Start\"]}");
    fs::copy_file(kBad + "/crashes/content-number-overflow.json", dir + "/scenes/Start.json");
    Outcome check = run("--check-content --content " + quote(dir));
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.lines, std::vector<std::string>{dir + "/scenes/Start.json: not valid JSON: "
                                                          "number overflow parsing '3001e390'"});
}

// Content made on the spot: a chain of prototypes too deep for the stack, a fan-out that would
// build a billion objects, and scene files that are not files.
TEST(BadContent, LimitsAndFilesThatAreNotFiles) {
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> make;  // build.json lists "Start"
        std::vector<std::string> lines;                    // --check-content's stderr ({dir})
        int headless_code;
    };
    const auto prototype = [](const std::string& dir, int n, const std::string& children) {
        write_file(dir + "/prototypes/P" + std::to_string(n) + ".json",
                   "{\"name\": \"P" + std::to_string(n) + "\", \"children\": [" + children + "]}");
    };
    const Case cases[] = {
        // 6,500 deep crashed the loader (1,500 under the sanitizers).
        {"chain",
         [&](const std::string& dir) {
             write_file(dir + "/scenes/Start.json", "{\"objects\": [{\"prototype\": \"P0\"}]}");
             for (int n = 0; n < 6500; ++n)
                 prototype(dir, n, "{\"prototype\": \"P" + std::to_string(n + 1) + "\"}");
         },
         {"{dir}/prototypes/P31.json#/children/0/prototype: prototype 'P32' is copied more than "
          "32 prototypes deep; it is left out"},
         0},
        // Nine files of ten copies each: the loader hung, past 740 MB.
        {"fan-out",
         [&](const std::string& dir) {
             write_file(dir + "/scenes/Start.json", "{\"objects\": [{\"prototype\": \"P0\"}]}");
             for (int n = 0; n < 9; ++n) {
                 std::string ten;
                 for (int i = 0; i < 10; ++i)
                     ten += (i ? ", " : "") + std::string("{\"prototype\": \"P") +
                            std::to_string(n + 1) + "\"}";
                 prototype(dir, n, n < 8 ? ten : "");
             }
         },
         {"{dir}/prototypes/P8.json#: more than 20000 objects in one build; the rest are left "
          "out"},
         0},
        // A pipe hung the game; a folder or a device is refused the same way.
        {"pipe",
         [](const std::string& dir) { ::mkfifo((dir + "/scenes/Start.json").c_str(), 0644); },
         {"{dir}/scenes/Start.json: is not a regular file"},
         1},
        {"folder",
         [](const std::string& dir) { fs::create_directory(dir + "/scenes/Start.json"); },
         {"{dir}/scenes/Start.json: is a folder, not a file"},
         1},
        {"device",
         [](const std::string& dir) {
             fs::create_symlink("/dev/zero", dir + "/scenes/Start.json");
         },
         {"{dir}/scenes/Start.json: is not a regular file"},
         1},
    };
    const std::string save = fresh_dir("limits") + "/saved-values.db";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_dir(std::string("limits_") + c.name);
        fs::create_directories(dir + "/scenes");
        fs::create_directories(dir + "/prototypes");
        write_file(dir + "/build.json", "{\"scenes\": [\"Start\"]}");
        c.make(dir);
        const auto [play, want] = check_then_play(dir, c.lines, c.headless_code, save);
        EXPECT_TRUE(has_line(play, "error: " + want.front())) << play.err;
    }
}

// ---------------------------------------------------------------- saved values

const char* kSecore = "Secore";

// Known values: two written by the store, one by the game itself (accepting the privacy notice
// on the first run), and a check that the game read the first two.
void save_known_values(const std::string& path) {
    {
        sky::LogCapture quiet;
        sky::SavedValues store;
        ASSERT_TRUE(store.open(path));
        store.set(kSecore, 1200);
        store.set("UnlockStatus", 3);
        ASSERT_TRUE(store.commit());
    }
    const std::string script = fs::path(path).parent_path() / "seed.script";
    write_file(
        script,
        "expect saved Secore 1200\nexpect saved UnlockStatus 3\nwait 615\nexpect scene Main_Menu\n"
        "click /Canvas/Privicy_Penal/Accept\nwait 1\nexpect saved check 1\n");
    Outcome r = run("--headless --save " + quote(path) + " --script " + quote(script));
    ASSERT_EQ(r.code, 0) << r.err;
}

// What save_known_values wrote, read back by the game.
void expect_known_values(const std::string& path) {
    const std::string script = fs::path(path).parent_path() / "readback.script";
    write_file(script,
               "expect saved Secore 1200\nexpect saved UnlockStatus 3\nexpect saved check 1\n");
    Outcome r =
        run("--headless --save " + quote(path) + " --script " + quote(script) + " --frames 1");
    EXPECT_EQ(r.code, 0) << r.err;
}

// A second game holding the save; it dies with the test if the test dies first.
struct Holder {
    pid_t pid = -1;
    explicit Holder(const std::string& path) {
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(SKY_BINARY, SKY_BINARY, "--headless", "--save", path.c_str(), "--frames",
                    "100000000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Waits until the holder has the lock; false if it died first.
    bool wait_for_lock(const std::string& path) {
        for (int tries = 0;;) {
            int status;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
            bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0) ::close(fd);
            if (held) return true;
            if (++tries == 3000) return false;  // not a deadline: only against a hang
            ::usleep(10000);
        }
    }
    ~Holder() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);  // the hard way: committed frames must survive it
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(BadSaveFile, PlayGoesOnAndNothingSavedIsLost) {
    const bool root = ::geteuid() == 0;
    const bool can_drop = std::system("command -v setpriv >/dev/null 2>&1") == 0 &&
                          std::system(
                              "setpriv --reuid=nobody --regid=nogroup --clear-groups true "
                              ">/dev/null 2>&1") == 0;
    // As root every file is writable: these cases run the game as nobody.
    const std::string as_nobody =
        root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    std::string random_bytes(4096, '\0');
    std::mt19937 gen(9);
    for (auto& b : random_bytes) b = static_cast<char>(gen());

    struct Case {
        const char* name;
        bool saved_first;  // known values are written before the bad run
        bool needs_user;   // the game must not be root for the case to mean anything
        std::function<void(const std::string& dir, const std::string& path)> make_bad;
        const char* message;  // an exact line of the bad run's stderr ({path}, {dir})
        std::function<void(const std::string& dir, const std::string& path)> undo;
    };
    const Case cases[] = {
        {"empty", false, false, [](auto&, auto& path) { write_file(path, ""); },
         "saved values: 0 values from {path}", nullptr},
        {"random bytes", false, false, [&](auto&, auto& path) { write_file(path, random_bytes); },
         "error: saved values: {path} is damaged (file is not a database); moved it to "
         "{path}.damaged and starting fresh",
         [&](auto&, auto& path) {
             EXPECT_EQ(read_file(path + ".damaged"), random_bytes) << "the damaged bytes are kept";
         }},
        {"read-only", true, true,
         [](auto& dir, auto& path) {
             fs::permissions(dir, fs::perms(0777));
             fs::permissions(path, fs::perms(0444));
         },
         "error: saved values: cannot write {path} (Permission denied); playing without saving",
         [](auto& dir, auto& path) {
             fs::permissions(path, fs::perms(0644));
             fs::permissions(dir, fs::perms(0755));
         }},
        {"folder cannot be written", true, true,
         [](auto& dir, auto&) { fs::permissions(dir, fs::perms(0555)); },
         "error: saved values: cannot write {path} ({dir}: Permission denied); playing without "
         "saving",
         [](auto& dir, auto&) { fs::permissions(dir, fs::perms(0755)); }},
        {"folder is a file", true, false, nullptr,
         "error: saved values: cannot create the folder for "
         "{dir}/saved-values.db/sub/saved-values.db "
         "({dir}/saved-values.db/sub: Not a directory); playing without saving",
         nullptr},
        {"held by a second game", true, false, nullptr,
         "error: saved values: {path} is in use by another running game; playing without saving",
         nullptr},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_user && root && !can_drop) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
            continue;
        }
        const std::string dir = fresh_dir(replaced(c.name, " ", "_"));
        const std::string path = dir + "/saved-values.db";
        if (c.saved_first) save_known_values(path);
        if (::testing::Test::HasFatalFailure()) return;
        // The bad run: a player still sees what was saved before.
        std::string bad_path =
            std::string(c.name) == "folder is a file" ? path + "/sub/saved-values.db" : path;
        const std::string script = dir + "/bad.script";
        write_file(script, c.saved_first && bad_path == path
                               ? "expect saved Secore 1200\nexpect saved check 1\n"
                               : "wait 1\n");
        fs::permissions(script, fs::perms(0644));
        if (c.make_bad) c.make_bad(dir, path);
        const std::string args =
            "--headless --save " + quote(bad_path) + " --script " + quote(script) + " --frames 5";
        Outcome bad;
        if (std::string(c.name) == "held by a second game") {
            Holder first(path);
            ASSERT_TRUE(first.wait_for_lock(path)) << "the first game ended before taking the save";
            bad = run(args);
        } else {
            bad = run(args, c.needs_user ? as_nobody : "");
        }
        EXPECT_EQ(bad.code, 0) << bad.err;
        std::string line = replaced(replaced(c.message, "{path}", path), "{dir}", dir);
        EXPECT_TRUE(has_line(bad, line)) << "no line\n" << line << "\nin\n" << bad.err;
        if (c.undo) c.undo(dir, path);

        // Afterwards the same save plays on and keeps everything.
        if (!c.saved_first) save_known_values(path);
        expect_known_values(path);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "as root without setpriv these cases show nothing (root may write "
                        "anything): "
                     << skipped;
}

// Runs the game as on a disk with little or no room left, without root: no file may grow past
// blocks of 512 bytes, and stderr goes through a pipe so that the game's own lines still come out.
Outcome run_on_a_full_disk(const std::string& args, int blocks = 0) {
    std::string err = kScratch.string() + ".err";
    std::string cmd = "( trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; " +
                      std::string(SKY_BINARY) + " " + args +
                      " 2>&1 >/dev/null; echo \"exit=$?\" ) | cat >" + quote(err);
    std::system(cmd.c_str());
    Outcome r;
    r.err = read_file(err);
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("exit="))
            r.code = std::stoi(line.substr(5));
        else
            r.lines.push_back(line);
    }
    std::remove(err.c_str());
    return r;
}

// Another program (not a game) holding the save's write lock for as long as it lives.
struct WriteLockHolder {
    sqlite3* db = nullptr;
    explicit WriteLockHolder(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) == SQLITE_OK)
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~WriteLockHolder() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

using sky::testing::run_sql;

// A save with something wrong inside it, or one that cannot be written while the game plays:
// every good row and every value saved before survive, and a run that could not save what it
// changed says so and fails.
TEST(BadSaveFile, EveryGoodRowSurvivesAndUnsavedProgressIsTold) {
    // Plays to level selection and picks level 1, so the run changes a saved value.
    const std::string writes =
        "expect saved Secore 1200\nwait 615\nexpect scene Main_Menu\n"
        "click /Canvas/Main_Penal/Play\nwait 1\nclick /Canvas/ModeSelection/SpiderRescue\nwait 1\n"
        "click /Canvas/SpiderRescue_Level_Selection/Levels/Level1\nwait 1\nexpect saved Levels 1\n";
    const std::string reads = "expect saved Secore 1200\nexpect saved check 1\nwait 5\n";
    enum class During { Nothing, WriteLockHeld, DiskFull };
    struct Case {
        const char* name;
        std::string sql;  // run on the saved file before the bad run
        During during;
        const std::string& script;
        int code;
        std::vector<std::string> lines;  // exact lines of the bad run's stderr ({path})
        bool untouched;                  // the file is byte for byte as it was
        int32_t levels;                  // "Levels" afterwards
    };
    const std::string bad_row = "error: saved values: {path}: ";
    const std::string copy =
        "error: saved values: kept a copy of {path} as {path}.bad-rows and "
        "saving on without its bad rows";
    const std::string later = "error: saved values: {path} is from a later version of the game (";
    const Case cases[] = {
        // One bad row moved the whole save aside: all progress gone.
        {"a fraction",
         "INSERT INTO saved_values VALUES ('coins', 600.5)",
         During::Nothing,
         reads,
         0,
         {bad_row + "'coins' holds 600.5, not a whole number; dropped it", copy},
         false,
         0},
        {"a text",
         "INSERT INTO saved_values VALUES ('coins', 'lots')",
         During::Nothing,
         reads,
         0,
         {bad_row + "'coins' holds 'lots', not a whole number; dropped it", copy},
         false,
         0},
        {"a NULL",
         "INSERT INTO saved_values VALUES ('coins', NULL)",
         During::Nothing,
         reads,
         0,
         {bad_row + "'coins' holds NULL, not a whole number; dropped it", copy},
         false,
         0},
        {"a blob key",
         "INSERT INTO saved_values VALUES (x'00ff', 1)",
         During::Nothing,
         reads,
         0,
         {bad_row + "a key that is not text (x'00ff'); dropped its row", copy},
         false,
         0},
        {"2^31",
         "INSERT INTO saved_values VALUES ('coins', 2147483648)",
         During::Nothing,
         reads,
         0,
         {bad_row + "'coins' holds 2147483648, beyond 32 bits; kept it as 2147483647", copy},
         false,
         0},
        {"one column more",
         "ALTER TABLE saved_values ADD COLUMN since INTEGER",
         During::Nothing,
         reads,
         0,
         {later + "its table has more columns); it is left as it is; playing without saving"},
         true,
         0},
        {"a later format",
         "PRAGMA user_version = 7",
         During::Nothing,
         reads,
         0,
         {later + "format 7); it is left as it is; playing without saving"},
         true,
         0},
        // A trigger in the file emptied the table after one write.
        {"a trigger",
         "CREATE TRIGGER wipe AFTER INSERT ON saved_values BEGIN DELETE FROM saved_values; END;"
         "CREATE TRIGGER wipe_too AFTER UPDATE ON saved_values BEGIN DELETE FROM saved_values; "
         "END; CREATE VIEW everything AS SELECT * FROM saved_values;",
         During::Nothing,
         writes,
         0,
         {},
         false,
         1},
        // The write was dropped at exit without a word, and the run passed.
        {"write lock held all along",
         "",
         During::WriteLockHeld,
         writes,
         4,
         {"error: saved values: could not save to {path} (database is locked); keeping the values "
          "and trying again every frame",
          "error: saved values: progress was not saved to {path} (database is locked); 1 changed "
          "value is lost"},
         false,
         0},
        // An intact save read as empty, and what the run changed was dropped.
        {"a full disk",
         "",
         During::DiskFull,
         writes,
         4,
         {"error: saved values: cannot open {path} (disk I/O error); playing without saving",
          "error: saved values: progress was not saved to {path} (playing without saving); 1 "
          "changed value is lost"},
         true,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_dir(replaced(replaced(c.name, " ", "_"), "^", ""));
        const std::string path = dir + "/saved-values.db";
        save_known_values(path);
        if (::testing::Test::HasFatalFailure()) return;
        if (!c.sql.empty()) run_sql(path, c.sql);
        const std::string before = read_file(path);
        const std::string script = dir + "/bad.script";
        write_file(script, c.script);
        const std::string args = "--headless --save " + quote(path) + " --script " + quote(script);
        Outcome bad;
        if (c.during == During::WriteLockHeld) {
            WriteLockHolder holder(path);
            bad = run(args);
        } else if (c.during == During::DiskFull) {
            bad = run_on_a_full_disk(args);
        } else {
            bad = run(args);
        }
        EXPECT_EQ(bad.code, c.code) << bad.err;
        for (const auto& l : c.lines) {
            const std::string line = replaced(l, "{path}", path);
            EXPECT_TRUE(has_line(bad, line)) << "no line\n" << line << "\nin\n" << bad.err;
        }
        if (c.lines.empty()) {
            EXPECT_EQ(bad.err.find("error: "), std::string::npos) << bad.err;
        }
        if (c.untouched) {
            EXPECT_TRUE(read_file(path) == before) << "the file was changed";
        }
        if (c.lines.size() > 1 && c.lines[1] == copy) {
            EXPECT_TRUE(read_file(path + ".bad-rows") == before)
                << "the copy is the file as it was";
        }
        // Nothing saved before is lost, and what the run saved is there.
        expect_known_values(path);
        const std::string levels = dir + "/levels.script";
        write_file(levels, "expect saved Levels " + std::to_string(c.levels) + "\n");
        Outcome after =
            run("--headless --save " + quote(path) + " --script " + quote(levels) + " --frames 1");
        EXPECT_EQ(after.code, 0) << after.err;
    }
}

// A nearly full disk: the journal beside the save grew with every commit and was never folded
// back once a commit failed, so saving stopped for the rest of the run and the wins after that
// were lost at exit, with exit 0.
TEST(BadSaveFile, NearlyFullDiskSavesEveryWin) {
    const std::string dir = fresh_dir("nearly_full");
    const std::string path = dir + "/saved-values.db";
    // 40 KB a file: the save is 12 KB and its shared index 32 KB; the journal is full after a
    // few of the run's 14 commits.
    Outcome r = run_on_a_full_disk(
        "--headless --save " + quote(path) + " --autoplay levels --levels 0-2", 80);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("error: saved values"), std::string::npos) << r.err;
    // Everything from the first commit (the privacy notice) to the last win is there.
    const std::string script = dir + "/after.script";
    write_file(script,
               "expect saved check 1\nexpect saved Secore 900\nexpect saved Coins 450\n"
               "expect saved Unlock 3\nexpect saved Levels 2\n");
    Outcome after =
        run("--headless --save " + quote(path) + " --script " + quote(script) + " --frames 1");
    EXPECT_EQ(after.code, 0) << after.err;
}

// ---------------------------------------------------------------- settings and consent

bool is_fifo(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The settings and the consent answer in the config folder: files that are not files, a full
// disk under a change, bad values and a later version's. What was kept before is still there,
// and a run that could not keep a change says so and exits 4.
TEST(BadSettingsFile, EachProblemIsNamedAndNothingKeptIsLost) {
    // The menu's settings panel turns the master volume down a step.
    const std::string change =
        "wait 615\nexpect scene Main_Menu\nclick /Canvas/Main_Penal/Setting\nwait 1\n"
        "click /Canvas/Setting_Penal/Rows/Master/Less\nwait 1\n";
    // The consent form comes up on the splash; the player refuses.
    const std::string refuse = "wait 60\nad consent form refuse\nwait 30\n";
    const std::string reads = "wait 5\n";
    const std::string settings_kept = "{\n  \"master_volume\": 0.5,\n  \"vsync\": false\n}\n";
    const std::string consent_kept = "{\"answer\":\"consent\",\"utc\":1798000000}\n";
    enum class Make { Kept, Folder, Pipe, Text };
    struct Case {
        const char* name;
        const char* file;  // in the config folder
        Make make;
        std::string text;  // Make::Text: the file's bytes
        const std::string& script;
        bool full_disk;
        int code;
        std::vector<std::string> lines;  // exact lines of stderr ({path}: the file)
        bool untouched;                  // the file (or folder, or pipe) is as it was
    };
    const std::string later =
        "{\"master_volume\": 0.5, \"hdr\": {\"on\": true}, "
        "\"keys\": {\"Dash\": \"Q\", \"Kick\": \"J\"}}";
    const Case cases[] = {
        // An uncaught exception at start (exit 134).
        {"settings folder",
         "settings.json",
         Make::Folder,
         "",
         reads,
         false,
         0,
         {"error: settings: {path}: is a folder, not a file; the defaults are used and it is left "
          "as it is"},
         true},
        {"consent folder",
         "consent.json",
         Make::Folder,
         "",
         reads,
         false,
         0,
         {"error: consent: {path}: is a folder, not a file; the consent form asks again"},
         true},
        // A pipe hung the game.
        {"settings pipe",
         "settings.json",
         Make::Pipe,
         "",
         reads,
         false,
         0,
         {"error: settings: {path}: is not a regular file; the defaults are used and it is left "
          "as it is"},
         true},
        {"consent pipe",
         "consent.json",
         Make::Pipe,
         "",
         reads,
         false,
         0,
         {"error: consent: {path}: is not a regular file; the consent form asks again"},
         true},
        // A change on a full disk left a 0-byte file, without a word, exit 0.
        {"settings on a full disk",
         "settings.json",
         Make::Kept,
         "",
         change,
         true,
         4,
         {"error: settings: cannot write {path} (File too large); the old file is kept and the "
          "next change tries again",
          "error: settings: the settings changed in this run were not saved to {path} (File too "
          "large)"},
         true},
        {"consent on a full disk",
         "consent.json",
         Make::Text,
         "{\"answer\":\"consent\",\"utc\":1700000000}\n",
         refuse,
         true,
         4,
         {"error: consent: cannot write {path} (File too large); the old file is kept and the "
          "answer lasts this run only",
          "error: consent: the answer given in this run was not kept in {path} (File too large)"},
         true},
        // A change to a folder of that name: told, and the run fails.
        {"settings folder changed",
         "settings.json",
         Make::Folder,
         "",
         change,
         false,
         4,
         {"error: settings: cannot write {path} (is a folder, not a file); the old file is kept "
          "and the next change tries again"},
         true},
        // The lowest 64-bit date overflowed the age; a date after now never expired.
        {"consent dated at the lowest",
         "consent.json",
         Make::Text,
         "{\"answer\":\"consent\",\"utc\":-9223372036854775808}",
         reads,
         false,
         0,
         {"error: consent: {path}: /utc: expected seconds from 0 to 253402300799, got "
          "-9223372036854775808; the consent form asks again and replaces it"},
         true},
        {"consent dated after now",
         "consent.json",
         Make::Text,
         "{\"answer\":\"consent\",\"utc\":253402300799}",
         reads,
         false,
         0,
         {"error: consent: {path}: the answer is dated more than a day after now (253402300799); "
          "the consent form asks again and replaces it"},
         true},
        // A later version's setting and action reset every setting and were lost.
        {"a later version's settings",
         "settings.json",
         Make::Text,
         later,
         change,
         false,
         0,
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_dir(replaced(replaced(c.name, " ", "_"), "'", ""));
        const std::string save = dir + "/saved-values.db";
        const std::string config = dir + "/config";
        save_known_values(save);
        if (::testing::Test::HasFatalFailure()) return;
        fs::create_directories(config);
        write_file(config + "/settings.json", settings_kept);
        write_file(config + "/consent.json", consent_kept);
        const std::string path = config + "/" + c.file;
        fs::remove(path);
        if (c.make == Make::Folder) fs::create_directory(path);
        if (c.make == Make::Pipe) ::mkfifo(path.c_str(), 0644);
        if (c.make == Make::Kept)
            write_file(path, c.file == std::string("settings.json") ? settings_kept : consent_kept);
        if (c.make == Make::Text) write_file(path, c.text);
        const std::string before =
            c.make == Make::Folder || c.make == Make::Pipe ? "" : read_file(path);
        const std::string script = dir + "/bad.script";
        write_file(script, "expect saved Secore 1200\n" + c.script);
        const std::string args = "--headless --save " + quote(save) + " --config " + quote(config) +
                                 " --script " + quote(script);
        Outcome bad = c.full_disk ? run_on_a_full_disk(args) : run(args);
        EXPECT_EQ(bad.code, c.code) << bad.err;
        for (const auto& l : c.lines) {
            const std::string line = replaced(l, "{path}", path);
            EXPECT_TRUE(has_line(bad, line)) << "no line\n" << line << "\nin\n" << bad.err;
        }
        if (c.lines.empty()) {
            EXPECT_EQ(bad.err.find("error: "), std::string::npos) << bad.err;
        }
        if (c.untouched) {
            if (c.make == Make::Folder) {
                EXPECT_TRUE(fs::is_directory(path));
            }
            if (c.make == Make::Pipe) {
                EXPECT_TRUE(is_fifo(path));
            }
            if (!before.empty()) {
                EXPECT_TRUE(read_file(path) == before) << read_file(path);
            }
        }
        // The other file and the saved progress are as they were.
        const bool is_settings = c.file == std::string("settings.json");
        EXPECT_EQ(read_file(config + (is_settings ? "/consent.json" : "/settings.json")),
                  is_settings ? consent_kept : settings_kept);
        expect_known_values(save);
    }
    // What a later version wrote is written back unchanged beside the change.
    const std::string kept = read_file(kScratch / "a_later_versions_settings/config/settings.json");
    const auto j = nlohmann::json::parse(kept, nullptr, false);
    ASSERT_TRUE(j.is_object()) << kept;
    EXPECT_EQ(j["hdr"], nlohmann::json({{"on", true}})) << kept;
    EXPECT_EQ(j["keys"]["Dash"], "Q") << kept;
    EXPECT_EQ(j["keys"]["Kick"], "J") << kept;
    EXPECT_EQ(j["master_volume"].get<float>(), 0.4f) << kept;
}

// One bad setting, or a key the settings panel would refuse, falls back alone to its default;
// the rest are kept and the file as it was is kept beside it.
TEST(BadSettingsFile, OneBadSettingFallsBackAloneAndTheFileIsKeptBeside) {
    struct Case {
        std::string text;
        std::string problem;  // after "#"
        const char* setting;  // the one back at its default
    };
    const Case cases[] = {
        {"{\"master_volume\": 0.5, \"music_volume\": \"loud\", \"vsync\": false}",
         "/music_volume: expected a number from 0.000000 to 1.000000, got \"loud\"",
         "music_volume"},
        {"{\"master_volume\": 0.5, \"music_volume\": 7, \"vsync\": false}",
         "/music_volume: expected a number from 0.000000 to 1.000000, got 7", "music_volume"},
        {"{\"master_volume\": 0.5, \"vsync\": false, \"keys\": {\"Kick\": \"Escape\"}}",
         "/keys/Kick: Escape is kept for the menus", "Kick"},
        {"{\"master_volume\": 0.5, \"vsync\": false, \"keys\": {\"Kick\": \"E\"}}",
         "/keys/Kick: E is already the key of Electric", "Kick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string dir = fresh_dir("one_bad_setting");
        const std::string save = dir + "/saved-values.db";
        const std::string config = dir + "/config";
        save_known_values(save);
        if (::testing::Test::HasFatalFailure()) return;
        const std::string path = config + "/settings.json";
        fs::create_directories(config);
        write_file(path, c.text);
        Outcome r =
            run("--headless --frames 5 --save " + quote(save) + " --config " + quote(config));
        EXPECT_EQ(r.code, 0) << r.err;
        for (const std::string& line :
             {"error: settings: " + path + "#" + c.problem +
                  "; that setting is back to its default",
              "error: settings: " + path + ": the file as it was is kept as " + path +
                  ".bad (saved progress is untouched)"})
            EXPECT_TRUE(has_line(r, line)) << "no line\n" << line << "\nin\n" << r.err;
        EXPECT_EQ(read_file(path + ".bad"), c.text);
        const auto j = nlohmann::json::parse(read_file(path), nullptr, false);
        ASSERT_TRUE(j.is_object()) << read_file(path);
        EXPECT_EQ(j["master_volume"], 0.5);
        EXPECT_EQ(j["vsync"], false);
        if (std::string(c.setting) == "Kick") {
            EXPECT_EQ(j["keys"]["Kick"], "K");
        } else {
            EXPECT_EQ(j[c.setting], 1.0);
        }
        // The mended file reads clean; the progress is as it was.
        Outcome again =
            run("--headless --frames 5 --save " + quote(save) + " --config " + quote(config));
        EXPECT_EQ(again.err.find("error: "), std::string::npos) << again.err;
        expect_known_values(save);
    }
}

// ---------------------------------------------------------------- recordings

TEST(BadRecording, EveryNumberIsCheckedAndFilesThatAreNotFilesAreRefused) {
    const std::string dir = fresh_dir("recordings");
    const std::string fifo = dir + "/pipe.replay";
    ::mkfifo(fifo.c_str(), 0644);
    const std::string head = "skyrescue replay 2\nbinary 0\ncontent 0\n";
    const std::string end = "end 10 0123456789abcdef\n";
    struct Case {
        std::string text;   // the recording; empty: `file` as it is
        std::string file;   // the file given, when not a written one
        std::string error;  // the whole stderr line after "skyrescue: FILE"
    };
    const Case cases[] = {
        // A pipe hung the game; /dev/zero took 4.2 GB in 5 s.
        {"", fifo, ": is not a regular file"},
        {"", "/dev/zero", ": is not a regular file"},
        {"", dir, ": is a folder, not a file"},
        // Signed overflow: out of range, then added to the clock.
        {head + "utc 99999999999999999999\ninputs\n" + end, "",
         ":4: utc takes the seconds since 1970, from 0 to 253402300799"},
        {head + "utc -1\ninputs\n" + end, "",
         ":4: utc takes the seconds since 1970, from 0 to 253402300799"},
        {head + "utc 1798761600\ninputs\n5 0 utc advance 9223372036854775807\n" + end, "",
         ":6: utc takes advance and a whole number of seconds"},
        {head + "utc 1798761600\ninputs\n5 0 utc advance 253402300799\n" + end, "",
         ":6: utc advance takes the clock outside 0 to 253402300799"},
        {head + "inputs\n5 1 clock 1e300\n" + end, "",
         ":5: clock takes a frame's real seconds, from 0 to 0.25"},
        {head + "inputs\n5 1 clock nan\n" + end, "",
         ":5: clock takes a frame's real seconds, from 0 to 0.25"},
        {head + "consent 1 -9223372036854775808\ninputs\n" + end, "",
         ":4: consent takes an answer from 0 to 2 and its date, from 0 to 253402300799"},
        {head + "inputs\n5 0 timescale 1e300\n" + end, "",
         ":5: timescale takes a number from 0 to 100"},
        {head + "inputs\n5 0 axis 1e300 Horizontal\n" + end, "",
         ":5: axis takes a number and the axis"},
        {head + "screen 0x1p+1000 720\ninputs\n" + end, "",
         ":4: screen takes a width and a height from 1 to 65536 pixels"},
        // An end frame that ran for ever.
        {head + "inputs\nend 1000000000000000 0123456789abcdef\n", "",
         ":5: end takes a frame from 0 to 10000000 and a 16-digit hash"},
        {head + "inputs\n18446744073709551615 0 click /A\n" + end, "",
         ":5: an input line starts with its frame, from 0 to 10000000"},
        {head + "inputs\n5 0 click /" + std::string(5000, 'A') + "\n" + end, "",
         ":5: a line longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120) + c.file);
        std::string file = c.file;
        if (file.empty()) {
            file = dir + "/bad.replay";
            write_file(file, c.text);
        }
        Outcome r = run("--replay " + quote(file) + " --config " + quote(dir + "/config"));
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.lines, std::vector<std::string>{"skyrescue: " + file + c.error});
    }
    // Larger than a recording can be: refused before it is read.
    const std::string huge = dir + "/huge.replay";
    write_file(huge, head);
    fs::resize_file(huge, (256ll << 20) + 1);
    Outcome r = run("--replay " + quote(huge));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.lines, std::vector<std::string>{"skyrescue: " + huge + ": is larger than 256 MB"});
}

// A script's jump of the wall clock overflowed it (and a recording could not hold it): one past
// the year 9999 is an error line, the clock stays, and the recording replays.
TEST(BadRecording, AClockJumpOutOfRangeIsRefusedAndTheRecordingReplays) {
    const std::string dir = fresh_dir("clock_jump");
    const std::string script = dir + "/jump.script";
    const std::string file = dir + "/run.replay";
    write_file(script, "clock advance 9223372036854775807\nwait 2\nclock advance 60\nwait 1\n");
    Outcome r = run("--headless --save " + quote(dir + "/s.db") + " --script " + quote(script) +
                    " --record " + quote(file));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(has_line(r,
                         "error: clock advance 9223372036854775807: the wall clock would leave 0 "
                         "to 253402300799 (the year 9999); it stays at 1798761600"))
        << r.err;
    EXPECT_NE(read_file(file).find("\n2 0 utc advance 60\n"), std::string::npos) << read_file(file);
    Outcome again = run("--replay " + quote(file));
    EXPECT_EQ(again.code, 0) << again.err;
}

// A recording written to a full disk was 0 bytes, exit 0, no message; the one there before is kept.
TEST(BadRecording, AFullDiskKeepsTheRecordingBeforeAndFails) {
    const std::string dir = fresh_dir("recording_full");
    const std::string file = dir + "/run.replay";
    write_file(file, "the recording before\n");
    Outcome r =
        run_on_a_full_disk("--headless --frames 5 --save " + quote(dir + "/s.db") + " --config " +
                           quote(dir + "/config") + " --record " + quote(file));
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_TRUE(has_line(r, "skyrescue: replay: cannot write " + file + " (File too large)"))
        << r.err;
    EXPECT_EQ(read_file(file), "the recording before\n");
    EXPECT_FALSE(fs::exists(file + ".new"));
}

// ---------------------------------------------------------------- scripts and the command line

TEST(BadScript, MalformedLinesStopTheRunBeforeItStarts) {
    struct Case {
        std::string text;
        int code;
        std::string error;  // the whole stderr line after "FILE:"; "" = no error
    };
    const Case cases[] = {
        {"expect\n", 2, "1: expect needs what to check in 'expect'"},
        {"expect scene\n", 2, "1: expect scene takes one argument in 'expect scene'"},
        {"expect log\n", 2, "1: expect log takes a text in 'expect log'"},
        {"click\n", 2, "1: click takes one object path starting with / in 'click'"},
        {"press /A /B\n", 2, "1: press takes one object path starting with / in 'press /A /B'"},
        {"wait 99999999999999999999\n", 2,
         "1: wait takes one whole number of frames in 'wait 99999999999999999999'"},
        {"ad mode fast\n", 2, "1: ad mode takes manual or auto in 'ad mode fast'"},
        {"ad consent form maybe\n", 2,
         "1: ad consent form takes consent, refuse or close in 'ad consent form maybe'"},
        {"ad admob banner later\n", 2,
         "1: ad outcome is fill, nofill TEXT, open, fail TEXT, close, reward or click in 'ad admob "
         "banner later'"},
        {"ad radio banner fill\n", 2,
         "1: ad takes NETWORK FORMAT OUTCOME [TEXT] (admob banner|interstitial|rewarded|appopen, "
         "vela "
         "interstitial|rewarded, consent form) or mode manual|auto in 'ad radio banner fill'"},
        // Windows line ends: the parser looped forever on a carriage return between words.
        {"wait 1\r\nexpect scene Splash\r\n", 0, ""},
        // A long line was echoed whole into its error, control bytes and all.
        {std::string(1 << 20, 'x') + "\n", 2,
         "1: unknown command '" + std::string(40, 'x') + "...' in '" + std::string(80, 'x') +
             "...'"},
        {"cl\x1b[2Jck /A\n", 2, "1: unknown command 'cl\\x1b[2Jck' in 'cl\\x1b[2Jck /A'"},
    };
    const std::string dir = fresh_dir("scripts");
    const std::string script = dir + "/bad.script";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(script, c.text);
        Outcome r = run("--headless --save " + quote(dir + "/saved-values.db") + " --script " +
                        quote(script) + " --frames 5");
        EXPECT_EQ(r.code, c.code) << r.err;
        if (!c.error.empty()) {
            EXPECT_TRUE(has_line(r, script + ":" + c.error)) << r.err;
        }
    }
    // The input the script fuzz target found (a carriage return inside a line): reported, not a
    // hang.
    const std::string found = kBad + "/crashes/script-carriage-return.script";
    Outcome r =
        run("--headless --save " + quote(dir + "/saved-values.db") + " --script " + quote(found));
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(r.err.starts_with(found + ":2: unknown command 'exp")) << r.err;

    Outcome missing = run("--headless --script " + quote(dir + "/none.script"));
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.lines, std::vector<std::string>{dir + "/none.script: cannot be read"});

    // 50 MB of script is no script: refused before it is read.
    write_file(script, std::string(50 << 20, 'w'));
    Outcome huge = run("--headless --script " + quote(script));
    EXPECT_EQ(huge.code, 2);
    EXPECT_EQ(huge.lines, std::vector<std::string>{script + ": is larger than 4 MB"});
}

TEST(BadCommandLine, EachOptionSaysWhatIsWrong) {
    struct Case {
        std::string args;
        int code;
        std::string line;  // an exact line of stderr
    };
    const std::string dir = fresh_dir("options");
    const std::string fifo = dir + "/pipe.script";
    ::mkfifo(fifo.c_str(), 0644);
    const std::string save = " --save " + quote(dir + "/s.db");
    const Case cases[] = {
        {"--script", 2, "skyrescue: --script: 1 required FILE missing"},
        {"--content", 2, "skyrescue: --content: 1 required DIR missing"},
        {"--frames 9999999999999999999", 2,
         "skyrescue: --frames: takes a whole number of frames from 0 to 1000000000000, got "
         "'9999999999999999999'"},
        {"--frames ''", 2,
         "skyrescue: --frames: takes a whole number of frames from 0 to 1000000000000, got ''"},
        {"--trace=", 2,
         "skyrescue: --trace: unknown kind '' (kinds: scene, saved, switch, log, ad)"},
        {"--trace=scene,", 2,
         "skyrescue: --trace: unknown kind '' (kinds: scene, saved, switch, log, ad)"},
        {"--headless=yes", 2, "skyrescue: headless was given a disallowed flag override"},
        {"Main_Menu", 2, "skyrescue: The following argument was not expected: Main_Menu"},
        {"--check-content --content " + dir + "/none", 1,
         "error: " + dir + "/none/build.json: cannot be read"},
        {"--headless --frames 5" + save + " --content " + dir + "/none", 1,
         "error: " + dir + "/none/build.json: cannot be read"},
        // Once played on the default save without a word.
        {"--headless --save ''", 2, "skyrescue: --save: takes a file path, got ''"},
        // Once taken as 0-0.
        {"--headless --autoplay --levels 0-4294967296", 2,
         "skyrescue: --levels: takes A-B with 0 <= A <= B <= 10, got '0-4294967296'"},
        // A folder ran nothing and exited 0; /dev/zero ended in bad_alloc; a pipe hung.
        {"--headless" + save + " --script " + quote(dir), 2, dir + ": is a folder, not a file"},
        {"--headless" + save + " --script /dev/zero", 2, "/dev/zero: is not a regular file"},
        {"--headless" + save + " --script " + quote(fifo), 2, fifo + ": is not a regular file"},
        // A save that is not a file: never handed to SQLite (a pipe would hang it).
        {"--headless --frames 5 --save " + quote(dir), 0,
         "error: saved values: " + dir + " is not a regular file; playing without saving"},
        {"--headless --frames 5 --save " + quote(fifo), 0,
         "error: saved values: " + fifo + " is not a regular file; playing without saving"},
        // What was given is quoted short, its control bytes escaped.
        {"--fl" + std::string(300, 'y') + "$(printf '\\033[2J')", 2,
         "skyrescue: The following argument was not expected: --fl" + std::string(155, 'y') +
             "..."},
        {"--autoplay $(printf 'x\\033[2J')", 2,
         "skyrescue: --autoplay: unknown goal 'x\\x1b[2J' (goals: levels, runner, ambulance)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 80));
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(has_line(r, c.line)) << r.err;
        if (c.code == 2 && c.args.find("--script ") == std::string::npos) {
            EXPECT_TRUE(has_line(r, "Try 'skyrescue --help' for more information.")) << r.err;
            EXPECT_FALSE(has_line(r, "Usage: skyrescue [OPTIONS]")) << "the reason, not the usage";
        }
    }
    // The help lists every option the game takes.
    Outcome help = run("--help");
    EXPECT_EQ(help.code, 0);
}

}  // namespace

// ---------------------------------------------------------------- the command line's manners

namespace {

// As run(), with standard output sent to `out` (a file, or /dev/full).
Outcome run_with_output(const std::string& args, const std::string& out) {
    return run(args, "", out);
}

}  // namespace

TEST(BadCommandLine, ReasonsOutputErrorsAndContentComeBeforeAnySave) {
    const std::string dir = fresh_dir("manners");
    const std::string save = dir + "/kept.db";
    sky::testing::run_sql(save,
                          "CREATE TABLE IF NOT EXISTS saved_values (key TEXT PRIMARY KEY, value "
                          "INTEGER); INSERT INTO saved_values VALUES ('Secore', 1200);");
    const std::string fresh = dir + "/fresh.db";
    const std::string try_help = "Try 'skyrescue --help' for more information.";
    const std::string full = "skyrescue: cannot write the output: No space left on device";
    struct Case {
        std::string args;
        std::string out;  // where standard output goes
        int code;
        std::vector<std::string> lines;  // stderr, exactly (a play's log lines come first)
        bool plays = false;
    };
    const Case cases[] = {
        // The reason and where to look, not the whole usage after it.
        {"--frames x",
         "/dev/null",
         2,
         {"skyrescue: --frames: takes a whole number of frames from 0 to 1000000000000, got "
          "'x'",
          try_help}},
        {"--no-such-option",
         "/dev/null",
         2,
         {"skyrescue: The following argument was not expected: --no-such-option", try_help}},
        // Help, a version or a trace lost to a full output once exited 0.
        {"--help", "/dev/full", 1, {full}},
        {"--version", "/dev/full", 1, {full}},
        {"--headless --frames 5 --trace=scene --save " + quote(save), "/dev/full", 1, {full}, true},
        // Content that cannot be played once made an empty save file before it failed.
        {"--headless --frames 5 --save " + quote(fresh) + " --content " + quote(dir + "/none"),
         "/dev/null",
         1,
         {"error: " + dir + "/none/build.json: cannot be read"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run_with_output(c.args, c.out);
        EXPECT_EQ(r.code, c.code) << r.err;
        std::vector<std::string> got = r.lines;
        if (c.plays && got.size() > c.lines.size())
            got.erase(got.begin(), got.end() - static_cast<long>(c.lines.size()));
        EXPECT_EQ(got, c.lines) << r.err;
        EXPECT_FALSE(fs::exists(fresh)) << "no save file is made for a run that cannot play";
    }
    const std::string script = dir + "/reads.script";
    write_file(script, "expect saved Secore 1200\nwait 1\n");
    Outcome after = run("--headless --save " + quote(save) + " --script " + quote(script));
    EXPECT_EQ(after.code, 0) << "what was saved before is still there: " << after.err;

    // The help fits a terminal of 80 columns and gives the exit codes.
    const std::string help_file = dir + "/help.txt";
    EXPECT_EQ(run_with_output("--help", help_file).code, 0);
    std::istringstream help(read_file(help_file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(help, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        lines.push_back(line);
    }
    for (const char* want : {"Exit status:", "  0   the run ended as asked",
                             "  2   a bad command line or script, or a replay of other content",
                             "  3   no window could be opened (play with --headless)",
                             "  4   progress was played that could not be saved"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
}
