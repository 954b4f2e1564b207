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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/log.hpp"

namespace sky {
namespace {

constexpr std::string_view kPrefix = "saved values: ";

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

// Checks that the file holds our table and nothing broken, and reads every value from it.
template <typename Map>
Check read_file(sqlite3* db, Map& out, std::string& why) {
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
        int count = 0;
        bool right = true;
        int rc;
        while ((rc = columns.step()) == SQLITE_ROW) {
            const std::string name = text_of(*columns, 1);
            const std::string type = text_of(*columns, 2);
            const bool key = sqlite3_column_int(*columns, 5) != 0;
            ++count;
            right = right && ((name == "key" && same_word(type, "TEXT") && key) ||
                              (name == "value" && same_word(type, "INTEGER") && !key));
        }
        if (rc != SQLITE_DONE) return failed(db, rc, why);
        if (!right || count != 2) {
            why = "the saved_values table has other columns";
            return Check::Damaged;
        }
    }
    Query rows(db, "SELECT key, value FROM saved_values");
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        if (sqlite3_column_type(*rows, 0) != SQLITE_TEXT) {
            why = "a key that is not text";
            return Check::Damaged;
        }
        const sqlite3_int64 value = sqlite3_column_int64(*rows, 1);
        if (sqlite3_column_type(*rows, 1) != SQLITE_INTEGER ||
            value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max()) {
            why = "a value that is not a 32-bit integer";
            return Check::Damaged;
        }
        auto [at, is_new] = out.try_emplace(text_of(*rows, 0));
        if (!is_new) {
            why = "a key saved twice";
            return Check::Damaged;
        }
        at->second.value = static_cast<int32_t>(value);
    }
    if (rc != SQLITE_DONE) return failed(db, rc, why);
    return Check::Ok;
}

sqlite3* open_connection(const std::string& name, int flags, std::string& why) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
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

// Best effort for a game that may not write: show the player their values all the same.
template <typename Map>
void read_without_writing(const std::string& path, Map& out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) return;
    // Without a journal beside it the file is whole on its own; reading it as immutable keeps
    // SQLite from creating a journal and an index next to a file it may not touch.
    std::error_code error;
    const bool whole = std::filesystem::symlink_status(path + "-wal", error).type() ==
                       std::filesystem::file_type::not_found;
    std::string why;
    sqlite3* db = open_connection(file_uri(path) + (whole ? "?immutable=1" : ""),
                                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, why);
    Map loaded;
    if (db && read_file(db, loaded, why) == Check::Ok) {
        out = std::move(loaded);
    } else {
        log().info(std::string(kPrefix) + "could not read " + path + " either (" + why +
                   "); starting empty");
    }
    sqlite3_close(db);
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
    constexpr int kReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = open_connection(path, kReadWrite, why);
    // SQLite quietly falls back to reading when the file may not be written.
    if (db && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        db = nullptr;
        why = "the file is read-only";
    }
    Check check = db ? read_file(db, loaded, why) : Check::Failed;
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
        db = open_connection(path, kReadWrite, why);
        check = db && read_file(db, loaded, why) == Check::Ok ? Check::Ok : Check::Failed;
    }
    if (check == Check::Failed) {
        error_no_saving("cannot open " + path + " (" + why + ")");
        sqlite3_close(db);
        db = nullptr;
        read_without_writing(path, values_);
    } else if (!prepare_writes(db, why)) {
        error_no_saving("cannot write " + path + " (" + why + ")");
        values_ = std::move(loaded);
    } else {
        db_ = db;
        values_ = std::move(loaded);
        log().info(head + std::to_string(values_.size()) + " values from " + path);
        return true;
    }
    sqlite3_close(db);
    release_file();
    return false;
}

bool SavedValues::prepare_writes(sqlite3* db, std::string& why) {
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
    return true;
}

void SavedValues::release_file() {
    for (sqlite3_stmt** stmt : {&begin_, &upsert_, &commit_, &rollback_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

void SavedValues::close() {
    if (db_) commit();
    release_file();
    values_.clear();
    pending_.clear();
    path_.clear();
    failing_ = false;
}

void SavedValues::open_in_memory() { close(); }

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
    if (pending_.empty()) return true;
    std::string why;
    if (db_ && !write_pending(why)) {
        if (!failing_) {
            log().error(std::string(kPrefix) + "could not save to " + path_ + " (" + why +
                        "); keeping the values and trying again every frame");
        }
        failing_ = true;
        return false;
    }
    if (failing_) log().info(std::string(kPrefix) + "saving to " + path_ + " works again");
    failing_ = false;
    for (Map::value_type* entry : pending_) entry->second.pending = false;
    pending_.clear();
    return true;
}

bool SavedValues::write_pending(std::string& why) {
    int rc = step_once(begin_);
    for (std::size_t i = 0; rc == SQLITE_DONE && i < pending_.size(); ++i) {
        const std::string& key = pending_[i]->first;
        // The key lives in its map node until the store closes, so SQLite need not copy it.
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 2, pending_[i]->second.value);
        rc = step_once(upsert_);
    }
    if (rc == SQLITE_DONE) rc = step_once(commit_);
    if (rc == SQLITE_DONE) return true;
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
