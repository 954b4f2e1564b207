// Straight to SQLite, past the store and its lock: for tests that build odd save files or meddle
// with one while the game has it open.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace sky::testing {

inline void run_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

}  // namespace sky::testing
