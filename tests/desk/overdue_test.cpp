// Overdue count, fine and fine text of a return; due dates of a new loan.

#include "desk/basOverdue.h"
#include "tests/support/DeskZone.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

FineTerms dayRule(int grace = 3, int first = 20) {
    return FineTerms{QStringLiteral("D"), grace, first, 10, 20}; // 0.10 and 0.20 a day
}

// One closing period of A1, without extra days.
DBResultSet closedFromTo(const char* from, const char* to) {
    DBResultSet closed(1, 4);
    closed.setCell(0, 2, QString::fromLatin1(from));
    closed.setCell(1, 2, QString::fromLatin1(to));
    closed.setCell(2, 2, QStringLiteral("0"));
    closed.setCell(3, 2, QStringLiteral("A1"));
    return closed;
}

FineTerms hourRule(int grace = 0) {
    return FineTerms{QStringLiteral("H"), grace, 24, 50, 100}; // 0.50 and 1.00 an hour
}

} // namespace

TEST(OverdueTest, JudgesLoansByTheirUnit) {
    const DBResultSet none;
    struct Case {
        const char* due;
        const char* now;
        FineTerms terms;
        bool overdue;
        int count;
        Cents fine;
        const char* unit;
        const char* text;
        const char* judged;
    };
    const Case cases[] = {
        // Within the grace days: not overdue, judged against the limit.
        {"2008-04-01", "2008-04-04 16:00:00", dayRule(), false, 0, 0, "", "", "2008-04-04"},
        // One day past the grace: counted from the due date.
        {"2008-04-01", "2008-04-05 09:00:00", dayRule(), true, 4, 40, "D", "4首期天 * 0.10", "2008-04-01"},
        {"2008-04-01", "2008-04-26 09:00:00", dayRule(), true, 25, 300, "D", "20首期天 * 0.10+5附加天 * 0.20",
         "2008-04-01"},
        // No first period: every day at the further price.
        {"2008-04-01", "2008-04-05 09:00:00", dayRule(3, 0), true, 4, 80, "D",
         "0首期天 * 0.10+4附加天 * 0.20", "2008-04-01"},
        // Hours: whole-hour boundaries between the limit and now.
        {"2008-04-0310:40:00", "2008-04-03 12:05:00", hourRule(), true, 2, 100, "H", "2首期小时 * 0.50",
         "2008-04-0310:40:00"},
        {"2008-04-0310:40:00", "2008-04-03 10:59:00", hourRule(), true, 0, 0, "H", "0首期小时 * 0.50",
         "2008-04-0310:40:00"},
        {"2008-04-0310:40:00", "2008-04-03 10:40:00", hourRule(), false, 0, 0, "", "", "2008-04-0310:40:00"},
        {"2008-04-0310:40:00", "2008-04-03 11:30:00", hourRule(1), false, 0, 0, "", "", "2008-04-0311:40:00"},
        {"2008-04-0223:10:00", "2008-04-04 01:00:00", hourRule(), true, 26, 1200 + 200, "H",
         "24首期小时 * 0.50+2附加小时 * 1.00", "2008-04-0223:10:00"},
    };
    for (const Case& c : cases) {
        const OverdueJudgement j = judgeOverdue(c.due, c.now, c.terms, none, none, 0);
        SCOPED_TRACE(std::string(c.due) + " at " + c.now);
        EXPECT_EQ(j.overdue, c.overdue);
        EXPECT_EQ(j.count, c.count);
        EXPECT_EQ(j.fine, c.fine);
        EXPECT_EQ(j.unit, QString::fromUtf8(c.unit));
        EXPECT_EQ(j.fineText, QString::fromUtf8(c.text));
        EXPECT_EQ(j.judgedDue, QString::fromUtf8(c.judged));
    }
}

TEST(OverdueTest, ADayLoanDueOnAClosedDayIsJudgedAgainstTheNextOpenDay) {
    const DBResultSet closed = closedFromTo("2008-04-01", "2008-04-03");
    const OverdueJudgement j = judgeOverdue("2008-04-02", "2008-04-04 10:00:00", dayRule(0), closed, {}, 0);
    EXPECT_FALSE(j.overdue);
    EXPECT_EQ(j.judgedDue, "2008-04-04");
    const OverdueJudgement late =
        judgeOverdue("2008-04-02", "2008-04-06 10:00:00", dayRule(0), closed, {}, 0);
    EXPECT_EQ(late.count, 2); // from 04-04, the day the loan really fell due
}

TEST(OverdueTest, DecimalsModesOfTheFine) {
    EXPECT_EQ(lngFineDecimals(25, 1), 20);
    EXPECT_EQ(lngFineDecimals(25, 2), 30);
    EXPECT_EQ(lngFineDecimals(25, 0), 25);
    EXPECT_EQ(lngFineDecimals(24, 1), 20);
    EXPECT_EQ(lngFineDecimals(24, 2), 20);
    EXPECT_EQ(lngFineDecimals(300, 2), 300);
    // The mode applies to the judged fine.
    const FineTerms t{QStringLiteral("D"), 0, 10, 5, 5};                                 // 0.05 a day
    EXPECT_EQ(judgeOverdue("2008-04-01", "2008-04-06 10:00:00", t, {}, {}, 2).fine, 30); // 0.25 -> 0.3
}

