// The player's settings file: a round trip, bad settings falling back alone with the file kept
// beside it and the saved progress untouched, a later version's settings kept, failed writes
// told, and rebinding with one press that refuses conflicts.
#include "platform/settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log.hpp"
#include "platform/saved_values.hpp"

namespace sky {
namespace {

namespace fs = std::filesystem;

// Drives the shared settings() object against a real file in a temporary directory whose name
// carries the process id, so test processes running side by side keep apart. The object outlives a
// single test, so each test calls open(file) before it reads any setting. Changes go in through
// set or press_key, and reopening the file or reading its text shows what reached the disk.
// TearDown detaches settings and saved values before it deletes the directory they were opened
// from.
struct SettingsTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("sky_settings_" + std::to_string(::getpid()));
    std::string file = (dir / "settings.json").string();
    void SetUp() override {
        // Clears what an earlier process with the same id may have left, since the tests count on
        // starting with no settings file.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        settings().open_in_memory();
        saved_values().close();
        fs::remove_all(dir);
    }
    std::string text() const {
        std::stringstream s;
        // Reads the file afresh on each call; a missing or empty file gives an empty string.
        s << std::ifstream(file).rdbuf();
        return s.str();
    }
};

TEST_F(SettingsTest, EveryValueSurvivesARestart) {
    settings().open(file);
    EXPECT_EQ(settings().get(), Settings{});  // no file yet: the defaults
    Settings s;
    s.master_volume = 0.3f;
    s.music_volume = 0.0f;
    s.effects_volume = 0.7f;
    s.is_fullscreen = true;
    // Without this flag the width and height below would not be written, as the next test shows.
    s.has_window_size = true;
    s.window_width = 1600;
    s.window_height = 900;
    s.frame_cap = 144;
    s.has_vsync = true;
    s.quality = GraphicsQuality::Low;
    s.is_tilt_inverted = true;
    s.tilt_sensitivity = 1.75f;
    s.keys[8].key = "J";  // Kick
    settings().set(s);
    // Leaves the file first, so the open that follows has to read the values back from disk.
    settings().open_in_memory();
    settings().open(file);
    EXPECT_EQ(settings().get(), s);
}

// Until the player picks a window size the file holds none, so the window keeps suiting the
// display; a size found in a file is the player's.
TEST_F(SettingsTest, AWindowSizeIsKeptOnlyOnceChosen) {
    settings().open(file);
    Settings s;
    s.master_volume = 0.5f;
    settings().set(s);
    EXPECT_EQ(text().find("window_"), std::string::npos) << text();
    settings().open(file);
    EXPECT_FALSE(settings().get().has_window_size);
    // The temporary stream closes at the end of this statement, so the text is on disk before open
    // reads it. The file holds just the two sizes; their presence alone turns has_window_size on.
    std::ofstream(file) << R"({"window_width": 960, "window_height": 540})";
    settings().open(file);
    EXPECT_TRUE(settings().get().has_window_size);
    EXPECT_EQ(settings().get().window_width, 960);
    EXPECT_EQ(settings().get().window_height, 540);
}

// A damaged file gives the defaults, a bad setting falls back alone, and either way the file as
// it was is kept beside it and the saved progress is untouched. An action of a later version
// is kept (it once made the whole file damaged).
TEST_F(SettingsTest, ADamagedFileIsReportedAndReplacedByDefaultsLeavingProgress) {
    struct Case {
        const char* text;
        const char* problem;
        Settings expected;
    };
    const Case cases[] = {
        {"{\"master_volume\": 0.5,", ": not JSON; the defaults are used", {}},
        {"[1, 2]", "#/: expected an object of settings; the defaults are used", {}},
        {"{\"master_volume\": \"loud\"}",
         "#/master_volume: expected a number from 0.000000 to 1.000000, got \"loud\"; that "
         "setting is back to its default",
         {}},
        {"{\"fullscreen\": 1}", "#/fullscreen: expected true or false, got 1; that setting", {}},
        {"{\"graphics_quality\": \"ultra\"}", "#/graphics_quality: expected \"low\"", {}},
        {"{\"keys\": {\"Kick\": \"E\"}}",
         "#/keys/Kick: E is already the key of Electric; that",
         {}},
        {"{\"keys\": {\"Kick\": \"Escape\"}}",
         "#/keys/Kick: Escape is kept for the menus; that",
         {}},
        {"{\"pads\": {\"Kick\": \"B\"}}", "#/pads/Kick: B is kept for the menus; that", {}},
        {"{\"pads\": {\"Kick\": \"Z9\"}}", "#/pads/Kick: 'Z9' is no controller button; that", {}},
        {"{\"pads\": {\"Kick\": \"Y\"}}",
         "#/pads/Kick: Y is already the button of Electric; that",
         {}},
        {"{\"keys\": {\"Kick\": \"\"}}", "#/keys/Kick: expected a key name, got \"\"", {}},
    };
    saved_values().open((dir / "saved-values.db").string());
    saved_values().set("Secore", 1200);
    saved_values().commit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fs::remove_all(dir / "settings.json.bad");
        std::ofstream(file) << c.text;
        LogCapture log;
        settings().open(file);
        EXPECT_EQ(settings().get(), c.expected);
        EXPECT_TRUE(log.has_error("settings: " + file + c.problem)) << log.lines().size();
        std::stringstream kept;
        kept << std::ifstream(file + ".bad").rdbuf();
        EXPECT_EQ(kept.str(), c.text);
        LogCapture again;
        settings().open(file);  // the replacement reads clean
        EXPECT_EQ(settings().get(), c.expected);
        EXPECT_TRUE(again.lines().empty());
    }
    EXPECT_EQ(saved_values().get("Secore"), 1200);
    saved_values().close();
    saved_values().open((dir / "saved-values.db").string());
    EXPECT_EQ(saved_values().get("Secore"), 1200);
}

