// The print document: pages laid out from the grid, the labels and the page
// settings, printed to a PDF and read back as text.
#include "platform/ui/Fonts.h"
#include "report/ReportDocument.h"
#include "tests/report/ReportShapes.h"
#include "tests/support/PdfText.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;
using testsupport::pdfPages;

namespace {

// Bundles one report's grid, labels, page settings and print document; the document is empty until
// `print` or a test calls `doc.build` with the other three members, and is rebuilt by each such
// call.
struct Report {
    ReportGrid grid;
    LabelSet labels;
    PageSettings page;
    ReportDocument doc;

    // `initRawGrid` reads `g_varPrtData`, `g_lngPrtRows` and `g_lngPrtCols` right after `fill` has
    // run for this shape and record count, so the two calls must stay in this order; each new
    // `Report` sets those globals again.
    Report(const reportshapes::Shape& shape, int records, int addOrder = 0) {
        reportshapes::fill(shape, records);
        initRawGrid(grid, g_varPrtData, g_lngPrtRows, g_lngPrtCols, addOrder);
        labels.setCaption(0, shape.title);
        // These are captions 1 to 6. Captions 3 and 4 stay empty unless a test sets them. Caption
        // 5 carries the record count, so an empty report prints "总计：0册".
        const QStringList captions = {"起止日期：2024-01-01至2024-01-31",
                                      "馆藏地点：总馆",
                                      "",
                                      "",
                                      "总计：" + QString::number(records) + "册",
                                      "制表日期：2024-02-01  经手人：0001"};
        // Caption 0 keeps the shape's title, so entry i-1 of the list goes to caption i.
        for (int i = 1; i <= 6; ++i)
            labels.setCaption(i, captions[i - 1]);
    }
    // Builds the document with a 9-point 宋体 default font and prints it to a high-resolution PDF.
    // The page count `printReport` returns must equal the document's, and its error text is shown
    // otherwise. The check is non-fatal, so the PDF is still read back and returned one string per
    // page.
    QStringList print(const QString& pdf) {
        doc.build(grid, labels, page, ui::makeFont("宋体", 9));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QString error;
        EXPECT_EQ(printReport(doc, printer, &error), doc.pageCount()) << error;
        return pdfPages(pdf);
    }
    // Starts a label at x 700 and the given top, sets its text and commits it. The result is the
    // new label's index, or -1 when the text is only blanks (as the labels test shows).
    int addUserLabel(const QString& text, int top, const QFont& font = QFont()) {
        labels.beginAdd(QPoint(700, top), font);
        labels.box.text = text;
        return labels.commit();
    }
};

const reportshapes::Shape& shape(int i) {
    return reportshapes::shapes().at(i);
}

// Position of a text in the whole document ("" pages joined), -1 when absent.
qsizetype at(const QStringList& pages, const QString& text) {
    // Joining with a form feed keeps every text at its place in page order, so comparing two
    // positions tells which text comes first in the document.
    return pages.join(u'\f').indexOf(text);
}

// Every test reads its PDF back as text. `SetUp` fails the test before its body runs when the
// pdftotext executable cannot be found.
class ReportPrint : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            FAIL() << "pdftotext is not installed (package poppler-utils)";
        // Font substitutions are installed before any test makes a font.
        ui::installFontSubstitutions();
    }
    // Files go in the fixture's temporary directory, which `QTemporaryDir` removes when the
    // fixture is destroyed.
    QString pdf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// For each shape, a report with no records still gives exactly one page. That page holds the
// title, "page 1 of 1", the first and last column titles and the zero total. The same file name is
// reused and overwritten for each shape.
TEST_F(ReportPrint, EmptyReportPrintsItsFixedRowsAndLabels) {
    for (int i = 0; i < reportshapes::shapes().size(); ++i) {
        Report r(shape(i), 0);
        const QStringList pages = r.print(pdf("empty.pdf"));
        SCOPED_TRACE(shape(i).title.toStdString());
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(pages[0].contains(shape(i).title));
        EXPECT_TRUE(pages[0].contains("第 1 页，共 1 页"));
        EXPECT_TRUE(pages[0].contains(shape(i).columns.first()));
        EXPECT_TRUE(pages[0].contains(shape(i).columns.last()));
        EXPECT_TRUE(pages[0].contains("总计：0册"));
    }
}

