// The command line and the script language: what is accepted, and the exact message for what
// is not. The binary itself is run by the scripts under tests/scripts/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "app/game.hpp"
#include "app/script.hpp"

using namespace sky;

namespace {

// Each argument list goes through parse_options alone, and the whole message must match, not just
// a part of it, so any change of wording in the parser has to be made here too.
TEST(Options, BadOptionsNameWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* error;  // empty: accepted
    };
    // The huge numbers are picked so that a cut to 32 bits would turn them into good values:
    // 4294967297 is 2^32 + 1 and would become vehicle 1, and 4294968320 is 2^32 + 1024 and would
    // become a width of 1024. The --frames case with an escape byte expects it back spelled out as
    // \x1b, so the message cannot act on the terminal.
    const Case cases[] = {
        {{"--headless", "--frames", "120", "--trace=scene,saved"}, ""},
        {{"--frames"}, "--frames: 1 required N missing"},
        {{"--frames", "-3"},
         "--frames: takes a whole number of frames from 0 to 1000000000000, got '-3'"},
        {{"--frames", "12x"},
         "--frames: takes a whole number of frames from 0 to 1000000000000, got '12x'"},
        {{"--trace=scene,sound"},
         "--trace: unknown kind 'sound' (kinds: scene, saved, switch, log, ad)"},
        {{"--fly"}, "The following argument was not expected: --fly"},
        {{"--save"}, "--save: 1 required PATH missing"},
        {{"--save", ""}, "--save: takes a file path, got ''"},
        {{"--script", ""}, "--script: takes a script file, got ''"},
        {{"--headless", "--autoplay", "runner", "--frames", "10"}, ""},
        {{"--autoplay", "fly"},
         "--autoplay: unknown goal 'fly' (goals: levels, runner, ambulance)"},
        {{"--autoplay", "--levels", "2-5"}, ""},
        {{"--autoplay", "--levels", "5-2"},
         "--levels: takes A-B with 0 <= A <= B <= 10, got '5-2'"},
        {{"--autoplay", "--levels", "3-11"},
         "--levels: takes A-B with 0 <= A <= B <= 10, got '3-11'"},
        // Past int: once wrapped to 0-0.
        {{"--autoplay", "--levels", "0-4294967296"},
         "--levels: takes A-B with 0 <= A <= B <= 10, got '0-4294967296'"},
        {{"--frames", "\x1b[2J"},
         "--frames: takes a whole number of frames from 0 to 1000000000000, got '\\x1b[2J'"},
        {{"--autoplay", "--vehicle", "2"}, ""},
        {{"--autoplay", "--vehicle", "3"}, "--vehicle: takes a vehicle index 0 to 2, got '3'"},
        {{"--autoplay", "--vehicle", "1a"}, "--vehicle: takes a vehicle index 0 to 2, got '1a'"},
        {{"--autoplay", "--vehicle", "4294967297"},
         "--vehicle: takes a vehicle index 0 to 2, got '4294967297'"},
        {{"--autoplay", "--skill", "novice"}, ""},
        {{"--autoplay", "--skill", "Novice"}, "--skill: takes expert or novice, got 'Novice'"},
        {{"--version"}, ""},
        {{"--window", "1024x576"}, ""},
        {{"--window", "7680x4320"}, ""},
        {{"--window", "639x360"}, "--window: takes WxH from 640x360 to 7680x4320, got '639x360'"},
        {{"--window", "1024"}, "--window: takes WxH from 640x360 to 7680x4320, got '1024'"},
        {{"--window", "1024x-576"},
         "--window: takes WxH from 640x360 to 7680x4320, got '1024x-576'"},
        {{"--window", "4294968320x576"},
         "--window: takes WxH from 640x360 to 7680x4320, got '4294968320x576'"},
        {{"--headless", "--record", "a.replay", "--config", "cfg"}, ""},
        {{"--replay"}, "--replay: 1 required FILE missing"},
        {{"--replay", "a.replay", "--autoplay"},
         "--replay plays a recording alone (no --script, --autoplay or --record)"},
    };
    for (const auto& c : cases) {
        // The first entry stands for the program name, as in main. The casts only fit the char**
        // signature: the pointers lead to string literals, which must not be written to. No null
        // pointer closes the list, so the count passed below is what ends it.
        std::vector<char*> argv{const_cast<char*>("skyrescue")};
        for (auto* a : c.args) argv.push_back(const_cast<char*>(a));
        // Fresh options and a fresh message for each case, so nothing set by one list can carry
        // over to the next.
        GameOptions o;
        std::string error;
        bool ok = parse_options(static_cast<int>(argv.size()), argv.data(), o, error);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Asking for help counts as a good parse: the result is true and o.help is set. The usage text is
// then searched for each option together with the name of its value.
TEST(Options, HelpListsEveryOption) {
    std::vector<char*> argv{const_cast<char*>("skyrescue"), const_cast<char*>("--help")};
    GameOptions o;
    std::string error;
    ASSERT_TRUE(parse_options(2, argv.data(), o, error)) << error;
    EXPECT_TRUE(o.help);
    const std::string text = usage();
    for (const char* option : {"--headless", "--frames N", "--save PATH", "--script FILE",
                               "--trace", "--check-content", "--autoplay [GOAL]", "--levels A-B",
                               "--content DIR", "--screenshot FILE", "--window WxH", "--help"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

// Unlike the options table, the expected message need only occur somewhere in the real one, so a
// case may leave off the file and line, as the one with 4294967296 does.
TEST(ScriptParse, MalformedLinesAreReportedWithTheirNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"# comment\n\nwait 3\nclick /A/B\naxis Horizontal -0.5\napp background\n"
         "expect text /Canvas/Percent <size=35>100%</size>\nexpect log Pro :\nexpect saved check "
         "1\n",
         ""},
        {"wait\n", "s.script:1: wait takes one whole number of frames in 'wait'"},
        {"wait 2\nwait -1\n", "s.script:2: wait takes one whole number of frames in 'wait -1'"},
        {"click Panel\n", "s.script:1: click takes one object path starting with /"},
        {"axis Horizontal fast\n", "s.script:1: axis takes a name and a number"},
        {"app sideways\n", "s.script:1: app takes background or foreground"},
        {"expect saved Secore lots\n",
         "s.script:1: expect saved takes a key and a 32-bit whole number"},
        {"expect saved Secore 4294967296\n", "expect saved takes a key and a 32-bit whole number"},
        {"expect colour /A red\n", "s.script:1: unknown expectation 'colour'"},
        {"jump\n", "s.script:1: unknown command 'jump'"},
    };
    for (const auto& c : cases) {
        Script s;
        std::string error;
        bool ok = parse_script("s.script", c.text, s, error);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.text;
        // An empty c.error is found in any text, so for such a case only the check of ok above
        // decides.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    Script s;
    std::string error;
    // The text is the third argument, after the word text and the path. The two spaces before it
    // and the one at the end of the line are dropped; the two between the words stay.
    ASSERT_TRUE(parse_script("s.script", "expect text /A/B  two  words \n", s, error));
    EXPECT_EQ(s.commands[0].args[2], "two  words") << "a text keeps its inner spaces";
}

// Runs the real binary on a script and returns its exit code and stderr.
std::pair<int, std::string> run_binary(const std::string& script_text) {
    // The names are fixed, so each call writes over the script and stderr of the last. Nothing
    // clears the save or the config between calls, so a script run this way must not count on a
    // fresh start.
    std::string dir = ::testing::TempDir();
    std::string script = dir + "/front_end.script", err = dir + "/front_end.err";
    // The unnamed stream closes at the end of this statement, so the script is fully on disk
    // before the binary opens it.
    std::ofstream(script) << script_text;
    std::string cmd = std::string(SKY_BINARY) + " --headless --save " + dir +
                      "/front_end.db --config " + dir + "/front_end.config --script " + script +
                      " 2>" + err + " >/dev/null";
    int status = std::system(cmd.c_str());
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {WEXITSTATUS(status), text};
}

// Exit code 1 means the script ran and an expectation failed; 2 means it did not parse. Both
// messages carry the script's path, so only its file name and what follows are looked for.
TEST(ScriptRun, FailedExpectationSaysFileLineExpectedAndGot) {
    auto [code, err] = run_binary("wait 2\nexpect scene Main_Menu\n");
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("front_end.script:2: expected scene Main_Menu, got scene Splash"),
              std::string::npos)
        << err;
    auto [code2, err2] = run_binary("wait 1\nbogus\n");
    EXPECT_EQ(code2, 2) << "nothing runs before the whole script parses";
    EXPECT_NE(err2.find("front_end.script:2: unknown command 'bogus'"), std::string::npos) << err2;
}

// The consent answer survives a restart: two runs on one save and one config folder, the second
// traced, and no consent form in it.
TEST(ScriptRun, TheConsentAnswerSurvivesARestart) {
    // The process id keeps test processes running side by side out of each other's folder. The
    // folder is emptied first because an answer left in it would keep the form from showing in the
    // first run.
    const std::string dir = ::testing::TempDir() + "/consent_runs_" + std::to_string(::getpid());
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    auto run = [&](const char* script, const std::string& out) {
        std::string cmd = std::string(SKY_BINARY) + " --headless --save '" + dir +
                          "/saved.db' --config '" + dir + "/config' --trace=ad --script '" +
                          SKY_TEST_DIR "/app/" + script + "' >'" + out + "' 2>&1";
        int status = std::system(cmd.c_str());
        // A run ended by a signal has no exit code; -1 matches no expected code, so a crash cannot
        // pass for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // A file that cannot be opened reads as empty text.
    auto text = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(run("consent_first_run.script", dir + "/first.out"), 0) << text(dir + "/first.out");
    EXPECT_NE(text(dir + "/first.out").find("consent form shown"), std::string::npos);
    EXPECT_NE(text(dir + "/config/consent.json").find("\"consent\""), std::string::npos);
    ASSERT_EQ(run("consent_second_run.script", dir + "/second.out"), 0)
        << text(dir + "/second.out");
    // Empty output would pass this check too; the status line looked for next proves that the
    // second run did trace its consent.
    EXPECT_EQ(text(dir + "/second.out").find("consent form shown"), std::string::npos);
    EXPECT_NE(text(dir + "/second.out").find("consent status Obtained"), std::string::npos);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The trace is read by tools (the screenshots script looks for "F on PATH"): every line is a
// frame and one of the documented kinds, and accepting the privacy notice prints its switches,
// its saved value and its banner in the frame of the click.
TEST(Trace, EveryLineIsAFrameAndADocumentedKind) {
    const std::string dir = ::testing::TempDir() + "/trace_" + std::to_string(::getpid());
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    // The expect line makes the run fail if the menu is not up after 615 frames, before the click
    // is tried.
    std::ofstream(dir + "/s.script") << "wait 615\nexpect scene Main_Menu\n"
                                        "click /Canvas/Privicy_Penal/Accept\nwait 1\n";
    // Stderr is thrown away instead of joined to the output, since every line in the file must fit
    // the trace form.
    const std::string cmd = std::string(SKY_BINARY) + " --headless --save '" + dir +
                            "/saved.db' --config '" + dir + "/config' --trace --script '" + dir +
                            "/s.script' >'" + dir + "/out' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir + "/out");
    // These are the words that lines begin with, not the kinds --trace= takes: switch is not among
    // them, while on, off and error are.
    const std::regex line_form(R"((\d+) (scene|saved|on|off|log|error|ad) (\S.*))");
    std::map<std::string, std::string> frame_of;  // what the line says, after its frame
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, line_form)) << line;
        // "0 scene Splash" is stored as "scene Splash" with frame "0": the number is one character
        // long, so the key starts at index 2. emplace keeps the first entry, so an event that
        // comes again keeps its earliest frame.
        frame_of.emplace(line.substr(m.length(1) + 1), m[1]);
    }
    EXPECT_EQ(frame_of["scene Splash"], "0");
    // Looking up a line that was never printed gives an empty string, so this checks only that the
    // scene came up, not when.
    EXPECT_NE(frame_of["scene Main_Menu"], "");
    const std::string click = frame_of["off /Canvas/Privicy_Penal"];
    // Without this check a trace lacking all four lines would pass the loop below, empty matching
    // empty.
    EXPECT_NE(click, "");
    for (const char* said : {"on /Canvas/Main_Penal", "saved check=1", "ad service ShowBannerAd"})
        EXPECT_EQ(frame_of[said], click) << said;
    // Reached only when no ASSERT has failed, as those leave the test at once; after such a
    // failure the folder and its output stay on disk.
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
