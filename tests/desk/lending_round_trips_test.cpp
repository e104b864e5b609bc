// What the lend and return modes cost in round trips to the server, counted by
// the database interface: a budget per action.

#include "LendingFixture.h"

#include "tests/support/RoundTrips.h"

using testsupport::roundTripsOf;
using ui::BoxAnswer;

TEST_F(LendingTest, LendAndPickUpStayWithinTheirBudget) {
    ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
    // The scan goes on to the ordinary lending when nobody's arrival it is.
    EXPECT_LE(roundTripsOf([&] { EXPECT_EQ(lending.subLendReleBook("B500001"), -1); }), 4);
    EXPECT_EQ(loanOf("P500001").section('|', 0, 0), "DR02");
    // A copy the reader holds already is refused before anything is locked.
    EXPECT_LE(roundTripsOf([&] { EXPECT_EQ(lending.subLendBook("B500001"), -1); }), 1);
    EXPECT_EQ(shown(), msg("ELT112"));

    // The pick-up: the copy and its found rows; the locks with the three
    // updates behind them; the commit.
    ASSERT_EQ(desk.intLoadRedr("DC13"), 0) << shown();
    EXPECT_LE(roundTripsOf([&] { EXPECT_EQ(lending.subLendReleBook("B500003"), 0) << shown(); }), 3);
}

// A pick-up whose first reads and locks fall in different seconds of the
// server's clock (here it goes a second on at every reading) stays within
// its three round trips and fourteen statements: the updates sent with the
// locks write the action's time, its day under a rule of days, the due date
// counted from it under a rule of hours; the desk lists what was written.
TEST_F(LendingTest, APickUpWhoseSecondTurnsStaysWithinItsBudget) {
    const struct {
        const char* rule;
        const char* due; // the due date from the loan's time, as the server writes it
    } cases[] = {
        {"R1", nullptr},
        {"R2", "to_char(lend_date::timestamp + interval '4 hours', 'YYYY-MM-DDHH24:MI:SS')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        db().recreate();
        db().exec(QStringLiteral("update lend_lst set rule_no_f = '%1' where prop_no = 'P500003'; "
                                 "create sequence clock_tick; create or replace function desk_clock() returns "
                                 "timestamp language plpgsql volatile as $$ begin return timestamp '%2 10:00:00' + "
                                 "nextval('clock_tick') * interval '1 second'; end $$")
                      .arg(c.rule, day));
        ASSERT_EQ(intLoadBaseCode(), 0);
        ASSERT_EQ(desk.intLoadRedr("DC13"), 0) << shown();
        const LIB_DB_TrafficCount sent =
            testsupport::trafficOf([&] { EXPECT_EQ(lending.subLendReleBook("B500003"), 0) << shown(); });
        EXPECT_EQ(sent.roundTrips, 3);
        EXPECT_EQ(sent.statements, 14);
        const QStringList loan = db().scalar("select lend_date || '|' || norm_ret_date || '|' || " +
                                             QString::fromLatin1(c.due ? c.due : "norm_ret_date") +
                                             " from lend_lst where prop_no = 'P500003'")
                                     .split('|');
        ASSERT_EQ(loan.size(), 3);
        EXPECT_EQ(loan.at(1), loan.at(2));
        EXPECT_EQ(db().scalar("select relegate_lend_date from relegate_arri_lst where prop_no = 'P500003' and "
                              "relegate_end_flag = '3'"),
                  loan.at(0).left(10));
        ASSERT_FALSE(desk.loans().isEmpty());
        bool listed = false;
        for (const desk::LoanRow& l : desk.loans())
            if (l.barCode == "B500003") {
                listed = true;
                EXPECT_EQ(l.lendDate, loan.at(0));
                EXPECT_EQ(l.normRetDate, loan.at(1));
            }
        EXPECT_TRUE(listed);
    }
}

TEST_F(LendingTest, ReturnsStayWithinTheirBudget) {
    // On time at home: the copy with its loan and borrower locked, then the
    // closing with its reads and writes, the commit and the remaining loans
    // behind it.
    EXPECT_LE(roundTripsOf([&] { EXPECT_EQ(lending.subReturnBook("B500005"), 0) << shown(); }), 2);
    // Overdue away from home, with the row that travels home: nobody waits,
    // but the commit waits for the closing's look at the queue.
    EXPECT_LE(roundTripsOf([&] { EXPECT_EQ(lending.subReturnBook("B500012"), 0) << shown(); }), 3);

    // Away from home and handed on past unfit requesters, one (DR09) or four:
    // every requester is checked, and the lending's locked reads made for
    // each, with the closing and its writes; then come the lending's writes
    // with the commit of both and the remaining loans behind it. The copy's
    // attachment asks first: the locks are given up for the question and
    // taken again (two round trips more).
    struct Case {
        const char* name;
        bool moreUnfit, question;
        int budget;
    };
    for (const Case& c : {Case{"one passed over", false, true, 5}, Case{"four passed over", true, true, 5},
                          Case{"one passed over, nothing to ask", false, false, 3}}) {
        SCOPED_TRACE(c.name);
        db().recreate();
        db().pinClock(day + " 10:00:00");
        if (c.moreUnfit) queueUnfitBeforeDR15();
        ASSERT_EQ(desk.intLoadRedr("DC13"), 0) << shown();
        ASSERT_EQ(lending.subLendReleBook("B500003"), 0) << shown();
        if (!c.question) db().exec("update lend_lst set attachment = null where prop_no = 'P500003'");
        dialogs.answers = {BoxAnswer::Ok};
        const LIB_DB_TrafficCount sent =
            testsupport::trafficOf([&] { EXPECT_EQ(lending.subReturnBook("B500003"), 0) << shown(); });
        EXPECT_LE(sent.roundTrips, c.budget);
        // One transaction (given up for the question and begun again),
        // committed once: the hand-on's lending goes with the return's commit.
        EXPECT_EQ(sent.begins, c.question ? 2 : 1);
        EXPECT_EQ(sent.rollbacks, c.question ? 1 : 0);
        EXPECT_EQ(sent.commits, 1);
        EXPECT_EQ(loanOf("P500003").section('|', 0, 0), "DR15");
        EXPECT_EQ(foundRows("P500003"), (QStringList{"DR13:6", "DR15:1"}));
    }
}
