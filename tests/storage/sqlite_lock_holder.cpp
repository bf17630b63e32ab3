// Test helper: opens the SQLite database named on the command line, takes its write lock with
// "BEGIN IMMEDIATE TRANSACTION", optionally runs one statement inside that transaction, prints "locked"
// and holds the lock until its standard input closes; then rolls back. Prints "failed" and exits 1 when the
// lock cannot be taken.
#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DATABASE [STATEMENT]\n", argv[0]);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK ||
        (argc == 3 && sqlite3_exec(db, argv[2], nullptr, nullptr, nullptr) != SQLITE_OK)) {
        std::printf("failed %s\n", db != nullptr ? sqlite3_errmsg(db) : "");
        std::fflush(stdout);
        sqlite3_close(db);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