TEST(OverdueTest, DueDatesOfNewLoansAndYesNoParameters) {
    EXPECT_EQ(strDueDate("H", 5, "2008-04-03 09:30:00", {}, {}), "2008-04-0314:30:00");
    EXPECT_EQ(strDueDate("d", 5, "2008-04-03 21:30:00", {}, {}), "2008-04-0402:30:00"); // lower case: hours
    EXPECT_EQ(strDueDate("D", 30, "2008-04-03 09:30:00", {}, {}), "2008-05-03");
    for (const char* yes : {"1", "-1", "True"})
        EXPECT_TRUE(blnParamYes(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"0", "", "N"})
        EXPECT_FALSE(blnParamYes(QString::fromLatin1(no))) << no;
}

// Hours are counted on the library's wall-clock texts: around the days its
// clocks switch, a desk in a zone with daylight saving writes and judges what
// a desk in a zone without it does.
TEST(OverdueTest, HourRulesIgnoreTheDesksTimeZone) {
    const DBResultSet none;
    struct Due {
        const char* unit;
        int term;
        const char* now;
        const char* due;
    };
    const Due dues[] = {
        // In the hour Berlin and New York skip in spring (2026-03-29, 2026-03-08).
        {"H", 4, "2026-03-29 02:30:00", "2026-03-2906:30:00"},
        {"H", 4, "2026-03-08 02:30:00", "2026-03-0806:30:00"},
        // Across the switch: the text plus the hours.
        {"H", 2, "2026-03-29 01:30:00", "2026-03-2903:30:00"},
        // In the hour that repeats in autumn (2026-10-25, 2026-11-01).
        {"H", 1, "2026-10-25 02:30:00", "2026-10-2503:30:00"},
        {"H", 1, "2026-11-01 01:30:00", "2026-11-0102:30:00"},
        {"D", 30, "2026-03-29 02:30:00", "2026-04-28"},
    };
    struct Judged {
        const char* due;
        const char* now;
        bool overdue;
        int count;
        Cents fine;
    };
    const Judged judged[] = {
        {"2026-03-2906:30:00", "2026-03-29 16:45:00", true, 10, 500},
        // Due in the skipped hour: overdue from the next whole hour on the text.
        {"2026-03-2902:30:00", "2026-03-29 03:10:00", true, 1, 50},
        {"2026-03-0802:30:00", "2026-03-08 02:20:00", false, 0, 0},
        // Returned in the hour's second pass: the text is what counts.
        {"2026-10-2502:30:00", "2026-10-25 02:10:00", false, 0, 0},
        {"2026-11-0101:30:00", "2026-11-01 03:05:00", true, 2, 100},
    };
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Shanghai", "UTC"}) {
        const DeskZone desk(zone);
        for (const Due& d : dues) {
            SCOPED_TRACE(std::string(zone) + ": " + d.unit + " " + std::to_string(d.term) + " from " + d.now);
            EXPECT_EQ(strDueDate(QString::fromLatin1(d.unit), d.term, QString::fromLatin1(d.now), none, none),
                      QString::fromLatin1(d.due));
        }
        for (const Judged& c : judged) {
            SCOPED_TRACE(std::string(zone) + ": due " + c.due + " at " + c.now);
            const OverdueJudgement j = judgeOverdue(c.due, c.now, hourRule(), none, none, 0);
            EXPECT_EQ(j.overdue, c.overdue);
            EXPECT_EQ(j.count, c.count);
            EXPECT_EQ(j.fine, c.fine);
            EXPECT_EQ(j.judgedDue, QString::fromLatin1(c.due));
        }
    }
}

// No date past 9999-12-31: a due date that would lie beyond it is none, and
// what would take it there is named; a loan due within a closing that lasts
// to the calendar's end is not overdue.
TEST(OverdueTest, NoDueDatePastTheCalendarsEnd) {
    const DBResultSet closedForGood = closedFromTo("2026-12-01", "9999-12-31");
    DueBeyond why;
    EXPECT_EQ(strDueDate("D", 30, "2026-12-14 10:00:00", closedForGood, {}, &why), "");
    EXPECT_EQ(why.calendar.closeRow, 0);
    EXPECT_FALSE(why.term);
    for (const auto& [unit, term, now] : {std::tuple{"D", 30, "9999-12-20 10:00:00"},
                                           std::tuple{"H", 24, "9999-12-31 10:00:00"}}) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(strDueDate(unit, term, now, {}, {}, &why), "");
        EXPECT_TRUE(why.term);
    }
    EXPECT_EQ(strDueDate("H", 13, "9999-12-31 10:00:00", {}, {}, &why), "9999-12-3123:00:00");
    EXPECT_FALSE(why.reached());

    const OverdueJudgement j = judgeOverdue("2026-12-20", "2027-01-05 10:00:00", dayRule(), closedForGood, {}, 0);
    EXPECT_FALSE(j.overdue);
    EXPECT_EQ(j.judgedDue, "9999-12-31");
}
