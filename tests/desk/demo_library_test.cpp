// The demo library every test database is cloned from keeps the invariants of
// the circulation and money records (tests/invariants.sql), apart from the
// exceptions that file names.

#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class DemoLibraryTest : public testsupport::DatabaseTest {};

TEST_F(DemoLibraryTest, FreshCloneBreaksNoInvariant)
{
    db().recreate();
    const QStringList broken = db().invariantViolations();
    EXPECT_TRUE(broken.isEmpty()) << broken.join("; ").toStdString();
}

// The invariants of the dates of loans and returns name each record that
// breaks one, and a return that keeps them is no such record.
TEST_F(DemoLibraryTest, TheDateInvariantsNameWhatBreaksThem)
{
    // DR01 returns P500001: lent 2026-03-01 10:00, due 2026-03-11 under R1
    // (20 first days at 0.10), returned 2026-03-21 15:00, ten days late.
    const QString returned =
        "insert into lend_hist (cert_id_f, prop_no_f, lend_date, ret_date, excd_days, rule_no_f) values "
        "('DR01', 'P500001', '2026-03-01 10:00:00', '%1', %2, 'R1'); "
        "insert into exceed_fine_lst (prop_no, cert_id, lend_date, norm_ret_date, ret_date, time_unit, fine_amt, "
        "debt_deal_flag, rule_no_f) values ('P500001', 'DR01', '2026-03-01 10:00:00', '2026-03-11', '%3', 'D', %4, "
        "'1', 'R1')";
    auto returnOf = [&](const char* histRet, int days, const char* fineRet, const char* fine) {
        return returned.arg(QLatin1String(histRet)).arg(days).arg(QLatin1String(fineRet), QLatin1String(fine));
    };
    const QString travelled = "insert into relegate_arri_lst (cert_id, prop_no, call_no, relegate_arri_date, "
                              "relegate_lend_date, relegate_ret_date, relegate_ret_location, relegate_end_flag) "
                              "values ('DR01', 'P500001', 'TP311.12/W23', '%1', '%1', '%1', 'D2', '4')";
    const struct {
        const char* name;
        QString sql;
        QString broken; // the start of the invariant's row, "" none
    } cases[] = {
        {"a return that keeps them", returnOf("2026-03-21 15:00:00", 10, "2026-03-21 15:00:00", "1.00") + "; " +
                                         travelled.arg("2026-03-21"),
         ""},
        {"a day loan due before it was lent",
         "update lend_lst set norm_ret_date = to_char(left(lend_date, 10)::date - 1, 'YYYY-MM-DD') "
         "where prop_no = 'P500005'",
         "loan of P500005 to DR01 lent "},
        {"an hour loan due before it was lent",
         "update lend_lst set norm_ret_date = left(lend_date, 10) || '09:59:59' where prop_no = 'P500005'",
         "loan of P500005 to DR01 lent "},
        {"a return before its loan", returnOf("2026-03-01 09:00:00", 0, "2026-03-01 09:00:00", "0.00"),
         "return of P500001 by DR01 at 2026-03-01 09:00:00"},
        {"a fine dated another day than its history row",
         returnOf("2026-03-21 15:00:00", 9, "2026-03-20 23:59:59", "0.90"),
         "fine of P500001 by DR01 returned 2026-03-20"},
        {"a travel row dated another day than the return",
         returnOf("2026-03-21 15:00:00", 10, "2026-03-21 15:00:00", "1.00") + "; " + travelled.arg("2026-03-20"),
         "copy P500001 travels home from DR01 since 2026-03-20"},
        {"a fine for fewer days than the loan was late",
         returnOf("2026-03-21 15:00:00", 10, "2026-03-21 15:00:00", "0.90"), "fine of P500001 by DR01: 0.90 for 10D"},
        {"a history row that counts the days wrong",
         returnOf("2026-03-21 15:00:00", 9, "2026-03-21 15:00:00", "1.00"), "fine of P500001 by DR01: 1.00 for 9D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().recreate();
        db().exec(c.sql);
        const QStringList broken = db().invariantViolations();
        if (c.broken.isEmpty()) {
            EXPECT_TRUE(broken.isEmpty()) << broken.join("; ").toStdString();
            continue;
        }
        EXPECT_EQ(broken.size(), 1) << broken.join("; ").toStdString();
        EXPECT_TRUE(broken.value(0).startsWith(c.broken)) << broken.join("; ").toStdString();
    }
}

} // namespace