// A copy of the file is never written over an earlier one.
TEST_F(SettingsTest, EachDamagedFileIsKeptBesideTheOthers) {
    for (const char* text : {"{", "[", "7"}) {
        std::ofstream(file) << text;
        LogCapture log;
        settings().open(file);
    }
    std::stringstream first, third;
    first << std::ifstream(file + ".bad").rdbuf();
    third << std::ifstream(file + ".bad.2").rdbuf();
    EXPECT_EQ(first.str(), "{");
    EXPECT_EQ(third.str(), "7");
}

// What a later version added, a setting or an action, is read past and written back unchanged.
TEST_F(SettingsTest, ALaterVersionsSettingsAreKept) {
    std::ofstream(file) << R"({"hdr": [1, 2], "keys": {"Dash": "Q", "Kick": "J"}})";
    LogCapture log;
    settings().open(file);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(settings().get().keys[8].key, "J");
    Settings s = settings().get();
    s.master_volume = 0.5f;
    settings().set(s);
    const auto j = nlohmann::json::parse(text());
    EXPECT_EQ(j["hdr"], nlohmann::json({1, 2}));
    EXPECT_EQ(j["keys"]["Dash"], "Q");
    EXPECT_EQ(j["master_volume"], 0.5);
    EXPECT_FALSE(fs::exists(file + ".bad"));
}

// A write that fails keeps the old file, is told once and on screen, and the close says the
// change was not kept; a later write that works clears it.
TEST_F(SettingsTest, AFailedWriteKeepsTheOldFileAndIsTold) {
    Settings s;
    s.master_volume = 0.5f;
    settings().open(file);
    settings().set(s);
    const std::string before = text();
    fs::create_directory(file + ".new");  // the temporary file cannot be made
    LogCapture log;
    for (float v : {0.3f, 0.2f}) {
        s.master_volume = v;
        settings().set(s);
    }
    EXPECT_EQ(text(), before);
    EXPECT_EQ(settings().notice(), "Settings are not being saved");
    int told = 0;
    for (const LogLine& line : log.lines())
        told += line.text.find("cannot write " + file) != std::string::npos;
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(settings().close());
    EXPECT_TRUE(log.has_error("settings: the settings changed in this run were not saved to " +
                              file + " (Is a directory)"));
    fs::remove_all(file + ".new");
    settings().open(file);
    settings().set(s);
    EXPECT_TRUE(settings().close());
    settings().open(file);
    EXPECT_EQ(settings().get().master_volume, 0.2f);
}

