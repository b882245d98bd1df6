// What only the server engine has to answer: which databases it takes, a
// server's failure in the server's words, passwords kept out of every text,
// the read bracket's batched loads, another desktop's write bracket, and a
// lost connection.
#include <support/EngineTesting.h>
#include <support/RecordTesting.h>

#include <host/records/CompanyFile.h>
#include <host/records/CompanyFileAdmission.h>
#include <host/records/Transactions.h>
#include <host/records/postgres/ServerCodes.h>
#include <host/records/postgres/ServerConnection.h>
#include <host/records/postgres/ServerLocation.h>

#include <Records/DMUSRRole.h>
#include <Records/DMUSRRoleAction.h>

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include <string>

namespace {

using Host::detail::ServerCode;
using PMTest::QueryElsewhere;

class ServerEngineTest : public PMTest::EngineTest {
protected:
    // The tables of the test database, by name.
    std::string Tables() const {
        return QueryElsewhere(Location(), "SELECT coalesce(string_agg(relname, ' ' ORDER BY "
                                          "relname), '') FROM pg_class WHERE relnamespace = "
                                          "'public'::regnamespace AND relkind = 'r'");
    }
    // The next transaction id the server will give: unchanged when nothing
    // was written in between.
    std::string NextTransactionId() const {
        return QueryElsewhere(Location(), "SELECT pg_snapshot_xmax(pg_current_snapshot())");
    }
    // A company whose tables hold nothing yet, closed.
    void MakeEmptyCompany() {
        ASSERT_TRUE(Host::CreateCompanyFile(Location()).ok);
        PMTest::Query("SELECT 1"); // the first statement makes the tables
        Host::CloseCompanyFile();
    }
};

Util::Status AddRole(long id, char const* name = "") {
    DMUSRRole role;
    role.SetRoleId(id);
    role.SetName(name);
    return role.Add(nullptr);
}

std::string LoadRole(long id) {
    return PMTest::StatusText(DMUSRRole().Load(id, nullptr));
}

// The password leaves a location shown, and any text from the server;
// nothing else does.
TEST(ServerLocationTest, PasswordsAreMaskedInLocationsAndScrubbedFromTexts) {
    std::pair<char const*, char const*> const locations[] = {
        {"postgresql://ann:s3cret@db.office/books", "postgresql://ann:***@db.office/books"},
        {"postgres://ann:p%40ss@db/books?sslmode=require&password=other",
         "postgres://ann:***@db/books?sslmode=require&password=***"},
        {"postgresql:///books?host=/run/s3cret&password=s3cret",
         "postgresql:///books?host=/run/***&password=***"},
        {"postgresql://ann@db:5433/books", "postgresql://ann@db:5433/books"},
        {"/home/ann:s3cret@books.pmco", "/home/ann:s3cret@books.pmco"},
    };
    for (auto const& location : locations) {
        EXPECT_EQ(Host::MaskedLocation(location.first), location.second);
    }
    EXPECT_FALSE(Host::IsServerLocation("/home/ann/postgresql://books.pmco"));
    EXPECT_EQ(Host::ScrubSecret("no p@ss, nor p%40ss", "postgres://ann:p%40ss@db/x"),
              "no ***, nor ***");
    // A server that cannot be reached: the libpq text names the socket path.
    Host::CompanyFileResult open =
        Host::OpenCompanyFile("postgresql://ann:s3cret@/books?host=/nonexistent/s3cret&port=1");
    EXPECT_EQ(open.message.find("s3cret"), std::string::npos) << open.message;
    EXPECT_EQ(open.message.rfind("Cannot open company database 'postgresql://ann:***@/books?host="
                                 "/nonexistent/***&port=1': it cannot be reached: the connection "
                                 "to the server failed (SQLSTATE 08001: ",
                                 0),
              0u)
        << open.message;
}

// Each case sets the database up, then creates or opens a company in it:
// refused, saying why, with nothing written.
TEST_P(ServerEngineTest, ADatabaseIsCreatedOnlyEmptyAndOpenedOnlyAsACompanyOfThisSchema) {
    std::string const newer = std::to_string(Host::detail::kSchemaVersion + 1);
    struct Case {
        bool company;      // a company's tables first
        std::string setup; // then this
        bool create;       // create, or open
        std::string reason;
    } const cases[] = {
        {false, "", false, "the database is empty: it holds no company"},
        {false, "CREATE TABLE ledger (id INT)", true, "the database is not empty: it holds ledger"},
        {false,
         "CREATE VIEW a AS SELECT 1; CREATE VIEW b AS SELECT 1; CREATE VIEW c AS SELECT 1; "
         "CREATE TABLE d (id INT); CREATE TABLE e (id INT)",
         true, "the database is not empty: it holds a, b, c and 2 more"},
        {false, "CREATE TABLE ledger (id INT)", false,
         "it is not a company database: it holds ledger but no company_metadata table"},
        {true, "UPDATE company_metadata SET value = 305419896 WHERE name = 'application_id'", false,
         "it is not a company database: its application id is 0x12345678, not 0x504D4346"},
        {true, "UPDATE company_metadata SET value = " + newer + " WHERE name = 'schema_version'",
         false,
         "its schema version " + newer + " is newer than the version " +
             std::to_string(Host::detail::kSchemaVersion) + " that this host knows"},
        {true, "ALTER TABLE roles DROP COLUMN description", false,
         "its tables are not those of a company database: the server reported SQLSTATE 42703: "
         "column \"description\" does not exist"},
    };
    for (Case const& test : cases) {
        PMTest::EmptyServerDatabase(Location());
        if (test.company) {
            MakeEmptyCompany();
        }
        QueryElsewhere(Location(), test.setup.empty() ? "SELECT 1" : test.setup);
        std::string const before = Tables() + " " + NextTransactionId();
        Host::CompanyFileResult result =
            test.create ? Host::CreateCompanyFile(Location()) : Host::OpenCompanyFile(Location());
        EXPECT_EQ(result.message, std::string("Cannot ") + (test.create ? "create" : "open") +
                                      " company database '" + Host::MaskedLocation(Location()) +
                                      "': " + test.reason + ".");
        EXPECT_FALSE(Host::IsCompanyFileOpen());
        EXPECT_EQ(Tables() + " " + NextTransactionId(), before) << test.reason;
    }
}

// A create makes the tables in the first transaction: with the first change,
// or else alone before the first record operation; a close before leaves the
// database empty.
TEST_P(ServerEngineTest, TheTablesComeWithTheFirstTransactionAndNotWithoutIt) {
    std::string const all = "change_history company_metadata entitlements host_counters "
                            "role_actions roles user_roles users";
    ASSERT_TRUE(Host::CreateCompanyFile(Location()).ok);
    {
        Host::WriteTransaction abandoned;
        ASSERT_TRUE(AddRole(1).Succeeded());
    }
    Host::CloseCompanyFile();
    EXPECT_EQ(Tables(), "");
    ASSERT_TRUE(Host::CreateCompanyFile(Location()).ok);
    {
        Host::WriteTransaction change;
        ASSERT_TRUE(AddRole(1).Succeeded());
        EXPECT_EQ(Tables(), "");
        EXPECT_EQ(change.Commit(), Host::kBracketOk);
    }
    EXPECT_EQ(Tables() + " / " + QueryElsewhere(Location(), "SELECT role_id FROM roles"),
              all + " / 1");
    EXPECT_EQ(QueryElsewhere(Location(), "SELECT value FROM company_metadata ORDER BY name"),
              "1347240774; " + std::to_string(Host::detail::kSchemaVersion));
    Host::CloseCompanyFile();
    PMTest::EmptyServerDatabase(Location());
    ASSERT_TRUE(Host::CreateCompanyFile(Location()).ok);
    EXPECT_EQ(LoadRole(1), "ok 6042");
    EXPECT_EQ(Tables(), all);
}

// A failure carries the server's SQLSTATE and text; inside a write bracket it
// gives up the whole bracket. A lost connection fails the operation in
// flight, and the next one connects again.
TEST_P(ServerEngineTest, AServerFailureIsInTheServersWordsAndTheNextOperationReconnects) {
    ASSERT_TRUE(Host::CreateCompanyFile(Location()).ok);
    long const invalid = ServerCode("22021");
    EXPECT_EQ(AddRole(1, "\xff").GetStatusCode(), invalid);
    EXPECT_EQ(Host::DescribeWriteFailure(invalid),
              "the server reported SQLSTATE 22021: invalid byte sequence for encoding \"UTF8\": "
              "0xff");
    {
        Host::WriteTransaction change;
        ASSERT_TRUE(AddRole(2).Succeeded());
        EXPECT_EQ(AddRole(3, "\xff").GetStatusCode(), invalid);
        EXPECT_EQ(AddRole(4).GetStatusCode(), invalid);
        EXPECT_EQ(change.Commit(), invalid);
    }
    EXPECT_EQ(QueryElsewhere(Location(), "SELECT count(*) FROM roles"), "0");
    QueryElsewhere(Location(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                               "application_name = 'pm_host'");
    EXPECT_EQ(LoadRole(5), "failed " + std::to_string(ServerCode("08006")));
    EXPECT_EQ(LoadRole(5), "ok 6042");
}

// Inside a read bracket the loads of a table, or of one role's masks, cost
// one statement, and answer what key-by-key loads answer.
TEST_P(ServerEngineTest, AReadBracketAnswersLoadsFromOneFetchPerTableOrRole) {
    ASSERT_TRUE(Host::CreateCompanyFile(Location()).ok);
    PMTest::Query("INSERT INTO roles SELECT r, 0, 1, 'R' || r, '' FROM generate_series(1, 3) r; "
                  "INSERT INTO role_actions SELECT r, e, r * e FROM generate_series(1, 2) r, "
                  "generate_series(1, 50) e");
    auto loadAll = [] {
        std::string answers;
        DMUSRRoleAction mask;
        long sum = 0;
        for (long role = 1; role <= 2; ++role) {
            for (long entitlement = 0; entitlement <= 50; ++entitlement) {
                Util::Status status = mask.Load(role, entitlement, nullptr);
                sum += status.GetStatusCode() == 0 ? mask.GetActionType() : 1000;
            }
        }
        for (long role = 1; role <= 4; ++role) {
            answers += LoadRole(role) + ", ";
        }
        return answers + std::to_string(sum);
    };
    auto sent = [] { return Host::detail::OpenServerConnection()->StatementsSent(); };
    long const start = sent();
    std::string const keyByKey = loadAll();
    long const middle = sent();
    std::string const bracketed = [&] {
        Host::ReadTransaction reads;
        return loadAll();
    }();
    EXPECT_EQ(bracketed, keyByKey);
    EXPECT_EQ(keyByKey, "ok 0, ok 0, ok 0, ok 6042, 5825");
    // BEGIN, one fetch per role's masks, one of the roles, COMMIT.
    EXPECT_EQ(std::to_string(middle - start) + " " + std::to_string(sent() - middle), "106 5");
}

// A snapshot is one transaction rolled back at close: it sees the database
// as it was when opened, and its own writes, which no one else ever sees.
TEST_P(ServerEngineTest, ASnapshotSeesOneCommitAndWritesOnlyForItself) {
    MakeEmptyCompany();
    ASSERT_TRUE(Host::OpenCompanyFileSnapshot(Location()).ok);
    EXPECT_TRUE(Host::IsCompanyFileSnapshot());
    EXPECT_EQ(LoadRole(1), "ok 6042");
    QueryElsewhere(Location(), "INSERT INTO roles VALUES (1, 0, 1, 'A', '')");
    {
        Host::WriteTransaction change;
        ASSERT_TRUE(AddRole(2).Succeeded());
        EXPECT_EQ(change.Commit(), Host::kBracketOk);
    }
    EXPECT_EQ(LoadRole(1) + " " + LoadRole(2), "ok 6042 ok 0");
    Host::CloseCompanyFile();
    EXPECT_EQ(QueryElsewhere(Location(), "SELECT role_id FROM roles"), "1");
}

// Another desktop's write bracket holds the company: a bracket waits for the
// busy timeout, then fails as busy, in words.
TEST_P(ServerEngineTest, AWriteBracketWaitsForAnotherDesktopsAndThenFailsAsBusy) {
    struct ShortTimeout {
        ShortTimeout() { Host::SetCompanyFileBusyTimeout(100); }
        ~ShortTimeout() { Host::SetCompanyFileBusyTimeout(5000); }
    } shortTimeout;
    ASSERT_TRUE(Host::CreateCompanyFile(Location()).ok);
    pqxx::connection other(Location());
    pqxx::nontransaction desk(other);
    desk.exec("SELECT pg_advisory_lock(" + std::to_string(Host::detail::kApplicationId) + ")");
    {
        Host::WriteTransaction change;
        EXPECT_EQ(change.BeginResult(), ServerCode("55P03"));
        EXPECT_EQ(Host::DescribeWriteFailure(change.BeginResult()),
                  "another program is writing this company database; try again (SQLSTATE 55P03: "
                  "canceling statement due to lock timeout)");
    }
    desk.exec("SELECT pg_advisory_unlock_all()");
    Host::WriteTransaction change;
    EXPECT_EQ(change.BeginResult(), Host::kBracketOk);
}

INSTANTIATE_TEST_SUITE_P(Server, ServerEngineTest, ::testing::Values(PMTest::EngineKind::kServer),
                         PMTest::EngineName);

} // namespace
