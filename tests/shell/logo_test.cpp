// The splash and log-in window: layouts, the worker-number box, the exit
// link, logging in and changing the password through the window.

#include "tests/shell/ShellFixture.h"

#include "common/basStart.h"
#include "shell/frmCircLogo.h"

#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Each test gets a fresh window from create(). It is held by a QPointer so a test can check,
// through isNull(), whether the window deleted itself.
class LogoTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        logo = frmCircLogo::create();
    }
    void TearDown() override
    {
        // When the window has already deleted itself the QPointer is null, and deleting a null
        // pointer does nothing. TearDown therefore works whether or not a test ended the window.
        delete logo.data();
        ShellTest::TearDown();
    }
    template <class T = QWidget>
    T* child(const char* name)
    {
        // A missing control is reported with its name as a non-fatal failure, and null is still
        // returned to the caller.
        T* w = logo->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // isVisibleTo asks whether the control would show once the window is shown, so the layouts can
    // be checked without ever showing the window.
    bool shown(const char* name) { return child(name)->isVisibleTo(logo.data()); }
    QComboBox* user() { return child<QComboBox>("cboUser"); }
    QLineEdit* pwd() { return child<QLineEdit>("txtPwd"); }

    QPointer<frmCircLogo> logo;
};

TEST_F(LogoTest, LayoutsShowTheirControls)
{
    const char* loginControls[] = {"lblUser", "lblPwd", "cboUser", "txtPwd", "cmdLogin", "lblUpdate"};
    const char* changeControls[] = {"lblNewPwd", "lblPwdConfirm", "txtNewPwd", "txtPwdConfirm", "cmdSave",
                                    "cmdCancel"};
    const char* aboutControls[] = {"lblLib", "lblModule", "lblVersion", "lblViewLicense", "lblViewUpdate"};
    // One row per mode string, saying which control group and whether the exit link should be
    // visible. The empty and the unknown mode hide every group and the link, while lblStatus stays
    // visible in every row.
    struct Case {
        QString mode;
        bool login, change, about, exit;
    } cases[] = {
        {QString(), false, false, false, false},
        {QStringLiteral("其他"), false, false, false, false},
        {QStringLiteral("登录"), true, false, false, true},
        {QStringLiteral("修改密码"), false, true, false, false},
        {QStringLiteral("关于"), false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        logo->subSetLogoMode(c.mode);
        for (const char* n : loginControls)
            EXPECT_EQ(shown(n), c.login) << n;
        for (const char* n : changeControls)
            EXPECT_EQ(shown(n), c.change) << n;
        for (const char* n : aboutControls)
            EXPECT_EQ(shown(n), c.about) << n;
        EXPECT_EQ(shown("lblExit"), c.exit);
        EXPECT_TRUE(shown("lblStatus"));
    }
    EXPECT_EQ(child<QLabel>("lblExit")->text(), QStringLiteral("关闭"));
    for (const char* link : {"lblUpdate", "lblExit"})
        EXPECT_EQ(child<QLabel>(link)->palette().color(QPalette::WindowText), QColor(27, 164, 24)) << link;
    EXPECT_EQ(child<QLabel>("lblModule")->text(), QStringLiteral("流通委托"));
    EXPECT_EQ(child<QLabel>("lblLib")->text(), varGetSysPara(1).toString());
    // The third number is padded to four digits: 3, 5, 12 gives "3.5.0012" and 3, 5, 7 gives
    // "3.5.0007".
    EXPECT_EQ(frmCircLogo::strVersionText(3, 5, 12), QStringLiteral("3.5.0012"));
    EXPECT_EQ(frmCircLogo::strVersionText(3, 5, 7), QStringLiteral("3.5.0007"));

    // Leaving the password change empties the new boxes and keeps number and password.
    logo->subSetLogoMode(QStringLiteral("登录"));
    user()->setEditText(QStringLiteral("0001"));
    pwd()->setText(QStringLiteral("ABC"));
    logo->subSetLogoMode(QStringLiteral("修改密码"));
    child<QLineEdit>("txtNewPwd")->setText(QStringLiteral("x"));
    child<QLineEdit>("txtPwdConfirm")->setText(QStringLiteral("y"));
    // Cancel returns to the log-in layout. The worker number and password typed before the switch
    // must survive it.
    child<QPushButton>("cmdCancel")->click();
    EXPECT_EQ(logo->mode(), QStringLiteral("登录"));
    EXPECT_TRUE(child<QLineEdit>("txtNewPwd")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("txtPwdConfirm")->text().isEmpty());
    EXPECT_EQ(user()->currentText(), QStringLiteral("0001"));
    EXPECT_EQ(pwd()->text(), QStringLiteral("ABC"));
}

// With a large system font every caption and link shows its whole text inside
// the window, and the links keep clear of their neighbours.
TEST_F(LogoTest, ALargeSystemFontCutsNoCaptionNorLink)
{
    // Restores the application font when the test leaves, even when an assertion returns early, so
    // later tests keep the usual font.
    struct AppFont {
        const QFont was = QApplication::font();
        ~AppFont() { QApplication::setFont(was); }
    } restored;
    QApplication::setFont(QFont(QStringLiteral("Sans"), 16));
    // The window is built again so that its layout is made under the 16-point font; the first one
    // was laid out with the old font.
    delete logo.data();
    logo = frmCircLogo::create();
    int captions = 0;
    for (const QLabel* label : logo->findChildren<QLabel*>()) {
        // The status line spans the window; the about box's values are set later.
        if (label->text().isEmpty() || label->objectName() == QStringLiteral("lblStatus"))
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        const QFontMetrics metrics(label->font());
        EXPECT_EQ(label->font().pointSize(), 16);
        // A text advance no wider than the contents rectangle means the caption is not clipped
        // horizontally.
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_LE(metrics.height(), label->contentsRect().height());
        EXPECT_TRUE(logo->rect().contains(label->geometry()));
        ++captions;
    }
    // The count guards the loop: if fewer labels had text, the checks above would pass vacuously.
    EXPECT_EQ(captions, 11);
    EXPECT_FALSE(child("lblUpdate")->geometry().intersects(child("cmdLogin")->geometry()));
    EXPECT_FALSE(child("lblViewUpdate")->geometry().intersects(child("lblViewLicense")->geometry()));
}

TEST_F(LogoTest, WorkerNumberTakesFourCharacters)
{
    logo->subSetLogoMode(QStringLiteral("登录"));
    // The window is shown so that QTest key clicks reach the combo box's line edit.
    logo->show();
    QLineEdit* edit = user()->lineEdit();
    // The fifth digit is refused: typing "00123" leaves "0012". A period is still taken after four
    // characters, two backspaces and a 9 give "0019", and typing over a full selection gives "7".
    QTest::keyClicks(edit, QStringLiteral("00123"));
    EXPECT_EQ(edit->text(), QStringLiteral("0012"));
    QTest::keyClick(edit, Qt::Key_Period);
    EXPECT_EQ(edit->text(), QStringLiteral("0012."));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("9"));
    EXPECT_EQ(edit->text(), QStringLiteral("0019"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("7"));
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
}

TEST_F(LogoTest, AboutBoxClosesWhenAnotherWindowIsActivated)
{
    logo->subSetLogoMode(QStringLiteral("关于"));
    logo->show();
    // Sending ActivationChange directly makes the window react as if another window had become
    // active, without opening one.
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::sendEvent(logo.data(), &deactivated);
    // deleteLater only takes effect when DeferredDelete events are handled, so they are flushed
    // before isNull() is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(logo.isNull());
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // The log-in layout stays whatever is activated; Escape does not close it.
    logo = frmCircLogo::create();
    logo->subSetLogoMode(QStringLiteral("登录"));
    logo->show();
    QApplication::sendEvent(logo.data(), &deactivated);
    // Escape is pressed after the deactivation so that both ways of closing are tried on the
    // log-in layout.
    QTest::keyClick(logo.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(logo.isNull());
    EXPECT_TRUE(logo->isVisible());
}

TEST_F(LogoTest, ExitLinkAsksFirst)
{
    logo->subSetLogoMode(QStringLiteral("登录"));
    // The queued answer is given to the next message box; Cancel must leave the window and the
    // program as they were.
    dialogs.answers = {ui::BoxAnswer::Cancel};
    logo->lblExit_Click();
    EXPECT_EQ(shownTexts(), QStringList{msg("QCM501")});
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(logo.isNull());

    dialogs.answers = {ui::BoxAnswer::Ok};
    logo->lblExit_Click();
    // ends counts calls that end the program, and endStatus holds the status of the last such
    // call.
    EXPECT_EQ(ends, 1); // the first log-in: the program ends
    EXPECT_EQ(endStatus, 0); // the worker's own exit
}

TEST_F(LogoTest, LoginThroughTheWindowOpensTheMainWindow)
{
    logo->subSetLogoMode(QStringLiteral("登录"));
    logo->show();
    user()->setEditText(QStringLiteral("0001"));
    pwd()->setText(QStringLiteral("wrong"));
    // A wrong password shows ECM502, clears the busy state and sets the status line back to
    // "用户登录".
    child<QPushButton>("cmdLogin")->click();
    EXPECT_EQ(shownTexts(), QStringList{msg("ECM502")});
    EXPECT_FALSE(logo->isBusy());
    EXPECT_EQ(child<QLabel>("lblStatus")->text(), QStringLiteral("用户登录"));
    EXPECT_EQ(frmMain::instance(), nullptr);

    // No right to the program: refused, the window stays and the exit link still asks.
    dialogs.clear();
    user()->setEditText(QStringLiteral("0004"));
    pwd()->setText(QStringLiteral("0004"));
    // Return in the password box logs in just as the button does.
    QTest::keyClick(pwd(), Qt::Key_Return);
    EXPECT_EQ(shownTexts(), QStringList{msg("ECM504")});
    EXPECT_FALSE(logo->isBusy());
    EXPECT_EQ(ends, 0);

    dialogs.clear();
    user()->setEditText(QStringLiteral("0001"));
    pwd()->setText(QStringLiteral("abc"));
    child<QPushButton>("cmdLogin")->click();
    // The text of the last dialog is streamed so that a failure says which message appeared.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
    ASSERT_NE(frmMain::instance(), nullptr);
    EXPECT_TRUE(frmMain::instance()->isVisible());
    EXPECT_TRUE(frmMain::instance()->isMaximized());
    // After the main window opens, the log-in window deletes itself later, so posted deletions are
    // flushed first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(logo.isNull());
    EXPECT_EQ(ends, 0);
}

TEST_F(LogoTest, NotADeskComputerEndsTheProgram)
{
    // Under the computer name "DESK03", the log-in shows ILT003 and ends the program with
    // kStartFailedStatus.
    setComputer("DESK03");
    logo->subSetLogoMode(QStringLiteral("登录"));
    user()->setEditText(QStringLiteral("0001"));
    pwd()->setText(QStringLiteral("ABC"));
    child<QPushButton>("cmdLogin")->click();
    EXPECT_EQ(shownTexts(), QStringList{msg("ILT003")});
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endStatus, kStartFailedStatus);
    EXPECT_EQ(frmMain::instance(), nullptr);
}

TEST_F(LogoTest, FailedMainWindowLoadEndsTheProgramWithoutTheExitQuestion)
{
    logo->subSetLogoMode(QStringLiteral("登录"));
    user()->setEditText(QStringLiteral("0001"));
    pwd()->setText(QStringLiteral("ABC"));
    // Renaming location_lst makes the main window's load fail during the click. The table is
    // renamed back right after, so later tests find it.
    db().exec("alter table location_lst rename to location_lst_gone");
    child<QPushButton>("cmdLogin")->click();
    db().exec("alter table location_lst_gone rename to location_lst");
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endStatus, kStartFailedStatus);
    EXPECT_EQ(frmMain::instance(), nullptr);
    // The failed load ends the program without the exit question QCM000, and its last dialog
    // carries the error icon.
    EXPECT_FALSE(shownTexts().contains(msg("QCM000")));
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
}

