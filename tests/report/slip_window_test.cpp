// The slip window offscreen: loading a batch, one or two slips a row, batches
// that make no slips, printing to PDF through the report paginator, the
// set-up dialogs, label editing, scrolling and closing.
#include "common/WorkProgress.h"
#include "common/frmShowRate.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "report/PageSetupDialog.h"
#include "report/ReportArray.h"
#include "report/ReportPreview.h"
#include "report/SlipText.h"
#include "report/frmPrtABF.h"
#include "tests/support/PdfText.h"
#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace report;
using testsupport::pdfPages;

namespace {

// n overdue-fine records as the fine window hands them over; `word` in row 1.
void fillFines(int n, const QString& word = QStringLiteral("ExceedFine")) {
    // Builds n one-based records, with column 0 left blank; the P and WK codes are zero-padded, so
    // k=3 gives "P03" and "WK03". Each code is unique per slip, so a PDF page search can find that
    // slip. Only record 1 carries `word`; every later record says "Lend".
    g_varPrtData.clear();
    g_varPrtData.resize(n, 16);
    for (int k = 1; k <= n; ++k) {
        g_varPrtData.setRow(k, {QString(), QStringLiteral("P%1").arg(k, 2, 10, QLatin1Char('0')), "B",
                                "书" + QString::number(k), "2024-01-01", "2024-03-01", "5天", "0.50", "总馆",
                                "2024-02-25", "明细", "0.50", "张三", "88000002", "BILL1",
                                QStringLiteral("WK%1").arg(k, 2, 10, QLatin1Char('0')),
                                k == 1 ? word : QStringLiteral("Lend")});
    }
}

// Each test opens the single frmPrtABF instance through open() and leaves it to TearDown or to an
// explicit reject-and-flush before reopening.
class SlipWindow : public ::testing::Test {
protected:
    // Fixes the library name, server date and config folder, so that slip text and saved settings
    // do not depend on the machine. The config folder ends in a slash and lives in this test's
    // temporary directory.
    void SetUp() override {
        ui::installFontSubstitutions();
        slipSources().library = [] { return QStringLiteral("测试图书馆"); };
        slipSources().serverDate = [] { return QStringLiteral("2024-05-06"); };
        slipSources().configFolder = [this] { return dir.path() + u'/'; };
    }
    // The window is rejected first, and deferred deletes are flushed only after that. This way the
    // next frmPrtABF::form() builds a fresh instance instead of reusing a closing one.
    void TearDown() override {
        if (frmPrtABF::exists()) frmPrtABF::form()->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetSlipSources();
    }
    // The order, add order, column count and application name are set before Form_Load, because
    // the layout is built from them. The test with 3 or 0 columns shows Form_Load rewriting
    // m_Cols. The fixed 1000x700 size keeps the grid width, and so the column widths, the same on
    // every run.
    frmPrtABF* open(int addOrder, int cols) {
        frmPrtABF* f = frmPrtABF::form();
        f->m_iAddOrder = qint16(addOrder);
        f->m_Cols = cols;
        f->m_strApp = QStringLiteral("超期罚款单");
        f->resize(1000, 700);
        f->Form_Load();
        f->show();
        return f;
    }
    // Records every message box in `shown`. The tests set dialogHandler to answer modal dialogs,
    // where returning 0 means cancelled in every case here.
    ui::ScriptedDialogService dialogs;
    // Serves as the config folder and as the place for the PDFs written by the print tests.
    QTemporaryDir dir;
};

TEST_F(SlipWindow, LoadsOneOrTwoSlipsARowFromItsOwnRecords) {
    fillFines(5);
    frmPrtABF* f = open(1, 2);
    EXPECT_EQ(f->windowTitle(), "打印预览－超期罚款单");
    // Five records at two per row need three slip rows, since 5/2 rounds up to 3. The grid
    // therefore has 3 rows plus 2 header rows, giving 5, and 2 slip columns plus the number
    // column, giving 3.
    EXPECT_EQ(g_lngPrtRows, 3);
    EXPECT_EQ(g_lngPrtCols, 2);
    ReportGrid& g = f->grid();
    ASSERT_EQ(g.rows(), 5);
    ASSERT_EQ(g.cols(), 3);
    // Record 2 shares grid row 2 with record 1 and takes column 2. Record 5 sits alone in row 4,
    // so the cell to its right stays empty.
    EXPECT_TRUE(g.textMatrix(2, 2).contains("书2"));
    EXPECT_TRUE(g.textMatrix(4, 1).contains("书5"));
    EXPECT_TRUE(g.textMatrix(4, 1).contains("超期罚款")); // row 1's word rules, not "Lend"
    EXPECT_TRUE(g.textMatrix(4, 2).isEmpty());
    // Numbered, but neither the numbers nor a title row show.
    EXPECT_EQ(g.textMatrix(2, 0), "1");
    EXPECT_EQ(g.textMatrix(4, 0), "3");
    EXPECT_TRUE(g.colHidden(0));
    EXPECT_TRUE(g.rowHidden(0));
    EXPECT_TRUE(g.rowHidden(1));
    EXPECT_TRUE(f->action("menuCol2")->isChecked());
    EXPECT_TRUE(f->action("menuPrint")->isEnabled());

    // The menus rebuild from the records the window opened with.
    f->action("menuCol1")->trigger();
    // At one slip per row the five records need 5 rows, so the grid grows to 7 rows with its two
    // header rows.
    EXPECT_EQ(g_lngPrtRows, 5);
    EXPECT_EQ(g.rows(), 7);
    EXPECT_TRUE(g.textMatrix(6, 1).contains("书5"));
    EXPECT_TRUE(f->action("menuCol1")->isChecked());
    EXPECT_FALSE(f->action("menuCol2")->isChecked());
    f->action("menuCol2")->trigger();
    EXPECT_EQ(g_lngPrtRows, 3);
    // Switching layouts does not consume the records. Record 5's title column still holds "书5".
    EXPECT_EQ(f->records().cell(5, 3), "书5");

    // Sorting renumbers the slip rows in their new order; a press on the
    // number column selects, the right button changes nothing.
    f->grdOrder_AfterSort(1, 2);
    // After the sort record 5 leads, yet the numbers in column 0 still run 1 to 3 from top to
    // bottom.
    EXPECT_TRUE(g.textMatrix(2, 1).contains("书5"));
    EXPECT_EQ(g.textMatrix(2, 0), "1");
    EXPECT_EQ(g.textMatrix(4, 0), "3");
    EXPECT_TRUE(f->grdOrder_BeforeEdit(2, 1) == false && f->grdOrder_BeforeEdit(0, 1) == false);
    // A left press on column 0 sets highLight to 1, a right press leaves it at 1, and a left press
    // on column 1 returns it to 0.
    f->grdOrder_MouseDown(0, Qt::LeftButton);
    EXPECT_EQ(g.highLight, 1);
    f->grdOrder_MouseDown(1, Qt::RightButton);
    EXPECT_EQ(g.highLight, 1);
    f->grdOrder_MouseDown(1, Qt::LeftButton);
    EXPECT_EQ(g.highLight, 0);
    f->subSetTextRaised(); // no selection shown: every cell
    // With highLight at 0, the raised style goes to the whole grid, so an arbitrary cell such as
    // (3,2) reads style 1.
    EXPECT_EQ(g.cellTextStyle(3, 2), 1);

    // Unnumbered: column 0 hidden with its mark.
    f->reject();
    // The old instance must really be deleted before open() asks for the form again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fillFines(2, QString());
    // Row 1's word is empty here. Together with these two cells past the sixteenth column, this
    // makes both records print as loss-compensation slips, as the check on column 1 below expects.
    for (int k = 1; k <= 2; ++k) { // unknown kind: loss-compensation slips
        g_varPrtData.setCell(k, 18, "1");
        g_varPrtData.setCell(k, 20, "0");
    }
    f = open(0, 1);
    // Add order 0 gives no numbering. Column 0 is marked "Hide" in its data, and its cells stay
    // blank.
    EXPECT_EQ(f->grid().colData(0), "Hide");
    EXPECT_TRUE(f->grid().textMatrix(2, 0).isEmpty());
    EXPECT_TRUE(f->grid().textMatrix(2, 1).contains("遗失赔偿单"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(SlipWindow, ACountOtherThanOneLaysOutTwoSlipsARowAsTheMenuShows) {
    // 3 (or 0) from a caller: "每行两列" is checked, and two slips share a row
    // and the grid's width.
    for (int cols : {3, 0}) {
        // Each pass reloads the records because the previous window was closed.
        fillFines(5);
        frmPrtABF* f = open(1, cols);
        EXPECT_TRUE(f->action("menuCol2")->isChecked());
        EXPECT_FALSE(f->action("menuCol1")->isChecked());
        EXPECT_EQ(f->m_Cols, 2);
        EXPECT_EQ(g_lngPrtRows, 3);
        EXPECT_EQ(g_lngPrtCols, 2);
        ReportGrid& g = f->grid();
        ASSERT_EQ(g.cols(), 3);
        EXPECT_TRUE(g.textMatrix(2, 2).contains("书2"));
        // Two slips split the grid width evenly, within one unit of rounding.
        EXPECT_NEAR(g.colWidth(1), g.width / 2.0, 1.0);
        EXPECT_EQ(g.colWidth(2), g.colWidth(1));
        f->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SlipWindow, BatchesWithoutSlipsPrintNothing) {
    // A short record: the message names it; nothing raw is left to print.
    fillFines(3);
    ReportArray shortened;
    // Record 2 keeps only columns 0 to 9, so it has too few columns for a slip. Records 1 and 3
    // keep all 17.
    for (int k = 1; k <= 3; ++k)
        for (int c = 0; c <= (k == 2 ? 9 : 16); ++c)
            shortened.setCell(k, c, g_varPrtData.cell(k, c));
    g_varPrtData = shortened;
    frmPrtABF* f = open(1, 1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    EXPECT_TRUE(dialogs.lastText().contains("第 2 条记录只有 9 列")) << dialogs.lastText();
    // The single error is enough to drop the whole batch. Only the two header rows remain, and no
    // slip rows are counted.
    EXPECT_EQ(f->grid().rows(), 2);
    EXPECT_EQ(g_lngPrtRows, 0);
    EXPECT_FALSE(f->action("menuPrint")->isEnabled());
    EXPECT_FALSE(f->canPrint());
    f->menuPrint_Click(); // asks for no printer
    // With printing disabled, the click opens nothing, so the dialog count stays at the one error.
    EXPECT_EQ(dialogs.shown.size(), 1);

    // A payment amount that is no number.
    f->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_varPrtData.clear();
    // A single record of twelve columns for add order 0. Its column 5 holds text instead of an
    // amount.
    g_varPrtData.setRow(1, {"", "1", "n", "u", "cash", "五元", "0", "t", "b", "w", "fine", "money"});
    f = open(0, 1);
    EXPECT_TRUE(dialogs.lastText().contains("第 5 列“五元”不是数字")) << dialogs.lastText();
    EXPECT_FALSE(f->action("menuPrint")->isEnabled());

    // No records at all: an empty window, in silence.
    f->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialogs.clear();
    g_varPrtData.clear();
    // Only the header row 0 exists. Zero records is a quiet case: no message, no visible rows, and
    // print stays disabled.
    g_varPrtData.setRow(0, {"", "题名"});
    f = open(1, 2);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(g_lngPrtRows, 0);
    EXPECT_EQ(f->grid().visibleDataRows().size(), 0);
    EXPECT_FALSE(f->action("menuPrint")->isEnabled());
}

TEST_F(SlipWindow, PrintsEverySlipWholeWithPageNumbers) {
    // A missing pdftotext fails the test rather than skipping it, so the PDF checks are never
    // silently lost.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_FAIL() << "pdftotext is not installed";
    const int n = 12;
    fillFines(n);
    frmPrtABF* f = open(1, 1);
    const QString pdf = dir.filePath("slips.pdf");
    int asked = 0;
    // Only the print dialog is answered, and it is pointed at a PDF file. Any other dialog returns
    // 0. The asked counter proves the print dialog opened exactly once.
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* p = qobject_cast<QPrintDialog*>(d);
        if (!p) return 0;
        ++asked;
        p->printer()->setOutputFormat(QPrinter::PdfFormat);
        p->printer()->setOutputFileName(pdf);
        return 1;
    };
    f->menuPrint_Click();
    EXPECT_EQ(asked, 1);
    // The built document is thrown away after printing, leaving zero pages.
    EXPECT_EQ(f->document().pageCount(), 0); // discarded after printing
    const QStringList pages = pdfPages(pdf);
    ASSERT_GE(pages.size(), 2);
    const qsizetype total = pages.size();
    // Every page footer names its own number and the total. For example, page 2 of 3 reads "第 2
    // 页，共 3 页".
    for (int p = 0; p < total; ++p)
        EXPECT_TRUE(pages[p].contains(QStringLiteral("第 %1 页，共 %2 页").arg(p + 1).arg(total))) << p;
    // Returns the first page whose text contains the given string, or -1 if none does.
    const auto pageOf = [&](const QString& text) {
        for (int p = 0; p < total; ++p)
            if (pages[p].contains(text)) return p;
        return -1;
    };
    for (int k = 1; k <= n; ++k) {
        // The slip's first and last value lines stand on one page.
        const QString worker = QStringLiteral("WK%1").arg(k, 2, 10, QLatin1Char('0'));
        const int at = pageOf(worker);
        ASSERT_GE(at, 0) << k;
        // The slip's first code (P) and last code (WK) must fall on the same page, which proves no
        // slip is split across a page break.
        EXPECT_EQ(pageOf(QStringLiteral("P%1").arg(k, 2, 10, QLatin1Char('0'))), at) << k;
        EXPECT_TRUE(pages[at].contains(QStringLiteral("书%1").arg(k))) << k;
        for (const char* line :
             {"超期罚款", "测试图书馆", "2024-05-06", "张三", "88000002", "BILL1", "0.50", "总馆"})
            EXPECT_TRUE(pages[at].contains(QString::fromUtf8(line))) << k << line;
    }
    // The slips print alone: no label, no title.
    EXPECT_FALSE(pages.join("").contains("label1"));
}

TEST_F(SlipWindow, AnUntaggedLabelIsWrittenAfterThePageNumbersInItsFontAndColour) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_FAIL() << "pdftotext is not installed";
    fillFines(12);
    frmPrtABF* f = open(1, 1);
    QFont big = f->font();
    big.setPointSize(16);
    const ReportLabel red{QStringLiteral("标签甲"), big, QColor(255, 0, 0), {}, {}};
    const ReportLabel hidden{QStringLiteral("标签乙"), big, Qt::black, {}, QStringLiteral("Hide")};
    const ReportLabel tagged{QStringLiteral("标签丙"), big, Qt::black, {}, QStringLiteral("x")};
    const ReportLabel blue{QStringLiteral("标签丁"), f->font(), QColor(0, 0, 255), {}, {}};
    // Without a built document there is nowhere to write, so the call returns false.
    EXPECT_FALSE(f->subPrintSlipLabel(red)); // no document yet
    // A 1440 bottom margin leaves room under the page-number line for the labels.
    f->page().bottomMargin = 1440;           // the number line on the sheet, with room below
    f->subBuildSlipDoc();
    const int n = f->document().pageCount();
    ASSERT_GE(n, 2);
    EXPECT_TRUE(f->subPrintSlipLabel(red));
    // A label tagged "Hide" or tagged anything else is refused. Only the untagged red and blue
    // labels are accepted.
    EXPECT_FALSE(f->subPrintSlipLabel(hidden));
    EXPECT_FALSE(f->subPrintSlipLabel(tagged));
    EXPECT_TRUE(f->subPrintSlipLabel(blue));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath("labels.pdf");
    printer.setOutputFileName(pdf);
    ASSERT_EQ(printReport(f->document(), printer), n);
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), n);
    // On the last page's number line, after the number, in the order written.
    const QString number = QStringLiteral("第 %1 页，共 %1 页").arg(n);
    QString line;
    // Keeps the last line of the last page that holds the page number.
    for (const QString& l : pages.last().split(u'\n'))
        if (l.contains(number)) line = l;
    const qsizetype at = line.indexOf(number), first = line.indexOf(QStringLiteral("标签甲")),
                    second = line.indexOf(QStringLiteral("标签丁"));
    EXPECT_TRUE(at >= 0 && first > at && second > first) << line.toStdString();
    const QString all = pages.join(u'\f');
    // Each label is written once, to the last page only, never to every page.
    EXPECT_EQ(all.count(QStringLiteral("标签甲")), 1);
    EXPECT_FALSE(all.contains(QStringLiteral("标签乙")) || all.contains(QStringLiteral("标签丙")));

    // In their colours, and the big font stands taller than the number.
    QImage image(f->document().page().pageWidth() / 10, f->document().page().pageHeight() / 10,
                 QImage::Format_RGB32);
    // Paints one page and returns the y of every image row that holds at least one pixel of the
    // given colour. The break stops the scan after the first hit, so each row is counted once. A
    // taller font therefore yields more rows.
    const auto rows = [&](int page, QRgb colour) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.scale(0.1, 0.1);
        f->document().paintPage(p, page);
        p.end();
        QList<int> found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour) {
                    found << y;
                    break;
                }
        return found;
    };
    // The first page carries no red label.
    EXPECT_TRUE(rows(0, qRgb(255, 0, 0)).isEmpty());
    const QList<int> redRows = rows(n - 1, qRgb(255, 0, 0)), blueRows = rows(n - 1, qRgb(0, 0, 255));
    ASSERT_FALSE(redRows.isEmpty());
    ASSERT_FALSE(blueRows.isEmpty());
    EXPECT_GT(redRows.size(), blueRows.size());

