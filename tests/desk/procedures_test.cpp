// Circulation procedures of the server and the queue guards of the schema.

#include "DeskFixture.h"

using testsupport::RawConnection;

// Each test starts from db().recreate(), so loans, fines and queue numbers changed by one test
// never reach the next; call runs one procedure text in a transaction of its own through the
// LIB_DB layer.
class ProceduresTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        db().recreate();
    }
    // Gives -1 when the transaction cannot begin or the procedure fails, and otherwise whatever
    // the commit returns, which the tests expect to be 0.
    int call(const QString& text)
    {
        if (LIB_DB_BeginTrans() != 0)
            return -1;
        if (LIB_DB_CallProc(text) != 0) {
            // Rolling back before returning undoes any rows the procedure wrote before failing,
            // and leaves no open transaction for the next call to join.
            LIB_DB_Rollback();
            return -1;
        }
        return LIB_DB_CommitTrans();
    }
};

TEST_F(ProceduresTest, LoanMadeAndClosedWithFine)
{
    const QString due = dayOffset(30);
    // No location is passed, yet the loan row is expected to show A1, so it is taken from the
    // copy; the reader's total_lend_qty is expected to read 6 afterwards.
    ASSERT_EQ(call("LT_lendbook_new 'DR02','P500001','" + due + "','R1','','0001','0','1'"), 0) << g_strErrText;
    EXPECT_EQ(db().scalar("select cert_id || '|' || norm_ret_date || '|' || rule_no_f || '|' || location_f "
                          "from lend_lst where prop_no = 'P500001'"),
              "DR02|" + due + "|R1|A1");
    EXPECT_EQ(db().scalar("select book_lend_flag from item where prop_no = 'P500001'"), "1");
    EXPECT_EQ(db().scalar("select total_lend_qty from reader where cert_id = 'DR02'"), "6");

    // A copy on loan cannot be lent again, whatever its flag says.
    db().exec("update item set book_lend_flag = '0' where prop_no = 'P500001'");
    // With the flag cleared, the refusal can rest only on the open lend_lst row; call returns -1
    // because the procedure failed and was rolled back.
    EXPECT_EQ(call("LT_lendbook 'DR01','P500001','" + due + "','R1','','0001'"), -1);
    EXPECT_EQ(db().scalar("select cert_id from lend_lst where prop_no = 'P500001'"), "DR02");

    // The copy, its reader, a due date three days back, three days overdue, a fine of 1.5 in unit
    // D, the fine text and the returning worker.
    ASSERT_EQ(call("LT_retbook_new 'P500001','DR02','" + dayOffset(-3) + "',3,1.5,'D','超期3天','0002'"), 0)
        << g_strErrText;
    EXPECT_EQ(db().scalar("select count(*) from lend_lst where prop_no = 'P500001'"), "0");
    EXPECT_EQ(db().scalar("select book_lend_flag from item where prop_no = 'P500001'"), "0");
    EXPECT_EQ(db().scalar("select excd_days || '|' || ret_wkr from lend_hist where prop_no_f = 'P500001' "
                          "and cert_id_f = 'DR02'"),
              "3|0002");
    EXPECT_EQ(db().scalar("select fine_amt || '|' || debt_deal_flag || '|' || time_unit || '|' || location_f "
                          "from exceed_fine_lst where cert_id = 'DR02'"),
              "1.50|0|D|A1");
    // debt_flag holds the amount owed, here 1.50, not a yes or no.
    EXPECT_EQ(db().scalar("select debt_flag from reader where cert_id = 'DR02'"), "1.50");

    // A second return of the same loan fails and charges nothing.
    EXPECT_EQ(call("LT_retbook_new 'P500001','DR02','" + dayOffset(-3) + "',3,1.5,'D','超期3天','0002'"), -1);
    // Both the debt and the single fine row are unchanged, because call rolled back the failed
    // second return.
    EXPECT_EQ(db().scalar("select debt_flag from reader where cert_id = 'DR02'"), "1.50");
    EXPECT_EQ(db().scalar("select count(*) from exceed_fine_lst where cert_id = 'DR02'"), "1");
}

