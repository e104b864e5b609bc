// The road of one consignment across the branch desk (DESK02: D2, group 05)
// and the main library's desk (DESK01: D1, group 01, home of A1), each step
// run as its workstation, with the records checked after every step. The
// program logs in as the desks' role (db/roles/desk_role.sql), as at a
// library: no superuser, and only the rights the program uses.

#include "ConsignFixture.h"

#include "reader/clsFineSettle.h"
#include "shell/basLogin.h"
#include "shell/basStatJob.h"

#include <QFile>

class RoadTest : public ConsignTest {
protected:
    void SetUp() override {
        ConsignTest::SetUp();
        LIB_DB_Disconnect();
        ASSERT_EQ(db().connectCommon(QStringLiteral("consign_desk")), 0) << g_strErrText.toStdString();
        desk.askKeepDays = [](const QString&, int maxDays) -> std::optional<int> { return maxDays; };
    }
    void TearDown() override {
        EXPECT_EQ(invariantsBroken(), QStringList());
        ConsignTest::TearDown();
        LIB_DB_Disconnect(); // the next test connects as the fixture does
    }
    void atBranch() { atDesk("D2", "05"); }
    void atMain() { atDesk("D1", "01"); }
    // A reader of the branch desk requests the title at A1.
    void requestAtA1(const QString& card) {
        atBranch();
        desk.mode = desk::ModeRequest;
        ASSERT_EQ(desk.intLoadRedr(card), 0) << shown();
        ASSERT_EQ(desk.subSearchBook("TP311.12/W23", desk::SearchCallNo), 0);
        int title = -1, holding = -1;
        for (int t = 0; t < desk.titles().size(); ++t)
            if (desk.titles()[t].callNos.contains("TP311.12/W23")) title = t;
        ASSERT_GE(title, 0);
        ASSERT_EQ(desk.subShowHoldings(title), 0);
        const auto& h = desk.titles()[title].holdings;
        for (int i = 0; i < h.size(); ++i)
            if (h[i].location == "A1") holding = i;
        ASSERT_GE(holding, 0);
        ASSERT_EQ(desk.subApplyBook(title, holding), 0) << shown();
    }
    // Steps (a) to (e): requested at D2, picked, found and handed over at D1,
    // collected at D2 by DC02.
    void toCollection() {
        // (a)
        requestAtA1("DC02");
        EXPECT_EQ(queue("TP311.12/W23", "A1"), QStringList({"DR09:1", "DR15:2", "DR02:3"}));

        // (b) the pick list from a week back
        atMain();
        ASSERT_EQ(find.subInitTeam(), 0);
        find.cmbApplyTeam.index = find.cmbApplyTeam.count() - 1;
        find.dtpApplyBegin = find.dtpApplyEnd.addDays(-7);
        ASSERT_EQ(find.cmdApplySearch(), 0);
        QStringList waiting;
        for (const consign::ApplyRow& r : find.spdApplyList())
            if (r.callNo == "TP311.12/W23") {
                waiting << r.certId;
                EXPECT_EQ(r.lendable, 3);
                EXPECT_EQ(r.inLibrary, 2);
            }
        EXPECT_EQ(waiting, QStringList({"DR09", "DR15", "DR02"}));
        ASSERT_EQ(find.cmdApplyPrint(), 0);
        EXPECT_EQ(printed, "委托申请清单");

        // (c) DR09 is passed over for fines; DR15 and DR02 are served
        ASSERT_EQ(find.subFindBook("B500001"), 0) << shown();
        EXPECT_EQ(loanOf("P500001").section('|', 0, 0), "DR15");
        ASSERT_EQ(find.subFindBook("B500002"), 0) << shown();
        EXPECT_EQ(loanOf("P500002").section('|', 0, 0), "DR02");
        EXPECT_EQ(queue("TP311.12/W23", "A1"), QStringList({"DR09:1"}));
        EXPECT_EQ(foundRows("P500002"), QStringList({"DR02:1"}));
        EXPECT_EQ(flagOf("P500002"), "3");

        // (d) the hand-over of the Find page's grid
        ASSERT_EQ(find.subConnectFind(), 0);
        EXPECT_EQ(foundRows("P500001"), QStringList({"DR15:2"}));
        EXPECT_EQ(foundRows("P500002"), QStringList({"DR02:2"}));

        // (e) DC02 collects the copy at D2
        atBranch();
        desk.mode = desk::ModeLend;
        ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
        ASSERT_EQ(desk.arrived().size(), 1);
        EXPECT_EQ(desk.arrived()[0].propNo, "P500002");
        ASSERT_EQ(lending.subLendReleBook("B500002"), 0) << shown();
        EXPECT_EQ(foundRows("P500002"), QStringList({"DR02:3"}));
        EXPECT_EQ(flagOf("P500002"), "1");
        // A1 is closed from today+28 to today+32: the 30-day loan falls due after.
        EXPECT_GT(loanOf("P500002").section('|', 1), dayPlus(32));
    }
    // (f) DC02 returns it at D2.
    void returnAtBranch() {
        atBranch();
        desk.mode = desk::ModeReturn;
        ASSERT_EQ(lending.subReturnBook("B500002"), 0) << shown();
        EXPECT_EQ(loanOf("P500002"), "");
    }
};

