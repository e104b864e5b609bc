// A reader loaded at this desk whom another desk changes before the lending:
// the ordinary lending and the pick-up look at the reader again under their
// lock on it, and refuse as the load would, writing nothing.

#include "LendingFixture.h"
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
        EXPECT_EQ(mine.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
            << "the lending did not wait for the reader";
        EXPECT_TRUE(other.exec("commit", &error)) << error.toStdString();
        return mine.get();
    }

    void checkEveryChange(const char* action, const QString& cert, const QString& card, const QString& propNo,
                          const std::function<int()>& act) {
        for (const Change& c : changesOf(cert, card)) {
            SCOPED_TRACE(std::string(action) + ": " + c.name);
            db().recreate();
            db().pinClock(day + " 10:00:00");
            desk.mode = desk::ModeLend;
            ASSERT_EQ(desk.intLoadRedr(card), 0) << shown();
            const QString loanBefore = loanOf(propNo);
            dialogs.clear();
            const int result = actBehind(c, cert, act);
            EXPECT_FALSE(LIB_DB_InTrans());
            if (c.message.isEmpty()) {
                EXPECT_EQ(result, 0) << shownTexts().join('|').toStdString();
                EXPECT_EQ(loanOf(propNo).section('|', 0, 0), cert);
                continue;
            }
            EXPECT_EQ(result, -1);
            EXPECT_EQ(shownTexts(), QStringList{c.message});
            EXPECT_EQ(loanOf(propNo), loanBefore) << "written for a refused reader";
        }
    }
};

TEST_F(StandingRecheckTest, AnOrdinaryLendingRefusesAReaderChangedSinceTheLoad) {
    lending.showAttachment = [](desk::LendingWindow&) {};
    checkEveryChange("lending", "DR02", "DC02", "P500001", [this] { return lending.subLendBook("B500001"); });
}

TEST_F(StandingRecheckTest, APickUpRefusesAReaderChangedSinceTheLoad) {
    checkEveryChange("pick-up", "DR13", "DC13", "P500003", [this] {
        const int r = lending.subLendReleBook("B500003");
        // A refused pick-up leaves the found copy waiting.
        if (r != 0) {
            EXPECT_EQ(foundRows("P500003"), QStringList{"DR13:2"});
            EXPECT_EQ(flagOf("P500003"), "3");
        }
        return r;
    });
}
