// The fine window a desk action opens (a reader's load with the fine window
// by the user's setting, a return that made a fine) runs commands of its own:
// a connection cut at 交款 is said at the end of that click, while the window
// is still open (the question, "数据库连接成功！" and what became of the
// payment), not once the window has closed.

#include "platform/oradb/FaultHook.h"
#include "platform/ui/CommandEnd.h"
#include "reader/frmLendFine.h"
#include "tests/desk/LendingFixture.h"
#include "tests/support/LostConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

class FineWindowCutTest : public LendingTest {
protected:
    void SetUp() override
    {
        LendingTest::SetUp();
        if (HasFatalFailure())
            return;
        g_strWkrNo = QStringLiteral("SUPR"); // may settle fines
        desk.showFineWindow = [] { subOpenLendFine(nullptr, g_strCertID, g_dblExceedFine); };
        dialogs.dialogHandler = [this](QDialog* d) { return payWithTheConnectionCut(d); };
    }

    void TearDown() override
    {
        oradb::faults::clear();
        frmLendFine::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LendingTest::TearDown();
    }

    // The window's loop of commands, as the program runs a modal window: the
    // click on 交款 with the connection cut as `cut` says, then the boxes
    // shown so far, while the window is still open.
    int payWithTheConnectionCut(QDialog* d)
    {
        ++windows;
        auto* f = qobject_cast<frmLendFine*>(d);
        if (!f || !f->cmdOk->isEnabled()) {
            ADD_FAILURE() << "no fine window ready to pay: " << testsupport::boxTexts(dialogs).join('|').toStdString();
            return 0;
        }
        const ui::CommandLoop commands;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            f->txtBillNo->setText(QStringLiteral("B-CUT"));
            cut();
            f->cmdOk_Click();
            oradb::faults::clear();
            // The next event of the window: the click's command has ended.
            QTimer::singleShot(0, &loop, [&] {
                whileOpen = testsupport::boxTexts(dialogs);
                loop.quit();
            });
        });
        loop.exec();
        return 0;
    }

    // `action` as a command of the main window.
    static void asCommand(const std::function<int()>& action)
    {
        QEventLoop main;
        QTimer::singleShot(0, &main, [&] {
            action();
            main.quit();
        });
        main.exec();
    }

    std::function<void()> cut;
    QStringList whileOpen;
    int windows = 0;
};

TEST_F(FineWindowCutTest, ACutAtPayingIsSaidWhileTheWindowIsOpen)
{
    const QString asked = QStringLiteral("网络非正常中断，重新连接数据库？");
    const QString reconnected = QStringLiteral("数据库连接成功！");
    const QString notDone = QStringLiteral("网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。");
    const QString done = QStringLiteral("网络中断前的操作已经完成，数据库中已经保存了它的结果，不要再做一次。");
    const struct {
        const char* action;
        std::function<int()> run;
    } actions[] = {
        {"the reader's load",
         [this] {
             atDesk(QStringLiteral("D1"), QStringLiteral("01")); // DR09's fines are of its stacks
             desk.fineLend = 1;
             return desk.intLoadRedr(QStringLiteral("DC09"));
         }},
        {"a return that made a fine",
         [this] {
             atDesk(QStringLiteral("D1"), QStringLiteral("01"));
             lending.fineReturn = 1;
             return lending.subReturnBook(QStringLiteral("B500012"));
         }},
    };
    const struct {
        const char* where;
        std::function<void()> arm;
        QString fate;
    } cuts[] = {
        {"at the payment's lock of the reader",
         [] { oradb::faults::endSessionBeforeStatementHolding("FROM reader WHERE cert_id"); }, notDone},
        {"the answer of its COMMIT lost", [] { oradb::faults::loseNextCommitAnswer(); }, done},
    };
    for (const auto& a : actions) {
        for (const auto& c : cuts) {
            SCOPED_TRACE(std::string(a.action) + ", " + c.where);
            freshDatabase();
            db().pinClock(day + " 10:00:00");
            testsupport::answerOk(dialogs);
            windows = 0;
            whileOpen.clear();
            cut = c.arm;
            asCommand(a.run);
            EXPECT_EQ(windows, 1);
            const qsizetype question = whileOpen.indexOf(asked);
            ASSERT_GE(question, 0) << whileOpen.join('|').toStdString();
            EXPECT_EQ(whileOpen.mid(question), (QStringList{asked, reconnected, c.fate}))
                << whileOpen.join('|').toStdString();
            // Asked once, in the window; the session is there for the next click.
            EXPECT_EQ(testsupport::boxTexts(dialogs).count(asked), 1);
            EXPECT_FALSE(LIB_DB_ReconnectWanted());
            EXPECT_TRUE(LIB_DB_Connected());
        }
    }
}

} // namespace
