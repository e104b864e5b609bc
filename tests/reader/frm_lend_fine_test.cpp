// The fine settlement window over the settlement logic: what it shows after
// filling, row clicks, the bill box, pay and cancel, and the main window's
// opener.

#include "common/LoginState.h"
#include "common/WorkProgress.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basMsg.h"
#include "common/frmShowRate.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/ListGrid.h"
#include "reader/ReaderContext.h"
#include "reader/frmLendFine.h"
#include "tests/reader/FineDeskFixture.h"
#include "tests/support/BoxWatch.h"
#include "tests/support/LostConnection.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

class FrmLendFineTest : public FineDeskTest {
protected:
    void SetUp() override
    {
        FineDeskTest::SetUp();
        if (HasFatalFailure())
            return;
        g_strWkrNo = QStringLiteral("SUPR");
        db().exec("insert into reader (cert_id, name, debt_flag, obligate) values ('TZ11', '王测试', 5.00, 7.50)");
        addFines("('TP1', 'TZ11', '2008-01-01 10:00:00', '2008-03-01 10:59:00', '2008-03-05 12:01:00', 'D', 3.00, "
                 "'0', '甲', 'TA'), "
                 "('TP2', 'TZ11', '2008-01-02 10:00:00', '2008-03-01 10:59:00', '2008-03-01 12:01:00', 'H', 2.00, "
                 "'0', '乙', 'TB')");
        g_strCertID = QStringLiteral("TZ11");
        g_dblExceedFine = 5.0;
    }

    void TearDown() override
    {
        frmLendFine::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FineDeskTest::TearDown();
    }

    // Adds open fines (rows of the columns below, as SQL values).
    void addFines(const char* rows)
    {
        db().exec(QStringLiteral("insert into exceed_fine_lst (prop_no, cert_id, lend_date, norm_ret_date, ret_date, "
                                 "time_unit, fine_amt, debt_deal_flag, remark, location_f) values ")
                  + QString::fromUtf8(rows));
    }

    // The window of the fixture's reader, shown wide enough for its columns.
    static frmLendFine* shownForm()
    {
        frmLendFine* f = frmLendFine::form();
        f->resize(900, 500);
        f->show();
        return f;
    }

