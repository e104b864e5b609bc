// The time an action of the desk judges and writes by: the server's, read in
// the round trip that takes its locks, after its questions. The server's clock
// moves while a question or dialog waits for the worker; the action then
// writes, and says, what the same action started at the answer's time does.
// Hours count on the library's wall-clock text, whatever the desk's zone, and
// in the hour the clock repeats no row is dated before the one it follows.

#include "LendingFixture.h"
#include "common/basAuth.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "desk/FindLending.h"
#include "desk/basDueDate.h"
#include "reader/clsFineSettle.h"
#include "tests/support/BoxWatch.h"
#include "tests/support/DeskZone.h"


using ui::BoxAnswer;

namespace {

using Act = std::function<int(desk::ConsignDesk&, desk::DeskLending&)>;

// One action whose first question or dialog is answered at another time.
struct ClockCase {
    const char* name;
    QString asked, answered; // the server's time when asked and when answered
    QString desk, group;     // where the action runs
    QString setup;           // SQL on a fresh database, "$D" the day asked
    Act before;              // at the time asked, before the action (a load, a pick-up)
    Act act;
};

// What an action did: its result, the boxes shown and the records.
struct Done {
    int result = 0;
    QStringList shown, records;
};

int loadFor(desk::ConsignDesk& d, desk::DeskMode mode, const QString& card) {
    d.mode = mode;
    return d.intLoadRedr(card);
}

} // namespace

class ActionTimeTest : public LendingTest {
protected:
    // Every row an action of the desk may write, one text a row.
    QStringList records() {
        QStringList parts;
        for (const char* table : {"lend_lst", "lend_hist", "exceed_fine_lst", "relegate_arri_lst", "relegate_lst",
                                  "preg_arri_lst", "wkr_job_qty"})
            parts << QStringLiteral("select '%1 ' || t::text from %1 t").arg(table);
        parts << "select 'item ' || prop_no || ' ' || book_lend_flag || ' ' || location from item"
              << "select 'reader ' || cert_id || ' ' || debt_flag || ' ' || total_lend_qty from reader";
        return db().column(parts.join(" union all ") + " order by 1");
    }

    // Runs the case on a fresh database: at the time asked, or moving the
    // clock to `answered` at the first question, or (`startLate`) with the
    // clock at the answer's time from the action's start.
    Done run(const ClockCase& c, bool moveAtQuestion, bool startLate) {
        db().recreate();
        db().pinClock(c.asked);
        const QString askedDay = c.asked.left(10);
        if (!c.setup.isEmpty()) db().exec(QString(c.setup).replace("$D", askedDay));
        EXPECT_EQ(intInitBaseData(), 0);
        EXPECT_EQ(intLoadBaseCode(), 0);
        atDesk(c.desk, c.group);
        desk::ConsignDesk d;
        desk::DeskLending l{d};
        QString moveTo = moveAtQuestion ? c.answered : QString();
        auto question = [&] {
            if (moveTo.isEmpty()) return;
            db().pinClock(moveTo);
            moveTo.clear();
        };
        l.showAttachment = [&](desk::LendingWindow&) { question(); };
        d.askKeepDays = [&](const QString&, int maxDays) -> std::optional<int> {
            question();
            return maxDays;
        };
        if (c.before) {
            EXPECT_EQ(c.before(d, l), 0) << shown();
        }
        dialogs.clear();
        dialogs.answers = {BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Ok};
        testsupport::BoxWatch watch(dialogs, [&](const ui::BoxRequest& box) {
            if (box.buttons == ui::BoxButtons::OkCancel) question();
        });
        if (startLate) db().pinClock(c.answered);
        Done done;
        done.result = c.act(d, l);
        EXPECT_FALSE(LIB_DB_InTrans());
        done.shown = shownTexts();
        done.records = records();
        return done;
    }

    QString attachmentOf(const char* propNo) {
        return QStringLiteral("update item set attachment = '光盘1张' where prop_no = '%1'; ").arg(propNo);
    }
    // Loan `propNo` made due `due` days from the day asked, with an attachment.
    static QString overdueLoan(const char* propNo, int due) {
        return QStringLiteral("update lend_lst set norm_ret_date = to_char('$D'::date + %2, 'YYYY-MM-DD'), "
                              "attachment = '光盘1张' where prop_no = '%1'; ")
            .arg(propNo)
            .arg(due);
    }
};

