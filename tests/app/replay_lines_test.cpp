// The recording's lines as the replay reads them back: each input of a frame is one line
// "FRAME PHASE WHAT", the saved values at the start are header lines "saved VALUE KEY", and the
// player takes the whole file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay.hpp"
#include "platform/app_state.hpp"
#include "platform/input.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Records a short run and checks the recording twice: as text, split at the line "inputs" into
// header and input lines, and as a file the player loads. The recorder begins after the first
// value is saved and before the first input, since that order decides whether a saved value lands
// in the header or among the inputs.
struct ReplayLines : testing::GameTest {};

TEST_F(ReplayLines, EachInputIsOneLineOfItsFrameAndThePlayerReadsThemAll) {
    saved_values().set("Secore", 1200);
    struct Case {
        std::function<void()> input;  // in one frame
        const char* what;
    };
    // Floats are written in hex, which keeps them exact: 2.5 is 1.25 times 2, so 0x1.4p+1, and 0.5
    // is 0x1p-1.
    const Case cases[] = {
        {[] {
             input().touches = {1, 2.5f, -1.0f, true};
         },
         "touch 1 0x1.4p+1 -0x1p+0 1"},
        {[] {
             input().touches = {1, 2.5f, -1.0f, false};
         },
         "touch 1 0x1.4p+1 -0x1p+0 0"},
        {[] { input().touches = {}; }, "touch 0 0x0p+0 0x0p+0 0"},
        {[] { app_state().set_foreground(false); }, "app background"},
        {[] { app_state().set_foreground(true); }, "app foreground"},
        {[] { set_run_value("Coins", 40); }, "saved 40 Coins"},
        {[] { set_run_time_scale(0.5f); }, "timescale 0x1p-1"},
    };
    ReplayRecorder recorder;
    recorder.begin(world());
    for (const Case& c : cases) {
        c.input();
        frames(1);
    }
    recorder.end();

    std::istringstream text(recorder.text());
    std::vector<std::string> header, inputs;
    bool in_inputs = false;
    // Captures what follows the frame number and the phase, so a case is matched by its words
    // alone; a line after "inputs" with another form is passed over.
    const std::regex input_line(R"(\d+ [0-2] (.*))");
    for (std::string line; std::getline(text, line);) {
        std::smatch m;
        if (line == "inputs")
            in_inputs = true;
        else if (!in_inputs)
            header.push_back(line);
        else if (std::regex_match(line, m, input_line))
            inputs.push_back(m[1]);
    }
    EXPECT_NE(std::find(header.begin(), header.end(), "saved 1200 Secore"), header.end());
    for (const Case& c : cases)
        EXPECT_NE(std::find(inputs.begin(), inputs.end(), c.what), inputs.end()) << c.what;

    // The process id keeps test processes that run at once from sharing one file.
    const std::string path = ::testing::TempDir() + "/lines_" + std::to_string(::getpid());
    std::string error;
    ASSERT_TRUE(recorder.write(path, error)) << error;
    ReplayPlayer player;
    EXPECT_TRUE(player.load(path, error)) << error;
    std::remove(path.c_str());
}

}  // namespace
}  // namespace sky
