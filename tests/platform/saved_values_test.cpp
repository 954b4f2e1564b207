/*
 * Runs a SavedValues store against real SQLite files in throwaway folders and checks what
 * survives. A typical test opens a store, sets or adds values, commits or lets the store go out of
 * scope, then opens a second store on the same path and reads the values back. Failures are real
 * ones: another connection holds the write lock, a forked child works under a file size limit or
 * is killed with SIGKILL, and files are damaged or filled with odd rows. A limited child reports
 * through its exit status, where 0 means its checks held and another number names the check that
 * failed. Log messages are checked through a LogCapture set up before the store it watches.
 */
#include "platform/saved_values.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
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
#include "tests/support/sql.hpp"

namespace sky {
namespace {

namespace fs = std::filesystem;

// A folder for one test, removed with its contents on destruction. Tests declare it before their
// stores, so it is destroyed after them, once they have closed their files.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string that ends
        // in them. The string then holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "skyrescue-saved-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // With an error_code these calls report failure through it instead of throwing, which
        // would end the program if it left a destructor.
        std::error_code error;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path_, error);
    }
    // A copy would remove the same folder a second time, perhaps while a test still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Returns the whole file unchanged, for byte-by-byte comparison. A file that cannot be opened
// gives an empty string, so a test that depends on content has to check for it separately.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement and a store opened next sees all the bytes.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using testing::run_sql;

// Returns the first column of the first row through a connection of its own, so it sees what was
// committed and not what a store still holds in memory.
int64_t count_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // Stays -1 when the open, the statement or the first step fails, a result that none of the
    // callers expects.
    int64_t count = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        count = sqlite3_column_int64(stmt, 0);
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one. Finalizing a null statement does nothing, so the failure paths can share these lines.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

// There is no commit here: the store saves when it goes out of scope. A failed assertion leaves
// only this helper, and the calling test carries on.
void save_coins(const std::string& path, int32_t coins) {
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    store.set("coins", coins);
}

TEST(SavedValues, KeysAreExactAndValuesSurviveARestart) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    // The keys differ in case, in a trailing space, in non-ASCII bytes and in an embedded NUL. The
    // length 10 is given because a plain literal would end at the NUL, leaving "nul"; the values
    // include both ends of the 32-bit range.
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
        // The inner scope closes this store before the next one opens the path, since a file still
        // held by another store cannot be opened for saving.
        SavedValues store;
        ASSERT_TRUE(store.open(path));
        EXPECT_TRUE(store.is_persistent());
        // A key that was never set reads 0 and not an error, so this loop also shows that the file
        // starts out without these keys.
        for (const auto& [key, value] : cases) EXPECT_EQ(store.get(key), 0) << key;
        for (const auto& [key, value] : cases) store.set(key, value);
        for (const auto& [key, value] : cases) EXPECT_EQ(store.get(key), value) << key;
    }  // closing commits
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    for (const auto& [key, value] : cases) EXPECT_EQ(store.get(key), value) << key;
    // Near misses of stored keys: "COINS" would be found if case were ignored, and "nul" if a key
    // were cut at its NUL byte.
    EXPECT_EQ(store.get("COINS"), 0);
    EXPECT_EQ(store.get("nul"), 0);
}

TEST(SavedValues, AddWrapsAroundLikeThirtyTwoBitIntegers) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t start, delta, sum;
    };
    // Sums are taken modulo 2^32. For example, kMax + kMax is 2^32 - 2, which wraps to -2; kMin +
    // kMin is -2^32, which wraps to 0; and -1 + kMin is one below the range, which comes out as
    // kMax.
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
        // Adding to a key that has no value counts from 0.
        store.add("never.set", -4);
        EXPECT_EQ(store.get("never.set"), -4);
        ASSERT_TRUE(store.commit());
    }
    // Reading from a new store shows that the wrapped sums themselves are in the file, not the
    // starts or the deltas.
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
    // The key arrives as a string_view; emplace_back copies it into a string, so the list does not
    // depend on how long the view stays valid.
    store.set_write_listener(
        [&](std::string_view key, int32_t value) { heard.emplace_back(key, value); });
    store.set("coins", 3);
    store.set("coins", 3);  // unchanged, still heard
    store.add("coins", 2);
    store.add("gems", -1);
    store.set("fresh", 0);
    // An add is heard with the resulting value and not the delta: 3 + 2 gives 5, and the unset
    // gems gives 0 - 1 = -1. Setting "fresh" to 0 is heard although it reads 0 already.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"coins", 3}, {"coins", 3}, {"coins", 5}, {"gems", -1}, {"fresh", 0}};
    EXPECT_EQ(heard, expected);
}