TEST_F(ActionTimeTest, AnActionWritesWhatItWouldHadItStartedWhenTheQuestionWasAnswered) {
    const QString night = day + " 23:59:50";
    const QString morning = dayPlus(1) + " 00:00:10";
    const QString hourLoan =
        "update item set book_lend_flag = '1' where prop_no = 'P500021'; insert into lend_lst (cert_id, prop_no, "
        "lend_date, norm_ret_date, rule_no_f, location_f, attachment, resp_wkr) values ('DR02', 'P500021', "
        "'$D 09:00:00', '$D13:00:00', 'R2', 'A1', '光盘1张', '0001'); ";
    const QString cardEndsToday = "update reader_cert set end_date = '$D' where redr_cert_id = 'DC02'; ";
    const Act returnOf12 = [](desk::ConsignDesk&, desk::DeskLending& l) { return l.subReturnBook("B500012"); };
    const Act lend1 = [](desk::ConsignDesk&, desk::DeskLending& l) { return l.subLendBook("B500001"); };
    const Act loadDC02 = [](desk::ConsignDesk& d, desk::DeskLending&) { return loadFor(d, desk::ModeLend, "DC02"); };
    const Act placeAtA1 = [](desk::ConsignDesk& d, desk::DeskLending&) {
        desk::HoldingRow a1;
        a1.location = "A1";
        a1.lendable = 3;
        a1.queued = 2;
        return d.subApplyBook("TP311.12/W23", a1);
    };
    const Act loadDC02ToPlace = [](desk::ConsignDesk& d, desk::DeskLending&) {
        return loadFor(d, desk::ModeRequest, "DC02");
    };
    const ClockCase cases[] = {
        {"a day loan returned overdue at home: days and fine of the answer's day", night, morning, "D1", "01",
         overdueLoan("P500012", -5), {}, returnOf12},
        {"a copy away from home: its history, fine and travel row of one day", night, morning, "D2", "05",
         overdueLoan("P500012", -5), {}, returnOf12},
        {"a copy lent the day asked, same-day returns refused", night, morning, "D2", "05",
         "update lend_lst set lend_date = '$D 10:00:00', attachment = '光盘1张' where prop_no = 'P500005'; "
         "update sys_comm_para set sys_para_value = '0' where sys_para_code = 23",
         {}, [](desk::ConsignDesk&, desk::DeskLending& l) { return l.subReturnBook("B500005"); }},
        {"an hour loan due 13:00, asked 12:50, answered 15:30", day + " 12:50:00", day + " 15:30:00", "D1", "01",
         hourLoan, {}, [](desk::ConsignDesk&, desk::DeskLending& l) { return l.subReturnBook("B500021"); }},
        {"a copy away from home handed on: the found row's dates", night, morning, "D2", "05", QString(),
         [](desk::ConsignDesk& d, desk::DeskLending& l) {
             return loadFor(d, desk::ModeLend, "DC13") == 0 ? l.subLendReleBook("B500003") : -1;
         },
         [](desk::ConsignDesk&, desk::DeskLending& l) { return l.subReturnBook("B500003"); }},
        {"a lending under a 30-day rule", night, morning, "D2", "05", attachmentOf("P500001"), loadDC02, lend1},
        {"a lending on a card valid until the day asked", night, morning, "D2", "05",
         cardEndsToday + attachmentOf("P500001"), loadDC02, lend1},
        {"a lending under a 4-hour rule, asked 10:00, answered 15:00", day + " 10:00:00", day + " 15:00:00", "D2",
         "05", attachmentOf("P500021"), loadDC02,
         [](desk::ConsignDesk&, desk::DeskLending& l) { return l.subLendBook("B500021"); }},
        {"the find desk's lending: found and keep dates", night, morning, "D1", "01", attachmentOf("P500001"), {},
         [this](desk::ConsignDesk&, desk::DeskLending& l) {
             DBResultSet checked;
             if (desk::intCheckApplicant("DR15", checked) != 0) return -9;
             const QString placed = db().scalar("select relegate_date from relegate_lst where cert_id = 'DR15' "
                                                "and call_no = 'TP311.12/W23' and relegate_flag = '0'");
             desk::FindLending find;
             find.showAttachment = l.showAttachment;
             return static_cast<int>(find.intLendFound("B500001", *desk::applicantOf(checked),
                                                       desk::FoundRequest{"2", "D2", placed, {}}));
         }},
        {"a placing: the request's date and end date", night, morning, "D2", "05", QString(), loadDC02ToPlace,
         placeAtA1},
        {"a placing on a card valid until the day asked", night, morning, "D2", "05", cardEndsToday,
         loadDC02ToPlace, placeAtA1},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Done moved = run(c, true, false);
        const Done control = run(c, false, true);
        EXPECT_EQ(moved.result, control.result);
        EXPECT_EQ(moved.shown, control.shown);
        EXPECT_EQ(moved.records, control.records);
        // The case tells the two times apart: at the time asked the action
        // does something else.
        const Done asked = run(c, false, false);
        EXPECT_TRUE(asked.result != control.result || asked.shown != control.shown ||
                    asked.records != control.records);
    }
}

