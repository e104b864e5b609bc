// The desk options window and the override dialog, opened directly: no menu
// reaches either.

#include "ShellFixture.h"

#include "platform/text/IniFile.h"
#include "shell/basLogin.h"
#include "shell/basMainSettings.h"
#include "shell/basShellIni.h"
#include "shell/frmAdmAuth.h"
#include "shell/frmOption.h"
#include "tests/support/RefusedSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

class OptionTest : public ShellTest {
protected:
    QString stored(const char* key) {
        return text::getSetting(strProgramTitle(), "Settings", QString::fromLatin1(key), "<none>");
    }
};

TEST_F(OptionTest, OkSavesTheThreeOptionsAndCancelNothing) {
    // Known globals fix what the window shows on opening: both checkboxes clear, and ReturnClear 1
    // selects the first radio button.
    g_intFineLend = 0;
    g_intFineReturn = 0;
    g_intReturnClear = 1;
    QPointer<frmOption> w = new frmOption;
    EXPECT_EQ(w->windowTitle(), "系统选项");
    EXPECT_FALSE(w->chkFineLend->isChecked());
    EXPECT_FALSE(w->chkFineReturn->isChecked());
    EXPECT_TRUE(w->optReturnClear[0]->isChecked());
    w->cmdOk->click();
    EXPECT_EQ(stored("FineLend"), "0");
    EXPECT_EQ(stored("FineReturn"), "0");
    EXPECT_EQ(stored("ReturnClear"), "1");

    w = new frmOption;
    w->chkFineLend->setChecked(true);
    w->optReturnClear[1]->setChecked(true);
    // Cancel discards the changed controls: the globals and the stored values keep what the first
    // OK wrote.
    w->cmdCancel->click();
    EXPECT_EQ(g_intFineLend, 0);
    EXPECT_EQ(g_intReturnClear, 1);
    EXPECT_EQ(stored("FineLend"), "0");

    w = new frmOption;
    w->chkFineReturn->setChecked(true);
    w->optReturnClear[1]->setChecked(true);
    w->cmdOk->click();
    // OK copies the choices into the globals, and the second radio button stores ReturnClear as 0.
    EXPECT_EQ(g_intFineReturn, 1); // at once, for the desk
    EXPECT_EQ(g_intReturnClear, 0);
    EXPECT_EQ(stored("FineReturn"), "1");
    EXPECT_EQ(stored("ReturnClear"), "0");

    // A stored ReturnClear other than 1 selects "不清屏".
    w = new frmOption;
    // A new window reads the values the last OK stored, not the globals alone.
    EXPECT_TRUE(w->optReturnClear[1]->isChecked());
    EXPECT_TRUE(w->chkFineReturn->isChecked());
    w->cmdCancel->click();
    // The globals are reset so later tests start from the same defaults.
    g_intFineReturn = 0;
    g_intReturnClear = 1;
}

TEST_F(OptionTest, ARefusedSaveKeepsTheWindowOpenWithTheChoiceAndChangesNothing) {
    g_intFineLend = 0;
    g_intFineReturn = 0;
    g_intReturnClear = 1;
    ASSERT_TRUE(text::saveSetting(strProgramTitle(), "Settings", "FineLend", "0"));
    QPointer<frmOption> w = new frmOption;
    w->show();
    w->chkFineLend->setChecked(true);
    w->optReturnClear[1]->setChecked(true);
    {
        // While this object lives, saving settings fails and reports the folder it could not
        // create; leaving the block lets saving work again.
        const testsupport::RefusedSettings refused;
        w->cmdOk->click();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
        EXPECT_EQ(dialogs.lastText(), "设置保存失败：" + text::settingsFile(strProgramTitle()) +
                                          "\n无法建立文件夹 " + refused.folder());
    }
    // Running pending deferred deletes shows the refused save did not schedule the window for
    // deletion; the QPointer would be null if it had.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->chkFineLend->isChecked());
    EXPECT_TRUE(w->optReturnClear[1]->isChecked());
    EXPECT_EQ(g_intFineLend, 0);
    EXPECT_EQ(g_intReturnClear, 1);
    EXPECT_EQ(stored("FineLend"), "0");

    // Once the store takes it again, the same OK stores the choice and closes.
    w->cmdOk->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(g_intFineLend, 1);
    EXPECT_EQ(g_intReturnClear, 0);
    EXPECT_EQ(stored("FineLend"), "1");
    EXPECT_EQ(stored("ReturnClear"), "0");
    // The successful save adds no box: the only one is the earlier error.
    EXPECT_EQ(dialogs.shown.size(), 1);
    g_intFineLend = 0;
    g_intReturnClear = 1;
}

TEST_F(OptionTest, OverrideDialogChecksThePasswordAndCancelSwitchesChecksOff) {
    // The stored password is upper case, so "abd" fails while "  abc " passes, the entry being
    // compared without blanks and without regard to case.
    g_strWkrPwd = "ABC";
    frmAdmAuth* d = frmAdmAuth::form();
    d->m_blnCheckAdmAuth = true;
    d->m_blnAdmAuth = false;
    d->show();
    EXPECT_EQ(d->windowTitle(), "越权处理");
    // OK stays disabled while the password field is empty.
    EXPECT_FALSE(d->cmdOk->isEnabled());
    d->txtPassword->setText("abd");
    EXPECT_TRUE(d->cmdOk->isEnabled());
    d->cmdOk->click();
    EXPECT_TRUE(d->txtPassword->text().isEmpty()); // wrong: emptied, no message
    EXPECT_FALSE(d->cmdOk->isEnabled());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    d->txtPassword->setText("  abc ");
    d->cmdOk->click();
    EXPECT_TRUE(d->m_blnAdmAuth);
    EXPECT_FALSE(d->isVisible());

    d->show();
    // The field is emptied after a success, so reopening never shows the last password.
    EXPECT_TRUE(d->txtPassword->text().isEmpty());
    // Cancel clears both flags, switching the override check off as well as refusing.
    d->cmdCancel->click();
    EXPECT_FALSE(d->m_blnAdmAuth);
    EXPECT_FALSE(d->m_blnCheckAdmAuth);
    EXPECT_FALSE(d->isVisible());
}

TEST_F(OptionTest, MainWindowLoadsTheOverrideDialogHiddenAndShowsTheOptionsModeless) {
    // A passed worker check comes first so the main window can load.
    ASSERT_EQ(blnCheckWorker(QStringLiteral("0001"), QStringLiteral("ABC")), 0);
    // Both flags are set so the test can see that loading the main window resets them.
    frmAdmAuth::form()->m_blnCheckAdmAuth = true;
    frmAdmAuth::form()->m_blnAdmAuth = true;
    frmMain* w = frmMain::load();
    ASSERT_TRUE(w);
    frmAdmAuth* d = frmAdmAuth::form();
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(d->m_blnCheckAdmAuth);
    EXPECT_FALSE(d->m_blnAdmAuth);

    // The options window opens as a child of the main window, so findChild reaches it, and it is
    // modeless.
    w->subShowOption();
    frmOption* option = w->findChild<frmOption*>();
    ASSERT_TRUE(option);
    EXPECT_TRUE(option->isVisible());
    EXPECT_FALSE(option->isModal());
    option->cmdCancel->click();
}