TEST(SavedValues, CommitWritesOnlyWhatChanged) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    // The table is made by hand, so coins has a row before the store has written anything.
    run_sql(path,
            "CREATE TABLE saved_values (key TEXT PRIMARY KEY, value INTEGER);"
            "INSERT INTO saved_values VALUES ('coins', 10);"
            "CREATE TABLE scores (n INTEGER);");  // the store tolerates tables beside its own
    // A second connection sees its data_version move whenever another one commits.
    sqlite3* observer = nullptr;
    // One connection stays open through the whole test, because data_version numbers can be
    // compared only when they come from the same connection.
    ASSERT_EQ(sqlite3_open(path.c_str(), &observer), SQLITE_OK);
    // Reads the observer's current data_version, or -1 when the query fails. Equal results before
    // and after a commit call mean that no other connection wrote in between.
    const auto version = [&] {
        sqlite3_stmt* stmt = nullptr;
        int64_t v = -1;
        if (sqlite3_prepare_v2(observer, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            v = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return v;
    };

    SavedValues store;
    ASSERT_TRUE(store.open(path));
    // Read after open, so anything that open itself writes does not count as a change made by the
    // commit below.
    const int64_t opened = version();
    store.set("coins", 10);  // the value it already has
    store.set("unset", 0);   // reads 0 already
    // Pending means different from what is saved, not merely set: 10 over 10 and 0 over a missing
    // row both leave nothing to write, and commit still reports success.
    EXPECT_FALSE(store.has_pending());
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(version(), opened) << "nothing changed, so nothing was written";

    store.set("coins", 11);
    // Three changes to one key before a commit end up as one row with the last result: 1, then 2,
    // then 2 + 1 = 3.
    store.set("gems", 1);
    store.set("gems", 2);
    store.add("gems", 1);
    EXPECT_TRUE(store.has_pending());
    ASSERT_TRUE(store.commit());
    EXPECT_FALSE(store.has_pending());
    EXPECT_NE(version(), opened);
    EXPECT_EQ(count_sql(path, "SELECT value FROM saved_values WHERE key = 'gems'"), 3);
    // The two rows are coins and gems. "unset" was set to 0, which a missing row already means, so
    // it gets no row.
    EXPECT_EQ(count_sql(path, "SELECT count(*) FROM saved_values"), 2) << "no row for 0";
    // The successful commit must also clear the pending changes, or this second one would write
    // them again and move the version.
    const int64_t written = version();
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(version(), written);
    sqlite3_close(observer);
}

// A save file that carries its own schema objects: none of them runs on the store's writes.
TEST(SavedValues, TriggersAndViewsInTheFileNeverRun) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    // Both triggers empty the table, so a single run of either would show up below as missing
    // rows.
    run_sql(path,
            "CREATE TABLE saved_values (key TEXT PRIMARY KEY, value INTEGER);"
            "INSERT INTO saved_values VALUES ('Secore', 1200), ('UnlockStatus', 3);"
            "CREATE TRIGGER wipe AFTER INSERT ON saved_values "
            "BEGIN DELETE FROM saved_values; END;"
            "CREATE TRIGGER wipe_too AFTER UPDATE ON saved_values "
            "BEGIN DELETE FROM saved_values; END;"
            "CREATE VIEW everything AS SELECT * FROM saved_values;");
    {
        LogCapture capture;
        SavedValues store;
        ASSERT_TRUE(store.open(path));
        // A new key and, further down, a change to the existing Secore, so both a fresh row and a
        // changed one are written with the triggers in place.
        store.set("check", 1);
        ASSERT_TRUE(store.commit());
        store.add("Secore", 300);
        ASSERT_TRUE(store.close());
        EXPECT_FALSE(capture.has_error(""));
    }
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    // 1200 from the file plus the 300 added. UnlockStatus was not touched by the store, so it
    // shows whether rows beside the written ones survive.
    EXPECT_EQ(store.get("Secore"), 1500);
    EXPECT_EQ(store.get("UnlockStatus"), 3);
    EXPECT_EQ(store.get("check"), 1);
}

TEST(SavedValues, FailedCommitKeepsTheValuesAndTriesAgain) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    SavedValues store;
    ASSERT_TRUE(store.open(path));

    // Another connection holds the write lock, so the store's transaction cannot start.
    sqlite3* intruder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &intruder), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, without writing anything. The store can still read
    // and change its values in memory, but its commits fail until the rollback.
    ASSERT_EQ(sqlite3_exec(intruder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        LogCapture capture;
        store.set("coins", 7);
        EXPECT_FALSE(store.commit());
        // Changed after the first failed commit, so the retry has to carry both the old unsaved
        // value and the new one.
        store.set("gems", 2);
        EXPECT_FALSE(store.commit());
        EXPECT_TRUE(capture.has_error("could not save to " + path));
        EXPECT_TRUE(store.has_pending());
        // A failed commit must not roll back what the game sees; the value in memory stays in use.
        EXPECT_EQ(store.get("coins"), 7);
    }
    sqlite3_exec(intruder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(intruder);

    // No value is set again after the rollback: this commit writes what the two failed ones left
    // pending.
    EXPECT_TRUE(store.commit());
    EXPECT_FALSE(store.has_pending());
    EXPECT_EQ(count_sql(path, "SELECT value FROM saved_values WHERE key = 'coins'"), 7);
    EXPECT_EQ(count_sql(path, "SELECT value FROM saved_values WHERE key = 'gems'"), 2);
}

// Waits for the child and requires that SIGKILL ended it. A child that left through one of its own
// _exit checks fails here, and the message shows the raw wait status: on Linux exit code 10
// appears as 2560, which is 10 * 256.
void expect_killed(pid_t child) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child stopped by itself, status " << status;
}

