#include "platform/saved_values.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.hpp"

namespace sky {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "skyrescue-saved-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code error;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Straight to SQLite, past the store and its lock: for building odd files and for meddling.
void run_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

int64_t count_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    int64_t count = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        count = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

void save_coins(const std::string& path, int32_t coins) {
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    store.set("coins", coins);
}

TEST(SavedValues, KeysAreExactAndValuesSurviveARestart) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"coins", 120},
        {"Coins", -3},
        {"coins ", 7},
        {"", 42},
        {"hero.cape.red", 1},
        {"rettungen-über-wasser", std::numeric_limits<int32_t>::min()},
        {std::string("nul\0inside", 10), std::numeric_limits<int32_t>::max()},
    };
    {
        SavedValues store;
        ASSERT_TRUE(store.open(path));
        EXPECT_TRUE(store.is_persistent());
        for (const auto& [key, value] : cases) EXPECT_EQ(store.get(key), 0) << key;
        for (const auto& [key, value] : cases) store.set(key, value);
        for (const auto& [key, value] : cases) EXPECT_EQ(store.get(key), value) << key;
    }  // closing commits
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    for (const auto& [key, value] : cases) EXPECT_EQ(store.get(key), value) << key;
    EXPECT_EQ(store.get("COINS"), 0);
    EXPECT_EQ(store.get("nul"), 0);
}

TEST(SavedValues, AddWrapsAroundLikeThirtyTwoBitIntegers) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t start, delta, sum;
    };
    const Case cases[] = {
        {0, 5, 5},       {10, -25, -15},   {kMax, 1, kMin},  {kMin, -1, kMax},
        {kMin, kMin, 0}, {kMax, kMax, -2}, {-1, kMin, kMax}, {kMax, kMin, -1},
    };
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    {
        SavedValues store;
        ASSERT_TRUE(store.open(path));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const std::string key = "k" + std::to_string(i);
            store.set(key, cases[i].start);
            store.add(key, cases[i].delta);
            EXPECT_EQ(store.get(key), cases[i].sum) << cases[i].start << " + " << cases[i].delta;
        }
        store.add("never.set", -4);
        EXPECT_EQ(store.get("never.set"), -4);
        ASSERT_TRUE(store.commit());
    }
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(store.get("k" + std::to_string(i)), cases[i].sum);
    }
    EXPECT_EQ(store.get("never.set"), -4);
}

TEST(SavedValues, WriteListenerHearsEverySetAndAdd) {
    SavedValues store;
    store.open_in_memory();
    std::vector<std::pair<std::string, int32_t>> heard;
    store.set_write_listener(
        [&](std::string_view key, int32_t value) { heard.emplace_back(key, value); });
    store.set("coins", 3);
    store.set("coins", 3);  // unchanged, still heard
    store.add("coins", 2);
    store.add("gems", -1);
    store.set("fresh", 0);
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"coins", 3}, {"coins", 3}, {"coins", 5}, {"gems", -1}, {"fresh", 0}};
    EXPECT_EQ(heard, expected);
}

TEST(SavedValues, CommitWritesOnlyWhatChanged) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    // Triggers count the rows the store writes; the store tolerates tables beside its own.
    run_sql(path,
            "CREATE TABLE saved_values (key TEXT PRIMARY KEY, value INTEGER);"
            "INSERT INTO saved_values VALUES ('coins', 10);"
            "CREATE TABLE writes (n INTEGER); INSERT INTO writes VALUES (0);"
            "CREATE TRIGGER on_insert AFTER INSERT ON saved_values "
            "BEGIN UPDATE writes SET n = n + 1; END;"
            "CREATE TRIGGER on_update AFTER UPDATE ON saved_values "
            "BEGIN UPDATE writes SET n = n + 1; END;");
    const auto writes = [&] { return count_sql(path, "SELECT n FROM writes"); };

    SavedValues store;
    ASSERT_TRUE(store.open(path));
    store.set("coins", 10);  // the value it already has
    store.set("unset", 0);   // reads 0 already
    EXPECT_FALSE(store.has_pending());
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(writes(), 0);

    store.set("coins", 11);
    store.set("gems", 1);
    store.set("gems", 2);
    store.add("gems", 1);
    EXPECT_TRUE(store.has_pending());
    ASSERT_TRUE(store.commit());
    EXPECT_FALSE(store.has_pending());
    EXPECT_EQ(writes(), 2);
    EXPECT_EQ(count_sql(path, "SELECT value FROM saved_values WHERE key = 'gems'"), 3);

    store.set("gems", 3);
    store.set("coins", 12);
    ASSERT_TRUE(store.commit());
    EXPECT_EQ(writes(), 3);
}

