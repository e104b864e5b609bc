#include "common/basPrint.h"

#include "common/PrintDialogNote.h"
#include "common/PrintNews.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "common/clsProgressBar.h"
#include "common/frmShowRate.h"

#include "platform/print/DocumentPrinter.h"
#include "platform/print/PrintJob.h"
#include "platform/print/PrintServer.h"
#include "platform/text/FileSet.h"
#include "platform/ui/BusyCursor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTextEdit>

#include <memory>

namespace {

// A wait shorter than this goes by under the wait cursor alone.
constexpr qint64 kNoteAfterMs = 1000;
// How often the windows are painted, and the note brought up to date, while
// the question is out.
constexpr int kBeatMs = 50;

// What the note of a wait says: `text` (its %1 the name, a long name
// shortened in its middle, whole in the tool tip).
struct NoteText {
    QString text;
    QString name;
    bool operator==(const NoteText&) const = default;
};

void showNoteText(clsProgressBar& note, const NoteText& said)
{
    QLabel* label = note.window()->lblCount;
    const QString shown =
        label->fontMetrics().elidedText(said.name, Qt::ElideMiddle, note.window()->width() / 3);
    label->setText(said.text.arg(shown));
    label->setToolTip(said.name);
}

// The progress window as the note of a wait, the bar filling towards
// `boundMs`; its 取消 button and Esc give the wait up.
std::unique_ptr<clsProgressBar> showServerNote(const NoteText& said, int boundMs)
{
    auto note = std::make_unique<clsProgressBar>();
    note->setTitle(QStringLiteral("打印"));
    note->setMax(boundMs / 1000);
    note->stopOnEscape();
    showNoteText(*note, said);
    note->window()->lblTitle->setText(QStringLiteral("已等待："));
    note->window()->setWindowModality(Qt::ApplicationModal);
    note->Show();
    note->window()->activateWindow();
    note->window()->cmdCancel->setFocus();
    return note;
}

struct ServerWait {
    bool done = false;   // the answer came
    bool gaveUp = false; // the worker gave the wait up
    qint64 seconds = 0;  // how long it was waited for
};

// Waits for `ready` (asked for at most a beat at a time) under the wait
// cursor until the server was silent for `boundMs` (`quietMs`: since it was
// last heard from; by default since the wait began): the windows are painted
// meanwhile, input waits; from a second on the note (`said`, asked again at
// every beat) says what the program waits for, and takes the input.
ServerWait waitForServer(const std::function<bool(int ms)>& ready, const std::function<NoteText()>& said,
                         int boundMs, std::function<qint64()> quietMs = {})
{
    const ui::BusyCursor busy;
    QElapsedTimer clock;
    clock.start();
    if (!quietMs)
        quietMs = [&clock] { return clock.elapsed(); };
    std::unique_ptr<clsProgressBar> note;
    NoteText shown;
    ServerWait wait;
    while (!(wait.done = ready(kBeatMs)) && quietMs() < boundMs) {
        if (!note && clock.elapsed() >= kNoteAfterMs)
            note = showServerNote(shown = said(), boundMs);
        if (!note) {
            // Input waits in the window system's queue meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            continue;
        }
        if (const NoteText now = said(); !(now == shown))
            showNoteText(*note, shown = now);
        const qint64 seconds = clock.elapsed() / 1000;
        // The bar fills towards the bound with the server's silence.
        note->setValue(double(qMin<qint64>(quietMs(), boundMs) / 1000));
        note->window()->lblRemain->setText(QStringLiteral("%1 秒").arg(seconds));
        QApplication::processEvents();
        if ((wait.gaveUp = note->Interrupt()))
            break;
    }
    wait.seconds = clock.elapsed() / 1000;
    return wait;
}

// The question a submission asks before its job goes: jobs of the same
// window (or whose fate was not known) still waiting on the queue. True:
// send it all the same.
bool blnSendBeside(const std::vector<print::EarlierJob>& earlier, const QString& queue)
{
    QStringList lines;
    for (const print::EarlierJob& e : earlier) {
        QString line = e.queue == queue
                           ? QStringLiteral("打印任务 %1：%2").arg(QString::number(e.id), e.why)
                           : QStringLiteral("打印机“%1”的打印任务 %2：%3").arg(e.queue, QString::number(e.id), e.why);
        if (e.unsure)
            line += QStringLiteral("（上次打印时不能确定是否已经交给打印机）");
        lines << line;
    }
    const QString waiting =
        QStringLiteral("打印机“%1”上还有先前送出的打印任务没有打印：\n%2").arg(queue, lines.join(u'\n'));
    const bool go =
        intShowMsg(QStringLiteral("Q%1\n再打印一份，打印机恢复后会打出两份。仍要打印吗？").arg(waiting)) == 1;
    LIB_WriteLogKeepingError(QStringLiteral("打印"),
                             waiting + (go ? QStringLiteral("（仍然打印）") : QStringLiteral("（没有再打印）")));
    return go;
}

} // namespace

