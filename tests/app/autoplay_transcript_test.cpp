// The levels' transcript as scripts/run-autoplay reads it for the curve: a won level's line
// names the level, the share of its clock used and the try, or the check sees no level at all.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

namespace {

TEST(AutoplayTranscript, AWonLevelSaysItsShareOfTheClockAndItsTry) {
    const std::string dir =
        ::testing::TempDir() + "/autoplay_transcript_" + std::to_string(::getpid());
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    const std::string cmd = std::string(SKY_BINARY) + " --headless --save '" + dir +
                            "/saved.db' --config '" + dir +
                            "/config' --autoplay levels --levels 0-0 >'" + dir + "/out' 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The same pattern and fields as the curve check's.
    const std::regex won(R"(autoplay \d+: level (\d+)(, [^:]*)?: won in [0-9.]+ s of \d+ s )"
                         R"(\((\d+)% of the clock\), try (\d+), .*)");
    std::ifstream in(dir + "/out");
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, won)) continue;
        ++lines;
        EXPECT_EQ(m[1], "0") << line;
        EXPECT_LE(std::stoi(m[3]), 80) << line;
        EXPECT_EQ(m[4], "1") << line;
    }
    EXPECT_EQ(lines, 1);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