// Binary search for the smallest record count that lays out into at least twelve pages. The answer
// always lies in [lo, hi].
TEST_F(ReportPrint, LongReportNumbersEveryPageAndRepeatsTitles) {
    // The record count that fills exactly twelve pages.
    Report probe(shape(0), 100);
    int lo = 1, hi = 2000;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        Report r(shape(0), mid);
        r.doc.build(r.grid, r.labels, r.page, ui::makeFont("宋体", 9));
        // With fewer than twelve pages at mid, the answer is above mid. Otherwise mid may itself
        // be the answer, so hi drops to mid and not to mid-1.
        if (r.doc.pageCount() < 12)
            lo = mid + 1;
        else
            hi = mid;
    }
    // `lo` is now the least count giving twelve pages or more. The `ASSERT` below checks that the
    // count is exactly twelve.
    Report r(shape(0), lo);
    const QStringList pages = r.print(pdf("long.pdf"));
    ASSERT_EQ(pages.size(), 12);
    for (int n = 1; n <= 12; ++n) {
        EXPECT_TRUE(pages[n - 1].contains(QStringLiteral("第 %1 页，共 12 页").arg(n))) << n;
        EXPECT_TRUE(pages[n - 1].contains("委托申请清单")) << n;
        // The title row on every page that holds records.
        if (pages[n - 1].contains(QRegularExpression("索书号\\d"))) {
            EXPECT_TRUE(pages[n - 1].contains("委托馆藏地")) << n;
        }
    }
    // Every record once, in order.
    const QRegularExpression re("索书号(\\d+)");
    int seen = 0;
    for (auto it = re.globalMatch(pages.join(u'\n')); it.hasNext();) {
        const int n = it.next().captured(1).toInt();
        // Each record number must be one more than the last one seen. This fails on any record
        // that is lost, repeated or out of order across page breaks.
        EXPECT_EQ(n, seen + 1);
        seen = n;
    }
    // The last number seen must be the record count, so the final record was printed too.
    EXPECT_EQ(seen, lo);
    // Caption 1 comes before the first record, and caption 6 comes after the last one.
    EXPECT_LT(at(pages, "起止日期"), at(pages, "索书号1"));
    EXPECT_GT(at(pages, "制表日期"), at(pages, QStringLiteral("索书号%1").arg(lo)));
}

TEST_F(ReportPrint, LabelsInOrderAroundTheGrid) {
    Report r(shape(2), 3);
    r.labels.setCaption(3, "第三行");
    r.labels.setCaption(4, "第四行");
    // A "Hide" tag keeps a label off the page. Caption 3 (第三行) and caption 5 (the total) must not
    // print.
    r.labels.at(3).tag = "Hide";
    r.labels.at(5).tag = "Hide";
    // `l1Bottom` is the bottom edge of label 1. A user label 10 twips above it counts as above the
    // grid, while one 500 below it sits beside the grid.
    const int l1Bottom = r.labels.at(1).rect.top() + r.labels.at(1).rect.height();
    EXPECT_EQ(r.addUserLabel("上方二", l1Bottom - 10), 7);
    EXPECT_EQ(r.addUserLabel("上方一", 100), 8);
    EXPECT_EQ(r.addUserLabel("表格旁", l1Bottom + 500), 9); // beside the grid
    EXPECT_EQ(r.addUserLabel("页底", 20000), 10);
    // A blank label uses no index, so the next label added gets 11.
    EXPECT_EQ(r.addUserLabel("   ", 20000), -1); // blanks add nothing
    r.addUserLabel("藏起", 20000);
    // A right press on label 11, the hide toggle and the popup closing together hide that label,
    // so 藏起 must not print.
    r.labels.pressRight(11);
    r.labels.toggleHide();
    r.labels.popupClosed();

    const QStringList pages = r.print(pdf("labels.pdf"));
    ASSERT_EQ(pages.size(), 1);
    const QString p = pages[0];
    // Above the grid, label 7 (上方二) prints before label 8 (上方一) although its top is lower. The
    // labels follow index order, as `labelsAbove` shows.
    const QStringList order = {"起止日期", "馆藏地点", "第四行",   "上方二", "上方一",
                               "索书号1",  "索书号3",  "制表日期", "表格旁", "页底"};
    for (int i = 1; i < order.size(); ++i)
        EXPECT_LT(p.indexOf(order[i - 1]), p.indexOf(order[i])) << order[i - 1] << " / " << order[i];
    EXPECT_FALSE(p.contains("第三行"));
    EXPECT_FALSE(p.contains("总计"));
    EXPECT_FALSE(p.contains("藏起"));
    EXPECT_EQ(r.doc.labelsAbove(), (QList<int>{1, 2, 4, 7, 8}));
    EXPECT_EQ(r.doc.labelsBelow(), (QList<int>{6, 9, 10}));
}

