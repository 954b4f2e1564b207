#include "platform/saved_values.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "platform/log.hpp"

namespace sky {
namespace {

constexpr std::string_view kPrefix = "saved values: ";
constexpr int kSavedAgainFrames = 180;  // how long the player is told that saving works again
constexpr int kReopenFrames = 300;      // between tries to open a file that could not be opened

// Every way of ending up in memory only is told in the same words.
void error_no_saving(const std::string& what) {
    log().error(std::string(kPrefix) + what + "; playing without saving");
}

enum class Check { Ok, Damaged, Failed };

// A one-off statement that finalizes itself.
class Query {
public:
    Query(sqlite3* db, const char* sql) : rc_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    int step() { return stmt_ ? rc_ = sqlite3_step(stmt_) : rc_; }  // ROW, DONE or an error
    sqlite3_stmt* operator*() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
};

std::string text_of(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
}

// A bad header or a broken page means the file is not ours to use; anything else (busy, I/O,
// permissions) says nothing about the file itself, so it is left alone.
Check failed(sqlite3* db, int rc, std::string& why) {
    why = sqlite3_errmsg(db);
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Check::Damaged : Check::Failed;
}

// What reading a file found beside its values.
struct ReadReport {
    int format = 0;                     // the file's user_version
    std::string later;                  // why it is a later version's file; "" = ours
    std::vector<std::string> bad_rows;  // one line per row that was dropped or clamped
};

// A column's value as an error line shows it: short, quoted, never raw bytes.
std::string describe_column(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL: return "NULL";
        case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT: {
            char text[32];
            std::snprintf(text, sizeof text, "%.15g", sqlite3_column_double(stmt, column));
            return text;
        }
        case SQLITE_TEXT: return "'" + excerpt(text_of(stmt, column), 40) + "'";
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto* bytes =
                static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
            const int size = sqlite3_column_bytes(stmt, column);
            std::string hex = "x'";
            for (int i = 0; i < size && i < 16; ++i) {
                hex += kHex[bytes[i] >> 4];
                hex += kHex[bytes[i] & 15];
            }
            return hex + (size > 16 ? "...'" : "'");
        }
    }
}