TEST_F(LogoTest, PasswordChangeThroughTheWindow)
{
    logo->subSetLogoMode(QStringLiteral("登录"));
    logo->show();
    // F1 with both boxes empty: a warning, the layout stays.
    QTest::keyClick(logo.data(), Qt::Key_F1);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("请输入正确的名称以及口令！")});
    EXPECT_EQ(logo->mode(), QStringLiteral("登录"));

    dialogs.clear();
    user()->setEditText(QStringLiteral("0002"));
    pwd()->setText(QStringLiteral("1234"));
    QTest::keyClick(logo.data(), Qt::Key_F1);
    ASSERT_EQ(logo->mode(), QStringLiteral("修改密码"));
    // Spaces around the new password are dropped and it is stored in upper case: " new5 " puts
    // "new5" in the password box and "NEW5" in lib_worker.
    child<QLineEdit>("txtNewPwd")->setText(QStringLiteral(" new5 "));
    child<QLineEdit>("txtPwdConfirm")->setText(QStringLiteral(" new5 "));
    child<QPushButton>("cmdSave")->click();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("成功修改登录口令！")});
    EXPECT_EQ(logo->mode(), QStringLiteral("登录"));
    EXPECT_EQ(pwd()->text(), QStringLiteral("new5"));
    EXPECT_EQ(db().scalar("select password from lib_worker where wkr_no = '0002'"), QStringLiteral("NEW5"));
    // Worker 0002's password is set back to 1234 for later tests that log in with it.
    db().exec("update lib_worker set password = '1234' where wkr_no = '0002'");
}