// With addOrder 0, no row number is printed before a record.
TEST_F(ReportPrint, HiddenColumnsAndRowNumbers) {
    Report plain(shape(4), 3);
    const QString p0 = plain.print(pdf("plain.pdf")).join(u'\n');
    EXPECT_FALSE(p0.contains(QRegularExpression("(^|\\n)\\s*1\\s+索书号1")));

    // With addOrder 1, row numbers print in front of each record. Deleting 题名 moves it to the
    // grid's end, hidden, and the columns to its right shift left. Column 5 is then 馆藏地, which is
    // hidden by hand.
    Report r(shape(4), 3, 1);
    cmd::deleteColumn(r.grid, 3); // 题名
    r.grid.setColHidden(5, true); // 馆藏地 hidden by hand
    const QString p = r.print(pdf("cols.pdf")).join(u'\n');
    EXPECT_TRUE(p.contains(QRegularExpression("(^|\\n)\\s*1\\s+索书号1"))) << p;
    EXPECT_TRUE(p.contains(QRegularExpression("\\n\\s*3\\s+索书号3")));
    EXPECT_FALSE(p.contains("题名"));
    // The lookahead lets the caption 馆藏地点 through, so only the hidden column's title is tested.
    EXPECT_FALSE(p.contains(QRegularExpression("馆藏地(?!点)")));
    EXPECT_TRUE(p.contains("出版社2"));
}

// Labels 1 to 4 each get a different font and a caption carrying its index. Every caption must
// read back exactly as set.
TEST_F(ReportPrint, TextsPrintAsTypedInEveryFont) {
    Report r(shape(6), 2);
    const QStringList fonts = {"宋体", "黑体", "Tahoma", "楷体_GB2312"};
    for (int i = 0; i < fonts.size(); ++i) {
        r.labels.at(i + 1).font = ui::makeFont(fonts[i], 10);
        r.labels.setCaption(i + 1, QStringLiteral("字体%1：借阅委托").arg(i));
    }
    r.labels.at(0).font = ui::makeFont("黑体", 14.25, true);
    // Angle brackets, ampersand, quotes and a bar must print unchanged, and the CRLF must break
    // the cell into two lines. `ProperSize` re-fits the grid after these edits.
    r.grid.setTextMatrix(2, 3, "C++ <入门> & \"引号\" 'a|b'");
    r.grid.setTextMatrix(3, 3, "Dvořák Ærø");
    r.grid.setTextMatrix(2, 1, "第一行\r\n第二行");
    ProperSize(r.grid);
    const QString p = r.print(pdf("fonts.pdf")).join(u'\n');
    for (int i = 0; i < fonts.size(); ++i)
        EXPECT_TRUE(p.contains(QStringLiteral("字体%1：借阅委托").arg(i))) << fonts[i];
    EXPECT_TRUE(p.contains("委托验收清单(未验收)"));
    EXPECT_TRUE(p.contains("C++ <入门> & \"引号\" 'a|b'")) << p;
    EXPECT_TRUE(p.contains("Dvořák Ærø"));
    EXPECT_TRUE(p.contains("第一行"));
    EXPECT_TRUE(p.contains("第二行"));
}