// Runs body in a child whose files may not grow past max_bytes, as on a nearly full disk (no root
// needed); body returns 0 when every check held, else the number of the check that failed.
int with_file_size_limit(rlim_t max_bytes,
                         const std::function<int(const std::function<void(bool)>&)>& body) {
    // The limit and the ignored signal belong to the child process, so the parent can check the
    // files afterwards without them.
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing
        // Keeps the limits as they were, so that limit(false) can put them back.
        rlimit was{};
        ::getrlimit(RLIMIT_FSIZE, &was);
        const auto limit = [&](bool tight) {
            rlimit now = was;
            // Only the soft limit is lowered. A process may raise its soft limit again up to the
            // hard one without privileges, and that is how room comes back later in a test.
            if (tight) now.rlim_cur = max_bytes;
            ::setrlimit(RLIMIT_FSIZE, &now);
        };
        // Set up before the body runs, because bodies ask log() for captured lines. The child then
        // leaves by _exit, so it does not return into the test runner or run the destructors of
        // the parent's objects it inherited.
        LogCapture quiet;
        ::_exit(body(limit));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that ended by itself gives its check number, and one ended by a signal gives 100
    // plus the signal, such as 109 for SIGKILL. The bodies' own numbers are far below 100, so the
    // two cannot be confused.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The file's log grows by a page or so per commit; on a nearly full disk the commit that finds no
// room must make some (a checkpoint), or saving stops for the rest of the run.
TEST(SavedValues, NearlyFullDiskKeepsSavingTheSameKeys) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    save_coins(path, 7);
    // 48 << 10 is 49152 bytes, and the limit holds for each file on its own. With 4096-byte pages,
    // 3000 commits that append at least one page would need about 12 MB of log, so the log's space
    // has to be reused many times.
    const int failed = with_file_size_limit(48 << 10, [&](const auto& limit) {
        SavedValues store;
        if (!store.open(path)) return 1;
        // Set after open, so the store's files are set up with room and the limit bears on the
        // commits.
        limit(true);
        for (int32_t frame = 1; frame <= 3000; ++frame) {
            store.set("frame", frame);
            store.set("Secore", frame * 300);
            // Not one commit may fail, and the check after the loop also refuses a logged error,
            // so making room has to go unnoticed by the player.
            if (!store.commit()) return 2;
        }
        if (log().has_captured_error("")) return 3;
        return store.close() ? 0 : 4;
    });
    EXPECT_EQ(failed, 0) << "check " << failed << " failed in the child";
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.get("frame"), 3000);
    // The last frame is 3000, and 3000 * 300 = 900000.
    EXPECT_EQ(store.get("Secore"), 900000);
    EXPECT_EQ(store.get("coins"), 7);
}

// A disk with no room at all: saving stops and the player is told once, it resumes when there is
// room again, and what is still unsaved at the end is reported as lost.
TEST(SavedValues, FullDiskStopsSavingResumesAndReportsWhatIsLost) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    save_coins(path, 7);
    const std::string lost = "progress was not saved to " + path;
    // 64 << 10 is 65536 bytes. Keys of more than 200 bytes fill that long before the loop's 2000
    // rounds, which would need over 400000 bytes.
    const int failed = with_file_size_limit(64 << 10, [&](const auto& limit) {
        SavedValues store;
        if (!store.open(path)) return 1;
        limit(true);
        // New keys make the file itself grow until the limit stops it.
        int32_t saved = 0, n = 0;
        bool stopped = false;
        for (; n < 2000 && !stopped; ++n) {
            store.set("key." + std::string(200, 'k') + std::to_string(n), n + 1);
            stopped = !store.commit();
            if (!stopped) saved = n + 1;
        }
        // Requires that the limit was really reached, and that at least ten commits succeeded
        // first, so that the test sees a store that was saving and then stopped.
        if (!stopped || saved < 10) return 2;
        if (store.notice() != "Progress is not being saved") return 3;
        for (int i = 0; i < 10; ++i) store.commit();  // trying on, told only once
        // Adds 1 for each captured line that holds the message. The eleven or so failed commits so
        // far must have logged it once between them.
        int told = 0;
        for (const LogLine& line : log().captured())
            told += line.text.find("could not save to " + path) != std::string::npos;
        if (told != 1) return 4;
        limit(false);  // room again
        // No value is set first: the key whose commit failed is still pending, and this call has
        // to save it.
        if (!store.commit()) return 5;
        if (!log().has_captured("saving to " + path + " works again")) return 6;
        if (store.notice() != "Progress is being saved again") return 7;
        store.set("after", 1);
        if (!store.commit()) return 8;
        limit(true);
        // All 200 keys go into one commit. They need over 40000 bytes while the files are already
        // close to the limit, so the batch cannot fit.
        for (int i = 0; i < 200; ++i)
            store.set("late." + std::string(200, 'l') + std::to_string(i), 1);
        // The result is not looked at here, because close below has to report the loss: it returns
        // false and logs a count of 200, one for each late key.
        store.commit();
        if (store.close()) return 9;
        if (!log().has_captured_error(lost + " (")) return 10;
        if (!log().has_captured_error("; 200 changed values are lost")) return 11;
        return 0;
    });
    EXPECT_EQ(failed, 0) << "check " << failed << " failed in the child";
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.get("coins"), 7);
    EXPECT_EQ(store.get("after"), 1);
    // The first key was set with n = 0, so its value is n + 1 = 1.
    EXPECT_EQ(store.get("key." + std::string(200, 'k') + "0"), 1);
    // The batch that failed must leave no part of itself in the file.
    EXPECT_EQ(store.get("late." + std::string(200, 'l') + "0"), 0);
}