    // A click on a data row of the grid, as the user makes it.
    static void clickRow(ui::SpreadList* grid, int row)
    {
        const QRect r = grid->visualRect(grid->model()->index(row - 1, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
};

TEST_F(FrmLendFineTest, FillShowsTotalsTicksAndRefusedRows)
{
    frmLendFine* f = shownForm();
    ASSERT_EQ(f->initShowForm(), 0);
    EXPECT_EQ(f->windowTitle(), S("超期罚款(王测试：TZ11)"));
    EXPECT_EQ(f->txtTotalFine->text(), "5.00");
    EXPECT_EQ(f->txtAllowFine->text(), "3.00");
    EXPECT_EQ(f->txtTrueFineExceed->text(), "3.00");
    EXPECT_EQ(f->lblOB->text(), "7.50");
    EXPECT_EQ(f->settle().intCount(), 1);
    EXPECT_EQ(f->settle().lngMaxFine(), 305);
    EXPECT_EQ(f->settle().rows().size(), 2);

    ui::SpreadList* g = f->spdFine;
    EXPECT_EQ(g->getText(0, 1), S("1★"));
    EXPECT_EQ(g->getText(0, 2), S("2"));
    EXPECT_EQ(g->getText(4, 1), "2008-01-01");
    EXPECT_EQ(g->getText(6, 1), S("4天"));
    EXPECT_EQ(g->getText(4, 2), "2008-01-02 10:00:00");
    EXPECT_EQ(g->getText(6, 2), S("2小时"));
    EXPECT_EQ(g->getText(7, 2), "2.00");
    EXPECT_EQ(g->getText(8, 2), S("测试分馆"));
    // Every cell of the rows in view shows whole: titles and dates are not cut off.
    for (int r = 1; r <= g->maxRows(); ++r) {
        for (int k = 1; k <= g->maxCols(); ++k) {
            const QString text = g->getText(k, r);
            EXPECT_GE(g->columnWidth(k - 1), g->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        }
    }
    EXPECT_EQ(g->rowForeColor(2), QColor(255, 0, 0));
    EXPECT_TRUE(g->isRowSelected(1));
    EXPECT_FALSE(g->isRowSelected(2));
    EXPECT_TRUE(f->cmdOk->isEnabled());
    EXPECT_TRUE(f->cmdCancelExceed->isEnabled());
    EXPECT_FALSE(f->txtTrueFineExceed->isReadOnly());
    // While the window shows, nothing of the reader is held.
    expectReaderFree(QStringLiteral("TZ11"));

    // Clicking the refused row leaves it unticked and says why.
    clickRow(g, 2);
    EXPECT_FALSE(g->isRowSelected(2));
    EXPECT_EQ(dialogs.lastText(), S("本地无权处理 测试分馆 的超期罚款"));
    EXPECT_EQ(f->txtAllowFine->text(), "3.00");

    // Unticking the last ticked row disables both settlement buttons.
    clickRow(g, 1);
    EXPECT_FALSE(g->isRowSelected(1));
    EXPECT_EQ(f->settle().intCount(), 0);
    EXPECT_EQ(f->txtAllowFine->text(), "0.00");
    EXPECT_EQ(g->getText(0, 1), S("1"));
    EXPECT_FALSE(f->cmdOk->isEnabled());
    EXPECT_FALSE(f->cmdCancelExceed->isEnabled());

    // The bill number is trimmed and upper-cased when the box loses the focus.
    f->txtBillNo->setText(QStringLiteral("  ab12 "));
    f->txtBillNo_LostFocus();
    EXPECT_EQ(f->txtBillNo->text(), "AB12");

    // Cancel writes nothing and reports the total of all open rows.
    g_dblExceedFine = 0.0;
    f->cmdCancel_Click();
    EXPECT_EQ(g_dblExceedFine, 5.0);
    EXPECT_FALSE(LIB_DB_InTrans());
    EXPECT_FALSE(frmLendFine::loaded());
    EXPECT_EQ(db().scalar("select count(*) from exceed_fine_lst where cert_id = 'TZ11' and debt_deal_flag = '1'"), "0");
}

TEST_F(FrmLendFineTest, KeyboardAndDragSelectionsTickWhatIsSettled)
{
    addFines("('TP3', 'TZ11', '2008-01-03 10:00:00', '2008-03-01 10:59:00', '2008-03-02 12:01:00', 'D', 1.50, '0', "
             "'丙', 'TA')");
    db().exec("update reader set debt_flag = 6.50 where cert_id = 'TZ11'");
    g_dblExceedFine = 6.5;
    frmLendFine* f = shownForm();
    ASSERT_EQ(f->initShowForm(), 0);
    ui::SpreadList* g = f->spdFine;
    auto chosen = [&] {
        QString rows;
        for (int r = 1; r <= g->maxRows(); ++r)
            rows += g->isRowSelected(r) ? QStringLiteral("x") : QStringLiteral("-");
        return rows + " " + QString::number(f->settle().intCount()) + " " + f->txtAllowFine->text();
    };
    ASSERT_EQ(chosen(), "x-x 2 4.50");

    // Nothing chosen, then everything with Ctrl+A: the refused row stays out
    // and says why, once.
    g->clearSelection();
    EXPECT_EQ(chosen(), "--- 0 0.00");
    EXPECT_FALSE(f->cmdCancelExceed->isEnabled());
    g->setFocus();
    dialogs.clear();
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(chosen(), "x-x 2 4.50");
    EXPECT_EQ(shownTexts(), QStringList{S("本地无权处理 测试分馆 的超期罚款")});
    EXPECT_EQ(g->getText(0, 2), S("2"));
    EXPECT_EQ(g->getText(0, 3), S("3★"));
    EXPECT_TRUE(f->cmdOk->isEnabled());

    // A drag over rows 1 to 2 after clearing: only row 1 counts.
    g->clearSelection();
    g->selectionModel()->select(QItemSelection(g->model()->index(0, 0), g->model()->index(1, 9)),
                                QItemSelectionModel::Select);
    EXPECT_EQ(chosen(), "x-- 1 3.00");
    EXPECT_EQ(f->txtTrueFineExceed->text(), "3.00");
}

// The ticked rows are selected as one range per run of rows; a click unticks
// and ticks its own row, the marks and the allowed total follow.
TEST_F(FrmLendFineTest, TicksAreSelectedAsRunsAndAClickChangesItsOwnRow)
{
    addFines("('TP3', 'TZ11', '2008-01-03 10:00:00', '2008-03-01 10:59:00', '2008-03-02 12:01:00', 'D', 1.50, "
             "'0', '丙', 'TA'), "
             "('TP4', 'TZ11', '2008-01-04 10:00:00', '2008-03-01 10:59:00', '2008-03-02 12:01:00', 'D', 1.00, "
             "'0', '丁', 'TA')");
    db().exec("update reader set debt_flag = 7.50 where cert_id = 'TZ11'");
    g_dblExceedFine = 7.5;
    frmLendFine* f = shownForm();
    ASSERT_EQ(f->initShowForm(), 0);
    ui::SpreadList* g = f->spdFine;
    const auto marks = [&] {
        QStringList out;
        for (int r = 1; r <= g->maxRows(); ++r)
            out << g->getText(0, r);
        return out.join(' ') + " | " + f->txtAllowFine->text();
    };
    EXPECT_EQ(g->selectionModel()->selection().size(), 2); // rows 1 and 3-4
    EXPECT_EQ(g->selectedRows(), (QVector<int>{1, 3, 4}));
    EXPECT_EQ(marks(), S("1★ 2 3★ 4★ | 5.50"));
    clickRow(g, 3);
    EXPECT_EQ(g->selectedRows(), (QVector<int>{1, 4}));
    EXPECT_EQ(marks(), S("1★ 2 3 4★ | 4.00"));
    clickRow(g, 3);
    EXPECT_EQ(marks(), S("1★ 2 3★ 4★ | 5.50"));
}

TEST_F(FrmLendFineTest, WaiverWhoseReloadPutsTheTotalRightLeavesTheButtonsUsable)
{
    frmLendFine* f = shownForm();
    ASSERT_EQ(f->initShowForm(), 0);
    // Another desk adds a fine for the reader while the window shows.
    addFines("('TP4', 'TZ11', '2008-01-04 10:00:00', '2008-03-01 10:59:00', '2008-03-02 12:01:00', 'D', 1.00, '0', "
             "'丁', 'TA')");
    db().exec("update reader set debt_flag = debt_flag + 1.00 where cert_id = 'TZ11'");
    dialogs.answers << ui::BoxAnswer::Ok;
    f->cmdCancelExceed_Click();
    EXPECT_EQ(db().scalar("select debt_deal_flag from exceed_fine_lst where prop_no = 'TP1'"), "1");
    // The reload found 2.00 expected against 3.00 open, put it right, and read
    // the rows again: ticked and settleable.
    EXPECT_EQ(db().scalar("select debt_flag from reader where cert_id = 'TZ11'"), "3.00");
    EXPECT_EQ(f->settle().lastLoad(), clsFineSettle::LoadResult::Ready);
    EXPECT_TRUE(f->settle().blnReady());
    EXPECT_EQ(f->txtTotalFine->text(), "3.00");
    EXPECT_EQ(f->txtAllowFine->text(), "1.00");
    EXPECT_TRUE(f->cmdOk->isEnabled());
    EXPECT_TRUE(f->cmdCancelExceed->isEnabled());
}

TEST_F(FrmLendFineTest, FinesSettledElsewhereMeanwhileAreShownAgainAndNothingIsPaid)
{
    frmLendFine* f = shownForm();
    ASSERT_EQ(f->initShowForm(), 0);
    // Another desk settles the ticked fine while the window shows.
    db().exec("update exceed_fine_lst set debt_deal_flag = '1', bill_no = 'B-ELSE' where prop_no = 'TP1'");
    db().exec("update reader set debt_flag = 2.00 where cert_id = 'TZ11'");
    f->txtBillNo->setText(QStringLiteral("B-HERE"));
    dialogs.answers << ui::BoxAnswer::Ok;
    f->cmdOk_Click();
    EXPECT_EQ(dialogs.lastText(), strGetMsg(QStringLiteral("ELT286")));
    EXPECT_TRUE(frmLendFine::loaded());
    // The list as it stands: only the other location's fine, nothing to pay
    // here; the bill number typed stays.
    EXPECT_EQ(f->spdFine->maxRows(), 1);
    EXPECT_EQ(f->txtTotalFine->text(), "2.00");
    EXPECT_EQ(f->txtAllowFine->text(), "0.00");
    EXPECT_FALSE(f->cmdOk->isEnabled());
    EXPECT_FALSE(f->cmdCancelExceed->isEnabled());
    EXPECT_EQ(f->txtBillNo->text(), "B-HERE");
    EXPECT_EQ(db().scalar("select count(*) from deposit_account_lst where cert_id = 'TZ11'"), "0");
    EXPECT_EQ(db().scalar("select bill_no from exceed_fine_lst where prop_no = 'TP1'"), "B-ELSE");
    expectReaderFree(QStringLiteral("TZ11"));
    // Closing leaves nothing open.
    f->close();
    EXPECT_FALSE(frmLendFine::loaded());
    expectReaderFree(QStringLiteral("TZ11"));
}

// The bill number a waiver or payment is booked under stands in 票据号 while
// its question waits, and nothing of the reader is held meanwhile.
TEST_F(FrmLendFineTest, TheBillNumberShowsWhileTheQuestionWaits)
{
    frmLendFine* f = shownForm();
    ASSERT_EQ(f->initShowForm(), 0);
    QStringList shown;
    testsupport::BoxWatch watch(dialogs, [&](const ui::BoxRequest&) {
        shown << f->txtBillNo->text();
        expectReaderFree(QStringLiteral("TZ11"));
    });
    // The waiver's question, answered Cancel: its number showed, the box is
    // emptied again and nothing is written.
    dialogs.answers << ui::BoxAnswer::Cancel;
    f->cmdCancelExceed_Click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].isEmpty());
    EXPECT_EQ(f->txtBillNo->text(), QString());
    EXPECT_EQ(db().scalar("select count(*) from deposit_account_lst where cert_id = 'TZ11'"), "0");

    // The payment's question, answered OK: the number shown is the one booked.
    dialogs.answers << ui::BoxAnswer::Ok;
    f->cmdOk_Click();
    ASSERT_EQ(shown.size(), 2) << dialogs.lastText().toStdString();
    EXPECT_FALSE(shown[1].isEmpty());
    EXPECT_EQ(db().scalar("select bill_no from deposit_account_lst where cert_id = 'TZ11'"), shown[1]);
}

TEST_F(FrmLendFineTest, PayClosesTheWindowAndTheOpenerHonoursTheThreshold)
{
    // The opener does not open the window below 0.10.
    int opened = 0;
    dialogs.dialogHandler = [&](QDialog* d) {
        ++opened;
        return intPayInFineWindow(d, dialogs, QStringLiteral("BILL-W1"), 1);
    };
    db().exec("update reader set debt_flag = 0.09 where cert_id = 'TZ11'");
    subShowLendFine(nullptr, QStringLiteral("TZ11"));
    EXPECT_EQ(opened, 0);
    EXPECT_DOUBLE_EQ(g_dblExceedFine, 0.09);
    subShowLendFine(nullptr, QString());
    EXPECT_EQ(opened, 0);

    // 0.10 and more opens it; the stored total is put right first and the
    // window opens on the rows, ready to pay.
    db().exec("update reader set debt_flag = 0.10 where cert_id = 'TZ11'");
    subShowLendFine(nullptr, QStringLiteral("TZ11"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(db().scalar("select bill_no || ' ' || pay_mode || ' ' || amount from deposit_account_lst "
                          "where cert_id = 'TZ11'"),
              "BILL-W1 1 3.00");
    EXPECT_EQ(db().scalar("select debt_flag from reader where cert_id = 'TZ11'"), "2.00");
    EXPECT_DOUBLE_EQ(g_dblExceedFine, 2.0);
    EXPECT_FALSE(LIB_DB_InTrans());
    EXPECT_FALSE(frmLendFine::loaded());
}

// A click of fines in several round trips shows the progress window with the
// count written, at every turn of the loop between them; Esc there stops the
// click before its commit: nothing written, nothing held, said so, and the
// window stays ready. The next click, left alone, pays them all.
TEST_F(FrmLendFineTest, AClickOfManyFinesShowsItsCountAndEscStopsItBeforeItsCommit)
{
    addManyFines(QStringLiteral("TZ11"), 5);
    db().exec("update reader set debt_flag = 10.00 where cert_id = 'TZ11'");
    g_dblExceedFine = 10.0;
    const RowsPerRoundTrip two(2);
    const auto keepDelay = qScopeGuard([delay = WorkProgress::showDelayMs] { WorkProgress::showDelayMs = delay; });
    WorkProgress::showDelayMs = 0;
    frmLendFine* f = shownForm();
    ASSERT_EQ(f->initShowForm(), 0);
    ASSERT_EQ(f->settle().intCount(), 6); // TP1 and TM1..TM5; TP2 is another desk's

    QStringList counts;
    QString escapeAt;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* rate = qobject_cast<frmShowRate*>(top);
            if (!rate || !rate->isVisible())
                continue;
            const QString count = rate->lblCount->text();
            if (!count.isEmpty() && !counts.contains(count))
                counts << count;
            if (!escapeAt.isEmpty() && count == escapeAt) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(rate->cmdCancel, &esc);
            }
        }
    });
    turns.start(0);

