/*
 * Exercises the db layer on temporary files. Pool opens a file and hands out leases on Connection
 * objects, Connection binds parameters for execute and query, and Row decodes columns by name or
 * position. The fixture creates a parent table and an item table that can trigger foreign key,
 * CHECK and NOT NULL failures and hold every storage class. The tests cover value round trips, the
 * exact texts SqlError carries, pool waits and timeouts, nested transactions, kept statements
 * across a schema change, and concurrent writers. Each display text is "Database error: " plus the
 * layer's own text, and the cases compare both parts.
 */
#include "profile/db/database.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace k5::db {
namespace {

// Each test gets a fresh directory and pool. item.parent_id references parent.id, "one" only
// admits 1, and the remaining columns cover REAL, BLOB and BOOLEAN.
class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest() {
        pool = Pool::open(tmp / "test.db");
        pool->execute_script(
            "CREATE TABLE parent (id TEXT PRIMARY KEY);"
            "CREATE TABLE item (id INTEGER PRIMARY KEY, parent_id TEXT REFERENCES parent(id), name TEXT NOT NULL,"
            " one INTEGER CHECK (one = 1), amount REAL, data BLOB, flag BOOLEAN)");
    }

    // Declared before pool, so it is built first and destroyed last, after the pool has released
    // the file.
    test::TempDir tmp;
    std::shared_ptr<Pool> pool;
};

TEST_F(DatabaseTest, ValuesRoundTripThroughBoundParameters) {
    Blob bytes{0, 1, 2, 255};
    std::optional<std::string> none;
    // The name contains quotes and SQL text; it must come back byte for byte, which only happens
    // when it is bound as a value. The empty optional binds as NULL.
    pool->execute("INSERT INTO item (id, name, amount, data, flag, parent_id) VALUES (?, ?, ?, ?, ?, ?)", 7,
                  std::string("a'b\"; DROP TABLE item; --"), 2.5, bytes, true, none);
    // 1 << 40 does not fit in 32 bits, so this checks 64-bit binding and reading. The
    // optional<bool>(false) must store as 0.
    pool->execute("INSERT INTO item (id, name, data, flag) VALUES (?, ?, ?, ?)", std::int64_t{1} << 40, "ünï", Blob{},
                  std::optional<bool>(false));

    Row r = pool->query_one("SELECT * FROM item WHERE id = ?", 7);
    EXPECT_EQ(r.get<std::string>("name"), "a'b\"; DROP TABLE item; --");
    EXPECT_EQ(r.get<double>("amount"), 2.5);
    EXPECT_EQ(r.get<Blob>("data"), bytes);
    EXPECT_TRUE(r.get<bool>("flag"));
    EXPECT_EQ(r.get<std::optional<std::string>>("parent_id"), std::nullopt);
    EXPECT_TRUE(r.is_null("parent_id"));
    // Position 0 is id in SELECT *.
    EXPECT_EQ(r.get<int>(std::size_t{0}), 7);

    Row big = pool->query_one("SELECT id, name, data, flag FROM item WHERE id <> 7");
    EXPECT_EQ(big.get<std::int64_t>("id"), std::int64_t{1} << 40);
    EXPECT_EQ(big.get<std::string>("name"), "ünï");
    EXPECT_EQ(big.get<Blob>("data"), Blob{});
    EXPECT_FALSE(big.get<bool>("flag"));
    // Text reads as its bytes when bytes are asked for.
    EXPECT_EQ(big.get<Blob>("name"), Blob({0xc3, 0xbc, 'n', 0xc3, 0xaf}));

    EXPECT_EQ(pool->query_scalar<std::int64_t>("SELECT COUNT(*) FROM item"), 2);
    EXPECT_EQ(pool->query("SELECT * FROM item ORDER BY id").size(), 2u);
    EXPECT_FALSE(pool->query_optional("SELECT * FROM item WHERE id = ?", 99).has_value());
    // Both ids (7 and 2^40) exceed 0, so rows_affected is 2.
    ExecResult ex = pool->execute("UPDATE item SET name = ? WHERE id > ?", "x", 0);
    EXPECT_EQ(ex.rows_affected, 2);
}

