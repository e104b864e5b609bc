#include "report/PrintProgress.h"

#include "common/PrintDialogNote.h"
#include "common/WorkProgress.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "common/basPrint.h"
#include "platform/print/PrintJob.h"

#include <QPrintDialog>
#include <QPrinter>

#include <optional>

namespace report {

bool buildWithProgress(ReportDocument& doc, const ReportGrid& grid, const LabelSet& labels,
                       const PageSettings& page, const QFont& windowFont, const QColor& windowColor) {
    // Rows measured between two looks at the progress window: some
    // milliseconds of text layout.
    constexpr int kRowsPerStep = 200;
    doc.begin(grid, labels, page, windowFont, windowColor);
    WorkProgress progress(QStringLiteral("排版"), doc.rowsToMeasure());
    while (!doc.measureRows(kRowsPerStep)) {
        if (!progress.step(doc.rowsMeasured())) {
            doc.clear();
            return false;
        }
    }
    doc.finish();
    return true;
}

QPrinter* printerFromDialog(std::unique_ptr<QPrinter>& printer, const PageSettings& page, QWidget* parent,
                            const QString& name) {
    if (!blnPrintServerReady()) return nullptr;
    PrintDialogNote note;
    if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    page.applyTo(*printer);
    QPrintDialog dialog(printer.get(), parent);
    dialog.setObjectName(name);
    return note.exec(dialog) == QDialog::Accepted ? printer.get() : nullptr;
}

PrintRun printWithProgress(const ReportDocument& doc, QPrinter& printer) {
    if (!print::printsToFile(printer)) {
        PrintRun refused;
        refused.error = strPrintServerWait(true);
        if (!refused.error.isEmpty()) return refused;
    }
    // The pages' progress window goes before the job is handed over: the wait
    // for the print server shows a window of its own, the only one taking keys.
    // It counts the pages printed: laid out anew when the print dialog chose
    // another paper or orientation.
    std::optional<WorkProgress> progress;
    return printPages(
        doc, printer,
        [&](int done, int total) {
            if (!progress) progress.emplace(QStringLiteral("打印"), total, 0);
            return progress->step(done);
        },
        [&](print::JobSubmission& job) {
            progress.reset();
            return awaitPrintJob(job);
        });
}

void tellPrintOutcome(const PrintRun& run, int pageCount) {
    if (!run.error.isEmpty()) {
        subTellPrintFailure(run.error);
        return;
    }
    // What became of a queue's job is said as at every print site.
    blnTellPrintJob(run.job, run.queue);
    if (!run.stopped) return;
    QString said = QStringLiteral("打印已停止：共 %1 页，排好 %2 页时停止。")
                       .arg(run.total > 0 ? run.total : pageCount)
                       .arg(run.pages);
    if (!run.file.isEmpty())
        said += QStringLiteral("PDF文件“%1”未写入。").arg(run.file);
    else if (run.sent)
        said += QStringLiteral("这 %1 页已送往打印机，其余的页未打印。").arg(run.pages);
    else
        said += QStringLiteral("没有一页送往打印机。");
    intShowMsg(QStringLiteral("I") + said);
}

} // namespace report