// Checks that the file holds our table and nothing broken, and reads every value from it. A row
// that is not a text key with a 32-bit value is reported and dropped (clamped, for a whole number
// beyond 32 bits): one bad row must not cost the rest of the save.
template <typename Map>
Check read_file(sqlite3* db, Map& out, ReadReport& report, std::string& why) {
    {
        // The full check: it also compares the key index with the rows, and a broken index
        // would let a write land beside an old row instead of replacing it.
        Query check(db, "PRAGMA integrity_check(1)");
        const int rc = check.step();
        if (rc != SQLITE_ROW) return failed(db, rc, why);
        std::string verdict = text_of(*check, 0);
        if (verdict != "ok") {
            std::replace(verdict.begin(), verdict.end(), '\n', ' ');  // the log wants one line
            why = "broken inside: " + verdict;
            return Check::Damaged;
        }
    }
    {
        Query version(db, "PRAGMA user_version");
        const int rc = version.step();
        if (rc != SQLITE_ROW) return failed(db, rc, why);
        report.format = sqlite3_column_int(*version, 0);
        if (report.format > SavedValues::kFormat)
            report.later = "format " + std::to_string(report.format);
    }
    {
        Query table(db, "SELECT type FROM sqlite_master WHERE name = 'saved_values'");
        int rc = table.step();
        if (rc == SQLITE_DONE) {
            // A database of our own making that never got its table is just a fresh start.
            Query others(db, "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
            rc = others.step();
            if (rc != SQLITE_ROW) return failed(db, rc, why);
            if (sqlite3_column_int(*others, 0) != 0) {
                why = "a database of something else, with no saved values in it";
                return Check::Damaged;
            }
            return Check::Ok;
        }
        if (rc != SQLITE_ROW) return failed(db, rc, why);
        if (text_of(*table, 0) != "table") {
            why = "saved_values is not a table";
            return Check::Damaged;
        }
    }
    {
        Query columns(db, "PRAGMA table_info(saved_values)");
        bool has_key = false, has_value = false;
        int count = 0;
        int rc;
        while ((rc = columns.step()) == SQLITE_ROW) {
            const std::string name = text_of(*columns, 1);
            const std::string type = text_of(*columns, 2);
            const bool key = sqlite3_column_int(*columns, 5) != 0;
            ++count;
            has_key = has_key || (name == "key" && same_word(type, "TEXT") && key);
            has_value = has_value || (name == "value" && same_word(type, "INTEGER") && !key);
        }
        if (rc != SQLITE_DONE) return failed(db, rc, why);
        if (!has_key || !has_value) {
            why = "the saved_values table has other columns";
            return Check::Damaged;
        }
        // Ours and then some: a later version added to the table.
        if (count > 2 && report.later.empty()) report.later = "its table has more columns";
    }
    Query rows(db, "SELECT key, value FROM saved_values");
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        if (sqlite3_column_type(*rows, 0) != SQLITE_TEXT) {
            report.bad_rows.push_back("a key that is not text (" + describe_column(*rows, 0) +
                                      "); dropped its row");
            continue;
        }
        std::string key = text_of(*rows, 0);
        const std::string shown = "'" + excerpt(key, 40) + "'";
        if (sqlite3_column_type(*rows, 1) != SQLITE_INTEGER) {
            report.bad_rows.push_back(shown + " holds " + describe_column(*rows, 1) +
                                      ", not a whole number; dropped it");
            continue;
        }
        sqlite3_int64 value = sqlite3_column_int64(*rows, 1);
        const sqlite3_int64 kept = std::clamp<sqlite3_int64>(
            value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        if (kept != value) {
            report.bad_rows.push_back(shown + " holds " + std::to_string(value) +
                                      ", beyond 32 bits; kept it as " + std::to_string(kept));
        }
        auto [at, is_new] = out.try_emplace(std::move(key));
        if (!is_new) {
            report.bad_rows.push_back(shown + " is saved twice; kept the first");
            continue;
        }
        at->second.value = static_cast<int32_t>(kept);
    }
    if (rc != SQLITE_DONE) return failed(db, rc, why);
    return Check::Ok;
}

// A save file may carry triggers, views or schema functions that this game never made; none of
// them may run on the game's writes (a trigger could empty the table after every commit).
void distrust_schema(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // A CHECK added to the table would refuse the game's own values.
    sqlite3_exec(db, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr);
}

// Tells what reading found: each bad row (a few, then how many more) and a later format.
void report_read(const std::string& path, const ReadReport& report) {
    constexpr std::size_t kShown = 20;
    for (std::size_t i = 0; i < report.bad_rows.size() && i < kShown; ++i)
        log().error(std::string(kPrefix) + path + ": " + report.bad_rows[i]);
    if (report.bad_rows.size() > kShown)
        log().error(std::string(kPrefix) + path + ": " +
                    std::to_string(report.bad_rows.size() - kShown) + " more bad rows");
}

sqlite3* open_connection(const std::string& name, int flags, std::string& why) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    distrust_schema(db);
    return db;
}

std::string file_uri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

long long size_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Best effort for a game that may not write: show the player their values all the same.
// true = out holds what the file holds (nothing, for a missing or empty file).
template <typename Map>
bool read_without_writing(const std::string& path, Map& out) {
    if (size_of(path) <= 0) return true;
    // Without a journal beside it (or with the empty one a failed open leaves) the file is whole
    // on its own; reading it as immutable keeps SQLite from creating a journal and an index next
    // to a file it may not touch, and needs no room on the disk.
    const bool whole = size_of(path + "-wal") <= 0;
    std::string why;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    Map loaded;
    ReadReport report;
    sqlite3* db = open_connection(file_uri(path) + (whole ? "?immutable=1" : ""), flags, why);
    Check check = db ? read_file(db, loaded, report, why) : Check::Failed;
    if (check != Check::Ok && !whole) {
        // The journal's index lives in a shared file that a full disk cannot hold; an exclusive
        // connection keeps that index in memory instead. It only reads, and does not fold the
        // journal into the file when it closes, so both stay exactly as they were.
        sqlite3_close(db);
        loaded.clear();
        report = {};
        db = open_connection(file_uri(path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, why);
        if (db) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_exec(db, "PRAGMA query_only = 1; PRAGMA locking_mode = EXCLUSIVE", nullptr,
                         nullptr, nullptr);
        }
        check = db ? read_file(db, loaded, report, why) : Check::Failed;
    }
    sqlite3_close(db);
    if (check == Check::Ok) {
        report_read(path, report);
        out = std::move(loaded);
        return true;
    }
    log().info(std::string(kPrefix) + "could not read " + path + " either (" + why +
               "); starting empty");
    return false;
}