    // A new document starts without them.
    f->subBuildSlipDoc();
    EXPECT_TRUE(rows(f->document().pageCount() - 1, qRgb(255, 0, 0)).isEmpty());
}

TEST_F(SlipWindow, LabelsLongerThanTheirLineStayOnTheSheet) {
    fillFines(1);
    frmPrtABF* f = open(1, 1);
    f->page().bottomMargin = 1440; // room for a few lines below the numbers
    f->subBuildSlipDoc();
    const PageSettings& page = f->document().page();
    const QColor green(0, 160, 0);
    const ReportLabel wide{QString(300, u'长'), f->font(), green, {}, {}};
    int written = 0;
    // Writes the same over-long label until the call refuses, with a hard stop at 50 in case it
    // never does.
    while (written < 50 && f->subPrintSlipLabel(wide))
        ++written;
    EXPECT_GE(written, 2);
    EXPECT_LT(written, 50); // the sheet's lower edge ends them

    // Painted on a canvas twice the sheet's size: every green pixel on the sheet, within the right margin.
    QImage image(page.pageWidth() / 5, page.pageHeight() / 5, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(0.1, 0.1);
    f->document().paintPage(p, f->document().pageCount() - 1);
    p.end();
    int right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == green.rgb()) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    // Scaling back by 10 allows one pixel of slack. The rightmost green must not pass the right
    // margin, and the lowest green must not pass the page bottom.
    EXPECT_LE(right * 10, page.pageWidth() - page.rightMargin + 10);
    EXPECT_LE(bottom * 10, page.pageHeight() + 10);
}

