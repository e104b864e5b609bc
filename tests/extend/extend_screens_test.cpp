// The add-ins' windows on each screen a desk may have: the add-in and theme
// managers on the screen's free area, title bar and all; the demo add-in's
// window inside the main window's frame, or reached by its scroll bars.

#include "tests/extend/HostFixture.h"

#include "extend/frmAddinManager.h"
#include "extend/frmThemeManager.h"
#include "common/basAuth.h"
#include "tests/support/Screens.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

class ExtendScreensTest : public HostTest {};

TEST_F(ExtendScreensTest, ManagersAndTheAddinsWindowOpenOnTheScreen) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    const QString folder = addins + QStringLiteral("/demo");
    QDir().mkpath(folder);
    for (const QString& name : QDir(QString::fromUtf8(DEMO_ADDIN_FOLDER)).entryList(QDir::Files))
        QFile::copy(QString::fromUtf8(DEMO_ADDIN_FOLDER) + u'/' + name, folder + u'/' + name);
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    subShowFillingScreen(w);
    const QList<QMdiSubWindow*> windows = w->mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(testsupport::inFrame(windows[0]));

    w->menuItemClick(QStringLiteral("mnuToolAddins"));
    ASSERT_NE(frmAddinManager::current(), nullptr);
    EXPECT_TRUE(testsupport::onScreen(frmAddinManager::current()));
    w->menuItemClick(QStringLiteral("mnuToolTheme"));
    ASSERT_NE(frmThemeManager::current(), nullptr);
    EXPECT_TRUE(testsupport::onScreen(frmThemeManager::current()));
}

} // namespace
