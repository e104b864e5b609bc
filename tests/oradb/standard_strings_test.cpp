// Quoted values arrive as written in a database whose own setting reads a
// backslash in a quoted string as an escape (standard_conforming_strings off).

#include "platform/oradb/Database.h"
#include "platform/oradb/Pipeline.h"
#include "platform/oradb/SqlText.h"
#include "tests/support/OraFailure.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

using testsupport::failureOf;
using testsupport::TestDatabase;

namespace {

// Texts a worker may type that end a quoted value early when the server reads
// backslashes as escapes.
const QStringList kTexts{QStringLiteral("X\\',$$EVIL$$,0.01) --"), QStringLiteral("\\'"),
                         QStringLiteral("a\\"), QStringLiteral("\\\\'' OR true --")};

class StandardStrings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestDatabase& d = TestDatabase::instance();
        d.exec("DROP TABLE IF EXISTS ora_text; CREATE TABLE ora_text (k integer, v text)");
        d.setBackslashEscapes(true);
    }
    static void TearDownTestSuite() {
        TestDatabase& d = TestDatabase::instance();
        d.setBackslashEscapes(false);
        d.exec("DROP TABLE ora_text");
    }
    void SetUp() override {
        TestDatabase::instance().exec("TRUNCATE ora_text");
        db = testsupport::openSecondDatabase();
    }
    std::unique_ptr<oradb::Database> db;
};

TEST_F(StandardStrings, SessionKeepsThemOnAndEveryWayOfSendingAValueStoresItAsTyped) {
    testsupport::RawConnection plain;
    ASSERT_EQ(plain.scalar("SHOW standard_conforming_strings"), "off"); // what the database sets
    EXPECT_TRUE(db->standardStrings());
    EXPECT_EQ(db->CreateDynaset("SHOW standard_conforming_strings")->Fields(0).Text(), "on");

    for (const QString& t : kTexts) {
        SCOPED_TRACE(t.toStdString());
        db->ExecuteSQL("INSERT INTO ora_text VALUES (1, " + oradb::sqltext::quoteLiteral(t) + ")");
        db->Parameters().Add("V", t, oradb::ParamInput);
        db->ExecuteSQL("INSERT INTO ora_text VALUES (2, :V)");
        db->Parameters().Remove("V");
        oradb::Batch b(*db);
        b.Add("INSERT INTO ora_text VALUES (3, " + oradb::sqltext::quoteLiteral(t) + ")");
        b.AddPrepared("ora_text_put", "INSERT INTO ora_text VALUES (4, $1)", {t});
        b.Add("INSERT INTO ora_text VALUES (5, $1)", {t});
        b.Run();
        EXPECT_EQ(TestDatabase::instance().column("SELECT v FROM ora_text ORDER BY k"),
                  QStringList({t, t, t, t, t}));
        // A search for the text finds it and nothing else.
        EXPECT_EQ(db->CreateDynaset("SELECT k FROM ora_text WHERE v = " + oradb::sqltext::quoteLiteral(t))
                      ->RecordCount(),
                  5);
        TestDatabase::instance().exec("TRUNCATE ora_text");
    }
}

TEST_F(StandardStrings, SessionThatTurnedThemOffSendsNothing) {
    PQclear(PQexec(db->handle(), "SET standard_conforming_strings = off")); // past the interface
    ASSERT_FALSE(db->standardStrings());
    const QString insert = "INSERT INTO ora_text VALUES (1, " + oradb::sqltext::quoteLiteral(kTexts[0]) + ")";
    QString text;
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL(insert); }, &text), 20000);
    EXPECT_TRUE(text.contains("standard_conforming_strings")) << text.toStdString();
    EXPECT_EQ(db->LastServerErrText(), text);
    EXPECT_EQ(failureOf([&] { db->CreateDynaset("SELECT 1"); }), 20000);
    oradb::Batch b(*db);
    b.Add(insert);
    EXPECT_EQ(failureOf([&] { b.Run(); }), 20000);
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT count(*) FROM ora_text"), "0");
}

TEST_F(StandardStrings, AFunctionTurningThemOffInsideABatchChangesNoQuotedValue) {
    // A function (or a trigger) switches the setting off for the session or
    // only for its transaction; the server parses the statements behind it
    // in the same batch under the setting off, and no check before the batch
    // could see it.
    TestDatabase::instance().exec(
        "CREATE OR REPLACE FUNCTION ora_text_escapes(local boolean) RETURNS integer LANGUAGE plpgsql AS "
        "$$BEGIN PERFORM set_config('standard_conforming_strings', 'off', local); RETURN 1; END$$");
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "for the transaction" : "for the session");
        db = testsupport::openSecondDatabase();
        oradb::Batch b(*db);
        b.Begin();
        b.Add(QStringLiteral("SELECT ora_text_escapes(%1)").arg(local ? "true" : "false"));
        for (int i = 0; i < kTexts.size(); ++i)
            b.Add(QStringLiteral("INSERT INTO ora_text VALUES (%1, %2)")
                      .arg(i)
                      .arg(oradb::sqltext::quoteLiteral(kTexts[i])));
        // Each text is found by itself, and as holding a backslash.
        const int found =
            b.Add("SELECT count(*) FROM ora_text WHERE v = " + oradb::sqltext::quoteLiteral(kTexts[0]));
        const int withBackslash = b.Add("SELECT count(*) FROM ora_text WHERE v LIKE " +
                                        oradb::sqltext::quoteLiteral("%\\\\%") + " ESCAPE E'\\\\'");
        b.Commit();
        b.Run();
        EXPECT_EQ(TestDatabase::instance().column("SELECT v FROM ora_text ORDER BY k"), kTexts);
        EXPECT_EQ(b.Result(found).Fields(0).Text(), "1");
        EXPECT_EQ(b.Result(withBackslash).Fields(0).Text(), QString::number(kTexts.size()));
        TestDatabase::instance().exec("TRUNCATE ora_text");
    }
}

} // namespace
