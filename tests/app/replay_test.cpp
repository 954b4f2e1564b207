// Replays of the real binary: a recorded headless script and a recorded autoplay play back
// headless to the same end-state hash, with what the run set itself (saved values, the time
// scale, wall-clock jumps); a changed end state fails; changed content is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct ReplayRun : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("sky_replay_" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs the binary with the arguments; stderr and stdout into `out`.
    int run(const std::string& args, std::string* out = nullptr) {
        const fs::path log = dir / "run.log";
        std::string cmd = std::string(SKY_BINARY) + " " + args + " >'" + log.string() + "' 2>&1";
        int status = std::system(cmd.c_str());
        if (out) {
            std::stringstream s;
            s << std::ifstream(log).rdbuf();
            *out = s.str();
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string record(const std::string& name, const std::string& how) {
        const std::string file = (dir / (name + ".replay")).string();
        EXPECT_EQ(
            run("--headless --save '" + (dir / (name + ".db")).string() + "' --config '" +
                (dir / (name + ".config")).string() + "' " + how + " --record '" + file + "'"),
            0);
        return file;
    }
};

TEST_F(ReplayRun, RecordedRunsReplayToTheSameEndState) {
    struct Case {
        const char* name;
        std::string how;
    };
    const Case cases[] = {
        {"script", "--script '" SKY_TEST_DIR "/scripts/level_first.script'"},
        {"autoplay", "--autoplay runner"},
        // Seeds its coins before the first frame, then buys and drives that vehicle.
        {"vehicle", "--autoplay levels --levels 0-0 --vehicle 2"},
        // Scripts that stop time and jump the wall clock: an app-open ad expires by the jump.
        {"timescale", "--script '" SKY_TEST_DIR "/scripts/splash_frozen.script'"},
        {"clock", "--script '" SKY_TEST_DIR "/scripts/app_open_expiry.script'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = record(c.name, c.how);
        std::string out;
        EXPECT_EQ(run("--replay '" + file + "'", &out), 0) << out;
        EXPECT_NE(out.find("as recorded"), std::string::npos) << out;
    }
}

TEST_F(ReplayRun, AChangedEndStateFailsAndChangedContentIsRefused) {
    const std::string file =
        record("menu", "--script '" SKY_TEST_DIR "/scripts/first_scene.script'");
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string changed = text.str();
    changed.replace(changed.rfind(' ') + 1, 16, "0123456789abcdef");
    std::ofstream(dir / "changed.replay") << changed;
    std::string out;
    EXPECT_EQ(run("--replay '" + (dir / "changed.replay").string() + "'", &out), 1) << out;
    EXPECT_NE(out.find("recorded 0123456789abcdef"), std::string::npos) << out;
    EXPECT_EQ(out.find("version 1"), std::string::npos) << out;
    // A file of the first version still plays; when its end differs, it says what it lacks.
    changed.replace(0, changed.find('\n'), "skyrescue replay 1");
    std::ofstream(dir / "v1.replay") << changed;
    EXPECT_EQ(run("--replay '" + (dir / "v1.replay").string() + "'", &out), 1) << out;
    EXPECT_NE(out.find("v1.replay:1: a version 1 recording does not keep the saved values"),
              std::string::npos)
        << out;

    fs::copy(SKY_TEST_DIR "/../content", dir / "content", fs::copy_options::recursive);
    std::ofstream(dir / "content" / "build.json", std::ios::app) << "\n";
    EXPECT_EQ(run("--replay '" + file + "' --content '" + (dir / "content").string() + "'", &out),
              2);
    EXPECT_NE(out.find("recorded with other content"), std::string::npos) << out;
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
}

// A damaged recording is named with its line, before anything plays.
TEST_F(ReplayRun, ADamagedRecordingIsReportedWithItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"hello\n", "bad.replay:1: not a replay"},
        {"skyrescue replay 1\ninputs\nx 0 click /A\n", "bad.replay:3: an input line starts"},
        {"skyrescue replay 1\ninputs\n5 0 click /A\n", "bad.replay:3: the recording has no end"},
        {"skyrescue replay 1\nwhat 1\n", "bad.replay:2: unknown line 'what'"},
        {"skyrescue replay 2\ninputs\n0 0 saved lots Coins\n", "bad.replay:3: saved takes"},
        {"skyrescue replay 2\ninputs\n0 0 saved 5\n", "bad.replay:3: saved takes"},
        {"skyrescue replay 2\ninputs\n0 0 utc advance soon\n", "bad.replay:3: utc takes"},
        {"skyrescue replay 2\ninputs\n0 0 timescale -1\n", "bad.replay:3: timescale takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(dir / "bad.replay") << c.text;
        std::string out;
        EXPECT_EQ(run("--replay '" + (dir / "bad.replay").string() + "'", &out), 2);
        EXPECT_NE(out.find(c.error), std::string::npos) << out;
    }
}

}  // namespace