TEST_F(LogoTest, WindowsRenderTheirChineseText)
{
    // Pictures for a person to look at: CONSIGN_GRAB_DIR names the folder.
    const QString dir = qEnvironmentVariable("CONSIGN_GRAB_DIR");
    logo->subSetLogoMode(QStringLiteral("登录"));
    logo->subShowStatus(QStringLiteral("用户登录"));
    logo->show();
    user()->setEditText(QStringLiteral("0001"));
    const QImage login = logo->grab().toImage();
    EXPECT_EQ(login.size(), logo->size());
    // Every control lies inside the window.
    for (QWidget* w : logo->findChildren<QWidget*>()) {
        // Only direct children are checked, because a nested widget's geometry is relative to its
        // own parent.
        if (w->isVisibleTo(logo.data()) && w->parentWidget() == logo.data()) {
            EXPECT_TRUE(logo->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
    logo->subSetLogoMode(QStringLiteral("关于"));
    const QImage about = logo->grab().toImage();
    if (!dir.isEmpty()) {
        login.save(dir + QStringLiteral("/login.png"));
        about.save(dir + QStringLiteral("/about.png"));
        logo->subSetLogoMode(QStringLiteral("登录"));
        user()->setEditText(QStringLiteral("0001"));
        pwd()->setText(QStringLiteral("ABC"));
        // Logging in here opens the main window so it can be grabbed too.
        child<QPushButton>("cmdLogin")->click();
        ASSERT_NE(frmMain::instance(), nullptr);
        frmMain::instance()->resize(900, 560);
        frmMain::instance()->menuCommandBar()->item(QStringLiteral("mnuConsign"));
        frmMain::instance()->grab().save(dir + QStringLiteral("/main.png"));
    }
}

} // namespace