TEST_F(RoadTest, NobodyWaitsSoTheCopyTravelsHomeAndIsAccepted) {
    toCollection();
    returnAtBranch();
    EXPECT_EQ(foundRows("P500002"), QStringList({"DR02:4"}));
    EXPECT_EQ(flagOf("P500002"), "0");

    // (g1) on D2's return-home list
    ASSERT_EQ(home.subInitTeam(), 0);
    home.cmbReturnLocation.index = home.cmbReturnLocation.count() - 1;
    ASSERT_EQ(home.cmdReturnSearch(), 0);
    ASSERT_EQ(home.spdReturnList().size(), 1);
    EXPECT_EQ(home.spdReturnList()[0].propNo, "P500002");

    // accepted at D1, then on D1's check list as accepted
    atMain();
    consign::ReturnManage mainHome;
    mainHome.dtpBegin = mainHome.dtpEnd = mainHome.dtpCheckBegin = mainHome.dtpCheckEnd = home.dtpBegin;
    ASSERT_EQ(mainHome.subInitTeam(), 0);
    ASSERT_EQ(mainHome.subCheckBook("B500002"), 0) << shown();
    EXPECT_EQ(foundRows("P500002"), QStringList({"DR02:5"}));
    mainHome.optType = 1;
    mainHome.cmbCheckTeam.index = mainHome.cmbCheckTeam.count() - 1;
    mainHome.cmbCheckLocation.index = mainHome.cmbCheckLocation.count() - 1;
    ASSERT_EQ(mainHome.cmdCheckSearch(), 0);
    EXPECT_EQ(mainHome.spdCheckList().size(), 1);

    // and off D2's list
    atBranch();
    EXPECT_EQ(home.cmdReturnSearch(), -1);
    EXPECT_TRUE(home.spdReturnList().isEmpty());
}

TEST_F(RoadTest, AReaderQueuedBeforeTheReturnGetsTheCopyHandedOn) {
    toCollection();
    // (g2) DC14 queues at the branch before the return
    requestAtA1("DC14");
    EXPECT_EQ(queue("TP311.12/W23", "A1"), QStringList({"DR09:1", "DR14:2"}));
    atBranch();
    desk.mode = desk::ModeReturn;
    ASSERT_EQ(lending.subReturnBook("B500002"), 0) << shown();
    EXPECT_EQ(foundRows("P500002"), QStringList({"DR14:1", "DR02:6"}));
    EXPECT_EQ(db().scalar("select relegate_location from relegate_arri_lst where prop_no = 'P500002' "
                          "and relegate_end_flag = '1'"),
              "D2");
    EXPECT_EQ(loanOf("P500002").section('|', 0, 0), "DR14");
    EXPECT_EQ(queue("TP311.12/W23", "A1"), QStringList({"DR09:1"}));

    // on no return list
    ASSERT_EQ(home.subInitTeam(), 0);
    home.cmbReturnLocation.index = home.cmbReturnLocation.count() - 1;
    EXPECT_EQ(home.cmdReturnSearch(), -1);
    atMain();
    consign::ReturnManage mainHome;
    mainHome.dtpCheckBegin = mainHome.dtpCheckEnd = home.dtpBegin;
    ASSERT_EQ(mainHome.subInitTeam(), 0);
    mainHome.cmbCheckTeam.index = mainHome.cmbCheckTeam.count() - 1;
    mainHome.cmbCheckLocation.index = mainHome.cmbCheckLocation.count() - 1;
    EXPECT_EQ(mainHome.cmdCheckSearch(), -1);

    // collected by DC14 at D2
    atBranch();
    desk.mode = desk::ModeLend;
    ASSERT_EQ(desk.intLoadRedr("DC14"), 0) << shown();
    ASSERT_EQ(lending.subLendReleBook("B500002"), 0) << shown();
    EXPECT_EQ(foundRows("P500002"), QStringList({"DR14:3", "DR02:6"}));
    EXPECT_EQ(flagOf("P500002"), "1");
}