TEST_F(DatabaseTest, FailuresCarryTheSqlLayersTexts) {
    pool->execute("INSERT INTO parent (id) VALUES ('p')");
    // one and amount are stored as NULL so later cases can decode a NULL. The CHECK (one = 1) lets
    // NULL through because it does not evaluate to false.
    pool->execute("INSERT INTO item (id, name, one, amount) VALUES (1, 'n', NULL, NULL)");
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string text;
    };
    std::vector<Case> cases = {
        {"foreign key", [&] { pool->execute("INSERT INTO item (name, parent_id) VALUES ('n', ?)", "nope"); },
         "error returned from database: (code: 787) FOREIGN KEY constraint failed"},
        {"check", [&] { pool->execute("INSERT INTO item (name, one) VALUES ('n', 2)"); },
         "error returned from database: (code: 275) CHECK constraint failed: one = 1"},
        {"not null", [&] { pool->execute("INSERT INTO item (name) VALUES (?)", null); },
         "error returned from database: (code: 1299) NOT NULL constraint failed: item.name"},
        {"primary key", [&] { pool->execute("INSERT INTO parent (id) VALUES ('p')"); },
         "error returned from database: (code: 1555) UNIQUE constraint failed: parent.id"},
        {"syntax", [&] { pool->query("SELEC 1"); },
         "error returned from database: (code: 1) near \"SELEC\": syntax error"},
        {"no row", [&] { pool->query_one("SELECT * FROM item WHERE id = ?", 42); },
         "no rows returned by a query that expected to return at least one row"},
        {"null into text", [&] { pool->query_one("SELECT one FROM item").get<std::string>("one"); },
         "error occurred while decoding column \"one\": unexpected null; try decoding as an `Option`"},
        {"text into integer", [&] { pool->query_one("SELECT name FROM item").get<std::int64_t>("name"); },
         "error occurred while decoding column \"name\": mismatched types; expected INTEGER, found TEXT"},
        {"out of range", [&] { pool->query_one("SELECT 70000 AS port").get<std::uint16_t>("port"); },
         "error occurred while decoding column \"port\": out of range integral type conversion attempted"},
        {"by position", [&] { pool->query_one("SELECT 'x'").get<bool>(std::size_t{0}); },
         "error occurred while decoding column 0: mismatched types; expected BOOLEAN, found TEXT"},
        {"unknown column", [&] { pool->query_one("SELECT name FROM item").get<std::string>("nome"); },
         "no column found for name: nome"},
        {"os error", [] { throw SqlError::io(13); },
         "error communicating with database: Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // error_text returns what the callable threw as display text; each must be the prefix plus
        // the layer's text exactly.
        EXPECT_EQ(test::error_text(c.run), "Database error: " + c.text);
    }
    try {
        // Repeats the foreign-key failure outside error_text so that code(), is_constraint() and
        // kind() can be read from the SqlError itself.
        pool->execute("INSERT INTO item (name, parent_id) VALUES ('n', 'nope')");
    } catch (const SqlError& e) {
        EXPECT_EQ(e.code(), 787);
        EXPECT_TRUE(e.is_constraint());
        EXPECT_EQ(e.kind(), ErrorKind::Database);
    }
}

TEST_F(DatabaseTest, PoolWaitsForAFreeConnectionAndTimesOut) {
    // Five connections with a 50 ms acquire bound: the five can all be leased, and a sixth acquire
    // times out quickly.
    auto small = Pool::open(tmp / "small.db",
                            PoolOptions{.max_connections = 5, .acquire_timeout = std::chrono::milliseconds(50)});
    std::vector<Pool::Lease> held;
    for (int i = 0; i < 5; ++i) held.push_back(small->acquire());
    // Every connection has foreign keys on and the write-ahead log.
    for (auto& c : held) {
        // Read on each held connection, so every one of the five was opened with these settings,
        // not just the first.
        EXPECT_EQ(c->query_scalar<int>("PRAGMA foreign_keys"), 1);
        EXPECT_EQ(c->query_scalar<std::string>("PRAGMA journal_mode"), "wal");
    }
    // All five are held, so acquire waits the 50 ms and throws.
    EXPECT_EQ(test::error_text([&] { small->acquire(); }),
              "Database error: pool timed out while waiting for an open connection");

    // Popping a lease on another thread hands its connection back. After join, one connection is
    // free, so the pool's own query gets it without waiting.
    std::thread giver([&] { held.pop_back(); });
    giver.join();
    EXPECT_EQ(small->query_scalar<int>("SELECT 1"), 1);
}