// Forty numbered lines go in one cell. The zero padding keeps a line such as 附注1 from also
// matching inside 附注10.
TEST_F(ReportPrint, TallCellIsWrappedWholeOntoThePages) {
    Report r(shape(6), 3);
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("附注%1").arg(i, 2, 10, QChar(u'0'));
    r.grid.setTextMatrix(3, 3, lines.join(u'\n'));
    // Sixty wide characters and 尾 must wrap, and the cell's last character still prints. Its row
    // follows the tall row, so 尾 comes after 附注40.
    r.grid.setTextMatrix(4, 3, QString(60, QChar(u'长')) + "尾");
    ProperSize(r.grid);
    const QStringList pages = r.print(pdf("tall.pdf"));
    const QString p = pages.join(u'\n');
    for (const QString& l : lines)
        EXPECT_TRUE(p.contains(l)) << l;
    EXPECT_TRUE(p.contains("尾")); // the long cell wraps, its end still prints
    EXPECT_GT(at(pages, "尾"), at(pages, "附注40"));

    // A row taller than a page goes on over the next page.
    lines.clear();
    // A cell of 120 lines is taller than a page. The report must spread over at least two pages
    // with every line printed.
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("续行%1").arg(i, 3, 10, QChar(u'0'));
    r.grid.setTextMatrix(3, 3, lines.join(u'\n'));
    ProperSize(r.grid);
    const QStringList pages2 = r.print(pdf("taller.pdf"));
    ASSERT_GE(pages2.size(), 2);
    const QString p2 = pages2.join(u'\n');
    for (const QString& l : lines)
        EXPECT_TRUE(p2.contains(l)) << l;
}

// With these page settings the body ends 1440 above the sheet's foot. The page number sits at x
// 680, 300 below the body's end. The header is a bar followed by the title.
TEST_F(ReportPrint, PageNumbersAtTheFootAndTitleHeader) {
    Report r(shape(2), 2);
    r.doc.build(r.grid, r.labels, r.page, ui::makeFont("宋体", 9));
    EXPECT_EQ(r.doc.pageNumberAt(), QPoint(680, r.page.pageHeight() - 1440 + 300));
    EXPECT_EQ(r.doc.bodyBottom(), r.page.pageHeight() - 1440);
    EXPECT_EQ(r.doc.headerText(), "|委托到书清单(全部)");
    EXPECT_EQ(ReportDocument::pageNumberText(2, 5), "第 2 页，共 5 页");

    // A bottom margin too narrow for the numbers: they stay on the sheet and
    // the body ends above them.
    r.page.bottomMargin = 100;
    const QStringList pages = r.print(pdf("narrow.pdf"));
    EXPECT_LT(r.doc.pageNumberAt().y(), r.page.pageHeight() - 100);
    EXPECT_LT(r.doc.bodyBottom(), r.doc.pageNumberAt().y());
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("第 1 页，共 1 页"));

    // With an empty title, the header is the bar alone.
    r.labels.setCaption(0, "");
    r.doc.build(r.grid, r.labels, r.page, ui::makeFont("宋体", 9));
    EXPECT_EQ(r.doc.headerText(), "|");
}

// Twenty long column titles are wider than a portrait page, so the grid is scaled below 1.
// Rebuilding on landscape paper gives a larger scale.
TEST_F(ReportPrint, WideGridIsScaledToThePrintableWidth) {
    reportshapes::Shape wide{"宽表", {}};
    for (int c = 1; c <= 20; ++c)
        wide.columns << QStringLiteral("很长的列标题%1").arg(c);
    Report r(wide, 2);
    const QString p = r.print(pdf("wide.pdf")).join(u'\n');
    EXPECT_LT(r.doc.gridScale(), 1.0);
    EXPECT_TRUE(p.contains("很长的列标题1"));
    EXPECT_TRUE(p.contains("很长的列标题20"));

    // Landscape paper gives the same grid more room.
    const double portrait = r.doc.gridScale();
    r.page.orientation = QPageLayout::Landscape;
    r.doc.build(r.grid, r.labels, r.page, ui::makeFont("宋体", 9));
    EXPECT_GT(r.doc.gridScale(), portrait);
}

