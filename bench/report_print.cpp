// The report window's two heavy steps on a report of 5,000 records and 10
// columns: loading the grid (initRawGrid, which fits the columns with
// ProperSize) and laying out the print document with its page count. Each is
// run 20 times; the median and the extremes are printed.
//
// With "preview" it instead opens the shown report window on 500 and on 20,000
// records and times the switch into the preview (until the first page shows)
// and the print to a PDF file (printToPdf, and 打印(&P) answered for a PDF file,
// which runs under the progress window), with the memory the process took on
// during each step (peak) and kept after it. Each step runs in a process of
// its own ("step <name> <records>").
//
//   cmake --build <build dir> --target report_print && <build dir>/bench/report_print [preview]

#include "bench/LoopWatch.h"
#include "bench/ReportFill.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "report/ReportArray.h"
#include "report/ReportDocument.h"
#include "report/ReportGrid.h"
#include "report/frmFlexPrint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRecords = 5000;
constexpr int kRuns = 20;

void fillReport(int records = kRecords) {
    reportfill::fillReport(records);
}

void printMedian(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double median = (ms[kRuns / 2 - 1] + ms[kRuns / 2]) / 2;
    std::printf("%-44s median %8.1f ms   min %8.1f   max %8.1f\n", what, median, ms.front(), ms.back());
}

std::vector<double> timeRuns(const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return ms;
}

using loopwatch::resetPeak;
using loopwatch::statusMb;

// Times one step of the shown window; prints its time, the memory taken on at
// its peak and the memory still held after it.
void measureStep(const char* what, int records, const std::function<QString()>& step) {
    const double before = statusMb("VmRSS:");
    resetPeak();
    QElapsedTimer t;
    t.start();
    const QString outcome = step();
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("%-8s %6d rows  %9.1f ms   peak +%6.1f MB   kept +%6.1f MB   %s\n", what, records, ms,
                statusMb("VmHWM:") - before, statusMb("VmRSS:") - before, qPrintable(outcome));
}

frmFlexPrint* openWindow(int records) {
    fillReport(records);
    frmFlexPrint* f = frmFlexPrint::form();
    f->m_strApp = QStringLiteral("委托申请清单");
    f->lblInfo(0)->setText(f->m_strApp);
    f->lblInfo(5)->setText(QStringLiteral("总计：%1册").arg(records));
    f->resize(1000, 700);
    f->show();
    QApplication::processEvents();
    return f;
}

void closeWindow(frmFlexPrint* f) {
    f->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// 打印(&P) with the print dialog answered for a PDF file: the run under the
// progress window.
QString printFromMenu(frmFlexPrint* f, const QString& pdf) {
    ui::ScriptedDialogService dialogs;
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        if (!dlg) return 0;
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(pdf);
        return 1;
    };
    f->menuPrint_Click();
    return QStringLiteral("%1 KB, %2 boxes").arg(QFileInfo(pdf).size() / 1024).arg(dialogs.shown.size());
}

// One step on one size, in this process: "preview", "pdf" or "print".
void runStep(const QString& step, int records) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    frmFlexPrint* f = openWindow(records);
    const QByteArray name = step.toLatin1();
    measureStep(name.constData(), records, [&] {
        if (step == QLatin1String("preview")) {
            f->menuPreview_Click();
            QApplication::processEvents();
            return QString();
        }
        if (step == QLatin1String("print")) return printFromMenu(f, pdf);
        const int pages = f->printToPdf(pdf);
        return QStringLiteral("%1 pages, %2 KB").arg(pages).arg(QFileInfo(pdf).size() / 1024);
    });
    closeWindow(f);
}

// Every step on both sizes, each in a process of its own, so that no step
// finds the font caches or the heap another step left.
void previewAndPdf(const QString& program) {
    for (int records : {500, 20000})
        for (const char* step : {"preview", "pdf", "print"}) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            run.start(program, {QStringLiteral("step"), QString::fromLatin1(step), QString::number(records)});
            run.waitForFinished(-1);
        }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::installFontSubstitutions();
    if (argc > 1 && qstrcmp(argv[1], "preview") == 0) {
        previewAndPdf(QCoreApplication::applicationFilePath());
        return 0;
    }
    if (argc > 3 && qstrcmp(argv[1], "step") == 0) {
        runStep(QString::fromLatin1(argv[2]), QByteArray(argv[3]).toInt());
        return 0;
    }
    fillReport();

    report::ReportGrid grid;
    printMedian("initRawGrid with ProperSize (5000 x 10)",
                timeRuns([&] { report::initRawGrid(grid, g_varPrtData, g_lngPrtRows, g_lngPrtCols, 1); }));

    report::LabelSet labels;
    labels.setCaption(0, QStringLiteral("委托申请清单"));
    const report::PageSettings page;
    report::ReportDocument doc;
    printMedian("print document with its page count",
                timeRuns([&] { doc.build(grid, labels, page, ui::makeFont(QStringLiteral("宋体"), 9)); }));
    std::printf("pages: %d\n", doc.pageCount());
    return 0;
}
