// The find desk tries the requesters of a scanned copy in queue order while
// another desk holds or changes rows: a requester changed meanwhile, or
// whose rows cannot be had in time, is passed over; the copy or the queue
// held ends the attempts with their own message, writing nothing.

#include "ConsignFixture.h"
#include "platform/oradb/FaultHook.h"
#include "tests/support/LockWaiters.h"
#include "tests/support/LostConnection.h"
#include "tests/support/RefusedLog.h"

#include <chrono>
#include <future>

using testsupport::RawConnection;

class FindAttemptsTest : public ConsignTest {
protected:
    void SetUp() override {
        ConsignTest::SetUp();
        // Queue of TP311.12/W23 at A1: DR09 (fines), DR15, DR02.
        request("DR02", "TP311.12/W23", "A1", 3);
        captureInvariants();
    }
    void TearDown() override {
        LIB_DB_Execute(QStringLiteral("reset lock_timeout"));
        EXPECT_EQ(invariantsBroken(), QStringList());
        ConsignTest::TearDown();
    }
    // Another desk holds a row (`lockSql`) while this desk scans.
    int scanWhileHeld(const QString& lockSql) {
        RawConnection other;
        QString error;
        EXPECT_TRUE(other.exec("begin; " + lockSql, &error)) << error.toStdString();
        EXPECT_EQ(LIB_DB_Execute(QStringLiteral("set lock_timeout = '300ms'")), 0);
        dialogs.clear();
        const int result = find.subFindBook("B500001");
        EXPECT_TRUE(other.exec("rollback", &error)) << error.toStdString();
        EXPECT_FALSE(LIB_DB_InTrans());
        return result;
    }
};

