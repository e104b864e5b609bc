// The older log-in dialog and its password dialog: the worker check without
// the superuser's exemption, OK disabled after a refusal, F1, Cancel.

#include "tests/shell/ShellFixture.h"
#include "tests/support/Waits.h"

#include "shell/basLogin.h"
#include "shell/frmChgPwd.h"
#include "shell/frmLogin.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class OlderLoginTest : public ShellTest {
protected:
    // Puts worker 0002's password back to '1234', because
    // F1OpensThePasswordDialogAndTheLogInCounts stores NEWPASS9 for that worker and the other
    // cases log in with 1234.
    void TearDown() override
    {
        db().exec("update lib_worker set password = '1234' where wkr_no = '0002'");
        ShellTest::TearDown();
    }
    // Focus checks read QApplication::focusWidget(), so the dialog must be shown and actually
    // active first; the assertion fails if activation does not happen within the shared event
    // wait.
    static void activate(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventWaitMs));
    }
    // Fills both boxes with setText, which still emits the text-change signals; the enabled-OK
    // check after it relies on that.
    static void enter(frmLogin& w, const char* user, const char* pwd)
    {
        w.txtName->setText(QString::fromLatin1(user));
        w.txtPwd->setText(QString::fromLatin1(pwd));
    }
};

// Table-driven: each row builds a fresh dialog on the given computer and either expects acceptance
// or exactly one message box. For example, DESK01 with 0001/abc passes, while 0001/ABD is refused
// with ECM502 and the focus goes to txtPwd.
TEST_F(OlderLoginTest, WorkerCheckAtTwoComputers)
{
    const struct {
        const char* computer;
        const char* user;
        const char* pwd;
        const char* shown; // message code, "" when the worker passes
        const char* focus; // the box that takes the focus after a refusal
    } cases[] = {
        {"DESK01", "0001", "abc", "", ""},
        {"DESK01", "0002", "1234", "", ""},
        {"DESK01", "0004", "0004", "", ""}, // no program right: not this dialog's business
        {"DESK01", "0003", "0003", "ECM501", "txtName"},
        {"DESK01", "9999", "x", "ECM500", "txtName"},
        {"DESK01", "0001", "ABD", "ECM502", "txtPwd"},
        {"DESK01", "SUPR", "SUPR", "ECM503", "txtName"}, // no exemption here
        {"DESK03", "SUPR", "SUPR", "ECM503", "txtName"},
        {"DESK03", "0002", "1234", "ECM503", "txtName"},
        {"DESK03", "0001", "ABC", "", ""}, // not a desk computer: not checked here
    };
    for (const auto& c : cases) {
        // Labels any failure with the computer and user, because one loop runs every row.
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.computer, c.user).toStdString());
        setComputer(c.computer);
        // Clears the boxes recorded by the previous row, so shownTexts() holds only this row's
        // messages.
        dialogs.clear();
        // Reset so that an earlier accepted row cannot make a refused row look accepted.
        g_blnDlgOk = false;
        frmLogin w;
        activate(&w);
        EXPECT_FALSE(w.cmdOk->isEnabled());
        enter(w, c.user, c.pwd);
        EXPECT_TRUE(w.cmdOk->isEnabled());
        w.cmdOk->click();
        // An empty code means the worker passes: no box, the flag is set, the dialog is accepted,
        // and the worker number is recorded.
        if (*c.shown == 0) {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().join('|');
            EXPECT_TRUE(g_blnDlgOk);
            EXPECT_EQ(w.result(), int(QDialog::Accepted));
            EXPECT_EQ(g_strWkrNo, QString::fromLatin1(c.user));
            continue;
        }
        // Exactly one box is expected, and its text must be the message for the row's code.
        EXPECT_EQ(shownTexts(), QStringList{msg(c.shown)});
        EXPECT_FALSE(g_blnDlgOk);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.cmdOk->isEnabled());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focus));
        // The next input enables OK again.
        w.txtPwd->setText(w.txtPwd->text() + "x");
        EXPECT_TRUE(w.cmdOk->isEnabled());
    }
}