TEST_F(DatabaseTest, TransactionsCommitOrRollBackWhole) {
    pool->transaction([](Connection& tx) {
        tx.execute("INSERT INTO parent (id) VALUES ('a')");
        tx.execute("INSERT INTO parent (id) VALUES ('b')");
    });
    EXPECT_THROW(pool->transaction([](Connection& tx) {
        tx.execute("INSERT INTO parent (id) VALUES ('c')");
        tx.execute("INSERT INTO parent (id) VALUES ('a')");  // duplicate: the whole transaction goes
    }),
                 SqlError);
    // The inner throw undoes only 'e'. The outer transaction goes on, counts a, b and d, commits,
    // and returns its lambda's value through transaction().
    int inner = pool->transaction([](Connection& tx) {
        tx.execute("INSERT INTO parent (id) VALUES ('d')");
        EXPECT_THROW(tx.transaction([](Connection& in) {
            in.execute("INSERT INTO parent (id) VALUES ('e')");
            throw std::runtime_error("abandon the inner part");
        }),
                     std::runtime_error);
        return tx.query_scalar<int>("SELECT COUNT(*) FROM parent");
    });
    EXPECT_EQ(inner, 3);
    std::vector<std::string> ids;
    for (const Row& r : pool->query("SELECT id FROM parent ORDER BY id")) ids.push_back(r.get<std::string>("id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "d"}));

    // A lease given back inside an open transaction is rolled back before anyone else gets it.
    {
        // Opens a transaction by hand and leaves the scope without COMMIT or ROLLBACK, so the
        // lease goes back with it still open.
        auto c = pool->acquire();
        c->execute_script("BEGIN");
        c->execute("INSERT INTO parent (id) VALUES ('left-open')");
    }
    // The insert was undone when the lease was returned, so the pool's next connection sees no
    // row.
    EXPECT_EQ(pool->query_scalar<int>("SELECT COUNT(*) FROM parent WHERE id = 'left-open'"), 0);
}

// Statements are kept for the next call with the same text: a kept one must read the columns a schema change
// gives it, hold no read open once its call is done, and go before the connection closes.
TEST_F(DatabaseTest, KeptStatementsFollowTheSchemaAndHoldNothingOpen) {
    // One lease, so every call below runs on the same connection and can reuse its kept
    // statements.
    auto c = pool->acquire();
    c->execute("INSERT INTO parent (id) VALUES ('a')");
    c->execute("INSERT INTO parent (id) VALUES ('b')");
    EXPECT_EQ(c->query_one("SELECT * FROM parent ORDER BY id").columns(), std::vector<std::string>{"id"});
    c->execute_script("ALTER TABLE parent ADD COLUMN label TEXT DEFAULT 'new'");
    // Same text as before the ALTER: the reused statement must now report label and read its
    // default 'new' for the existing rows.
    Row row = c->query_one("SELECT * FROM parent ORDER BY id");
    EXPECT_EQ(row.get<std::string>("label"), "new");

    // A first row read from two leaves no statement running: dropping the table would otherwise be refused
    // as locked.
    EXPECT_TRUE(c->query_optional("SELECT id FROM item UNION SELECT id FROM parent"));
    // Both drops succeed only if the UNION query above finished its statement after taking the
    // first row.
    EXPECT_NO_THROW(c->execute_script("DROP TABLE item; DROP TABLE parent"));
    // With the table gone, a kept statement for this text must not run against the old schema; the
    // query fails.
    EXPECT_THROW(c->query("SELECT * FROM parent"), SqlError);
}

// Ten threads each write 30 times on the shared pool. Odd iterations run a count-then-insert
// transaction, even ones a single insert. Any exception counts as a failure, so a writer that
// meets a busy database must wait, and all 10 × 30 = 300 rows must land.
TEST_F(DatabaseTest, ConcurrentWritersWaitInsteadOfFailing) {
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 10; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                try {
                    if (i % 2) {
                        pool->transaction([&](Connection& tx) {
                            auto n = tx.query_scalar<std::int64_t>("SELECT COUNT(*) FROM item");
                            tx.execute("INSERT INTO item (name, amount) VALUES (?, ?)", "t" + std::to_string(t), n);
                        });
                    } else {
                        pool->execute("INSERT INTO item (name) VALUES (?)", "plain");
                    }
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                    ++failures;
                }
            }
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pool->query_scalar<int>("SELECT COUNT(*) FROM item"), 300);
}

// Neither file can be opened as a database, and detail() gives the layer's text without the
// "Database error: " prefix.
TEST(DatabaseOpen, UnusableFilesFailWithTheDatabaseText) {
    test::TempDir tmp;
    { std::ofstream(tmp / "blocker") << "x"; }
    // 4096 bytes of 'g' fill the place of a database header, so opening fails with code 26.
    std::ofstream(tmp / "garbage.db") << std::string(4096, 'g');
    struct Case {
        std::filesystem::path file;
        std::string text;
    } cases[] = {
        {tmp / "blocker" / "a.db", "error returned from database: (code: 14) unable to open database file"},
        {tmp / "garbage.db", "error returned from database: (code: 26) file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        try {
            Pool::open(c.file);
            // Reached only if open did not throw.
            ADD_FAILURE() << "opened";
        } catch (const SqlError& e) {
            EXPECT_EQ(e.detail(), c.text);
        }
    }
}

}  // namespace
}  // namespace k5::db
