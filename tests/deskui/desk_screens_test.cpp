// The desk's own dialogs (the reader's detail, rights and rules, the list of
// titles found, the keep days of a request) on each screen a desk may have:
// each shown as exec() shows it, on the screen's free area, title bar and all;
// and the titles found reached by Tab in view.

#include "DeskUiFixture.h"

#include "common/basCodeFunc.h"
#include "common/basMarcIdx.h"
#include "common/basMsg.h"
#include "tests/support/Screens.h"

namespace {

class DeskScreensTest : public DeskUiTest {
protected:
    void SetUp() override
    {
        DeskUiTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(intInitBaseData(), 0);
        ASSERT_EQ(intLoadBaseCode(), 0);
        ASSERT_EQ(intInitMarcIdx(), 0);
    }

    // The row of a holding location in the holdings grid, 0 when not listed.
    int holdingRow(const QString& location)
    {
        for (int r = 1; r <= form->spdApplyBook->maxRows(); ++r)
            if (form->spdApplyBook->getText(10, r) == location)
                return r;
        return 0;
    }
};

TEST_F(DeskScreensTest, TheDesksDialogsOpenOnTheScreen)
{
    ASSERT_TRUE(testsupport::onNamedScreen());
    const auto handler = dialogs.dialogHandler;
    QStringList checked;
    dialogs.dialogHandler = [&](QDialog* d) {
        EXPECT_TRUE(testsupport::shownOnScreen(d)) << d->objectName().toStdString();
        checked << d->objectName();
        return handler(d);
    };
    openDesk();
    // Not in a frame: a window of its own.
    EXPECT_TRUE(testsupport::onScreen(form));
    type(form->txtReader, "DC13");
    form->tbConsign->clickItem("Detail");
    form->tbConsign->clickItem("Auth");
    form->tbConsign->clickItem("Rule");
    form->tbConsign_ButtonClick("Apply");
    type(form->txtReader, "DC01");
    type(form->txtApplyBook, "TP393/S91");
    const int a1 = holdingRow("A1");
    ASSERT_GT(a1, 0);
    button(form->spdApplyBook, 9, a1)->click();
    EXPECT_EQ(checked, QStringList({"frmFindList", "frmRedrDetail", "frmRedrAuth", "frmRedrRule", "frmReleKeepDay"}));

    // Tab from the title search into the titles found: they show, however
    // far below the window's visible part its contents put them.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, testsupport::kEventWaitMs));
    form->txtApplyBook->setFocus();
    ASSERT_TRUE(testsupport::inView(form->txtApplyBook));
    QTest::keyClick(form->txtApplyBook, Qt::Key_Tab);
    ASSERT_TRUE(form->spdApplyBook->hasFocus());
    EXPECT_TRUE(testsupport::inView(form->spdApplyBook));
}

} // namespace