TEST_F(OlderLoginTest, CaptionsLimitsAndKeys)
{
    frmLogin w;
    EXPECT_EQ(w.windowTitle(), "流通委托-系统登录");
    EXPECT_EQ(w.lblName->text(), "用户");
    EXPECT_EQ(w.cmdCancel->text(), "取消(&C)");
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    activate(&w);
    EXPECT_EQ(QApplication::focusWidget(), w.txtName);
    // Typed keys show the limits: the name box keeps 4 characters ("000123" gives "0001") and the
    // password box keeps 10.
    QTest::keyClicks(w.txtName, "000123");
    EXPECT_EQ(w.txtName->text(), "0001");
    QTest::keyClicks(w.txtPwd, "abcdefghijkl");
    EXPECT_EQ(w.txtPwd->text(), "abcdefghij");
    w.txtName->setFocus();
    QTest::keyClick(w.txtName, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.txtPwd);

    // F1 with an empty box does nothing.
    w.txtPwd->clear();
    // F1 is sent while the password box is empty, so no check runs and no box appears.
    QTest::keyClick(w.txtName, Qt::Key_F1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(w.isVisible());

    // Cancel asks first.
    g_blnDlgOk = true;
    // Each queued answer is consumed by the next box shown; a Cancel answer leaves the dialog open
    // and the flag untouched.
    dialogs.answers = {ui::BoxAnswer::Cancel};
    w.cmdCancel->click();
    EXPECT_EQ(shownTexts(), QStringList{msg("QCM501")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(g_blnDlgOk);
    dialogs.answers = {ui::BoxAnswer::Ok};
    w.cmdCancel->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(g_blnDlgOk);
}

TEST_F(OlderLoginTest, F1OpensThePasswordDialogAndTheLogInCounts)
{
    // Cancelled password dialog: the log-in still counts.
    QStringList seen;
    // The handler stands in for each modal run: it records the dialog's name and returns the
    // result code that showLogin receives.
    dialogs.dialogHandler = [&](QDialog* d) {
        seen << d->objectName();
        if (auto* login = qobject_cast<frmLogin*>(d)) {
            login->txtName->setText("0002");
            login->txtPwd->setText("1234");
            login->onF1();
            return login->result();
        }
        auto* change = qobject_cast<frmChgPwd*>(d);
        EXPECT_FALSE(d->parentWidget()->isVisible()); // the log-in dialog waits hidden
        change->cmdCancel->click();
        return change->result();
    };
    // True even though the password dialog was cancelled, because F1 had already passed the worker
    // check.
    EXPECT_TRUE(frmLogin::showLogin());
    EXPECT_EQ(seen, (QStringList{"frmLogin", "frmChgPwd"}));
    EXPECT_EQ(g_strWkrNo, "0002");

    // A changed password is stored upper case.
    dialogs.dialogHandler = [&](QDialog* d) {
        if (auto* login = qobject_cast<frmLogin*>(d)) {
            login->txtName->setText("0002");
            login->txtPwd->setText("1234");
            QTest::keyClick(login->txtPwd, Qt::Key_F1);
            return login->result();
        }
        auto* change = qobject_cast<frmChgPwd*>(d);
        EXPECT_EQ(change->windowTitle(), "修改口令");
        EXPECT_EQ(change->lblPwd[1]->text(), "确认口令");
        EXPECT_FALSE(change->cmdOk->isEnabled());
        // The password box keeps 8 characters, so "newpass99" becomes "newpass8"-length
        // "newpass9", and OK stays disabled until the confirmation is filled.
        QTest::keyClicks(change->txtPwd, "newpass99");
        EXPECT_EQ(change->txtPwd->text(), "newpass9");
        EXPECT_FALSE(change->cmdOk->isEnabled());
        change->txtPwdConfirm->setText("NEWPASS9");
        EXPECT_TRUE(change->cmdOk->isEnabled());
        // The two entries match only when letter case is ignored; ECM510 is shown and the result
        // stays 0, so the dialog is not accepted.
        change->cmdOk->click(); // differs in letter case
        EXPECT_EQ(dialogs.lastText(), msg("ECM510"));
        EXPECT_EQ(change->result(), 0);
        change->txtPwdConfirm->setText("newpass9");
        change->cmdOk->click();
        return change->result();
    };
    EXPECT_TRUE(frmLogin::showLogin());
    // Only the second, exactly matching entry is saved, and it is saved as NEWPASS9.
    EXPECT_EQ(db().scalar("select password from lib_worker where wkr_no = '0002'"), "NEWPASS9");

    // A refused check opens nothing.
    seen.clear();
    dialogs.clear();
    // Returns 0 for any dialog, so showLogin reports failure; returning early for a non-login
    // dialog keeps the null cast from being used.
    dialogs.dialogHandler = [&](QDialog* d) {
        seen << d->objectName();
        auto* login = qobject_cast<frmLogin*>(d);
        if (!login)
            return 0;
        login->txtName->setText("0002");
        login->txtPwd->setText("wrong");
        login->onF1();
        EXPECT_FALSE(login->cmdOk->isEnabled());
        return 0;
    };
    EXPECT_FALSE(frmLogin::showLogin());
    EXPECT_EQ(seen, QStringList{"frmLogin"});
    EXPECT_EQ(shownTexts(), QStringList{msg("ECM502")});
}

} // namespace