TEST_F(ProceduresTest, ReturnWithoutFineAddsNoFineRow)
{
    // Zero days, a zero fine and an empty unit and text: the loan closes, no fine row is written
    // and the debt stays 0.00.
    ASSERT_EQ(call("LT_retbook_new 'P500005','DR01','" + dayOffset(4) + "',0,0,'','','0001'"), 0) << g_strErrText;
    EXPECT_EQ(db().scalar("select count(*) from exceed_fine_lst where cert_id = 'DR01'"), "0");
    EXPECT_EQ(db().scalar("select debt_flag from reader where cert_id = 'DR01'"), "0.00");
    EXPECT_EQ(db().scalar("select book_lend_flag from item where prop_no = 'P500005'"), "0");
}

TEST_F(ProceduresTest, ViolationStateAndReaderCountByPosition)
{
    // Reading the punish date from the seeded row keys the update on whatever date the seed holds.
    const QString punish = db().scalar("select punish_date from reader_volt_lst where cert_id = 'DR07' "
                                       "and volt_deal_flag = '1'");
    ASSERT_EQ(call("LT_UPD_reader_volt_lst 'DR07','" + punish + "',NULL,NULL,NULL,NULL,NULL,NULL,NULL,'0',NULL,NULL"),
              0)
        << g_strErrText;
    // The remark is expected to be unchanged, so a NULL argument keeps its column as it was; only
    // the deal flag moves to 0.
    EXPECT_EQ(db().scalar("select volt_deal_flag || '|' || remark from reader_volt_lst where cert_id = 'DR07' "
                          "and punish_date = '" + punish + "'"),
              "0|污损停借30天");
    // No violation row exists with this punish date, so the procedure fails.
    EXPECT_EQ(call("LT_UPD_reader_volt_lst 'DR07','1900-01-01',NULL,NULL,NULL,NULL,NULL,NULL,NULL,'0',NULL,NULL"), -1);

    // Builds 28 positional arguments: the card first, 0 at position 18 and NULL elsewhere; the
    // expected row keeps the name and the lend count of 21.
    QString args = "'DR07'";
    for (int pos = 2; pos <= 28; ++pos)
        args += pos == 18 ? QStringLiteral(",0") : QStringLiteral(",NULL");
    ASSERT_EQ(call("LT_UPD_reader " + args), 0) << g_strErrText;
    EXPECT_EQ(db().scalar("select volt_flag || '|' || name || '|' || debt_flag || '|' || total_lend_qty "
                          "from reader where cert_id = 'DR07'"),
              "0|吴停借|0.00|21");
}

TEST_F(ProceduresTest, ReturnedCopyBecomesReservedForWaitingHold)
{
    // Without a waiting hold nothing happens.
    ASSERT_EQ(call("LT_retpregbook 'P500002'"), 0) << g_strErrText;
    EXPECT_EQ(db().scalar("select book_lend_flag from item where prop_no = 'P500002'"), "0");

    // DR01's hold ended yesterday and DR02's ends in three days; DR02 takes the copy, so an
    // expired hold is passed over.
    db().exec("insert into preg_lst (cert_id, call_no, location, preg_date, preg_end_date, preg_keep_days, preg_no, "
              "take_location, preg_flag) values ('DR01', 'TP311.12/W23', 'A1', '2026-01-01', '" + dayOffset(-1)
              + "', 5, 1, 'D1', '0'), ('DR02', 'TP311.12/W23', 'A1', '2026-01-01', '" + dayOffset(3)
              + "', 5, 2, 'D1', '0')");
    ASSERT_EQ(call("LT_retpregbook 'P500002'"), 0) << g_strErrText;
    EXPECT_EQ(db().scalar("select book_lend_flag from item where prop_no = 'P500002'"), "2");
    // keep_end_date is today plus the hold's preg_keep_days of 5, which is dayOffset(5).
    EXPECT_EQ(db().scalar("select cert_id || '|' || pregarri_deal_flag || '|' || keep_end_date from preg_arri_lst "
                          "where prop_no = 'P500002'"),
              "DR02|0|" + dayOffset(5));
    EXPECT_EQ(db().scalar("select preg_flag from preg_lst where cert_id = 'DR02'"), "1");

    // The reserved copy lent to its reader closes the arrival.
    ASSERT_EQ(call("LT_lendbook_new 'DR02','P500002','" + dayOffset(30) + "','R1','','0001','0','1'"), 0);
    // Lending the reserved copy to the reader it waited for marks the arrival as dealt with.
    EXPECT_EQ(db().scalar("select pregarri_deal_flag from preg_arri_lst where prop_no = 'P500002'"), "1");
}