TEST(SavedValues, FailedCommitKeepsTheValuesAndTriesAgain) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    SavedValues store;
    ASSERT_TRUE(store.open(path));

    // Another connection holds the write lock, so the store's transaction cannot start.
    sqlite3* intruder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &intruder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(intruder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        LogCapture capture;
        store.set("coins", 7);
        EXPECT_FALSE(store.commit());
        store.set("gems", 2);
        EXPECT_FALSE(store.commit());
        EXPECT_TRUE(capture.has_error("could not save to " + path));
        EXPECT_TRUE(store.has_pending());
        EXPECT_EQ(store.get("coins"), 7);
    }
    sqlite3_exec(intruder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(intruder);

    EXPECT_TRUE(store.commit());
    EXPECT_FALSE(store.has_pending());
    EXPECT_EQ(count_sql(path, "SELECT value FROM saved_values WHERE key = 'coins'"), 7);
    EXPECT_EQ(count_sql(path, "SELECT value FROM saved_values WHERE key = 'gems'"), 2);
}

void expect_killed(pid_t child) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child stopped by itself, status " << status;
}

TEST(SavedValues, CrashLosesOnlyTheFrameInProgress) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SavedValues store;
        if (!store.open(path)) ::_exit(10);
        store.set("coins", 1);
        if (!store.commit()) ::_exit(11);
        store.set("coins", 2);
        store.set("gems", 2);
        ::raise(SIGKILL);  // dies mid-frame, the store never closed
        ::_exit(12);
    }
    expect_killed(child);
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.get("coins"), 1);
    EXPECT_EQ(store.get("gems"), 0);
}

bool read_frame(int fd, int32_t& frame) {
    char* at = reinterpret_cast<char*>(&frame);
    std::size_t got = 0;
    while (got < sizeof frame) {
        const ssize_t n = ::read(fd, at + got, sizeof frame - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

TEST(SavedValues, KilledGameKeepsWholeFramesOnly) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    const std::array<std::string, 8> keys = {"hero.x", "hero.y",  "coins",      "gems",
                                             "level",  "rescues", "cape.color", "frame"};
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    int32_t reported = 0;  // the last frame the child said was committed

    for (int round = 0; round < 20; ++round) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fds[0]);
            SavedValues store;
            if (!store.open(path)) ::_exit(10);
            for (int32_t frame = store.get("frame") + 1;; ++frame) {
                for (const std::string& key : keys) store.set(key, frame);
                if (!store.commit()) ::_exit(11);
                if (::write(pipe_fds[1], &frame, sizeof frame) != sizeof frame) ::_exit(12);
            }
        }
        ::close(pipe_fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        expect_killed(child);
        for (int32_t frame; read_frame(pipe_fds[0], frame);) reported = frame;
        ::close(pipe_fds[0]);

        LogCapture capture;
        SavedValues store;
        ASSERT_TRUE(store.open(path)) << "round " << round;
        EXPECT_FALSE(capture.has_error("")) << "round " << round;
        const int32_t frame = store.get("frame");
        for (const std::string& key : keys) EXPECT_EQ(store.get(key), frame) << key;
        EXPECT_GE(frame, reported) << "round " << round;
    }
    EXPECT_GT(reported, 20) << "the child never got going, so no kill landed mid-frame";
}

