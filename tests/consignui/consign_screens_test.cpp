// The main window and the windows inside its frame (the desk, the find desk,
// the return management, the two management windows) and the mail options,
// opened from the menu on each screen a desk may have: the main window on
// the screen's free area, each window inside it within the frame's visible
// area or reached by the frame's scroll bars.

#include "tests/shell/ShellFixture.h"

#include "common/basCodeFunc.h"
#include "common/basEnv.h"
#include "consign/ManageService.h"
#include "consign/frmEmailOption.h"
#include "desk/DeskService.h"
#include "shell/basLogin.h"
#include "common/basAuth.h"
#include "tests/support/Screens.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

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

    w->menuItemClick(QStringLiteral("mnuOptionEmailOption"));
    ASSERT_NE(frmEmailOption::instance(), nullptr);
    EXPECT_TRUE(testsupport::onScreen(frmEmailOption::instance()));

    shell::Services::manage().unloadAll();
    shell::Services::desk().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