TEST_F(SettingsTest, OnePressRebindsAndConflictsAreRefused) {
    settings().open(file);
    struct Press {
        const char* key;
        const char* message;
        const char* kick_after;
        bool still_rebinding;
    };
    const Press presses[] = {
        {"E", "E is already the key of Electric; press another key", "K", true},
        {"J", "Kick: J", "J", false},
    };
    settings().begin_rebind("Kick");
    EXPECT_EQ(settings().message(), "Press a key or a controller button for Kick (Escape cancels)");
    for (const Press& p : presses) {
        SCOPED_TRACE(p.key);
        settings().press_key(p.key);
        EXPECT_EQ(settings().message(), p.message);
        EXPECT_EQ(settings().get().keys[8].key, p.kick_after);
        EXPECT_EQ(settings().is_rebinding(), p.still_rebinding);
    }
    EXPECT_EQ(settings().content_key_for("J"), "K");  // J now kicks
    EXPECT_EQ(settings().content_key_for("K"), "");   // K kicks no more
    EXPECT_EQ(settings().content_key_for("Q"), "Q");  // a key no action claims passes through
    settings().begin_rebind("Kick");
    settings().press_key("Escape");
    EXPECT_FALSE(settings().is_rebinding());
    EXPECT_EQ(settings().get().keys[8].key, "J");
    EXPECT_NE(text().find("\"Kick\": \"J\""), std::string::npos) << text();
}

// Every key but Escape can be bound, the menus' own keys too, and a controller button rebinds
// as a key does: B and Back cancel, a button of another action is refused.
TEST_F(SettingsTest, EveryKeyButEscapeAndEveryButtonButTheBackOnesCanBeBound) {
    settings().open(file);
    for (const char* key : {"Enter", "Up", "F9", "F11"}) {
        SCOPED_TRACE(key);
        settings().begin_rebind("Laser");
        settings().press_key(key);
        EXPECT_FALSE(settings().is_rebinding()) << settings().message();
        EXPECT_EQ(settings().get().keys[10].key, key);
        EXPECT_TRUE(settings().is_bound_key(key));
        EXPECT_EQ(settings().content_key_for(key), "L");
    }
    struct Press {
        const char* button;
        const char* message;
        const char* kick_after;
        bool still_rebinding;
    };
    const Press presses[] = {
        {"Y", "Y is already the button of Electric; press another button", "X", true},
        {"B", "Kept the key of Kick", "X", false},
    };
    settings().begin_rebind("Kick");
    for (const Press& p : presses) {
        SCOPED_TRACE(p.button);
        settings().press_pad(p.button);
        EXPECT_EQ(settings().message(), p.message);
        EXPECT_EQ(settings().get().keys[8].pad, p.kick_after);
        EXPECT_EQ(settings().is_rebinding(), p.still_rebinding);
    }
    settings().begin_rebind("Kick");
    settings().press_pad("LeftStick");
    EXPECT_EQ(settings().message(), "Kick: controller LeftStick");
    EXPECT_EQ(settings().content_key_for_pad("LeftStick"), "K");
    EXPECT_EQ(settings().content_key_for_pad("X"), "");
    settings().close();
    settings().open(file);  // kept in the file
    EXPECT_EQ(settings().get().keys[8].pad, "LeftStick");
    EXPECT_NE(text().find("\"Kick\": \"LeftStick\""), std::string::npos) << text();
}

}  // namespace
}  // namespace sky