    escapeAt = S("总计 6条, 现 4条");
    f->txtBillNo->setText(QStringLiteral("B-ESC"));
    dialogs.answers << ui::BoxAnswer::Ok;
    f->cmdOk_Click();
    EXPECT_TRUE(counts.contains(S("总计 6条, 现 2条"))) << counts.join('|').toStdString();
    EXPECT_TRUE(counts.contains(escapeAt)) << counts.join('|').toStdString();
    EXPECT_EQ(dialogs.lastText(), S("结算已经停止：本次交款或免罚没有保存，数据库中没有它的任何改动。"));
    EXPECT_EQ(db().scalar("select count(*) from deposit_account_lst where cert_id = 'TZ11'"), "0");
    EXPECT_EQ(db().scalar("select count(*) from exceed_fine_lst where cert_id = 'TZ11' and debt_deal_flag = '1'"), "0");
    expectReaderFree(QStringLiteral("TZ11"));
    ASSERT_TRUE(frmLendFine::loaded());
    EXPECT_TRUE(f->cmdOk->isEnabled());

    escapeAt.clear();
    counts.clear();
    f->txtBillNo->setText(QStringLiteral("B-ALL"));
    dialogs.answers << ui::BoxAnswer::Ok;
    f->cmdOk_Click();
    EXPECT_TRUE(counts.contains(S("总计 6条, 现 4条"))) << counts.join('|').toStdString();
    EXPECT_FALSE(frmLendFine::loaded());
    EXPECT_EQ(db().scalar("select bill_no || ' ' || amount from deposit_account_lst where cert_id = 'TZ11'"),
              "B-ALL 8.00");
    EXPECT_EQ(db().scalar("select count(*) from exceed_fine_lst where cert_id = 'TZ11' and debt_deal_flag = '1'"), "6");
}

