// A reader loaded at this desk whom another desk changes before the lending
// or the placing: the ordinary lending, the pick-up and the placing of a
// request look at the reader again under their lock on it, refuse as the load
// would, writing nothing, and follow the reader's type as read then.

#include "LendingFixture.h"
#include "tests/support/LockWaiters.h"
#include "tests/support/LostConnection.h"

#include <chrono>
#include <future>

using testsupport::RawConnection;

namespace {

struct Change {
    const char* name;
    QString sql;      // run by another desk in a transaction that also holds the reader's row
    QString message;  // what the lending shows ("" lends)
};

} // namespace

class StandingRecheckTest : public LendingTest {
protected:
    void SetUp() override {
        LendingTest::SetUp();
        watchInvariants();
    }

    // The changes of another desk to reader `cert` (card `card`) and what the
    // lending says then.
    QVector<Change> changesOf(const QString& cert, const QString& card) {
        const QString yesterday = dayPlus(-1);
        const QString since = db().scalar("select bgn_date from reader_cert where redr_cert_id = '" + card + "'");
        auto of = [&](QString sql) { return sql.replace("$CERT", cert).replace("$CARD", card); };
        return {
            {"card reported lost",
             of("update reader_cert set cert_flag = '2' where redr_cert_id = '$CARD'; insert into cert_loss "
                "(redr_cert_id, lose_date, cert_lose_flag) values ('$CARD', '" + day + "', '1')"),
             msg("ELT104", day)},
            {"card cancelled", of("update reader_cert set cert_flag = '0' where redr_cert_id = '$CARD'"),
             msg("ELT103")},
            {"card deleted", of("delete from reader_cert where redr_cert_id = '$CARD'"), msg("ELT101")},
            {"reader cancelled",
             of("update reader set redr_flag = '0', redr_del_day = '" + day + "' where cert_id = '$CERT'"),
             msg("ELT102", day)},
            {"card ran out", of("update reader_cert set end_date = '" + yesterday + "' where redr_cert_id = '$CARD'"),
             msg("ELT105", since + "-" + yesterday)},
            {"a violation",
             of("insert into reader_volt_lst (cert_id, punish_date, volt_code, volt_deal_flag) values ('$CERT', '" +
                day + "', '01', '2'); update reader set volt_flag = 1 where cert_id = '$CERT'"),
             msg("ELT106")},
            {"debt raised", of("update reader set debt_flag = 9999.00 where cert_id = '$CERT'"),
             msg("ELT107", "10.00")},
            {"a loan overdue",
             of("insert into lend_lst (cert_id, prop_no, lend_date, norm_ret_date, rule_no_f, location_f, resp_wkr) "
                "values ('$CERT', 'P500014', '2026-01-01 10:00:00', '" + yesterday + "', 'R1', 'B1', '0001'); "
                "update item set book_lend_flag = '1' where prop_no = 'P500014'"),
             msg("ELT108")},
            {"address and telephone changed",
             of("update reader set address = '新地址', tele = '010-1234' where cert_id = '$CERT'"), QString()},
        };
    }

    // Runs `act` while another desk holds the reader's row in the middle of
    // `change`, then lets it commit: the lending waits for the reader and
    // judges what was committed.
    int actBehind(const Change& change, const QString& cert, const std::function<int()>& act) {
        RawConnection other;
        QString error;
        EXPECT_TRUE(other.exec("begin; update reader set name = name where cert_id = '" + cert + "'; " + change.sql,
                               &error))
            << error.toStdString();
        auto mine = std::async(std::launch::async, act);
        EXPECT_TRUE(testsupport::lockWaiters(db(), 1, [&] { return testsupport::endedNow(mine); }))
            << "the lending did not wait for the reader";
        EXPECT_TRUE(other.exec("commit", &error)) << error.toStdString();
        return mine.get();
    }