TEST(SavedValues, DamagedFileIsMovedAsideAndPlayStartsFresh) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"random bytes",
         [](const std::string& path) {
             std::mt19937 random(7);
             std::string bytes(8192, '\0');
             for (char& c : bytes) c = static_cast<char>(random());
             write_bytes(path, bytes);
         }},
        {"a text file", [](const std::string& path) { write_bytes(path, "coins=12\nlevel=3\n"); }},
        {"a database of something else",
         [](const std::string& path) {
             run_sql(path,
                     "CREATE TABLE scores (name TEXT, points INTEGER);"
                     "INSERT INTO scores VALUES ('ace', 900);");
         }},
        {"our table with other columns",
         [](const std::string& path) {
             run_sql(path, "CREATE TABLE saved_values (key TEXT, amount REAL);");
         }},
        {"a value too big for 32 bits",
         [](const std::string& path) {
             run_sql(path,
                     "CREATE TABLE saved_values (key TEXT PRIMARY KEY, value INTEGER);"
                     "INSERT INTO saved_values VALUES ('coins', 5000000000);");
         }},
        {"a save with a broken page",
         [](const std::string& path) {
             {
                 SavedValues store;
                 ASSERT_TRUE(store.open(path));
                 for (int i = 0; i < 2000; ++i) store.set("key." + std::to_string(i), i);
             }
             std::string bytes = read_bytes(path);
             ASSERT_GT(bytes.size(), 3u * 4096);
             for (std::size_t i = 4096; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 31);
             write_bytes(path, bytes);
         }},
        // Found by fuzzing: the key index misses a row, so a write landed beside the old row
        // and the old value came back on the next start.
        {"a save whose key index misses a row",
         [](const std::string& path) {
             write_bytes(path, read_bytes(std::string(SKY_TEST_DIR) +
                                          "/fixtures/bad/crashes/saved_values_broken_index.db"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("saved-values.db");
        c.make(path);
        const std::string original = read_bytes(path);
        {
            LogCapture capture;
            SavedValues store;
            EXPECT_TRUE(store.open(path));
            EXPECT_TRUE(capture.has_error(path + " is damaged"));
            EXPECT_TRUE(capture.has_error("moved it to " + path + ".damaged"));
            EXPECT_EQ(store.get("coins"), 0);
            store.set("coins", 3);
        }
        EXPECT_EQ(read_bytes(path + ".damaged"), original);
        LogCapture capture;
        SavedValues store;
        ASSERT_TRUE(store.open(path));
        EXPECT_EQ(store.get("coins"), 3);
        EXPECT_FALSE(capture.has_error(""));
    }
}

TEST(SavedValues, EachDamagedFileKeepsItsOwnName) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    const std::string names[] = {".damaged", ".damaged.1", ".damaged.2"};
    for (const std::string& name : names) {
        write_bytes(path, "not a save " + name);
        LogCapture capture;
        SavedValues store;
        EXPECT_TRUE(store.open(path));
        EXPECT_TRUE(capture.has_error("moved it to " + path + name + " "));
    }
    for (const std::string& name : names) {
        EXPECT_EQ(read_bytes(path + name), "not a save " + name);
    }
}

TEST(SavedValues, EmptyFileIsAFreshStart) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    write_bytes(path, "");
    {
        LogCapture capture;
        SavedValues store;
        ASSERT_TRUE(store.open(path));
        EXPECT_FALSE(capture.has_error(""));
        EXPECT_EQ(store.get("coins"), 0);
        store.set("coins", 9);
    }
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.get("coins"), 9);
}