// A click meeting a ticked fine another desk holds waits within the lock
// time-out with the program's wait note over the windows, then says the row
// is locked, writing nothing.
TEST_F(FrmLendFineTest, ATickedFineAnotherDeskHoldsShowsTheWaitNote)
{
    ui::DatabaseWait wait;
    const auto restore = qScopeGuard([before = oradb::installWaitHook(&wait), bounds = oradb::bounds()] {
        oradb::setBounds(bounds);
        oradb::installWaitHook(before);
    });
    oradb::Bounds shorter = oradb::bounds();
    shorter.lockTimeoutMs = 3000; // the note shows after a second: two more for a busy machine
    oradb::setBounds(shorter);
    frmLendFine* f = shownForm();
    ASSERT_EQ(f->initShowForm(), 0);
    testsupport::RawConnection other;
    ASSERT_TRUE(other.exec("begin; select 1 from exceed_fine_lst where prop_no = 'TP1' for update"));
    QStringList notes;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (auto* label = qobject_cast<QLabel*>(wait.note()))
            if (!notes.contains(label->text().section(S("……"), 0, 0)))
                notes << label->text().section(S("……"), 0, 0);
    });
    turns.start(0);

    f->txtBillNo->setText(QStringLiteral("B-WAIT"));
    dialogs.answers << ui::BoxAnswer::Ok;
    f->cmdOk_Click();
    turns.stop();
    other.exec("rollback");
    EXPECT_EQ(notes, QStringList{S("正在等待数据库服务器的回答")});
    EXPECT_EQ(wait.note(), nullptr);
    EXPECT_EQ(dialogs.lastText(), S("该记录已经被锁定!"));
    EXPECT_EQ(db().scalar("select count(*) from deposit_account_lst where cert_id = 'TZ11'"), "0");
    EXPECT_TRUE(frmLendFine::loaded());
    expectReaderFree(QStringLiteral("TZ11"));
}

// The opener on a stored total that must be put right, the correction's
// COMMIT answer lost: the window does not open, and the desk says the opening
// was not done, to be done again; opened again, it shows the fines.
TEST_F(FrmLendFineTest, AnOpeningWhoseCorrectionAnswerIsLostIsSaidAsNotDone)
{
    int opened = 0;
    dialogs.dialogHandler = [&](QDialog*) {
        ++opened;
        return 0;
    };
    testsupport::answerOk(dialogs);
    oradb::faults::loseNextCommitAnswer();
    LIB_DB_RunCommand([] {
        subOpenLendFine(nullptr, QStringLiteral("TZ11"), 4.0);
        return 0;
    });
    oradb::faults::clear();
    EXPECT_EQ(opened, 0);
    const QStringList shown = testsupport::boxTexts(dialogs);
    EXPECT_TRUE(shown.contains(S("网络中断前的操作没有完成，请重新做一次。"))) << shown.join('|').toStdString();
    EXPECT_FALSE(shown.contains(S("网络中断前的操作已经完成，数据库中已经保存了它的结果，不要再做一次。")))
        << shown.join('|').toStdString();

    subShowLendFine(nullptr, QStringLiteral("TZ11"));
    EXPECT_EQ(opened, 1);
}

} // namespace