// A copy returned away from home is taken from the shelf before it is
// accepted home, found for the same reader and collected: the earlier loan's
// row still waits for the acceptance beside the new consignment.
TEST_F(RoadTest, ACopyNotYetAcceptedHomeIsFoundAndCollectedByItsLastBorrower) {
    returnedHome("DR15", "P500001", "D2");
    atMain();
    ASSERT_EQ(find.subFindBook("B500001"), 0) << shown(); // DR09 passed over for fines
    EXPECT_EQ(loanOf("P500001").section('|', 0, 0), "DR15");
    atBranch();
    desk.mode = desk::ModeLend;
    ASSERT_EQ(desk.intLoadRedr("DC15"), 0) << shown();
    ASSERT_EQ(lending.subLendReleBook("B500001"), 0) << shown();
    EXPECT_EQ(foundRows("P500001"), QStringList({"DR15:3", "DR15:4"}));
}

// The rest of a day at the desks' role: the log-in, the management windows,
// a payment, the statistics and a password change work; a table of its own,
// a program on the server and the worker rights are refused it.
TEST_F(RoadTest, TheDesksRoleDoesTheRestOfTheDayAndNothingBeyond) {
    DBResultSet who;
    ASSERT_EQ(LIB_DB_Select("SELECT current_user, rolsuper::text FROM pg_roles WHERE rolname = current_user", who),
              0);
    EXPECT_EQ(who.text(0, 0), "consign_desk");
    EXPECT_EQ(who.text(0, 1), "false");

    subAllowComputerFromEnvironment(true);
    qputenv("CONSIGN_COMPUTER", "DESK01");
    ASSERT_EQ(int(intLoginAction("0001", "ABC", false)), int(LoginOutcome::Passed)) << shown();
    EXPECT_EQ(g_strLocation, "D1");
    atMain();

    // The management windows: a queue reordered, a found copy sent home.
    consign::ApplyManage queues;
    ASSERT_NO_FATAL_FAILURE(showQueue(queues, "A1", "TP311.12/W23"));
    ASSERT_EQ(queues.subMoveApply(0, true), 0) << shown();
    EXPECT_EQ(queue("TP311.12/W23", "A1"), QStringList({"DR15:1", "DR09:2"}));
    consign::FindManage found;
    const int copy = foundRowAt(found, "A1", "P500003");
    ASSERT_GE(copy, 0);
    dialogs.answers << ui::BoxAnswer::Ok;
    ASSERT_EQ(found.subDeleteFind(copy), 0) << shown();
    EXPECT_EQ(flagOf("P500003"), "0");

    // A payment of the reader's fines at A1 and A2 (payable at D1).
    clsFineSettle settle;
    ASSERT_EQ(int(settle.loadReady("DZ0002")), int(clsFineSettle::LoadResult::Ready)) << shown();
    dialogs.answers << ui::BoxAnswer::Ok << ui::BoxAnswer::Ok;
    clsFineSettle::PayInput pay;
    pay.amountText = "6.00";
    pay.billNo = "B-DESKROLE";
    ASSERT_TRUE(settle.pay(pay).done) << shown();
    EXPECT_EQ(db().scalar("select amount from deposit_account_lst where bill_no = 'B-DESKROLE'"), "6.00");

    // The statistics of the day.
    DBResultSet jobs;
    ASSERT_EQ(intLoadJobTypes("4%", jobs), 0);
    QVector<QStringList> figures;
    ASSERT_EQ(intStatJob(jobs, strStatJobSQL(StatType::Day, day, day, day, "0001"), figures), 0);
    EXPECT_EQ(figures.size(), jobs.rowCount());

    // The worker's own password.
    ASSERT_TRUE(blnSaveNewPassword("0001", "abc", "abc")) << shown();

    // Nothing beyond: no table of its own, no program on the server, no
    // right, worker or reader's card changed behind the program's back (the
    // cards' rows are locked with their readers', never written).
    const QString ran = db().programFolder() + "TMP/ran-on-the-server";
    const char* refused[] = {
        "CREATE TABLE desk_own (a integer)",
        "CREATE SCHEMA desk_own",
        "INSERT INTO user_auth_lst (wkr_no, modu_code) VALUES ('0002', '4024')",
        "UPDATE lib_worker SET wkr_flag = '1' WHERE wkr_no = '0003'",
        "DELETE FROM exceed_fine_lst",
        "UPDATE reader_cert SET end_date = '2099-12-31'",
        "UPDATE reader_cert SET bgn_date = '2000-01-01', cert_flag = '1' WHERE redr_cert_id = 'DC15'",
        "UPDATE reader_cert SET cert_flag = '1' WHERE cert_flag <> '1'",
        "UPDATE reader_cert SET cert_id = 'DR02' WHERE redr_cert_id = 'DC15'",
    };
    for (const char* sql : refused) {
        EXPECT_EQ(LIB_DB_Execute(sql), -1) << sql;
        EXPECT_TRUE(g_strErrText.contains("permission denied")) << sql << ": " << g_strErrText.toStdString();
        LIB_ClearDBError();
    }
    EXPECT_EQ(LIB_DB_Execute("COPY (SELECT 1) TO PROGRAM 'touch " + ran + "'"), -1);
    EXPECT_TRUE(g_strErrText.contains("pg_execute_server_program")) << g_strErrText.toStdString();
    LIB_ClearDBError();
    EXPECT_FALSE(QFile::exists(ran));
    EXPECT_EQ(db().scalar("select count(*) from pg_class where relname = 'desk_own'"), "0");
    EXPECT_EQ(db().scalar("select count(*) from user_auth_lst where wkr_no = '0002' and modu_code = '4024'"), "0");
    EXPECT_EQ(db().scalar("select wkr_flag from lib_worker where wkr_no = '0003'"), "0");
    EXPECT_EQ(db().scalar("select count(*) from reader_cert where end_date = '2099-12-31' or bgn_date = '2000-01-01'"),
              "0");
    dialogs.clear();
}

