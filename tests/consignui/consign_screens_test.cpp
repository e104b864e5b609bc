// The main window and the windows inside its frame (the desk, the find desk,
// the return management, the two management windows) and the mail options,
// opened from the menu on each screen a desk may have: the main window on
// the screen's free area, each window inside it within the frame's visible
// area, its contents scrolling in it where they do not fit, and a field
// reached by Tab brought into view.

#include "tests/shell/ShellFixture.h"

#include "common/basCodeFunc.h"
#include "common/basEnv.h"
#include "consign/ManageService.h"
#include "consign/frmEmailOption.h"
#include "desk/DeskService.h"
#include "desk/frmConsign.h"
#include "platform/ui/CodeBox.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Grid.h"
#include "shell/basLogin.h"
#include "common/basAuth.h"
#include "tests/support/Screens.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

namespace {

class ConsignScreensTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        shell::Services::install(&desk::deskService());
        shell::Services::install(&consign::manageService());
    }
};

TEST_F(ConsignScreensTest, TheMainWindowAndTheWindowsInItsFrame) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    ASSERT_EQ(blnCheckWorker(QStringLiteral("0001"), QStringLiteral("ABC")), 0);
    ASSERT_EQ(intInitBaseData(), 0);
    ASSERT_EQ(intLoadBaseCode(), 0);
    frmMain* w = frmMain::load();
    ASSERT_TRUE(w);
    subShowFillingScreen(w);
    EXPECT_TRUE(testsupport::onScreen(w));

    const struct {
        const char* item;
        const char* window;
    } items[] = {
        {"mnuConsignApply", "frmConsign"},          {"mnuConsignFind", "frmFind"},
        {"mnuConsignCheck", "frmReturnManage"},     {"mnuConsignApplyManage", "frmApplyManage"},
        {"mnuConsignFindManage", "frmFindManage"},
    };
    for (const auto& i : items) {
        w->menuItemClick(QString::fromLatin1(i.item));
        QMdiSubWindow* sub = w->mdiArea()->activeSubWindow();
        ASSERT_TRUE(sub && sub->widget()) << i.item << ": " << shownTexts().join('|').toStdString();
        EXPECT_EQ(sub->widget()->objectName(), QString::fromLatin1(i.window));
        EXPECT_TRUE(testsupport::inFrame(sub)) << i.window;
    }

    // Tab from the title search into the titles found: they show, wherever
    // below the frame's visible part the desk's contents put them.
    ui::ScriptedDialogService dialogs;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventWaitMs));
    w->menuItemClick(QStringLiteral("mnuConsignApply"));
    frmConsign* desk = frmConsign::instance();
    ASSERT_NE(desk, nullptr);
    const auto enter = [](QLineEdit* box, const QString& text) {
        box->setFocus();
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    };
    enter(desk->txtReader, QStringLiteral("DC01"));
    enter(desk->txtApplyBook, QStringLiteral("TP393/S91"));
    ASSERT_GT(desk->spdApplyBook->maxRows(), 0) << shownTexts().join('|').toStdString();
    desk->txtApplyBook->setFocus();
    ASSERT_TRUE(testsupport::inView(desk->txtApplyBook));
    QTest::keyClick(desk->txtApplyBook, Qt::Key_Tab);
    ASSERT_TRUE(desk->spdApplyBook->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_TRUE(testsupport::inView(desk->spdApplyBook));

    w->menuItemClick(QStringLiteral("mnuOptionEmailOption"));
    ASSERT_NE(frmEmailOption::instance(), nullptr);
    EXPECT_TRUE(testsupport::onScreen(frmEmailOption::instance()));

    shell::Services::manage().unloadAll();
    shell::Services::desk().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
