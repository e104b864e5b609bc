// The report window and the slip window open as the main window's tool
// windows do, centred over the window they are opened from within the
// screen's free area, and give the keyboard focus back to the control that
// had it when they close (by Esc too).

#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ToolWindow.h"
#include "report/ReportArray.h"
#include "report/SlipText.h"
#include "report/frmFlexPrint.h"
#include "report/frmPrtABF.h"
#include "tests/report/OneFineSlip.h"
#include "tests/report/ReportShapes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace report;

namespace {

class WindowFocus : public ::testing::Test {
protected:
    void SetUp() override {
        ui::installFontSubstitutions();
        main.setGeometry(40, 30, 520, 380);
        auto* layout = new QVBoxLayout(&main);
        layout->addWidget(&other);
        layout->addWidget(&box);
        main.show();
        main.activateWindow();
        box.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == &box; }));
    }
    void TearDown() override {
        if (frmFlexPrint::exists()) frmFlexPrint::form()->reject();
        if (frmPrtABF::exists()) frmPrtABF::form()->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetSlipSources();
    }
    // Shows `window` (sized 300 x 200) as the list windows show it, checks
    // where it stands, closes it with Esc and checks where the focus went.
    void openAndEscape(QDialog* window) {
        window->resize(300, 200);
        window->show();
        const QRect area = main.screen()->availableGeometry();
        EXPECT_EQ(window->pos(),
                  ui::centredTopLeft(main.frameGeometry(), window->frameGeometry().size(), area));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
        EXPECT_NE(QApplication::focusWidget(), &box);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
        ASSERT_FALSE(window->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == &box; }));
        EXPECT_EQ(QApplication::activeWindow(), &main);
    }
    QWidget main;
    QLineEdit other, box;
    ui::ScriptedDialogService dialogs;
};

TEST_F(WindowFocus, ReportWindowOpensOverTheMainWindowAndGivesTheFocusBack) {
    reportshapes::fill(reportshapes::shapes().at(0), 3);
    frmFlexPrint* f = frmFlexPrint::form();
    f->m_strApp = QStringLiteral("委托申请清单");
    f->lblInfo(0)->setText(f->m_strApp);
    openAndEscape(f);
}

TEST_F(WindowFocus, SlipWindowOpensOverTheMainWindowAndGivesTheFocusBack) {
    frmPrtABF* f = loadOneFineSlip();
    openAndEscape(f);
}

} // namespace