TEST_F(ProceduresTest, CopyLocationChange)
{
    ASSERT_EQ(call("LT_ModiLoca 'P500001','B1'"), 0);
    EXPECT_EQ(db().scalar("select location from item where prop_no = 'P500001'"), "B1");
    // An unknown copy makes the procedure fail instead of changing no rows.
    EXPECT_EQ(call("LT_ModiLoca 'NOSUCH','B1'"), -1);
}

TEST_F(ProceduresTest, SchemaGuardsTheQueue)
{
    // RawConnection goes to the database directly, so these inserts meet the table constraints
    // without any desk code in between.
    RawConnection c;
    QString err;
    const QString cols = "insert into relegate_lst (cert_id, call_no, location, relegate_no, relegate_date, "
                         "relegate_keep_days, relegate_end_date, relegate_location, wkr_no, relegate_flag) values ";
    // Date, keep days, end date, pickup location and worker shared by every insert below.
    const QString d = "'2026-01-01', 7, '2026-01-08', 'D2', '0001'";
    // A second waiting request with number 2 in the queue of TP311.12/W23 at A1.
    EXPECT_FALSE(c.exec(cols + "('DR01', 'TP311.12/W23', 'A1', 2, " + d + ", '0')", &err));
    // The same number at another location, or on a cancelled row, is fine.
    EXPECT_TRUE(c.exec(cols + "('DR01', 'TP311.12/W23', 'B1', 2, " + d + ", '0')", &err)) << err.toStdString();
    // A cancelled row with number 0 is accepted even though DR02 already waits in this queue.
    EXPECT_TRUE(c.exec(cols + "('DR02', 'TP311.12/W23', 'A1', 0, " + d + ", '2')", &err)) << err.toStdString();
    // A waiting request needs a number; a reader waits once per title.
    EXPECT_FALSE(c.exec(cols + "('DR02', 'TP393/S91', 'B1', 0, " + d + ", '0')", &err));
    EXPECT_FALSE(c.exec(cols + "('DR01', 'TP311.12/W23', 'A1', 3, " + d + ", '0')", &err));
    // Swapping two numbers passes through a duplicate inside one transaction.
    EXPECT_TRUE(c.exec("begin; update relegate_lst set relegate_no = 2 where cert_id = 'DR09' and relegate_flag = '0' "
                       "and call_no = 'TP311.12/W23'; update relegate_lst set relegate_no = 1 where cert_id = 'DR15' "
                       "and relegate_flag = '0' and call_no = 'TP311.12/W23'; commit",
                       &err))
        << err.toStdString();
    // Before the swap DR09 was first and DR15 second; the duplicate number between the two updates
    // is accepted, so the uniqueness check runs at commit.
    EXPECT_EQ(queue("TP311.12/W23", "A1"), (QStringList{"DR15:1", "DR09:2"}));
    // One open loan per copy.
    EXPECT_FALSE(c.exec("insert into lend_lst (cert_id, prop_no, lend_date, norm_ret_date) values "
                        "('DR02', 'P500005', '2026-01-01 10:00:00', '2026-02-01')",
                        &err));
}