QString strPrintServerWait(bool toQueue)
{
    const print::ServerAddress server = print::printServer();
    print::ServerQuestion question(server);
    const NoteText said{QStringLiteral("正在等待打印服务器“%1”的回答……"), server.name()};
    const ServerWait wait = waitForServer([&](int ms) { return question.wait(ms); }, [&] { return said; },
                                          print::kQuestionBoundMs);
    if (!wait.done)
        return print::strServerSilent(server.name(), wait.seconds, wait.gaveUp);
    const print::ServerAnswer answer = question.answer();
    switch (answer.kind) {
    case print::ServerAnswer::Kind::Answered:
        return QString();
    case print::ServerAnswer::Kind::Absent:
        // Nobody there: the toolkit's calls fail at once (a file still
        // prints), a print to a queue cannot go.
        return toQueue ? print::strServerAbsent(server.name(), answer.why) : QString();
    default:
        return print::strServerSilent(server.name(), wait.seconds, wait.gaveUp);
    }
}

print::JobOutcome awaitPrintJob(print::JobSubmission& job)
{
    // What becomes of the job after the window is let go is said as it comes.
    subWatchPrintNews();
    const auto answered = [&](int ms) { return job.wait(ms) || job.asks(); };
    const auto said = [&job] {
        if (job.following())
            return NoteText{QStringLiteral("正在等待打印机“%1”接收打印任务 ") + QString::number(job.jobId()) +
                                QStringLiteral("……"),
                            job.queue()};
        return NoteText{QStringLiteral("正在把文档交给打印服务器“%1”……"), job.serverName()};
    };
    ServerWait wait;
    qint64 waited = 0; // the waits' seconds, the worker's answer to a question aside
    for (;;) {
        wait = waitForServer(answered, said, print::kSubmitBoundMs, [&job] { return job.quietMs(); });
        waited += wait.seconds;
        if (!wait.done || !job.asks())
            break;
        // Asked before its job is made: the worker decides with no note up.
        job.send(blnSendBeside(job.earlier(), job.queue()));
    }
    wait.seconds = waited;
    if (!wait.done) {
        // Stopped where it still can be; the worker's give-up waits for the
        // answer that says what became of the job (past the bound the server
        // has long been silent: the job is stopped all the same, unwaited).
        job.giveUp();
        if (wait.gaveUp) {
            // The server's silence counted from the give-up at the earliest.
            QElapsedTimer since;
            since.start();
            const NoteText stopping{QStringLiteral("正在停止交给打印服务器“%1”的打印任务……"), job.serverName()};
            wait.done = waitForServer([&](int ms) { return job.wait(ms); }, [&] { return stopping; },
                                      print::kStopBoundMs, [&] { return qMin(since.elapsed(), job.quietMs()); })
                            .done;
        }
    }
    for (const QString& ended : job.endedEarlier())
        LIB_WriteLogKeepingError(QStringLiteral("打印"), ended);
    print::JobOutcome outcome = job.outcome();
    if (!wait.done)
        outcome = {print::JobOutcome::Kind::Unsure, job.jobId(), QString()};
    print::sayEndedShort(outcome, job.serverName(), wait.seconds, wait.gaveUp);
    return outcome;
}

bool blnPrintServerReady(bool toQueue)
{
    const QString why = strPrintServerWait(toQueue);
    if (why.isEmpty())
        return true;
    subTellPrintFailure(why);
    return false;
}

bool blnHasPrinter(const QPrinter& printer)
{
    if (print::hasPrinter(printer))
        return true;
    subTellPrintFailure(print::strNoPrinter());
    return false;
}