// With no room for the journal's shared index, an intact save still shows its values.
TEST(SavedValues, FullDiskAtStartStillReadsTheSave) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    {
        SavedValues store;
        ASSERT_TRUE(store.open(path));
        store.set("Secore", 56100);
    }
    // Opens the save in a child that cannot write to a file at all and compares what Secore reads
    // with want. It is used twice: once for a save that was closed properly and once for one left
    // by a killed game.
    const auto read_on_a_full_disk = [&](int32_t want) {
        return with_file_size_limit(0, [&](const auto& limit) {
            limit(true);
            SavedValues store;
            // The result is ignored on purpose; what counts is that the value is readable and that
            // the player is told saving is off.
            store.open(path);
            if (store.get("Secore") != want) return 1;
            if (store.notice() != "Progress is not being saved") return 2;
            return 0;
        });
    };
    int failed = read_on_a_full_disk(56100);
    EXPECT_EQ(failed, 0) << "check " << failed << " failed in the child";

    // The last values only in the journal of a game that was killed, its shared index gone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SavedValues store;
        if (!store.open(path)) ::_exit(10);
        store.set("Secore", 56400);
        if (!store.commit()) ::_exit(11);
        ::raise(SIGKILL);
    }
    expect_killed(child);
    // Confirms that the journal holds something before the next step, or the test would pass
    // without reading from it.
    ASSERT_GT(fs::file_size(path + "-wal"), 0u);
    // SQLite rebuilds this index from the journal when it is missing, but that normally needs room
    // to write, which the next child does not have.
    fs::remove(path + "-shm");
    failed = read_on_a_full_disk(56400);
    EXPECT_EQ(failed, 0) << "check " << failed << " failed in the child";
    {
        SavedValues store;
        ASSERT_TRUE(store.open(path));
        EXPECT_EQ(store.get("Secore"), 56400);
    }

    // Room comes back while the game plays on: it opens the file after all and saves.
    failed = with_file_size_limit(0, [&](const auto& limit) {
        limit(true);
        SavedValues store;
        if (store.open(path)) return 1;
        // Added to the 56400 that was read although open failed, so the file must end up with
        // 56700.
        store.add("Secore", 300);
        if (store.commit()) return 2;
        limit(false);
        bool saved = false;
        // commit is called back to back with no pause, so the store has to try the file again
        // within 400 calls for this check to hold.
        for (int frame = 0; frame < 400 && !saved; ++frame) saved = store.commit();
        if (!saved) return 3;
        if (store.notice() != "Progress is being saved again") return 4;
        if (!log().has_captured("saving to " + path + " works again")) return 5;
        return store.close() ? 0 : 6;
    });
    EXPECT_EQ(failed, 0) << "check " << failed << " failed in the child";
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.get("Secore"), 56700);
}