    // `written` reads what the action writes, `done` whether it wrote it
    // for the reader; `more` adds changes of the action's own.
    void checkEveryChange(const char* action, desk::DeskMode mode, const QString& cert, const QString& card,
                          const std::function<QString()>& written, const std::function<bool()>& done,
                          const std::function<int()>& act, const QVector<Change>& more = {}) {
        for (const Change& c : changesOf(cert, card) + more) {
            SCOPED_TRACE(std::string(action) + ": " + c.name);
            db().recreate();
            db().pinClock(day + " 10:00:00");
            desk.mode = mode;
            ASSERT_EQ(desk.intLoadRedr(card), 0) << shown();
            const QString before = written();
            dialogs.clear();
            const int result = actBehind(c, cert, act);
            EXPECT_FALSE(LIB_DB_InTrans());
            if (c.message.isEmpty()) {
                EXPECT_EQ(result, 0) << shownTexts().join('|').toStdString();
                EXPECT_TRUE(done()) << written().toStdString();
                continue;
            }
            EXPECT_EQ(result, -1);
            EXPECT_EQ(shownTexts(), QStringList{c.message});
            EXPECT_EQ(written(), before) << "written for a refused reader";
        }
    }
    // Another desk makes the reader a temporary reader, whom no rule serves at A1.
    static Change noRuleAtA1(const QString& cert, const QString& message) {
        return {"type changed to one without a rule at A1",
                "update reader set redr_type_code = 'T3' where cert_id = '" + cert + "'", message};
    }
};

TEST_F(StandingRecheckTest, AnOrdinaryLendingRefusesAReaderChangedSinceTheLoad) {
    lending.showAttachment = [](desk::LendingWindow&) {};
    checkEveryChange(
        "lending", desk::ModeLend, "DR02", "DC02", [this] { return loanOf("P500001"); },
        [this] { return loanOf("P500001").section('|', 0, 0) == "DR02"; },
        [this] { return lending.subLendBook("B500001"); }, {noRuleAtA1("DR02", msg("ELT119"))});
}

TEST_F(StandingRecheckTest, APlacingRefusesAReaderChangedSinceTheLoad) {
    const QStringList queued = {"DR09:1", "DR15:2"};
    checkEveryChange(
        "placing", desk::ModeRequest, "DR02", "DC02", [this] { return queue("TP311.12/W23", "A1").join(' '); },
        [&] { return queue("TP311.12/W23", "A1") == queued + QStringList{"DR02:3"}; },
        [this] {
            desk::HoldingRow a1;
            a1.location = "A1";
            a1.lendable = 3;
            a1.queued = 2;
            return desk.subApplyBook("TP311.12/W23", a1);
        },
        {noRuleAtA1("DR02", msg("ELT161")),
         {"reader deleted",
          "delete from reader_cert where cert_id = 'DR02'; delete from reader where cert_id = 'DR02'",
          msg("ELT101")}});
}

// The keep days offered are the most of the teacher's type; another desk
// makes the reader a student meanwhile: the days are judged by the type read
// under the lock.
TEST_F(StandingRecheckTest, APlacingKeepsNoMoreDaysThanTheTypeReadUnderTheLock) {
    desk.mode = desk::ModeRequest;
    ASSERT_EQ(desk.intLoadRedr("DC14"), 0) << shown();
    desk::HoldingRow a1;
    a1.location = "A1";
    dialogs.clear();
    const Change toStudent{"teacher made a student", "update reader set redr_type_code = 'T1' where cert_id = 'DR14'",
                           QString()};
    EXPECT_EQ(actBehind(toStudent, "DR14", [&] { return desk.subApplyBook("TP311.12/W23", a1); }), -1);
    EXPECT_EQ(shownTexts(), QStringList{"该读者类型的最大委托保留天数为7天，不能委托！"});
    EXPECT_EQ(queue("TP311.12/W23", "A1"), (QStringList{"DR09:1", "DR15:2"}));
    EXPECT_FALSE(LIB_DB_InTrans());
}

TEST_F(StandingRecheckTest, APickUpRefusesAReaderChangedSinceTheLoad) {
    checkEveryChange("pick-up", desk::ModeLend, "DR13", "DC13", [this] { return loanOf("P500003"); },
                     [this] { return loanOf("P500003").section('|', 0, 0) == "DR13"; }, [this] {
        const int r = lending.subLendReleBook("B500003");
        // A refused pick-up leaves the found copy waiting.
        if (r != 0) {
            EXPECT_EQ(foundRows("P500003"), QStringList{"DR13:2"});
            EXPECT_EQ(flagOf("P500003"), "3");
        }
        return r;
    });
}