// What the answer's time gives, spelt out for a few of the cases above.
TEST_F(ActionTimeTest, TheAnswersTimeGivesTheDueDateTheFineAndTheRefusal) {
    const QString morning = dayPlus(1) + " 00:00:10";
    db().pinClock(day + " 23:59:50");
    db().exec("update item set attachment = '光盘1张' where prop_no in ('P500001', 'P500021'); "
              "update reader_cert set end_date = '" + day + "' where redr_cert_id = 'DC14'");
    ASSERT_EQ(intLoadBaseCode(), 0);
    lending.showAttachment = [&](desk::LendingWindow&) { db().pinClock(morning); };
    // The 30-day rule counts from the answer's day, moved past A1's closed days.
    desk.mode = desk::ModeLend;
    ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
    ASSERT_EQ(lending.subLendBook("B500001"), 0) << shown();
    EXPECT_EQ(loanOf("P500001"), "DR02|" + subShiftRetDate(dayPlus(31), varGetCloseDay("A1"), varGetOpenTime("A1")));
    EXPECT_EQ(db().scalar("select lend_date from lend_lst where prop_no = 'P500001'"), morning);
    ASSERT_FALSE(desk.loans().isEmpty());
    EXPECT_EQ(desk.loans().first().lendDate, morning);
    // The teacher's card runs out the day asked: refused at the answer.
    db().pinClock(day + " 23:59:50");
    ASSERT_EQ(desk.intLoadRedr("DC14"), 0) << shown();
    const QString since = db().scalar("select bgn_date from reader_cert where redr_cert_id = 'DC14'");
    dialogs.clear();
    EXPECT_EQ(lending.subLendBook("B500021"), -1);
    EXPECT_EQ(shownTexts(), QStringList{msg("ELT105", since + "-" + day)});
    EXPECT_EQ(loanOf("P500021"), "");
}

// The hour rules at a desk in a zone with daylight saving, on the day its
// clocks skip an hour, with the library's clock at 02:30 (an hour the desk's
// zone does not have): the loan is due 4 hours later on the library's clock,
// and its return fines the hours past it, as at a desk without daylight saving.
TEST_F(ActionTimeTest, HourLoansFollowTheLibrarysClockWhateverTheDesksZone) {
    struct Switch {
        const char* zone;
        const char* day; // the spring switch there
    };
    QStringList written;
    for (const Switch& s : {Switch{"Europe/Berlin", "2026-03-29"}, Switch{"America/New_York", "2026-03-08"},
                            Switch{"Asia/Shanghai", "2026-03-29"}}) {
        SCOPED_TRACE(s.zone);
        const DeskZone zone(s.zone);
        db().recreate();
        const QString on = QString::fromLatin1(s.day);
        db().pinClock(on + " 02:30:00");
        lending.showAttachment = nullptr;
        desk.mode = desk::ModeLend;
        ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
        ASSERT_EQ(lending.subLendBook("B500021"), 0) << shown();
        EXPECT_EQ(loanOf("P500021"), "DR02|" + on + "06:30:00");
        // An hour later the reader is not overdue.
        db().pinClock(on + " 03:30:00");
        EXPECT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
        // Returned at 12:30: five hours past the grace hour, 0.50 each.
        db().pinClock(on + " 12:30:00");
        dialogs.clear();
        ASSERT_EQ(lending.subReturnBook("B500021"), 0) << shown();
        EXPECT_EQ(db().scalar("select fine_amt || '|' || norm_ret_date || '|' || ret_date from exceed_fine_lst "
                              "where prop_no = 'P500021'"),
                  "2.50|" + on + "07:30:00|" + on + " 12:30:00");
        EXPECT_EQ(db().scalar("select excd_days from lend_hist where prop_no_f = 'P500021'"), "5");
    }
}