// A save first opened on a full disk (no file yet, or one with no room for its journal) is tried
// again every 5 s once room comes back; the failed setup once stopped the tries for good.
TEST(SavedValues, AFullDiskAtTheFirstOpenIsTriedAgain) {
    // Without a file the store has to create one once there is room. With one it has to keep the
    // saved coins and add its own change to them.
    for (const bool has_file : {false, true}) {
        SCOPED_TRACE(has_file ? "a saved file" : "no file yet");
        TempDir dir;
        const std::string path = dir.file("saved-values.db");
        if (has_file) save_coins(path, 7);
        const int failed = with_file_size_limit(0, [&](const auto& limit) {
            limit(true);
            SavedValues store;
            if (store.open(path)) return 1;
            store.add("Secore", 300);
            if (store.commit()) return 2;
            limit(false);
            int frames = 0;
            // frames also counts the call that succeeds, and it reaches 400 when none does, so the
            // save has to come within the first 399 calls.
            for (bool saved = false; frames < 400 && !saved; ++frames) saved = store.commit();
            if (frames >= 400) return 3;
            if (!log().has_captured("saving to " + path + " works again")) return 4;
            return store.close() ? 0 : 5;
        });
        EXPECT_EQ(failed, 0) << "check " << failed << " failed in the child";
        SavedValues store;
        ASSERT_TRUE(store.open(path));
        EXPECT_EQ(store.get("Secore"), 300);
        // The 7 was saved before the disk filled up. It must survive the late start of saving, not
        // be replaced by a file that holds only Secore.
        EXPECT_EQ(store.get("coins"), has_file ? 7 : 0);
    }
}

TEST(SavedValues, CrashLosesOnlyTheFrameInProgress) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    // Forked before the parent opens a store, so no SQLite connection exists in both processes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SavedValues store;
        if (!store.open(path)) ::_exit(10);
        store.set("coins", 1);
        if (!store.commit()) ::_exit(11);
        // These two changes are never committed. coins has an older saved value to fall back to
        // and gems has none, which gives the 1 and the 0 expected below.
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

// Reads one whole int32_t, looping because a read may return fewer bytes than asked for. Returns
// false at end of file or on an error, even part way through, and frame must not be used then.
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

// The child gives all eight keys the same frame number, commits, and then reports the number
// through a pipe. A save that mixes two frames therefore shows as keys that differ, and a lost
// commit as a frame lower than the last one reported.
TEST(SavedValues, KilledGameKeepsWholeFramesOnly) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    const std::array<std::string, 8> keys = {"hero.x", "hero.y",  "coins",      "gems",
                                             "level",  "rescues", "cape.color", "frame"};
    // The seed differs from run to run to vary the kill times, and is put in the trace so that a
    // failing series of delays can be repeated.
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
            // Continues from the saved frame, so the numbers keep rising over the 20 rounds on the
            // same file and reported stays a valid lower bound from one round to the next.
            for (int32_t frame = store.get("frame") + 1;; ++frame) {
                for (const std::string& key : keys) store.set(key, frame);
                // The order matters: a number is sent only after its commit has succeeded, so each
                // number in the pipe stands for a frame that must be on disk.
                if (!store.commit()) ::_exit(11);
                if (::write(pipe_fds[1], &frame, sizeof frame) != sizeof frame) ::_exit(12);
            }
        }
        ::close(pipe_fds[1]);
        // Between 0 and 20 ms, so the kill may land during open, during a commit or between two
        // frames.
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        expect_killed(child);
        // Numbers written before the kill stay in the pipe and can still be read. The loop ends at
        // end of file, which comes because the child is dead and the parent has closed its own
        // writing end; with that end open it would wait forever.
        for (int32_t frame; read_frame(pipe_fds[0], frame);) reported = frame;
        ::close(pipe_fds[0]);

        LogCapture capture;
        SavedValues store;
        // Must succeed straight after the kill: a dead game may not keep the file marked as in
        // use.
        ASSERT_TRUE(store.open(path)) << "round " << round;
        EXPECT_FALSE(capture.has_error("")) << "round " << round;
        const int32_t frame = store.get("frame");
        for (const std::string& key : keys) EXPECT_EQ(store.get(key), frame) << key;
        // The saved frame can be ahead of the report. If the child dies after committing 58 but
        // before sending it, reported is 57 and frame is 58.
        EXPECT_GE(frame, reported) << "round " << round;
    }
    EXPECT_GT(reported, 20) << "the child never got going, so no kill landed mid-frame";
}

