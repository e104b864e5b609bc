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
#include <QImage>
#include <QLabel>
#include <QPointer>

namespace {

class ShellScreensTest : public ShellTest {};

TEST_F(ShellScreensTest, LogInMainWindowAndItsOwnWindowsOnTheScreen) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    QPointer<frmCircLogo> logo = frmCircLogo::create();
    logo->show();
    EXPECT_TRUE(testsupport::onScreen(logo));
    // A refusal of two lines on the status line shows whole, below the
    // log-in's controls, every line on the dark band of the window's foot.
    logo->subSetLogoMode(QStringLiteral("登录"));
    logo->subShowStatus(frmCircLogo::strLoginStatus(
        QStringLiteral("文件 /srv/consign/branch-north/program/LOG/2026-12-15_Log.log 不能读写：磁盘已满")));
    const auto* status = logo->findChild<QLabel*>(QStringLiteral("lblStatus"));
    ASSERT_TRUE(status);
    EXPECT_GE(status->heightForWidth(status->width()), 2 * status->fontMetrics().lineSpacing())
        << "two lines";
    EXPECT_GE(status->height(), status->heightForWidth(status->width()));
    for (const char* above : {"cmdLogin", "lblUpdate"})
        EXPECT_GT(status->y(), logo->findChild<QWidget*>(QLatin1String(above))->geometry().bottom()) << above;
    // The window's own face: on a screen too small for it, the window's
    // contents scroll inside it (the scroll bars over its foot).
    QWidget* face = status->parentWidget();
    EXPECT_LE(status->geometry().bottom(), face->height() - 1);
    const QImage shot = face->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const QColor band = shot.pixelColor(int(2 * dpr), shot.height() - int(2 * dpr));
    for (int y = status->y(); y <= status->geometry().bottom(); ++y)
        ASSERT_EQ(shot.pixelColor(int((status->x() + 2) * dpr), int((y + 0.5) * dpr)), band) << "row " << y;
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