// The library's clock in a zone with daylight saving repeats an hour in
// autumn: a return or a collection made in the hour's second pass is dated at
// the time of the loan it follows, never before it.
TEST_F(ActionTimeTest, InTheRepeatedHourNoRowIsDatedBeforeTheOneItFollows) {
    db().exec("update sys_clock set time_zone = 'Europe/Berlin'");
    const QString first = "2026-10-25 02:59:45", second = "2026-10-25 02:00:00";
    // An hour loan made in the first pass and returned 15 s later, in the second.
    db().pinClock(first);
    lending.showAttachment = nullptr;
    desk.mode = desk::ModeLend;
    ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
    ASSERT_EQ(lending.subLendBook("B500021"), 0) << shown();
    db().pinClock(second);
    ASSERT_EQ(lending.subReturnBook("B500021"), 0) << shown();
    EXPECT_EQ(db().scalar("select lend_date || '|' || ret_date || '|' || excd_days from lend_hist "
                          "where prop_no_f = 'P500021'"),
              first + "|" + first + "|0");
    // A found copy collected in the second pass of the hour it was found in.
    db().exec("update lend_lst set lend_date = '" + first + "' where prop_no = 'P500003'");
    ASSERT_EQ(desk.intLoadRedr("DC13"), 0) << shown();
    ASSERT_EQ(lending.subLendReleBook("B500003"), 0) << shown();
    EXPECT_EQ(db().scalar("select lend_date || '|' || norm_ret_date from lend_lst where prop_no = 'P500003'"),
              first + "|2026-11-24");
    EXPECT_EQ(db().scalar("select relegate_lend_date from relegate_arri_lst where prop_no = 'P500003' "
                          "and relegate_end_flag = '3'"),
              "2026-10-25");
    EXPECT_TRUE(newInvariantViolations().isEmpty()) << newInvariantViolations().join('\n').toStdString();
}