TEST_F(FindAttemptsTest, ARequesterWhoseCardWentMeanwhileIsPassedOver) {
    // The other desk changes DR15's card while it holds DR15's reader row:
    // the scan's check found DR15 fit, the lending waits for the reader and
    // sees the card as committed.
    const struct {
        const char* name;
        QString sql;
    } cases[] = {
        {"reported lost", "update reader_cert set cert_flag = '2' where redr_cert_id = 'DC15'"},
        {"deleted", "delete from reader_cert where redr_cert_id = 'DC15'"},
        {"cancelled reader", "update reader set redr_flag = '0' where cert_id = 'DR15'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().recreate();
        db().pinClock(day + " 10:00:00");
        request("DR02", "TP311.12/W23", "A1", 3);
        RawConnection other;
        QString error;
        ASSERT_TRUE(other.exec("begin; update reader set name = name where cert_id = 'DR15'; " + c.sql, &error))
            << error.toStdString();
        dialogs.clear();
        auto scan = std::async(std::launch::async, [this] { return find.subFindBook("B500001"); });
        ASSERT_TRUE(testsupport::lockWaiters(db(), 1, [&] { return testsupport::endedNow(scan); }));
        ASSERT_TRUE(other.exec("commit", &error)) << error.toStdString();
        EXPECT_EQ(scan.get(), 0) << shownTexts().join('|').toStdString();
        EXPECT_EQ(loanOf("P500001").section('|', 0, 0), "DR02");
        EXPECT_EQ(requestsOf("TP311.12/W23"), QStringList({"DR09:0:1", "DR15:0:2", "DR13:1:0", "DR02:1:0"}));
        EXPECT_EQ(shownTexts(), QStringList());
    }
}

// A requester passed over for rows held elsewhere: its transaction ends with
// a COMMIT. A connection lost there is noted for the command's end as any
// lost connection, never left for the next action to meet.
TEST_F(FindAttemptsTest, AConnectionLostAsAPassedOverAttemptEndsIsAskedAbout) {
    DBResultSet checked;
    ASSERT_EQ(desk::intCheckApplicant("DR15", checked), 0);
    const QString placed = db().scalar("select relegate_date from relegate_lst where cert_id = 'DR15' "
                                       "and call_no = 'TP311.12/W23' and relegate_flag = '0'");
    RawConnection other;
    QString error;
    ASSERT_TRUE(other.exec("begin; select 1 from reader where cert_id = 'DR15' for update", &error))
        << error.toStdString();
    ASSERT_EQ(LIB_DB_Execute(QStringLiteral("set lock_timeout = '300ms'")), 0);
    const auto attempt = [&] {
        desk::FindLending lending;
        return lending.intLendFound("B500001", *desk::applicantOf(checked),
                                    desk::FoundRequest{"2", "D2", placed, {}});
    };
    // Its COMMIT's place among the statements, then the session ended there.
    oradb::faults::endSessionBeforeStatement(0);
    ASSERT_EQ(attempt(), desk::FoundLend::FailedPassOver);
    const int commitAt = oradb::faults::firstCommitStatement();
    ASSERT_GT(commitAt, 0);
    testsupport::answerOk(dialogs);
    oradb::faults::endSessionBeforeStatement(commitAt);
    desk::FoundLend ended = desk::FoundLend::Lent;
    LIB_DB_RunCommand([&] {
        ended = attempt();
        return 0;
    });
    oradb::faults::clear();
    EXPECT_EQ(ended, desk::FoundLend::FailedPassOver);
    EXPECT_EQ(shownTexts(),
              QStringList({"网络非正常中断，重新连接数据库？", "数据库连接成功！",
                           "网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。"}));
    EXPECT_TRUE(other.exec("rollback", &error)) << error.toStdString();
    EXPECT_EQ(flagOf("P500001"), "0");
}

TEST_F(FindAttemptsTest, ARequesterWhoseRowsAreHeldIsPassedOverAndSaidSo) {
    const QString logBefore = todaysLog();
    EXPECT_EQ(scanWhileHeld("select 1 from reader where cert_id = 'DR15' for update"), 0);
    EXPECT_EQ(loanOf("P500001").section('|', 0, 0), "DR02");
    EXPECT_EQ(requestsOf("TP311.12/W23"), QStringList({"DR09:0:1", "DR15:0:2", "DR13:1:0", "DR02:1:0"}));
    // The failure once the attempts have ended; the requester passed over in the daily log.
    EXPECT_EQ(shownTexts(), QStringList{"该记录已经被锁定!"});
    const QString logged = todaysLog().mid(logBefore.size());
    EXPECT_TRUE(logged.contains("DR15") && logged.contains("B500001")) << logged.toStdString();

    // With nobody else fit, the closing message says why the copy stayed.
    db().recreate();
    db().pinClock(day + " 10:00:00");
    const QString rows = circulationRows();
    EXPECT_EQ(scanWhileHeld("select 1 from reader where cert_id = 'DR15' for update"), -1);
    EXPECT_EQ(circulationRows(), rows);
    EXPECT_EQ(shownTexts(), QStringList({"该记录已经被锁定!",
                                         "该书未能借出：1位委托读者的借阅未能完成（已记入日志），其他委托读者都不"
                                         "符合借阅该书的条件。请稍后再扫描该书。"}));
}

// With the day's log refused the closing message does not send the worker
// to it.
TEST_F(FindAttemptsTest, ARequesterPassedOverWhileTheLogIsRefusedIsNotSaidToBeInIt) {
    db().recreate();
    db().pinClock(day + " 10:00:00");
    const testsupport::RefusedLog refused(db().programFolder());
    EXPECT_EQ(scanWhileHeld("select 1 from reader where cert_id = 'DR15' for update"), -1);
    EXPECT_EQ(shownTexts(),
              QStringList({"该记录已经被锁定!",
                           "该书未能借出：1位委托读者的借阅未能完成，其他委托读者都不符合借阅该书的"
                           "条件。请稍后再扫描该书。"}));
}

TEST_F(FindAttemptsTest, TheCopyOrTheQueueHeldEndsTheAttemptsWritingNothing) {
    const struct {
        const char* name;
        const char* lockSql;
    } cases[] = {
        {"the copy", "select 1 from item where prop_no = 'P500001' for update"},
        {"the queue", "select pg_advisory_xact_lock(hashtext('TP311.12/W23' || '|' || 'A1'))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString rows = circulationRows();
        const QString logBefore = todaysLog();
        EXPECT_EQ(scanWhileHeld(c.lockSql), -1);
        EXPECT_EQ(shownTexts(), QStringList{"该记录已经被锁定!"});
        EXPECT_EQ(circulationRows(), rows);
        EXPECT_TRUE(find.spdFind().isEmpty());
        EXPECT_FALSE(todaysLog().mid(logBefore.size()).contains("DR02")) << "a later requester was tried";
    }
}