TEST_F(SlipWindow, SetUpDialogsAndPreviewRebuildTheDocument) {
    fillFines(4);
    frmPrtABF* f = open(1, 2);
    const int before = f->gridRect().width();
    // A cancelled page setup must neither change the page nor build a document.
    dialogs.dialogHandler = [](QDialog*) { return 0; };
    f->menuPage_Click(); // cancelled: nothing built
    EXPECT_EQ(f->document().pageCount(), 0);
    dialogs.dialogHandler = [](QDialog* d) {
        auto* s = qobject_cast<PageSetupDialog*>(d);
        if (!s) return 0;
        PageSettings p = s->settings();
        p.leftMargin = p.rightMargin = 120;
        p.topMargin = p.bottomMargin = 300;
        s->setSettings(p);
        return 1;
    };
    f->menuPage_Click();
    EXPECT_EQ(f->page().leftMargin, 120);
    EXPECT_GE(f->document().pageCount(), 1);
    EXPECT_EQ(f->gridRect().left(), 120);
    // With margins of 120 on each side, the grid's left edge moves to 120, its width shrinks by
    // 140 from the width before, and the red line stands at the page width minus the right margin.
    EXPECT_EQ(f->gridRect().width(), before - 140);
    EXPECT_EQ(f->redLineX(), f->page().pageWidth() - 120);
    // At two slips per row, each slip column takes half of the new grid width.
    EXPECT_EQ(f->grid().colWidth(1), f->gridRect().width() / 2);

    dialogs.dialogHandler = [](QDialog* d) { return qobject_cast<QPrintDialog*>(d) ? 1 : 0; };
    f->menuSetup_Click();
    // Accepting the printer set-up keeps the margins from the page setup.
    EXPECT_EQ(f->page().leftMargin, 120); // the printer brings paper, not margins

    f->menuPreview_Click();
    // Preview swaps the layout frame and horizontal scrollbar for the vpOrder view, and builds the
    // document.
    EXPECT_FALSE(f->m_blnLayoutView);
    EXPECT_TRUE(f->vpOrder->isVisible());
    EXPECT_FALSE(f->frame1->isVisible());
    EXPECT_FALSE(f->hsb->isVisible());
    const int pages = f->document().pageCount();
    EXPECT_GE(pages, 1);
    // A column change in preview re-lays the grid but leaves the document's page count as it was.
    f->action("menuCol1")->trigger(); // rebuilds the grid, not the document
    EXPECT_EQ(f->document().pageCount(), pages);
    f->menuPreview_Click();
    EXPECT_TRUE(f->m_blnLayoutView);
    EXPECT_TRUE(f->frame1->isVisible());
}

