// A normal autoplay is quiet: no error line in play, so a real one stands out. (Each level
// loads the level scene again, and with it the HUD's joysticks.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

TEST(AutoplayQuiet, LevelsZeroToOnePrintNoErrorLine) {
    const std::string dir = ::testing::TempDir() + "/autoplay_quiet_" + std::to_string(::getpid());
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    const std::string cmd = std::string(SKY_BINARY) + " --headless --save '" + dir +
                            "/saved.db' --config '" + dir +
                            "/config' --autoplay levels --levels 0-1 >'" + dir + "/out' 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream in(dir + "/out");
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.find("error"), std::string::npos) << line;
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