// Output into a folder that does not exist makes `printReport` return -1 and give a non-empty
// reason.
TEST_F(ReportPrint, FailingPrinterGivesItsReason) {
    Report r(shape(2), 2);
    r.doc.build(r.grid, r.labels, r.page, ui::makeFont("宋体", 9));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("no/such/folder/x.pdf"));
    QString error;
    EXPECT_EQ(printReport(r.doc, printer, &error), -1);
    EXPECT_FALSE(error.isEmpty());
}

// A run stopped between two pages says how far it got, and the PDF file it
// was writing is left as it was (absent, or with its earlier content); a run
// let through writes every page.
TEST_F(ReportPrint, StoppedRunLeavesThePdfFileAsItWas) {
    // 300 records give at least four pages, so stopping after one or two pages leaves pages
    // unprinted.
    Report r(shape(0), 300);
    r.doc.build(r.grid, r.labels, r.page, ui::makeFont("宋体", 9));
    const int count = r.doc.pageCount();
    ASSERT_GE(count, 4);
    // `stopAfter` is the count of finished pages at which the callback says stop. 0 never matches,
    // so the run goes through.
    struct Case {
        const char* file;
        QByteArray before; // "" when absent
        int stopAfter;     // 0: never stopped
    };
    const Case cases[] = {
        {"new.pdf", "", 2}, {"old.pdf", "earlier print", 1}, {"whole.pdf", "earlier print", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString pdf = dir.filePath(c.file);
        // For the cases with earlier content, the file is written first so the test can check it
        // survives a stopped run.
        if (!c.before.isEmpty()) {
            QFile f(pdf);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QList<int> told;
        const PrintRun run = printPages(r.doc, printer, [&](int done, int total) {
            EXPECT_EQ(total, count);
            told << done;
            // The callback returns false once exactly `stopAfter` pages are done, which ends the
            // run there.
            return done != c.stopAfter;
        });
        // Stopping is not an error. The stopped run reports `stopped`, no `sent`, and as many
        // pages as were done.
        EXPECT_TRUE(run.error.isEmpty()) << run.error;
        EXPECT_EQ(run.file, pdf);
        EXPECT_EQ(printer.outputFileName(), pdf);
        if (c.stopAfter == 0) {
            EXPECT_FALSE(run.stopped);
            EXPECT_EQ(run.pages, count);
            EXPECT_EQ(told.size(), count);
            EXPECT_EQ(pdfPages(pdf).size(), count);
            continue;
        }
        EXPECT_TRUE(run.stopped);
        EXPECT_FALSE(run.sent);
        EXPECT_EQ(run.pages, c.stopAfter);
        EXPECT_EQ(told.size(), c.stopAfter);
        QFile f(pdf);
        // The file exists afterward only if it existed before, and then its bytes are the earlier
        // ones.
        EXPECT_EQ(f.exists(), !c.before.isEmpty());
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(f.readAll(), c.before);
        }
    }
    // new.pdf is absent, and no other file is left beside the two that should exist.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"old.pdf", "whole.pdf"}));
}

// A print goes on the printer's paper and in its orientation, as the print
// dialog left them: a report laid out on portrait pages comes out laid out
// anew on landscape ones, every row on them, the pages counted as they go;
// the report's own document stays. printReport prints on the report's page.
TEST_F(ReportPrint, APrintTakesThePrintersOrientation) {
    constexpr int kRows = 120;
    Report r(shape(0), kRows);
    r.doc.build(r.grid, r.labels, r.page, ui::makeFont("宋体", 9));
    const int portrait = r.doc.pageCount();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString turned = dir.filePath("turned.pdf");
    printer.setOutputFileName(turned);
    // The report's page goes to the printer first, and landscape is set afterward, as a print
    // dialog would leave it.
    r.page.applyTo(printer);
    printer.setPageOrientation(QPageLayout::Landscape);
    QList<int> totals;
    const PrintRun run = printPages(r.doc, printer, [&](int, int total) {
        totals << total;
        return true;
    });
    ASSERT_TRUE(run.error.isEmpty()) << run.error;
    const QList<QSizeF> sizes = testsupport::pdfPageSizes(turned);
    ASSERT_FALSE(sizes.isEmpty());
    // The landscape layout gives a different page count. Each callback is told that landscape
    // total, and every page is wider than tall.
    EXPECT_NE(sizes.size(), portrait);
    EXPECT_EQ(run.total, sizes.size());
    EXPECT_EQ(totals, QList<int>(sizes.size(), int(sizes.size())));
    for (const QSizeF& size : sizes)
        EXPECT_GT(size.width(), size.height());
    const QStringList pages = pdfPages(turned);
    EXPECT_TRUE(pages.last().contains(ReportDocument::pageNumberText(pages.size(), pages.size())))
        << pages.last();
    const QString all = pages.join(u'\n');
    for (int row = 1; row <= kRows; ++row)
        EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("索书号%1(?!\\d)").arg(row)))) << row;
    // `printPages` lays out its own pages, so the document's portrait count stays unchanged.
    EXPECT_EQ(r.doc.pageCount(), portrait);

    const QString own = dir.filePath("own.pdf");
    printer.setOutputFileName(own);
    // `printReport` prints on the report's own page settings despite the landscape printer. It
    // gives the portrait count, and every page is taller than wide.
    EXPECT_EQ(printReport(r.doc, printer), portrait);
    for (const QSizeF& size : testsupport::pdfPageSizes(own))
        EXPECT_LT(size.width(), size.height());
}