// Opens path where nothing may be written: the store must say so, play on in memory with
// whatever it could read there, and leave every file under dir as it was.
void expect_plays_in_memory(const TempDir& dir, const std::string& path, int32_t coins_there) {
    const auto files_under = [&] {
        std::vector<std::pair<std::string, std::size_t>> files;  // path and a hash of the bytes
        for (const auto& entry : fs::recursive_directory_iterator(dir.file(""))) {
            if (entry.is_regular_file()) {
                const std::string bytes = read_bytes(entry.path().string());
                files.emplace_back(entry.path().string(), std::hash<std::string>{}(bytes));
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = files_under();
    {
        LogCapture capture;
        SavedValues store;
        EXPECT_FALSE(store.open(path));
        EXPECT_TRUE(capture.has_error(path)) << "the error names the file";
        EXPECT_TRUE(capture.has_error("playing without saving"));
        EXPECT_FALSE(store.is_persistent());
        EXPECT_EQ(store.get("coins"), coins_there);
        store.add("coins", 5);
        EXPECT_TRUE(store.commit());
        EXPECT_EQ(store.get("coins"), coins_there + 5);
    }
    EXPECT_EQ(files_under(), before) << "nothing on disk changed";
}

TEST(SavedValues, FolderThatCannotBeMadePlaysOnInMemory) {
    TempDir dir;
    write_bytes(dir.file("blocker"), "in the way");
    expect_plays_in_memory(dir, dir.file("blocker/skyrescue/saved-values.db"), 0);
}

TEST(SavedValues, PermissionDeniedPlaysOnInMemory) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through permission bits";
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> make;  // returns the path to open
    };
    const Case cases[] = {
        {"a read-only file",
         [](const TempDir& dir) {
             const std::string path = dir.file("saved-values.db");
             save_coins(path, 7);
             ::chmod(path.c_str(), 0444);
             return path;
         }},
        {"a folder without write permission",
         [](const TempDir& dir) {
             const std::string folder = dir.file("locked");
             fs::create_directory(folder);
             save_coins(folder + "/saved-values.db", 7);
             ::chmod(folder.c_str(), 0555);
             return folder + "/saved-values.db";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        expect_plays_in_memory(dir, c.make(dir), 7);
    }
}

TEST(SavedValues, SecondGameOnTheSameFilePlaysWithoutSaving) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    {
        SavedValues first;
        ASSERT_TRUE(first.open(path));
        first.set("coins", 5);
        ASSERT_TRUE(first.commit());
        {
            LogCapture capture;
            SavedValues second;
            EXPECT_FALSE(second.open(path));
            EXPECT_TRUE(capture.has_error(path + " is in use by another running game"));
            EXPECT_FALSE(second.is_persistent());
            EXPECT_EQ(second.get("coins"), 5);
            second.set("coins", 99);
            second.set("gems", 1);
            EXPECT_TRUE(second.commit());
        }
        EXPECT_EQ(first.get("coins"), 5);
        first.set("coins", 6);
    }
    SavedValues third;
    ASSERT_TRUE(third.open(path));
    EXPECT_EQ(third.get("coins"), 6);
    EXPECT_EQ(third.get("gems"), 0);
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SavedValues, DefaultPathFollowsTheDataFolderRules) {
    struct Case {
        const char* data_home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "/data/skyrescue/saved-values.db"},
        {"/data/", "/data/skyrescue/saved-values.db"},
        {nullptr, "/home/ace/.local/share/skyrescue/saved-values.db"},
        {"", "/home/ace/.local/share/skyrescue/saved-values.db"},
        {"relative/data", "/home/ace/.local/share/skyrescue/saved-values.db"},
    };
    ScopedEnv home("HOME", "/home/ace");
    for (const Case& c : cases) {
        ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(SavedValues::default_path(), c.expected) << (c.data_home ? c.data_home : "unset");
    }

    TempDir dir;
    ScopedEnv data_home("XDG_DATA_HOME", dir.file("not/yet").c_str());
    SavedValues store;
    EXPECT_TRUE(store.open(SavedValues::default_path()));
    EXPECT_TRUE(fs::exists(dir.file("not/yet/skyrescue/saved-values.db")));
}

}  // namespace
}  // namespace sky