TEST(SavedValues, DamagedFileIsMovedAsideAndPlayStartsFresh) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    // Each entry leaves a file at path that the store has to refuse as a whole. The first two are
    // no databases, the others are databases whose table or pages cannot be used.
    const Case cases[] = {
        {"random bytes",
         [](const std::string& path) {
             // A fixed seed, so the file has the same bytes on each run.
             std::mt19937 random(7);
             std::string bytes(8192, '\0');
             for (char& c : bytes) c = static_cast<char>(random());
             write_bytes(path, bytes);
         }},
        {"a text file", [](const std::string& path) { write_bytes(path, "coins=12\nlevel=3\n"); }},
        {"a database of something else",
         [](const std::string& path) {
             // A valid database is still refused when it lacks the saved_values table; a foreign
             // table beside that one is accepted elsewhere in these tests.
             run_sql(path,
                     "CREATE TABLE scores (name TEXT, points INTEGER);"
                     "INSERT INTO scores VALUES ('ace', 900);");
         }},
        {"our table with other columns",
         [](const std::string& path) {
             run_sql(path, "CREATE TABLE saved_values (key TEXT, amount REAL);");
         }},
        {"a save with a broken page",
         [](const std::string& path) {
             {
                 // The inner scope closes the store, so its 2000 rows are in the main file when
                 // the bytes are read below.
                 SavedValues store;
                 ASSERT_TRUE(store.open(path));
                 for (int i = 0; i < 2000; ++i) store.set("key." + std::to_string(i), i);
             }
             std::string bytes = read_bytes(path);
             // The damage covers bytes 4096 to 12287, so the file has to be longer than that for
             // them to exist.
             ASSERT_GT(bytes.size(), 3u * 4096);
             // Overwrites the second and third stretch of 4096 bytes with a repeating pattern (0,
             // 31, 62 and so on). The first stretch keeps the database header, so the damage lies
             // past what a look at the header would show.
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
        // Taken before open touches the file, to be compared with the copy that is moved aside.
        const std::string original = read_bytes(path);
        {
            LogCapture capture;
            SavedValues store;
            // True although the save was unusable: the old file is out of the way and a new one
            // takes its place, so this session does save.
            EXPECT_TRUE(store.open(path));
            EXPECT_TRUE(capture.has_error(path + " is damaged"));
            EXPECT_TRUE(capture.has_error("moved it to " + path + ".damaged"));
            EXPECT_EQ(store.get("coins"), 0);
            store.set("coins", 3);
        }
        EXPECT_EQ(read_bytes(path + ".damaged"), original);
        LogCapture capture;
        SavedValues store;
        // The second start finds the new file and must report no damage again.
        ASSERT_TRUE(store.open(path));
        EXPECT_EQ(store.get("coins"), 3);
        EXPECT_FALSE(capture.has_error(""));
    }
}

// The number SQLite keeps in the database header for the application's own use; the store keeps
// its format there. Gives -1 when it cannot be read.
int64_t user_version(const std::string& path) { return count_sql(path, "PRAGMA user_version"); }

// One bad row costs that row, never the save: every good row plays on, the file as it was is
// kept beside it, and a later version's file is read and left exactly as it is.
TEST(SavedValues, BadRowsAreDroppedAndEveryGoodRowIsKept) {
    const std::string table = "CREATE TABLE saved_values (key TEXT PRIMARY KEY, value INTEGER);";
    // Two sound rows placed beside the bad one in the cases below, to show that dropping a row
    // does not cost its neighbours.
    const std::string good = "INSERT INTO saved_values VALUES ('Secore', 1200), ('check', 1);";
    struct Case {
        const char* name;
        std::string sql;
        std::vector<std::string> errors;  // after "saved values: PATH: "
        int32_t coins;                    // what "coins" reads afterwards
        bool later;                       // a later version's file: read only
    };
    // A value that is no whole number is dropped and reads 0 afterwards. One past the range is
    // kept at the nearest end instead: 2147483648 becomes 2147483647, unlike add, which would
    // wrap. The byte from char(27) must appear as the text \x1b in the message, so a key cannot
    // send control codes to a terminal. An extra column or a higher user_version marks a later
    // version's file, whose values are still read.
    const Case cases[] = {
        {"a fraction",
         table + good + "INSERT INTO saved_values VALUES ('coins', 600.5);",
         {"'coins' holds 600.5, not a whole number; dropped it"},
         0,
         false},
        {"a text value",
         table + good + "INSERT INTO saved_values VALUES ('coins', 'lots');",
         {"'coins' holds 'lots', not a whole number; dropped it"},
         0,
         false},
        {"a NULL value",
         table + good + "INSERT INTO saved_values VALUES ('coins', NULL);",
         {"'coins' holds NULL, not a whole number; dropped it"},
         0,
         false},
        {"a key that is a blob",
         table + good + "INSERT INTO saved_values VALUES (x'c0ff', 5);",
         {"a key that is not text (x'c0ff'); dropped its row"},
         0,
         false},
        {"2^31",
         table + good + "INSERT INTO saved_values VALUES ('coins', 2147483648);",
         {"'coins' holds 2147483648, beyond 32 bits; kept it as 2147483647"},
         2147483647,
         false},
        {"a control byte in a key",
         table + good + "INSERT INTO saved_values VALUES ('co' || char(27) || '[2J', 0.5);",
         {"'co\\x1b[2J' holds 0.5, not a whole number; dropped it"},
         0,
         false},
        {"one column more",
         "CREATE TABLE saved_values (key TEXT PRIMARY KEY, value INTEGER, since INTEGER);"
         "INSERT INTO saved_values VALUES ('Secore', 1200, 1), ('check', 1, 2), ('coins', 7, 3);",
         {},
         7,
         true},
        {"a later format",
         table + good + "INSERT INTO saved_values VALUES ('coins', 7);" +
             "PRAGMA user_version = 2;",
         {},
         7,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("saved-values.db");
        run_sql(path, c.sql);
        const std::string original = read_bytes(path);
        {
            LogCapture capture;
            SavedValues store;
            // A file with bad rows is mended and opens for saving; a later version's file is read
            // but the store refuses to save to it.
            EXPECT_EQ(store.open(path), !c.later);
            for (const std::string& error : c.errors)
                EXPECT_TRUE(capture.has_error("saved values: " + path + ": " + error)) << error;
            EXPECT_EQ(store.get("Secore"), 1200);
            EXPECT_EQ(store.get("check"), 1);
            EXPECT_EQ(store.get("coins"), c.coins);
            if (c.later) {
                EXPECT_TRUE(capture.has_error(path + " is from a later version of the game ("));
                EXPECT_TRUE(capture.has_error("it is left as it is; playing without saving"));
                EXPECT_FALSE(fs::exists(path + ".bad-rows"));
            } else {
                EXPECT_TRUE(capture.has_error("kept a copy of " + path + " as " + path +
                                              ".bad-rows and saving on without its bad rows"));
                // Compared inside EXPECT_TRUE, so a mismatch does not print whole database files
                // into the test output.
                EXPECT_TRUE(read_bytes(path + ".bad-rows") == original) << "the copy is the file";
                // Shows that saving works in the same session that dropped the bad rows: 1200 +
                // 300 must read 1500 at the next start.
                store.add("Secore", 300);
                EXPECT_TRUE(store.close());
            }
        }
        if (c.later) {
            EXPECT_TRUE(read_bytes(path) == original) << "a later version's file is untouched";
            continue;
        }
        LogCapture capture;
        SavedValues store;
        // The bad rows must be gone from the file itself, not merely skipped while reading, or
        // this start would log them again.
        ASSERT_TRUE(store.open(path));
        EXPECT_FALSE(capture.has_error("")) << "mended for good";
        EXPECT_EQ(store.get("Secore"), 1500);
        EXPECT_EQ(store.get("check"), 1);
        EXPECT_EQ(store.get("coins"), c.coins);
        store.close();
        // The tables mended here were made by hand with user_version left at 0, so the number
        // found now was written by the store.
        EXPECT_EQ(user_version(path), SavedValues::kFormat);
    }
}

// A later version's game killed with values still in its journal: both files stay as they are.
TEST(SavedValues, LaterVersionsJournalIsLeftAsItIs) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ::_exit(10);
        // Turning off automatic checkpoints and dying without a close keep the row in the journal.
        // The main file alone would not show it.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                     "CREATE TABLE saved_values (key TEXT PRIMARY KEY, value INTEGER);"
                     "PRAGMA user_version = 2; INSERT INTO saved_values VALUES ('Secore', 1200);",
                     nullptr, nullptr, nullptr);
        ::raise(SIGKILL);
    }
    expect_killed(child);
    // Both files are recorded before the store opens them. The check that the journal is not empty
    // makes sure there is something that could be lost.
    const std::string file = read_bytes(path), journal = read_bytes(path + "-wal");
    ASSERT_FALSE(journal.empty());
    {
        LogCapture capture;
        SavedValues store;
        EXPECT_FALSE(store.open(path));
        EXPECT_TRUE(capture.has_error("is from a later version of the game (format 2)"));
        // Comes from the journal, so the store has to read it as well as the main file.
        EXPECT_EQ(store.get("Secore"), 1200);
    }
    EXPECT_TRUE(read_bytes(path) == file);
    // When the last connection closes, SQLite normally copies the journal into the main file and
    // deletes it. The store has to read this save without letting that happen.
    EXPECT_TRUE(read_bytes(path + "-wal") == journal);
}

