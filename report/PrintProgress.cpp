#include "report/PrintProgress.h"

#include "common/basEnv.h"
#include "common/basMsg.h"
#include "common/clsProgressBar.h"
#include "common/frmShowRate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

namespace report {

namespace {
constexpr qint64 kProgressShowMs = 100;
} // namespace

PrintRun printWithProgress(const ReportDocument& doc, QPrinter& printer) {
    clsProgressBar bar;
    bar.setTitle(QStringLiteral("打印"));
    bar.setMax(doc.pageCount());
    bar.stopOnEscape();
    // Modal: the report window takes no command while its pages print.
    bar.window()->setWindowModality(Qt::ApplicationModal);
    bar.Show();
    bar.window()->activateWindow();
    bar.window()->cmdCancel->setFocus();
    QApplication::processEvents();
    // The window is brought up to date after the first page and then a few
    // times a second, not after every page: a page prints in milliseconds.
    QElapsedTimer shown;
    shown.start();
    return printPages(doc, printer, [&](int done, int) {
        bar.ValueAdd(1);
        if (done == 1 || shown.elapsed() >= kProgressShowMs) {
            QApplication::processEvents();
            shown.restart();
        }
        return !bar.Interrupt();
    });
}

void tellPrintOutcome(const PrintRun& run, int pageCount) {
    if (!run.error.isEmpty()) {
        LIB_WriteLogFile(QStringLiteral("打印失败"), run.error);
        intShowMsg(QStringLiteral("E打印失败：") + run.error);
        return;
    }
    if (!run.stopped) return;
    QString said = QStringLiteral("打印已停止：共 %1 页，排好 %2 页时停止。").arg(pageCount).arg(run.pages);
    if (!run.file.isEmpty())
        said += QStringLiteral("PDF文件“%1”未写入。").arg(run.file);
    else if (run.sent)
        said += QStringLiteral("这 %1 页已送往打印机，其余的页未打印。").arg(run.pages);
    else
        said += QStringLiteral("没有一页送往打印机。");
    intShowMsg(QStringLiteral("I") + said);
}

} // namespace report
