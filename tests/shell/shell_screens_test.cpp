// The log-in window, the main window and the windows the main window opens
// itself, on each screen a desk may have: each on the screen's free area,
// title bar and all, no smaller than its contents need.

#include "tests/shell/ShellFixture.h"

#include "shell/ShellTools.h"
#include "shell/basLogin.h"
#include "shell/frmChgPwd.h"
#include "shell/frmCircLogo.h"
#include "shell/frmCommonView.h"
#include "shell/frmFindText.h"
#include "shell/frmLogin.h"
#include "shell/frmOption.h"
#include "shell/frmStatJob.h"
#include "shell/frmWaitMsg.h"
#include "common/basAuth.h"
#include "tests/support/Screens.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

class ShellScreensTest : public ShellTest {};

TEST_F(ShellScreensTest, LogInMainWindowAndItsOwnWindowsOnTheScreen) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    QPointer<frmCircLogo> logo = frmCircLogo::create();
    logo->show();
    EXPECT_TRUE(testsupport::onScreen(logo));
    delete logo.data();

    ASSERT_EQ(blnCheckWorker(QStringLiteral("0001"), QStringLiteral("ABC")), 0);
    shell::Services::install(&shell::shellToolsService());
    frmMain* main = frmMain::load();
    ASSERT_TRUE(main);
    subShowFillingScreen(main);
    EXPECT_TRUE(testsupport::onScreen(main));

    main->menuItemClick("mnuStatWork");
    ASSERT_TRUE(frmStatJob::instance());
    EXPECT_TRUE(testsupport::onScreen(frmStatJob::instance()->window()));

    // The dialogs, over the main window as the program opens them.
    const std::initializer_list<QWidget*> dialogs = {
        new frmLogin(main), new frmChgPwd(QStringLiteral("0001"), main), new frmWaitMsg(main),
        new frmCommonView(main), new frmOption(main), new frmFindText(main)};
    for (QWidget* d : dialogs) {
        QPointer<QWidget> held = d;
        EXPECT_TRUE(testsupport::shownOnScreen(d)) << d->objectName().toStdString();
        delete held.data();
    }
}

} // namespace