// A cell of one line in its font's own glyphs is not laid out: its height is
// the one the full layout gives, in every font and at every width, also where
// another font's glyphs, a wrap or a line break make the layout needed.
TEST_F(ReportPrint, ACellsHeightIsTheLaidOutHeight) {
    QFont bold = ui::makeFont(QStringLiteral("宋体"), 12, true);
    const QFont fonts[] = {ui::makeFont(QStringLiteral("宋体"), 9), bold, QFont(QStringLiteral("DejaVu Sans"), 10),
                           QFont(QStringLiteral("Lato"), 11)};
    const QStringList texts = {"abc", "计算机网络与数据库系统原理", "TP311.13/G12 读者", "ÅÉÎ gjpq", "“引号”《书名》",
                               "88000123", " ", "第一行\r\n第二行", "AVAWAY Tyler", "שלום", "😀 x"};
    for (const QFont& font : fonts) {
        // Heights are compared in the twip-scaled font that the laid-out reference uses.
        const QFontMetricsF fm(twipFont(font));
        for (const QString& text : texts) {
            const int wide = int(std::ceil(fm.horizontalAdvance(text)));
            // Widths of 40, one below, at, and just above the text's rounded-up advance, and
            // 20000, cover forced wraps, the wrap boundary and no wrap at all.
            for (const int width : {40, wide - 1, wide, wide + 1, wide + 2, 20000}) {
                SCOPED_TRACE(font.family().toStdString() + " " + text.toStdString() + " " + std::to_string(width));
                // The huge height keeps the reference from clipping, and `max` keeps the width at
                // least 1.
                const QRectF laidOut = fm.boundingRect(QRectF(0, 0, std::max(1, width), 10000000),
                                                       Qt::TextWordWrap | Qt::AlignLeft, text);
                // `textHeight` must equal the rounded-up height of the full word-wrapped layout in
                // every case.
                EXPECT_EQ(textHeight(font, text, width), int(std::ceil(laidOut.height())));
            }
        }
    }
}

} // namespace