// A long layout runs under the progress window (排版); Esc there stops it: the
// preview is not entered and nothing is printed (the print dialog never opens).
TEST_F(SlipWindow, LayoutStopsOnEsc) {
    // 450 slips make the layout long enough to show progress. A zero show delay makes the progress
    // window appear at once.
    fillFines(450);
    frmPrtABF* f = open(1, 1);
    const int delay = WorkProgress::showDelayMs;
    WorkProgress::showDelayMs = 0;
    QStringList seen;
    QTimer escape;
    // A zero-interval timer fires on each pass of the event loop. It presses Esc on every visible
    // frmShowRate and records that window's title.
    QObject::connect(&escape, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* rate = qobject_cast<frmShowRate*>(w); rate && rate->isVisible()) {
                seen << rate->windowTitle();
                QTest::keyClick(rate->cmdCancel, Qt::Key_Escape);
            }
    });
    escape.start(0);
    // Any dialog opening, the print dialog included, fails the test.
    dialogs.dialogHandler = [](QDialog*) {
        ADD_FAILURE() << "a dialog opened";
        return 0;
    };
    f->menuPreview_Click();
    // The stopped layout leaves the window in layout view with no pages built.
    EXPECT_TRUE(f->m_blnLayoutView);
    EXPECT_FALSE(f->vpOrder->isVisible());
    EXPECT_EQ(f->document().pageCount(), 0);
    const qsizetype afterPreview = seen.size();
    // Printing runs the layout again under progress, which the timer stops before any print dialog
    // opens.
    f->menuPrint_Click();
    EXPECT_GT(seen.size(), afterPreview);
    escape.stop();
    // Restores the shared static delay so that later tests are not affected.
    WorkProgress::showDelayMs = delay;
    seen.removeDuplicates();
    // Every progress window seen, across both runs, was the layout one.
    EXPECT_EQ(seen, QStringList{"排版"});
}

