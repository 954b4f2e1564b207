// The saved-values store: signed 32-bit integers by exact text key, kept between runs.
// Depends on SQLite (one file, WAL journal) and the log. Reads come from memory; writes land in
// memory at once and reach the file in one transaction per commit(), called at the end of a frame.
// It does not know what the keys mean, is not thread-safe (game thread only), and never shares its
// file with a second running game: that one plays on without saving. It runs no trigger or view
// that a file may carry, and never writes to a file of a later format than its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sky {

class SavedValues {
public:
    using WriteListener = std::function<void(std::string_view key, int32_t value)>;

    SavedValues() = default;
    ~SavedValues();  // closes, so what is pending still lands
    SavedValues(const SavedValues&) = delete;
    SavedValues& operator=(const SavedValues&) = delete;

    // The file format this game writes (the file's user_version); a later one is only read.
    static constexpr int kFormat = 1;
    // Larger files are not taken for a save (one holds a few KB).
    static constexpr long long kMaxFileBytes = 64ll << 20;

    // Loads every value from the file, creating it and its folders if needed; a damaged file is
    // moved aside and play starts fresh; bad rows are dropped (a copy of the file is kept beside
    // it). false = playing without saving, on whatever could be read (the log says why).
    bool open(const std::string& path);
    // Makes a last attempt at what is pending and closes the file; the store is then empty and in
    // memory. false = changed values could not be saved and are lost (the log says how many).
    bool close();
    // An empty store that never touches the disk.
    void open_in_memory();

    // The value of key, 0 if it was never set. Never allocates.
    int32_t get(std::string_view key) const;
    // Every value held, by key in order (the replay's start and end state). Allocates.
    std::vector<std::pair<std::string, int32_t>> entries() const;
    // Sets key in memory at once; it reaches the file at the next commit.
    void set(std::string_view key, int32_t value);
    // Adds delta to key, wrapping around like 32-bit two's complement.
    void add(std::string_view key, int32_t delta);

    // Whether anything changed that is not in the file yet.
    bool has_pending() const { return !pending_.empty(); }
    // Writes everything changed since the last commit in one transaction. false = not saved:
    // the write failed (the values stay pending; the log is told once, and the file's log is
    // checkpointed so that the next commit can succeed) or the store plays without saving.
    bool commit();

    // false = values die with the process.
    bool is_persistent() const { return db_ != nullptr; }
    // What the player is to see about saving: "" while all is well, else one short line
    // ("Progress is not being saved", then for a few seconds "Progress is being saved again").
    std::string_view notice() const;
    // The file given to open (also when it could not be used); empty when in memory.
    const std::string& path() const { return path_; }
    // $XDG_DATA_HOME/skyrescue/saved-values.db, else ~/.local/share/skyrescue/saved-values.db.
    static std::string default_path();

    // Called on every set and add with the new value, changed or not (the trace listens).
    void set_write_listener(WriteListener listener) { listener_ = std::move(listener); }

private:
    struct Slot {
        int32_t value = 0;
        bool pending = false;
    };
    // Lets find() take a string_view without building a std::string.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };
    using Map = std::unordered_map<std::string, Slot, KeyHash, std::equal_to<>>;

    void mark_pending(Map::value_type& entry);
    bool write_pending(std::string& why, int& rc);
    bool prepare_writes(sqlite3* db, std::string& why);
    bool repair(sqlite3* db, const std::string& path, const std::string& copy, const Map& values,
                std::string& why);
    bool reopen();
    void drop_connection();  // statements and connection; the lock stays
    void release_file();

    Map values_;
    std::vector<Map::value_type*> pending_;  // nodes of values_; they never move or go away
    WriteListener listener_;
    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* version_ = nullptr;  // stamps kFormat on a file that has none yet
    int lock_fd_ = -1;
    bool failing_ = false;         // the last commit failed; said once, not every frame
    bool without_saving_ = false;  // a file was named but cannot be written
    int saved_again_frames_ = 0;   // commits left to show that saving works again
    int reopen_frames_ = 0;        // commits until the next try to open the file; 0 = none
    Map snapshot_;                 // what the file held when it was read without opening it
    std::string last_why_;         // why the last commit failed
};

// The process's one store.
SavedValues& saved_values();

}  // namespace sky