// The time an action takes dates everything after it in its transaction, the
// procedures' rows included, however the clock moves; it ends with the
// transaction.
TEST_F(ProceduresTest, TheActionsTimeDatesTheRestOfItsTransaction)
{
    const QString day = dayOffset(0), next = dayOffset(1), due = dayOffset(30);
    // The last second of the day, so a clock moved five seconds on lands on the next day.
    db().pinClock(day + " 23:59:59");
    RawConnection c;
    // desk_take_now fixes the action's time for the open transaction and returns it.
    EXPECT_EQ(c.scalar("begin; select desk_take_now()"), day + " 23:59:59");
    db().pinClock(next + " 00:00:05");
    QString err;
    ASSERT_TRUE(c.exec("call lt_lendbook_new('DR02', 'P500001', '" + due + "', 'R1', '', '0001', '0', '1'); "
                       "call xt_wkr_job_qty('401', '0009', 0, 1, 0); commit",
                       &err))
        << err.toStdString();
    // The lend row carries the taken time of the day before, although the clock had already moved
    // to the next day when the procedure ran.
    EXPECT_EQ(db().scalar("select lend_date from lend_lst where prop_no = 'P500001'"), day + " 23:59:59");
    // oper_date is the day of the taken time, not the clock's day.
    EXPECT_EQ(db().scalar("select oper_date from wkr_job_qty where wkr_no_f = '0009'"), day);
    // desk_now still follows the clock; only the taken time stays fixed.
    EXPECT_EQ(c.scalar("select to_char(desk_now(), 'YYYY-MM-DD HH24:MI:SS')"), next + " 00:00:05");
    // A time the action follows that lies later than the clock (the hour
    // repeated in autumn) is taken instead; anything else is not.
    const QString clock = next + " 00:00:05";
    // Cases of a time the action follows and the time expected: a later valid time is taken, while
    // an earlier time, an impossible date and text that is no time all give way to the clock.
    for (const auto& [after, taken] : {std::pair{next + " 00:30:00", next + " 00:30:00"},
                                       std::pair{day + " 23:59:59", clock},
                                       std::pair{QString("9999-99-99 99:99:99"), clock},
                                       std::pair{QString("soon"), clock}}) {
        // Each case begins its own transaction and is rolled back, since a taken time lasts until
        // its transaction ends.
        EXPECT_EQ(c.scalar("begin; select desk_take_now('" + after + "')"), taken) << after.toStdString();
        EXPECT_TRUE(c.exec("rollback"));
    }
}

// The return is never dated before its loan, and no loan is without its due date.
TEST_F(ProceduresTest, AReturnIsNotDatedBeforeItsLoanNorALoanWithoutItsDueDate)
{
    const QString day = dayOffset(0), due = dayOffset(4);
    // The loan is dated 02:59:45, later than the pinned clock of 02:00:00.
    db().exec("update lend_lst set lend_date = '" + day + " 02:59:45' where prop_no = 'P500005'");
    db().pinClock(day + " 02:00:00");
    ASSERT_EQ(call("LT_retbook_new 'P500005','DR01','" + due + "',0,0,'','','0001'"), 0) << g_strErrText;
    // The return takes the loan's time instead of the earlier clock.
    EXPECT_EQ(db().scalar("select ret_date from lend_hist where prop_no_f = 'P500005'"), day + " 02:59:45");

    RawConnection c;
    QString err;
    EXPECT_FALSE(c.exec("insert into lend_lst (cert_id, prop_no, lend_date, rule_no_f) values "
                        "('DR02', 'P500001', '2026-01-01 10:00:00', 'R2')",
                        &err));
    // The error is expected to name norm_ret_date, so the insert fails on the missing due date.
    EXPECT_TRUE(err.contains("norm_ret_date")) << err.toStdString();
}