// Asked up front: once SQLite finds out by itself, it has already left files beside the save.
bool may_write(const std::string& path, std::string& why) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    for (const std::string& place : {folder, path}) {
        if (::access(place.c_str(), W_OK) != 0 && errno != ENOENT) {
            why = (place == path ? "" : place + ": ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool make_folders(const std::string& path, std::string& why) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) why = parent.string() + ": " + error.message();
    return !error;
}

enum class Lock { Taken, Busy, Failed };

// flock, not fcntl: an fcntl lock would be dropped whenever any descriptor of the file closes,
// and SQLite opens and closes its own.
Lock take_lock(const std::string& path, int& fd, std::string& why) {
    const std::string lock_path = path + ".lock";
    fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = lock_path + ": " + std::strerror(errno);
        return Lock::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
    const int error = errno;
    ::close(fd);
    fd = -1;
    if (error == EWOULDBLOCK) return Lock::Busy;
    why = lock_path + ": " + std::strerror(error);
    return Lock::Failed;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool move_aside(const std::string& path, std::string& moved, std::string& why) {
    for (int n = 0; n < 1000; ++n) {
        std::string target = path + ".damaged";
        if (n > 0) target += "." + std::to_string(n);
        if (exists(target) || exists(target + "-wal")) continue;
        // The journal goes first, and along: left behind, it would be replayed into a new file.
        if (::rename((path + "-wal").c_str(), (target + "-wal").c_str()) != 0 && errno != ENOENT) {
            why = std::strerror(errno);
            return false;
        }
        ::unlink((path + "-shm").c_str());
        if (::rename(path.c_str(), target.c_str()) != 0) {
            why = std::strerror(errno);
            return false;
        }
        moved = std::move(target);
        return true;
    }
    why = "too many damaged files are already kept beside it";
    return false;
}

// Copies the file (and its journal) beside it before the store mends it, so nothing the player
// had is ever only in the store's judgement.
bool keep_copy(const std::string& path, std::string& copy, std::string& why) {
    for (int n = 0; n < 1000; ++n) {
        std::string target = path + ".bad-rows";
        if (n > 0) target += "." + std::to_string(n);
        if (exists(target) || exists(target + "-wal")) continue;
        std::error_code error;
        namespace fs = std::filesystem;
        if (size_of(path + "-wal") > 0 && !fs::copy_file(path + "-wal", target + "-wal", error)) {
            why = error.message();
            return false;
        }
        if (!fs::copy_file(path, target, error)) {
            why = error.message();
            fs::remove(target + "-wal", error);
            return false;
        }
        copy = std::move(target);
        return true;
    }
    why = "too many copies are already kept beside it";
    return false;
}

int step_once(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc;
}

}  // namespace

SavedValues::~SavedValues() { close(); }

bool SavedValues::open(const std::string& path) {
    close();
    path_ = path;
    const std::string head = std::string(kPrefix);
    std::string why;
    if (path.empty()) {
        // SQLite would take an empty name for a throwaway file and the player would lose it all.
        error_no_saving("no save file was given");
        return false;
    }
    without_saving_ = true;  // until the file is ours
    if (struct stat st; ::stat(path.c_str(), &st) == 0) {
        // A folder, a device or a pipe would hang or fail inside SQLite; a huge file is no save.
        if (!S_ISREG(st.st_mode)) {
            error_no_saving(path + " is not a regular file");
            return false;
        }
        if (st.st_size > kMaxFileBytes) {
            error_no_saving(path + " is larger than a save can be (" +
                            std::to_string(kMaxFileBytes >> 20) + " MB); it is left as it is");
            return false;
        }
    }
    if (!make_folders(path, why)) {
        error_no_saving("cannot create the folder for " + path + " (" + why + ")");
        return false;
    }
    if (!may_write(path, why)) {
        error_no_saving("cannot write " + path + " (" + why + ")");
        read_without_writing(path, values_);
        return false;
    }
    switch (take_lock(path, lock_fd_, why)) {
        case Lock::Taken: break;
        case Lock::Busy:
            error_no_saving(path + " is in use by another running game");
            read_without_writing(path, values_);
            return false;
        case Lock::Failed:
            error_no_saving("cannot write " + path + " (" + why + ")");
            read_without_writing(path, values_);
            return false;
    }

    Map loaded;
    ReadReport report;
    constexpr int kReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = open_connection(path, kReadWrite, why);
    // SQLite quietly falls back to reading when the file may not be written.
    if (db && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        db = nullptr;
        why = "the file is read-only";
    }
    Check check = db ? read_file(db, loaded, report, why) : Check::Failed;
    if (check == Check::Damaged) {
        sqlite3_close(db);
        db = nullptr;
        std::string moved, why_not;
        if (!move_aside(path, moved, why_not)) {
            error_no_saving(path + " is damaged (" + why + ") and could not be moved aside (" +
                            why_not + ")");
            release_file();
            return false;
        }
        log().error(head + path + " is damaged (" + why + "); moved it to " + moved +
                    " and starting fresh");
        loaded.clear();
        report = {};
        db = open_connection(path, kReadWrite, why);
        check = db && read_file(db, loaded, report, why) == Check::Ok ? Check::Ok : Check::Failed;
    }
    if (check == Check::Ok) report_read(path, report);
    if (check == Check::Failed) {
        error_no_saving("cannot open " + path + " (" + why + ")");
        const bool is_read_only = db == nullptr && why == "the file is read-only";
        sqlite3_close(db);
        db = nullptr;
        // A full disk or a passing lock may clear up: with the file read and still locked for
        // this game, commits try to open it again now and then.
        if (read_without_writing(path, values_) && !is_read_only) {
            snapshot_ = values_;
            reopen_frames_ = kReopenFrames;
        } else {
            release_file();
        }
        return false;
    }
    std::string copy;
    if (!report.later.empty()) {
        // Its next version knows what the rest means: read what this one understands, write
        // nothing, and leave the file exactly as it was found.
        error_no_saving(path + " is from a later version of the game (" + report.later +
                        "); it is left as it is");
        values_ = std::move(loaded);
        // Closing would fold its journal into it otherwise.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    } else if (!report.bad_rows.empty() && !keep_copy(path, copy, why)) {
        // Before anything is written to it, the file as it was goes beside it.
        error_no_saving("could not keep a copy of " + path + " before mending it (" + why +
                        "); it is left as it is");
        values_ = std::move(loaded);
    } else if (!prepare_writes(db, why)) {
        error_no_saving("cannot write " + path + " (" + why + ")");
        values_ = std::move(loaded);
        // A file read but not yet writable (a disk with no room for its journal) may clear up:
        // still locked for this game, it is tried again now and then, as one that could not be
        // opened is.
        db_ = db;
        drop_connection();
        snapshot_ = values_;
        reopen_frames_ = kReopenFrames;
        return false;
    } else if (!copy.empty() && !repair(db, path, copy, loaded, why)) {
        error_no_saving("could not mend " + path + " (" + why + "); a copy is kept as " + copy);
        values_ = std::move(loaded);
    } else {
        db_ = db;
        values_ = std::move(loaded);
        without_saving_ = false;
        log().info(head + std::to_string(values_.size()) + " values from " + path);
        return true;
    }
    db_ = db;  // release_file finalizes this connection's statements before closing it
    release_file();
    return false;
}

bool SavedValues::repair(sqlite3* db, const std::string& path, const std::string& copy,
                         const Map& values, std::string& why) {
    // Every good row is written back and the bad ones are gone, in one transaction; the copy
    // holds them all.
    int rc = step_once(begin_);
    if (rc == SQLITE_DONE)
        rc = sqlite3_exec(db, "DELETE FROM saved_values", nullptr, nullptr, nullptr) == SQLITE_OK
                 ? SQLITE_DONE
                 : SQLITE_ERROR;
    for (auto it = values.begin(); rc == SQLITE_DONE && it != values.end(); ++it) {
        sqlite3_bind_text(upsert_, 1, it->first.data(), static_cast<int>(it->first.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert_, 2, it->second.value);
        rc = step_once(upsert_);
    }
    if (rc == SQLITE_DONE) rc = step_once(commit_);
    if (rc != SQLITE_DONE) {
        why = sqlite3_errmsg(db);
        if (!sqlite3_get_autocommit(db)) step_once(rollback_);
        return false;
    }
    log().error(std::string(kPrefix) + "kept a copy of " + path + " as " + copy +
                " and saving on without its bad rows");
    return true;
}

bool SavedValues::prepare_writes(sqlite3* db, std::string& why) {
    static_assert(SavedValues::kFormat == 1, "the user_version statement below writes 1");
    {
        // WAL: a commit is one append, and a kill mid-append leaves the last whole frame.
        Query wal(db, "PRAGMA journal_mode=WAL");
        if (wal.step() != SQLITE_ROW) {
            why = sqlite3_errmsg(db);
            return false;
        }
        const std::string mode = text_of(*wal, 0);
        if (mode != "wal")
            log().info(std::string(kPrefix) + "journal mode is " + mode + ", not wal");
    }
    // NORMAL skips the fsync per commit, which would stall frames; a killed game still keeps
    // every committed frame, only a power cut can take back the last few (never half of one).
    const char* setup =
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS saved_values (key TEXT PRIMARY KEY, value INTEGER);";
    char* message = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, &message) != SQLITE_OK) {
        why = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&begin_, "BEGIN IMMEDIATE"},
        {&upsert_,
         "INSERT INTO saved_values (key, value) VALUES (?1, ?2) "
         "ON CONFLICT (key) DO UPDATE SET value = excluded.value"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
        {&version_, "PRAGMA user_version = 1"},
    };
    for (const auto& [stmt, sql] : statements) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) !=
            SQLITE_OK) {
            why = sqlite3_errmsg(db);
            for (const auto& [done, unused] : statements) {
                sqlite3_finalize(*done);
                *done = nullptr;
            }
            return false;
        }
    }
    // The format goes in with the first commit, so that the next format can tell this one apart;
    // a file that already has it needs nothing.
    Query version(db, "PRAGMA user_version");
    if (version.step() == SQLITE_ROW && sqlite3_column_int(*version, 0) == SavedValues::kFormat) {
        sqlite3_finalize(version_);
        version_ = nullptr;
    }
    return true;
}