// Of the rows the desks change, the role may change only the columns the
// program's statements and the procedures it calls change: a statement that
// rewrites any other column of each such table is refused, and so is a
// procedure call that gives a value for another column; nothing changes.
TEST_F(RoadTest, TheDesksRoleChangesOnlyTheColumnsTheDesksChange) {
    const auto rows = [this] {
        QString digest;
        for (const char* t : {"item", "lend_lst", "preg_lst", "preg_arri_lst", "relegate_lst", "relegate_arri_lst",
                              "exceed_fine_lst", "wkr_job_qty", "reader", "reader_volt_lst"})
            digest += db().scalar(QStringLiteral("select md5(coalesce(string_agg(r::text, ',' order by r::text), "
                                                 "'')) from %1 r").arg(QLatin1String(t)));
        return digest;
    };
    const QString before = rows();
    const QString fine = db().scalar("select quote_literal(prop_no) || ',' || quote_literal(cert_id) || ',' || "
                                     "quote_literal(lend_date) from exceed_fine_lst limit 1");
    const QString volt =
        db().scalar("select quote_literal(cert_id) || ',' || quote_literal(punish_date) from reader_volt_lst limit 1");
    ASSERT_FALSE(fine.isEmpty());
    ASSERT_FALSE(volt.isEmpty());

    const auto nulls = [](int n) { return QStringList(n, QStringLiteral("NULL")).join(','); };
    const struct {
        const char* what;
        QString sql;
    } refused[] = {
        {"a copy's bar code and price", "UPDATE item SET bar_code = bar_code || 'X', price = '0'"},
        {"every loan moved to one reader", "UPDATE lend_lst SET cert_id = 'DR01'"},
        {"a hold's reader", "UPDATE preg_lst SET cert_id = 'DR01'"},
        {"a reserved copy's reader", "UPDATE preg_arri_lst SET cert_id = 'DR01'"},
        {"a request's reader", "UPDATE relegate_lst SET cert_id = 'DR01'"},
        {"a found copy's reader", "UPDATE relegate_arri_lst SET cert_id = 'DR01'"},
        {"every fine set to 0", "UPDATE exceed_fine_lst SET fine_amt = 0"},
        {"a worker's workload given to another", "UPDATE wkr_job_qty SET wkr_no_f = '0002'"},
        {"a reader's deposit and password", "UPDATE reader SET deposit = 0, password = 'x'"},
        {"a violation's kind", "UPDATE reader_volt_lst SET volt_code = '01'"},
        {"a fine through its procedure",
         "CALL LT_UPD_exceed_fine_lst(" + fine + "," + nulls(3) + ",0," + nulls(12) + ")"},
        {"a reader's name through its procedure",
         "CALL LT_UPD_reader_new('DR01'," + nulls(3) + ",'X'," + nulls(26) + ")"},
        {"a violation's copy through its procedure",
         "CALL LT_UPD_reader_volt_lst(" + volt + ",NULL,'P500001'," + nulls(8) + ")"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(LIB_DB_Execute(c.sql), -1) << c.what;
        EXPECT_TRUE(g_strErrText.contains("permission denied")) << c.what << ": " << g_strErrText.toStdString();
        LIB_ClearDBError();
    }
    EXPECT_EQ(rows(), before);
    dialogs.clear();
}