TEST_F(SlipWindow, LabelsScrollingAndClosing) {
    fillFines(1);
    frmPrtABF* f = open(1, 1);
    EXPECT_EQ(f->m_intEditLabel(), -1);
    // Labels 1..5 only become current; an open box then edits that label.
    f->frame1_MouseDown(QPoint(900, 3000));
    f->frame1_DblClick();
    EXPECT_TRUE(f->txtAdd->isVisibleTo(f));
    EXPECT_EQ(f->txtAdd->text(), "在这里插入文本");
    // Clicking label 3 makes it the label being edited, so Return writes the box's text into label
    // 3 instead of adding a new one.
    f->lblInfo_MouseDown(3, Qt::LeftButton);
    EXPECT_EQ(f->m_intEditLabel(), 3);
    f->txtAdd->setText("第三行");
    int key = Qt::Key_Return;
    f->txtAdd_KeyPress(key);
    // Return is consumed, the key is zeroed, and the box hides.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(f->lblInfo(3)->text(), "第三行");
    EXPECT_EQ(f->m_intLastLabel(), 6);
    EXPECT_FALSE(f->txtAdd->isVisibleTo(f));

    // Blanks add nothing; the first label added is 7, the next 8.
    f->frame1_DblClick();
    f->txtAdd->setText("   ");
    key = Qt::Key_Enter;
    f->txtAdd_KeyPress(key);
    // A blank entry leaves the last label at 6 and the count at 7.
    EXPECT_EQ(f->m_intLastLabel(), 6);
    EXPECT_EQ(f->lblInfoCount(), 7);
    for (const char* text : {"经手人：0001", "备注"}) {
        f->frame1_DblClick();
        f->txtAdd->setText(QString::fromUtf8(text));
        key = Qt::Key_Return;
        f->txtAdd_KeyPress(key);
    }
    EXPECT_EQ(f->m_intLastLabel(), 8);
    EXPECT_EQ(f->lblInfo(7)->text(), "经手人：0001");
    // The first added label, number 7, sits at the point recorded by the earlier frame press.
    EXPECT_EQ(f->labels().at(7).rect.topLeft(), QPoint(900, 3000));
    f->lblInfo_MouseDown(7, Qt::RightButton);
    // A right press on a label clears the current edit back to -1.
    EXPECT_EQ(f->m_intEditLabel(), -1);
    key = Qt::Key_A; // other keys pass
    f->txtAdd_KeyPress(key);
    EXPECT_EQ(key, int(Qt::Key_A));

    f->vsb_Change(600);
    // The scroll values move the frame by the same amount in the opposite direction.
    EXPECT_EQ(f->frameRect().top(), -600);
    f->hsb_Change(300);
    EXPECT_EQ(f->frameRect().left(), -300);

    // Closing after a preview discards the document and the instance.
    f->menuPreview_Click();
    EXPECT_GE(f->document().pageCount(), 1);
    f->reject();
    // Closing discards the preview document, clears m_strApp and drops the instance. The flush
    // then deletes the window itself.
    EXPECT_EQ(f->document().pageCount(), 0);
    EXPECT_TRUE(f->m_strApp.isEmpty());
    EXPECT_FALSE(frmPrtABF::exists());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