// In the hour's second pass a lending, the find desk's lending, a payment and
// a waiver are dated at the time of the row they follow (the copy's last
// return, the return that made the fine), never before it; the invariants
// see the row each would have written without that bound.
TEST_F(ActionTimeTest, InTheRepeatedHourLendingsAndSettlementsFollowTheirRow) {
    const QString first = "2026-10-25 02:50:00", second = "2026-10-25 02:10:00";
    const QString returned = "delete from lend_hist where prop_no_f = 'P500001'; insert into lend_hist (cert_id_f, prop_no_f, lend_date, ret_date, rule_no_f, "
                             "resp_wkr, ret_wkr) values ('DR01', 'P500001', '2026-10-20 10:00:00', '" +
                             first + "', 'R1', '0001', '0001')";
    const QString fined = "insert into exceed_fine_lst (prop_no, cert_id, lend_date, norm_ret_date, ret_date, "
                          "time_unit, fine_amt, debt_deal_flag, remark, location_f, rule_no_f) values ('P500013', "
                          "'DR10', '2026-09-05 10:00:00', '2026-10-05', '" +
                          first + "', 'D', 1.00, '0', '超期', 'B1', 'R1'); "
                                  "update reader set debt_flag = debt_flag + 1 where cert_id = 'DR10'";
    const QString loanDate = "select lend_date from lend_lst where prop_no = 'P500001'";
    const QString settled = "select f.fine_date || '|' || d.oper_date from exceed_fine_lst f join "
                            "deposit_account_lst d on d.bill_no = f.bill_no where f.prop_no = 'P500013'";
    clsFineSettle settle;
    settle.fnTitle = [](const QString&) { return QString(); };
    auto settleDR10 = [&](bool pay) {
        if (settle.loadReady("DR10") != clsFineSettle::LoadResult::Ready) return -9;
        g_varAuthList = DBResultSet(2, 1); // the rights to take and to let go fines
        g_varAuthList.setCell(0, 2, QStringLiteral("4005"));
        g_varAuthList.setCell(0, 3, QStringLiteral("4024"));
        dialogs.answers = {BoxAnswer::Ok, BoxAnswer::Ok};
        clsFineSettle::PayInput in;
        in.billNo = pay ? "RH-PAID" : "RH-WAIVED";
        in.amountText = QString::number(settle.lngAllowed() / 100.0, 'f', 2);
        return (pay ? settle.pay(in) : settle.waive(in)).done ? 0 : -1;
    };
    const struct {
        const char* name;
        QString before; // the row followed, dated in the first pass
        std::function<int()> act;
        QString written;  // the dates the action wrote
        QString expected; // ... at the first pass's time
        QString backdated; // those dates at the clock's time instead
    } cases[] = {
        {"the desk's lending", returned,
         [&] {
             desk.mode = desk::ModeLend;
             return desk.intLoadRedr("DC02") == 0 ? lending.subLendBook("B500001") : -9;
         },
         loanDate, first, "update lend_lst set lend_date = '" + second + "' where prop_no = 'P500001'"},
        {"the find desk's lending", returned,
         [&] {
             atDesk("D1", "01");
             DBResultSet checked;
             if (desk::intCheckApplicant("DR15", checked) != 0) return -9;
             const QString placed = db().scalar("select relegate_date from relegate_lst where cert_id = 'DR15' "
                                                "and call_no = 'TP311.12/W23' and relegate_flag = '0'");
             desk::FindLending find;
             return static_cast<int>(find.intLendFound("B500001", *desk::applicantOf(checked),
                                                       desk::FoundRequest{"2", "D2", placed, {}}));
         },
         loanDate, first, "update lend_lst set lend_date = '" + second + "' where prop_no = 'P500001'"},
        {"a payment", fined, [&] { return settleDR10(true); }, settled, first + "|" + first,
         "update exceed_fine_lst set fine_date = '" + second + "' where prop_no = 'P500013'"},
        {"a waiver", fined, [&] { return settleDR10(false); }, settled, first + "|" + first,
         "update deposit_account_lst set oper_date = '" + second + "' where bill_no = 'RH-WAIVED'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().recreate();
        db().exec("update sys_clock set time_zone = 'Europe/Berlin'");
        atDesk("D2", "05");
        lending.showAttachment = nullptr;
        db().pinClock(first);
        db().exec(c.before);
        captureInvariants();
        db().pinClock(second);
        dialogs.clear();
        ASSERT_EQ(c.act(), 0) << shown();
        EXPECT_FALSE(LIB_DB_InTrans());
        EXPECT_EQ(db().scalar(c.written), c.expected);
        EXPECT_TRUE(newInvariantViolations().isEmpty()) << newInvariantViolations().join('\n').toStdString();
        // Dated by the clock, the row would lie before the one it follows.
        db().exec(c.backdated);
        EXPECT_EQ(newInvariantViolations().size(), 1);
    }
}

// Dates past 9999-12-31 are refused with a message that names the calendar
// row, before anything is written.
TEST_F(ActionTimeTest, ADueDatePastTheCalendarsEndIsRefusedNamingItsCause) {
    db().exec("insert into close_day (close_bgn_day, close_end_day, ext_days, location) values ('" + day +
              "', '9999-12-31', 0, 'A1')");
    ASSERT_EQ(intLoadBaseCode(), 0);
    lending.showAttachment = nullptr;
    desk.mode = desk::ModeLend;
    ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
    dialogs.clear();
    EXPECT_EQ(lending.subLendBook("B500001"), -1);
    EXPECT_EQ(shownTexts(), QStringList{"应还日期将超出日历的最后一天（9999-12-31）：总馆书库的闭馆日期" + day +
                                        "至9999-12-31（顺延0天），不能借出。"});
    EXPECT_EQ(loanOf("P500001"), "");
    EXPECT_FALSE(LIB_DB_InTrans());
    // The hour rule is not moved by closed days: its copy is lent.
    EXPECT_EQ(lending.subLendBook("B500021"), 0) << shown();

    // A request placed on the calendar's second-last day would end past it.
    db().exec("delete from lend_lst where prop_no = 'P500021'; update item set book_lend_flag = '0' where "
              "prop_no = 'P500021'; update reader_cert set end_date = '9999-12-31' where redr_cert_id = 'DC02'");
    db().pinClock("9999-12-30 10:00:00");
    desk.mode = desk::ModeRequest;
    desk.askKeepDays = [](const QString&, int maxDays) -> std::optional<int> { return maxDays; };
    ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
    desk::HoldingRow a1;
    a1.location = "A1";
    a1.lendable = 3;
    dialogs.clear();
    EXPECT_EQ(desk.subApplyBook("TP311.12/W23", a1), -1);
    EXPECT_EQ(shownTexts(), QStringList{"委托截止日期将超出日历的最后一天（9999-12-31）：委托保留天数7天，不能委托。"});
    EXPECT_EQ(db().scalar("select count(*) from relegate_lst where cert_id = 'DR02' and relegate_flag = '0'"), "0");
}

// Where the server cannot tell its date, no date stands in for it: not the
// workstation's; the failure is said.
TEST_F(ActionTimeTest, NoWorkstationDateWhereTheServerCannotBeRead) {
    db().exec("drop procedure sys_getserverdate");
    dialogs.clear();
    EXPECT_FALSE(datServerToday().isValid());
    EXPECT_EQ(dialogs.shown.size(), 1);
    db().recreate();
}
