// The SQLite owners of the site store: each is move-only, a move hands over the handle (or the duty to
// roll back) and leaves nothing to release behind, and a transaction rolls back unless committed.
#include "storage/sqlite_handles.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace zorviftp::storage::detail;
using zorviftp::testing::TempFolder;

template <typename T>
constexpr bool kMoveOnly = !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> &&
                           std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T> &&
                           std::is_nothrow_destructible_v<T>;
static_assert(kMoveOnly<SqliteDatabase>);
static_assert(kMoveOnly<SqliteStatement>);
static_assert(kMoveOnly<SqliteTransaction>);

int rowCount(SqliteDatabase& database) {
    SqliteStatement count(database, "SELECT COUNT(*) FROM t");
    return count.step() == StepResult::Row ? count.intColumn(0) : -1;
}

bool insertRow(SqliteDatabase& database, int value) {
    SqliteStatement insert(database, "INSERT INTO t (v) VALUES (?)");
    return insert.bindInt(1, value) && insert.step() == StepResult::Done;
}

class SqliteHandlesTest : public ::testing::Test {
protected:
    SqliteDatabase openWithTable(const std::string& name) {
        SqliteDatabase database(folder_.file(name));
        EXPECT_TRUE(database.execute("CREATE TABLE t (v INTEGER NOT NULL)")) << database.lastError();
        return database; // moved out
    }

    TempFolder folder_{"zorviftp-sqlite"};
};

// Begun here, handed to the caller: the moved-from guard inside must not roll back on its way out.
SqliteTransaction beginOn(SqliteDatabase& database) {
    SqliteTransaction transaction(database);
    return transaction;
}

TEST_F(SqliteHandlesTest, AMovedDatabaseKeepsItsConnectionAndTheOldOwnerHoldsNone) {
    SqliteDatabase first = openWithTable("a.db");
    ASSERT_TRUE(first.isOpen());
    SqliteDatabase second(std::move(first));
    EXPECT_FALSE(first.isOpen()); // NOLINT(bugprone-use-after-move): what a move leaves is the point
    EXPECT_FALSE(first.execute("SELECT 1"));
    ASSERT_TRUE(insertRow(second, 1));
    EXPECT_EQ(rowCount(second), 1);
}

TEST_F(SqliteHandlesTest, AReturnedTransactionStillRollsBackUnlessCommitted) {
    SqliteDatabase database = openWithTable("a.db");
    {
        SqliteTransaction transaction = beginOn(database);
        ASSERT_TRUE(transaction.isActive());
        ASSERT_TRUE(insertRow(database, 1));
    }
    EXPECT_EQ(rowCount(database), 0);

    SqliteTransaction transaction = beginOn(database);
    ASSERT_TRUE(insertRow(database, 2));
    ASSERT_TRUE(transaction.commit());
    EXPECT_FALSE(transaction.isActive());
    EXPECT_EQ(rowCount(database), 1);
}

TEST_F(SqliteHandlesTest, MovingATransactionOverAnotherRollsTheOtherBack) {
    SqliteDatabase left = openWithTable("left.db");
    SqliteDatabase right = openWithTable("right.db");
    SqliteTransaction kept(left);
    ASSERT_TRUE(insertRow(left, 1));
    SqliteTransaction incoming(right);
    ASSERT_TRUE(insertRow(right, 2));

    kept = std::move(incoming);
    EXPECT_EQ(rowCount(left), 0);      // rolled back by the assignment
    EXPECT_FALSE(incoming.isActive()); // NOLINT(bugprone-use-after-move)
    ASSERT_TRUE(kept.commit());
    EXPECT_EQ(rowCount(right), 1);
}

TEST_F(SqliteHandlesTest, StatementsKeptInAGrowingListStayPreparedAndUsable) {
    SqliteDatabase database = openWithTable("a.db");
    std::vector<SqliteStatement> inserts;
    for (int i = 0; i < 20; ++i) {
        inserts.emplace_back(database, "INSERT INTO t (v) VALUES (?)"); // the list reallocates
    }
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(inserts[static_cast<std::size_t>(i)].bindInt(1, i));
        ASSERT_EQ(inserts[static_cast<std::size_t>(i)].step(), StepResult::Done);
    }
    EXPECT_EQ(rowCount(database), 20);

    SqliteStatement moved = std::move(inserts.front());
    EXPECT_FALSE(inserts.front().isPrepared());
    EXPECT_EQ(inserts.front().step(), StepResult::Error);
    EXPECT_TRUE(moved.isPrepared());
    inserts.clear(); // finalises every statement, so the database closes cleanly below
}

TEST_F(SqliteHandlesTest, AStatementThatDoesNotPrepareIsAFailureNotACrash) {
    SqliteDatabase database = openWithTable("a.db");
    SqliteStatement broken(database, "SELECT FROM nowhere");
    EXPECT_FALSE(broken.isPrepared());
    EXPECT_FALSE(broken.bindInt(1, 1));
    EXPECT_EQ(broken.step(), StepResult::Error);
    EXPECT_EQ(broken.textColumn(0), "");
}

} // namespace
