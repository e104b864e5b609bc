// The report window's 打印 of a long report (20 pages) to a print server of
// the bench's own (the system's cupsd, as the tests start it) over a thin
// line (tests/support/ThinPrintLine.h): 256 and 512 kbit/s, 30 ms away,
// their bottleneck holding 2 s of bytes, a print server that reads 60 KB/s,
// and a relay that takes the whole document at once and passes it on at
// 60 KB/s; the local socket for comparison, to a printer that prints at
// once and to one that prints until the job is cancelled (the bench cancels
// it afterwards). For each run: how long 打印 held the worker, from the
// print dialog's answer to its end, what the window said (nothing for a job
// taken), the job's state and size at the server, the bytes the line
// carried and their time at its rate.
//
//   cmake --build <build dir> --target print_line && <build dir>/bench/print_line [runs] [pages]

#include "bench/ReportFill.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "report/frmFlexPrint.h"
#include "tests/support/LocalPrintServer.h"
#include "tests/support/ThinPrintLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

struct Line {
    const char* name;
    std::optional<testsupport::ThinPrintLine::Shape> shape; // none: the local socket
    const char* queue = "take";
};

// One 打印 to the line's queue, the print dialog answered at once (the line
// taking the print system over from there): the time, the boxes said, the
// job, which is then cancelled where it still prints.
void printOnce(frmFlexPrint* f, testsupport::LocalPrintServer& server, const Line& line) {
    std::optional<testsupport::ThinPrintLine> thin;
    if (line.shape) thin.emplace(server.socket(), *line.shape);
    ui::ScriptedDialogService dialogs;
    QElapsedTimer clock;
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* dialog = qobject_cast<QPrintDialog*>(d);
        if (!dialog) return 0;
        dialog->printer()->setPrinterName(QString::fromLatin1(line.queue));
        if (thin) thin->takeOver();
        clock.start();
        return 1;
    };
    const QString queue = QString::fromLatin1(line.queue);
    const int before = server.newestJob(queue).value("job-id").toInt();
    f->menuPrint_Click();
    const double seconds = clock.elapsed() / 1000.0;
    const QMap<QString, QString> job = server.newestJob(queue);
    const bool made = job.value("job-id").toInt() > before;
    if (made && job.value("job-state") == QLatin1String("processing")) {
        server.cancel(job.value("job-id").toInt());
        // The next run's job would wait its turn behind this one.
        while (server.newestJob(queue).value("job-state") == QLatin1String("processing"))
            QThread::msleep(20);
    }
    const qint64 up = thin ? thin->bytesUp() : 0;
    const double transfer = line.shape && line.shape->bytesPerSecond > 0
                                ? double(up) / line.shape->bytesPerSecond
                                : 0;
    std::printf("%-48s %7.1f s  job %-10s %5s KB  up %7lld B (%5.1f s at the rate)  said: %s\n", line.name,
                seconds, made ? qPrintable(job.value("job-state")) : "none",
                made ? qPrintable(job.value("job-k-octets")) : "-", static_cast<long long>(up), transfer,
                dialogs.shown.isEmpty() ? "nothing" : qPrintable(dialogs.lastText()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::installFontSubstitutions();
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 3;
    const int pages = argc > 2 ? QByteArray(argv[2]).toInt() : 20;
    testsupport::LocalPrintServer server;
    if (!server.notRunning().isEmpty()) {
        std::fprintf(stderr, "no print server: %s\n", qPrintable(server.notRunning()));
        return 1;
    }
    reportfill::fillReport(pages * 45);
    frmFlexPrint* f = frmFlexPrint::form();
    f->m_strApp = QStringLiteral("委托申请清单");
    f->lblInfo(0)->setText(f->m_strApp);
    f->resize(1000, 700);
    f->show();
    QApplication::processEvents();
    const Line lines[] = {
        {"local socket", std::nullopt},
        {"local socket, a printer printing until cancelled", std::nullopt, "busy"},
        {"256 kbit/s, 30 ms, 2 s queue", testsupport::ThinPrintLine::Shape{32000, 30, 2.0}},
        {"512 kbit/s, 30 ms, 2 s queue", testsupport::ThinPrintLine::Shape{64000, 30, 2.0}},
        {"a server reading 60 KB/s", testsupport::ThinPrintLine::Shape{60000, 0, 0}},
        {"a relay taking it all, passing 60 KB/s", testsupport::ThinPrintLine::Shape{60000, 0, 30.0}},
    };
    for (const Line& line : lines)
        for (int run = 0; run < runs; ++run)
            printOnce(f, server, line);
    f->reject();
    return 0;
}
