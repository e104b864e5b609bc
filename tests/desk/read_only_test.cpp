// A desk on a database that only reads (default_transaction_read_only, as an
// administrator sets it for maintenance): every write action says so once and
// writes nothing; no question to reconnect, and reading goes on.

#include "LendingFixture.h"

#include <libpq-fe.h>

namespace {

class ReadOnlyDatabase : public LendingTest {
protected:
    void SetUp() override {
        LendingTest::SetUp();
        const QString dsn = db().createDatabase("ro");
        db().exec("ALTER DATABASE " + db().databaseName("ro") + " SET default_transaction_read_only = on");
        g_strDBName = dsn;
        ASSERT_EQ(LIB_DB_Connect(), 0) << g_strErrText.toStdString();
    }
    void TearDown() override {
        LIB_DB_Disconnect();
        db().dropDatabase("ro");
        EXPECT_EQ(db().connectCommon(), 0);
        LendingTest::TearDown();
    }
    // A count of the read-only database, asked on a connection of its own.
    QString scalarThere(const QString& sql) {
        PGconn* c = PQconnectdb(db().serverConninfo(db().databaseName("ro")).toUtf8().constData());
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        const QString v = PQresultStatus(r) == PGRES_TUPLES_OK ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : "?";
        PQclear(r);
        PQfinish(c);
        return v;
    }
};

TEST_F(ReadOnlyDatabase, APickUpSaysTheDatabaseOnlyReadsOnceAtEveryTry) {
    const QString loans = "select count(*) from lend_lst";
    const QString found = "select relegate_end_flag from relegate_arri_lst where prop_no = 'P500003'";
    const QString before = scalarThere(loans) + "|" + scalarThere(found);
    ASSERT_EQ(desk.intLoadRedr("DC13"), 0) << shown();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        dialogs.clear();
        EXPECT_NE(lending.subLendReleBook("B500003"), 0);
        ASSERT_EQ(dialogs.shown.size(), 1) << shownTexts().join(" | ").toStdString();
        EXPECT_TRUE(shown().startsWith("数据库现在只允许读取（只读），本次操作没有完成，请与系统管理员联系！\n"
                                       "详细信息：cannot execute "))
            << shown().toStdString();
        EXPECT_TRUE(shown().endsWith("in a read-only transaction")) << shown().toStdString();
    }
    EXPECT_EQ(scalarThere(loans) + "|" + scalarThere(found), before);
    // The desk still reads.
    dialogs.clear();
    EXPECT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
}

} // namespace