void SavedValues::drop_connection() {
    for (sqlite3_stmt** stmt : {&begin_, &upsert_, &commit_, &rollback_, &version_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

void SavedValues::release_file() {
    drop_connection();
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    reopen_frames_ = 0;
    snapshot_.clear();
}

bool SavedValues::reopen() {
    std::string why;
    sqlite3* db = open_connection(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why);
    Map found;
    ReadReport report;
    const Check check = db && sqlite3_db_readonly(db, "main") == 0
                            ? read_file(db, found, report, why)
                            : Check::Failed;
    if (check == Check::Failed) {
        sqlite3_close(db);
        reopen_frames_ = kReopenFrames;  // still no room, most likely: try again later
        return false;
    }
    // Only the file the game read at the start takes its changes; anything else waits for the
    // next start, where it is read, mended or moved aside as usual.
    bool same = check == Check::Ok && report.later.empty() && report.bad_rows.empty() &&
                found.size() == snapshot_.size();
    for (auto it = found.begin(); same && it != found.end(); ++it) {
        const auto was = snapshot_.find(it->first);
        same = was != snapshot_.end() && was->second.value == it->second.value;
    }
    if (!same) {
        sqlite3_close(db);
        reopen_frames_ = 0;
        snapshot_.clear();
        log().error(std::string(kPrefix) + path_ +
                    " is no longer as it was read at the start; playing on without saving");
        return false;
    }
    if (!prepare_writes(db, why)) {
        db_ = db;
        drop_connection();
        reopen_frames_ = kReopenFrames;
        return false;
    }
    db_ = db;
    without_saving_ = false;
    reopen_frames_ = 0;
    snapshot_.clear();
    return true;
}

bool SavedValues::close() {
    if (!db_ && reopen_frames_ > 0 && !pending_.empty() && reopen())
        log().info(std::string(kPrefix) + "saving to " + path_ + " works again");
    if (db_ && !pending_.empty()) {
        // The last attempt waits a little for a lock that another program holds.
        sqlite3_busy_timeout(db_, 1000);
        commit();
    }
    bool kept = true;
    if (!pending_.empty() && !path_.empty()) {
        const std::size_t lost = pending_.size();
        log().error(std::string(kPrefix) + "progress was not saved to " + path_ + " (" +
                    (db_ ? last_why_ : std::string("playing without saving")) + "); " +
                    std::to_string(lost) +
                    (lost == 1 ? " changed value is" : " changed values are") + " lost");
        kept = false;
    }
    release_file();
    values_.clear();
    pending_.clear();
    path_.clear();
    last_why_.clear();
    failing_ = false;
    without_saving_ = false;
    saved_again_frames_ = 0;
    return kept;
}

void SavedValues::open_in_memory() { close(); }

std::string_view SavedValues::notice() const {
    if (failing_ || without_saving_) return "Progress is not being saved";
    if (saved_again_frames_ > 0) return "Progress is being saved again";
    return {};
}

int32_t SavedValues::get(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second.value;
}

void SavedValues::set(std::string_view key, int32_t value) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        // An unset key already reads 0; storing one would only add a row.
        if (value != 0) mark_pending(*values_.emplace(std::string(key), Slot{value, false}).first);
    } else if (it->second.value != value) {
        it->second.value = value;
        mark_pending(*it);
    }
    if (listener_) listener_(key, value);
}

void SavedValues::add(std::string_view key, int32_t delta) {
    // Unsigned arithmetic wraps by definition; signed overflow would be undefined.
    set(key, static_cast<int32_t>(static_cast<uint32_t>(get(key)) + static_cast<uint32_t>(delta)));
}

void SavedValues::mark_pending(Map::value_type& entry) {
    if (entry.second.pending) return;
    entry.second.pending = true;
    pending_.push_back(&entry);
}

bool SavedValues::commit() {
    if (saved_again_frames_ > 0) --saved_again_frames_;
    if (reopen_frames_ > 0 && --reopen_frames_ == 0 && reopen()) {
        log().info(std::string(kPrefix) + "saving to " + path_ + " works again");
        saved_again_frames_ = kSavedAgainFrames;
    }
    if (pending_.empty()) return true;
    if (!db_) {
        if (without_saving_) return false;  // kept, to be counted as lost at the end
        for (Map::value_type* entry : pending_) entry->second.pending = false;
        pending_.clear();  // a store in memory by choice
        return true;
    }
    std::string why;
    int rc = SQLITE_OK;
    bool saved = write_pending(why, rc);
    const int primary = rc & 0xff;
    if (!saved && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
        // A full disk: the file's log only grows until it is checkpointed, and a failed commit
        // never gets that far. Copying the log into the file and emptying it makes room.
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        saved = write_pending(why, rc);
    }
    if (!saved) {
        last_why_ = why;
        if (!failing_) {
            log().error(std::string(kPrefix) + "could not save to " + path_ + " (" + why +
                        "); keeping the values and trying again every frame");
        }
        failing_ = true;
        return false;
    }
    if (failing_) {
        log().info(std::string(kPrefix) + "saving to " + path_ + " works again");
        saved_again_frames_ = kSavedAgainFrames;
    }
    failing_ = false;
    for (Map::value_type* entry : pending_) entry->second.pending = false;
    pending_.clear();
    return true;
}

bool SavedValues::write_pending(std::string& why, int& rc) {
    rc = step_once(begin_);
    if (rc == SQLITE_DONE && version_) rc = step_once(version_);
    for (std::size_t i = 0; rc == SQLITE_DONE && i < pending_.size(); ++i) {
        const std::string& key = pending_[i]->first;
        // The key lives in its map node until the store closes, so SQLite need not copy it.
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 2, pending_[i]->second.value);
        rc = step_once(upsert_);
    }
    if (rc == SQLITE_DONE) rc = step_once(commit_);
    if (rc == SQLITE_DONE) {
        if (version_) {
            sqlite3_finalize(version_);
            version_ = nullptr;
        }
        return true;
    }
    why = sqlite3_errmsg(db_);
    if (!sqlite3_get_autocommit(db_)) step_once(rollback_);
    return false;
}

std::vector<std::pair<std::string, int32_t>> SavedValues::entries() const {
    std::vector<std::pair<std::string, int32_t>> out;
    out.reserve(values_.size());
    for (auto& [key, slot] : values_) out.emplace_back(key, slot.value);
    std::sort(out.begin(), out.end());
    return out;
}

std::string SavedValues::default_path() {
    std::filesystem::path base;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // A relative value is to be ignored: saves would follow whatever folder the game started in.
    if (data_home && data_home[0] == '/') {
        base = data_home;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::getuid());
            home = user && user->pw_dir ? user->pw_dir : ".";
        }
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return (base / "skyrescue" / "saved-values.db").string();
}

SavedValues& saved_values() {
    static SavedValues instance;
    return instance;
}

}  // namespace sky
