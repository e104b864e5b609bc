// The report window, the slip window and the report's dialogs on each screen
// a desk may have: on the screen's free area, title bar and all, the page
// scrolling inside the window where the window is smaller than the page.

#include "report/ReportArray.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "report/SlipText.h"
#include "report/frmExportField.h"
#include "report/frmFlexPrint.h"
#include "report/frmFlexPrtCustom.h"
#include "report/frmPrtABF.h"
#include "tests/report/ReportShapes.h"
#include "tests/support/Screens.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;

namespace {

// Fine slips as the fine window hands them over.
void fillFines(int n) {
    g_varPrtData.clear();
    g_varPrtData.resize(n, 16);
    for (int k = 1; k <= n; ++k)
        g_varPrtData.setRow(k, {QString(), QStringLiteral("P%1").arg(k), "B", "书" + QString::number(k), "2024-01-01",
                                "2024-03-01", "5天", "0.50", "总馆", "2024-02-25", "明细", "0.50", "张三", "88000002",
                                "BILL1", QStringLiteral("WK%1").arg(k), QStringLiteral("ExceedFine")});
}

class ReportScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ui::installFontSubstitutions();
        slipSources().library = [] { return QStringLiteral("测试图书馆"); };
        slipSources().serverDate = [] { return QStringLiteral("2024-05-06"); };
        slipSources().configFolder = [this] { return dir.path() + u'/'; };
    }
    void TearDown() override {
        if (frmFlexPrint::exists()) frmFlexPrint::form()->reject();
        if (frmPrtABF::exists()) frmPrtABF::form()->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetSlipSources();
    }
    ui::ScriptedDialogService dialogs;
    QTemporaryDir dir;
};

TEST_F(ReportScreens, ReportAndSlipWindowsOpenOnTheScreen) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    // A list of a month, as the list windows hand it over, its totals and
    // date lines below the grid.
    reportshapes::fill(reportshapes::shapes().at(0), 40);
    frmFlexPrint* f = frmFlexPrint::form();
    f->m_strApp = QStringLiteral("委托申请清单");
    f->lblInfo(0)->setText(f->m_strApp);
    f->lblInfo(5)->setText(QStringLiteral("总计：40册"));
    f->lblInfo(6)->setText(QStringLiteral("制表日期：2024-02-01  经手人：0001"));
    f->show();
    EXPECT_TRUE(testsupport::onScreen(f));

    // Its dialogs, over it; the print dialog placed as the toolkit places it.
    QPrinter printer(QPrinter::HighResolution);
    for (QDialog* d : std::initializer_list<QDialog*>{new frmFlexPrtCustom(0, false, f), new frmExportField(f),
                                                      new QPrintDialog(&printer, f)}) {
        QPointer<QDialog> held = d;
        d->show();
        EXPECT_TRUE(testsupport::onScreen(d)) << d->objectName().toStdString();
        EXPECT_TRUE(testsupport::overOwner(d, f));
        delete held.data();
    }
    f->reject();

    fillFines(3);
    frmPrtABF* slips = frmPrtABF::form();
    slips->m_iAddOrder = 1;
    slips->m_Cols = 2;
    slips->m_strApp = QStringLiteral("超期罚款单");
    slips->Form_Load();
    slips->show();
    EXPECT_TRUE(testsupport::onScreen(slips));
}

} // namespace