int subPrintRichText(QTextEdit* richText, int leftMargin, int topMargin, int rightMargin,
                     int bottomMargin, const QString& headerText, const QString& footerText,
                     QPrinter* printer)
{
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        // The default printer is looked up as the printer is made, under the
        // note that says so.
        if (!blnPrintServerReady())
            return -1;
        const PrintDialogNote note;
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    } else if (!print::printsToFile(*printer) && !blnPrintServerReady(true)) {
        return -1;
    }
    if (!blnHasPrinter(*printer))
        return -1;
    // The job is named by the box's window.
    if (printer->docName().isEmpty())
        printer->setDocName(richText->window()->windowTitle());
    const auto decorate = [&](QPainter& painter, int page, const print::PageFrame& f) {
        const QFontMetricsF fm(painter.font(), painter.device());
        painter.setPen(Qt::black);
        // "- n -" with its right end at the text's right edge, a quarter inch
        // below the top of the printable area.
        const QString number = QStringLiteral("- %1 -").arg(page);
        const double top = f.printable.top() + 360 * f.twipsToDevice;
        painter.drawText(QRectF(f.printable.left(), top, f.text.right() - f.printable.left(),
                                fm.height()),
                         Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, number);
        if (!headerText.isEmpty()) {
            const double y = f.printable.top() + (f.text.top() - f.printable.top()) / 2;
            painter.drawText(QRectF(f.printable.left(), y, f.printable.width(), fm.height()),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, headerText);
        }
        if (!footerText.isEmpty()) {
            // Centred in the band between the text and the bottom of the printable area.
            const double band = f.printable.bottom() - f.text.bottom();
            const double y = f.text.bottom() + qMax(0.0, (band - fm.height()) / 2);
            painter.drawText(QRectF(f.printable.left(), y, f.printable.width(), fm.height()),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, footerText);
        }
    };
    print::DocumentRun run;
    QString why;
    const bool printed = blnPrintIntoFile(*printer, [&] {
        run = print::printDocument(*richText->document(), *printer,
                                   QMargins(leftMargin, topMargin, rightMargin, bottomMargin), decorate,
                                   awaitPrintJob);
        why = run.error;
        return run.pages >= 0;
    }, &why);
    if (!why.isEmpty())
        subTellPrintFailure(why);
    if (!printed)
        return -1;
    return blnTellPrintJob(run.job, run.queue) ? 0 : -1;
}

bool blnPrintIntoFile(QPrinter& printer, const std::function<bool()>& print, QString* why)
{
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (file.isEmpty())
        return print();
    // The toolkit writes the file by its name, through whatever stands there:
    // it writes a file of this desk's own instead.
    QTemporaryFile aside;
    if (!aside.open()) {
        *why = QStringLiteral("PDF文件“%1”未能写入：临时文件无法建立：%2").arg(file, aside.errorString());
        return false;
    }
    printer.setOutputFileName(aside.fileName());
    const bool printed = print();
    printer.setOutputFileName(file);
    if (!printed)
        return false;
    QString error;
    const QByteArray bytes = aside.readAll();
    if (bytes.isEmpty())
        error = aside.error() != QFileDevice::NoError ? aside.errorString() : QStringLiteral("没有写出页面");
    else
        text::saveWholeFile(file, bytes, &error);
    if (error.isEmpty())
        return true;
    *why = QStringLiteral("PDF文件“%1”未能写入：%2").arg(file, error);
    return false;
}

void subTellPrintFailure(const QString& why)
{
    LIB_WriteLogKeepingError(QStringLiteral("打印失败"), why);
    intShowMsg(QStringLiteral("E打印失败：") + why);
}

void subTellPrintWaiting(const QString& why)
{
    LIB_WriteLogKeepingError(QStringLiteral("打印"), why);
    intShowMsg(QStringLiteral("I") + why);
}

void subTellPrintUnsure(const QString& why)
{
    LIB_WriteLogKeepingError(QStringLiteral("打印"), why);
    intShowMsg(QStringLiteral("E") + why);
}

bool blnTellPrintJob(const print::JobOutcome& job, const QString& queue)
{
    using K = print::JobOutcome::Kind;
    const QString said = print::strOutcomeText(job, queue);
    switch (job.kind) {
    case K::Refused:
        subTellPrintFailure(said);
        break;
    case K::Waiting:
    case K::Printed:
        subTellPrintWaiting(said);
        break;
    case K::Cancelled:
    case K::Stopped:
        // Given up, it is what the worker asked for; else the print is to be done again.
        if (job.gaveUp)
            subTellPrintWaiting(said);
        else
            subTellPrintUnsure(said);
        break;
    case K::Unsure:
        subTellPrintUnsure(said);
        break;
    case K::Withheld:
        // The worker chose it: only logged.
        LIB_WriteLogKeepingError(QStringLiteral("打印"), said);
        break;
    default:
        break;
    }
    return job.kind == K::Accepted || job.kind == K::Waiting || job.kind == K::NotAsked ||
           job.kind == K::Printed;
}