TEST(SavedValues, FilesCarryTheirFormat) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    save_coins(path, 7);
    EXPECT_EQ(user_version(path), SavedValues::kFormat);
    // A file of the time before formats gets one with its next commit.
    run_sql(path, "PRAGMA user_version = 0;");
    // 8 differs from the saved 7, so this store has a change to commit and the format can go along
    // with it.
    save_coins(path, 8);
    EXPECT_EQ(user_version(path), SavedValues::kFormat);
}

TEST(SavedValues, EachDamagedFileKeepsItsOwnName) {
    TempDir dir;
    const std::string path = dir.file("saved-values.db");
    const std::string names[] = {".damaged", ".damaged.1", ".damaged.2"};
    for (const std::string& name : names) {
        // Overwrites the new save that the previous round left at path. The text contains the
        // expected name, so the final loop can tell which damaged file ended up where.
        write_bytes(path, "not a save " + name);
        LogCapture capture;
        SavedValues store;
        EXPECT_TRUE(store.open(path));
        // The space after the name keeps ".damaged" from matching a message about ".damaged.1".
        EXPECT_TRUE(capture.has_error("moved it to " + path + name + " "));
    }
    // Read after all three rounds, so a later move that replaced an earlier damaged file would
    // show here.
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
    // Shows that the file given to the first store has become a working save holding the 9.
    SavedValues store;
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.get("coins"), 9);
}

