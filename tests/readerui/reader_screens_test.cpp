// The reader windows opened from the main window on each screen a desk may
// have: the reader information window on a reader, its search dialog and the
// card-reading rule window, each on the screen's free area, title bar and all.

#include "app/ReaderWindows.h"
#include "reader/frmBarReadRule.h"
#include "reader/frmRedrInfo.h"
#include "reader/ReaderContext.h"
#include "reader/frmRedrSearch.h"
#include "shell/basLogin.h"
#include "tests/shell/ShellFixture.h"
#include "common/basAuth.h"
#include "tests/support/Screens.h"

#include <QCoreApplication>

namespace {

class ReaderScreensTest : public ShellTest {};

TEST_F(ReaderScreensTest, ReaderWindowsOpenOnTheScreen) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    ASSERT_EQ(blnCheckWorker(QStringLiteral("0001"), QStringLiteral("ABC")), 0);
    shell::Services::install(&app::readerWindows());
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    subShowFillingScreen(w);

    g_strCertID = QStringLiteral("DZ0020");
    w->menuItemClick(QStringLiteral("mnuStatReader"));
    ASSERT_TRUE(frmRedrInfo::loaded());
    frmRedrInfo* info = frmRedrInfo::form();
    EXPECT_TRUE(testsupport::onScreen(info));

    // Its search dialog, shown as exec() shows it.
    int searched = 0;
    dialogs.dialogHandler = [&](QDialog* d) {
        ++searched;
        EXPECT_TRUE(testsupport::shownOnScreen(d)) << d->objectName().toStdString();
        return 0;
    };
    info->cmdRedrQuery_Click();
    EXPECT_EQ(searched, 1);

    // Opened again after the worker dragged it half off the screen: back on it.
    info->hide();
    info->move(-400, -300);
    w->menuItemClick(QStringLiteral("mnuStatReader"));
    EXPECT_TRUE(testsupport::onScreen(info));

    w->menuItemClick(QStringLiteral("mnuOptionBarReadRule"));
    ASSERT_TRUE(frmBarReadRule::loaded());
    EXPECT_TRUE(testsupport::onScreen(frmBarReadRule::form()));

    dialogs.dialogHandler = {};
    shell::Services::reader().unloadAll();
    frmRedrSearch::unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_strRedrID.clear();
    g_strCertID.clear();
}

} // namespace
