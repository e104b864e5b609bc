// The information centre's windows on each screen a desk may have: the news,
// the update notes, help and feedback, each on the screen's free area, title
// bar and all, no smaller than its contents need.

#include "tests/shell/ShellFixture.h"

#include "infocenter/InfoCenterService.h"
#include "infocenter/frmFeedbackManager.h"
#include "infocenter/frmHelp.h"
#include "infocenter/frmNewsManager.h"
#include "platform/ui/DialogService.h"
#include "shell/basLogin.h"
#include "shell/ShellTools.h"
#include "common/basAuth.h"
#include "tests/support/Screens.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <initializer_list>

namespace {

class InfoCenterScreensTest : public ShellTest {};

TEST_F(InfoCenterScreensTest, TheInformationCentresWindowsOpenOnTheScreen) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    shell::Services::install(&infocenter::infoCenterService());
    shell::Services::install(&shell::shellToolsService());
    ui::ScriptedDialogService dialogs;
    QStringList checked;
    dialogs.dialogHandler = [&](QDialog* d) {
        EXPECT_TRUE(testsupport::shownOnScreen(d)) << d->objectName().toStdString();
        checked << d->objectName();
        return 0;
    };
    ASSERT_EQ(blnCheckWorker(QStringLiteral("0001"), QStringLiteral("ABC")), 0);
    frmMain* w = frmMain::load();
    ASSERT_TRUE(w);
    subShowFillingScreen(w);

    w->menuItemClick("mnuToolNews");
    ASSERT_NE(frmNewsManager::instance(), nullptr);
    EXPECT_TRUE(testsupport::onScreen(frmNewsManager::instance()));
    w->menuItemClick("mnuLastUpdating");
    EXPECT_EQ(checked.size(), 1);

    for (QWidget* f : std::initializer_list<QWidget*>{new frmHelp(w), new frmFeedbackManager(w)}) {
        QPointer<QWidget> held = f;
        f->show();
        EXPECT_TRUE(testsupport::onScreen(f)) << f->objectName().toStdString();
        delete held.data();
    }
}

} // namespace