// Opens path where nothing may be written: the store must say so, play on in memory with
// whatever it could read there, and leave every file under dir as it was.
void expect_plays_in_memory(const TempDir& dir, const std::string& path, int32_t coins_there) {
    // Lists the regular files under the folder with a hash of their bytes, which keeps a failed
    // comparison short. A new, missing or changed file alters the list. It is sorted because the
    // order of directory iteration is not specified.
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
        // What could be read from the file, or 0 when there was nothing to read.
        EXPECT_EQ(store.get("coins"), coins_there);
        EXPECT_EQ(store.notice(), "Progress is not being saved");
        store.add("coins", 5);
        EXPECT_FALSE(store.commit()) << "nothing reached a file";
        // Added on top of the value that was read, and kept in memory although the commit failed.
        EXPECT_EQ(store.get("coins"), coins_there + 5);
        // close reports the loss as well: one key was changed, so the message speaks of 1 value in
        // the singular.
        EXPECT_FALSE(store.close());
        EXPECT_TRUE(capture.has_error("progress was not saved to " + path +
                                      " (playing without saving); 1 changed value is lost"));
    }
    EXPECT_EQ(files_under(), before) << "nothing on disk changed";
}

TEST(SavedValues, FolderThatCannotBeMadePlaysOnInMemory) {
    TempDir dir;
    // A regular file stands where a folder is needed, so the folders below it cannot be created.
    // This fails for root too, unlike the permission cases.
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
             // The save is made first and locked afterwards, so there are 7 coins to read but
             // nothing can be written.
             const std::string path = dir.file("saved-values.db");
             save_coins(path, 7);
             ::chmod(path.c_str(), 0444);
             return path;
         }},
        {"a folder without write permission",
         [](const TempDir& dir) {
             // The file itself stays writable here. What fails is creating files beside it, which
             // the SQLite journal needs.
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
            // Both stores live in the same process, so the check for another game has to tell two
            // open stores apart and not just two processes.
            EXPECT_FALSE(second.open(path));
            EXPECT_TRUE(capture.has_error(path + " is in use by another running game"));
            EXPECT_FALSE(second.is_persistent());
            // The first store has committed its 5 and still holds the file, and the second may
            // read it.
            EXPECT_EQ(second.get("coins"), 5);
            second.set("coins", 99);
            second.set("gems", 1);
            EXPECT_FALSE(second.commit());
            EXPECT_FALSE(second.close());
            EXPECT_TRUE(capture.has_error("2 changed values are lost"));
        }
        EXPECT_EQ(first.get("coins"), 5);
        // Not committed by hand; leaving the scope saves it, which also shows that the second
        // store's visit did not stop the first from saving.
        first.set("coins", 6);
    }
    SavedValues third;
    ASSERT_TRUE(third.open(path));
    // The 6 comes from the first store. The second store's 99 and its gems were lost, as it had
    // reported.
    EXPECT_EQ(third.get("coins"), 6);
    EXPECT_EQ(third.get("gems"), 0);
}

// Sets an environment variable for the length of a scope, or removes it when value is null, and
// then restores what was there. Nested uses unwind in reverse order. The name is kept as a pointer
// and has to outlive the object; the uses here pass literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may become invalid once the
        // variable is changed.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that did not exist before is removed again, which is different from setting it to
    // an empty value.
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
    // An absolute data folder is used with or without a slash at its end. An unset or relative one
    // is passed over in favour of .local/share under HOME.
    const Case cases[] = {
        {"/data", "/data/skyrescue/saved-values.db"},
        {"/data/", "/data/skyrescue/saved-values.db"},
        {nullptr, "/home/ace/.local/share/skyrescue/saved-values.db"},
        {"", "/home/ace/.local/share/skyrescue/saved-values.db"},
        {"relative/data", "/home/ace/.local/share/skyrescue/saved-values.db"},
    };
    ScopedEnv home("HOME", "/home/ace");
    for (const Case& c : cases) {
        // Lives for one round of the loop, so each case starts from the environment the test began
        // with.
        ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(SavedValues::default_path(), c.expected) << (c.data_home ? c.data_home : "unset");
    }

    TempDir dir;
    // Neither "not" nor "yet" exists, so open has to create the whole chain of folders. setenv
    // copies the value, so the temporary string may go away after this line.
    ScopedEnv data_home("XDG_DATA_HOME", dir.file("not/yet").c_str());
    SavedValues store;
    EXPECT_TRUE(store.open(SavedValues::default_path()));
    EXPECT_TRUE(fs::exists(dir.file("not/yet/skyrescue/saved-values.db")));
}

}  // namespace
}  // namespace sky
