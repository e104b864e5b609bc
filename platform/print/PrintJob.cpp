#include "platform/print/PrintJob.h"

#include "platform/print/Submission.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace print {

namespace {

JobOutcome refused(int jobId, const QString& why) {
    return {JobOutcome::Kind::Refused, jobId, why};
}

} // namespace

JobSubmission::JobSubmission(std::unique_ptr<Job> job)
    : state_(std::make_shared<State>()), server_(job->server.name()), queue_(QString::fromUtf8(job->queue)) {
    std::shared_ptr<Job> taken(std::move(job));
    // The thread keeps the whole state alive through its share of the answer.
    std::shared_ptr<ThreadAnswer<JobOutcome>> answer(state_, &state_->answer);
    // Not started: nothing was sent.
    ThreadAnswer<JobOutcome>::start(answer, [state = state_, taken] { return submit(*taken, *state); },
                                    refused(0, QStringLiteral("打印任务无法开始")));
}

JobSubmission::~JobSubmission() {
    giveUp();
}

void JobSubmission::giveUp() {
    state_->abandon();
}

bool JobSubmission::givenUp() const {
    return state_->abandoned;
}

bool JobSubmission::wait(int ms) {
    // A little at a time: a question ends the wait too.
    constexpr int kSlice = 20;
    for (int waited = 0;; waited += kSlice) {
        if (state_->answer.wait(qMin(kSlice, qMax(0, ms - waited)))) return true;
        if (asks() || waited >= ms) return false;
    }
}

bool JobSubmission::asks() const {
    const std::lock_guard<std::mutex> lock(state_->askLock);
    return state_->asking && state_->decision == 0;
}

std::vector<EarlierJob> JobSubmission::earlier() const {
    const std::lock_guard<std::mutex> lock(state_->askLock);
    return state_->earlier;
}

void JobSubmission::send(bool go) {
    state_->decide(go);
}

QStringList JobSubmission::endedEarlier() const {
    const std::lock_guard<std::mutex> lock(state_->askLock);
    return state_->endedEarlier;
}

bool JobSubmission::following() const {
    return state_->following;
}

int JobSubmission::jobId() const {
    return state_->jobId;
}

JobOutcome JobSubmission::outcome() const {
    return state_->answer.value();
}

qint64 JobSubmission::quietMs() const {
    return steadyMs() - state_->heardMs;
}

QString JobSubmission::serverName() const {
    return server_;
}

QString strServerSilent(const QString& server, qint64 seconds, bool gaveUp) {
    return (gaveUp ? QStringLiteral("打印服务器没有回答（%1，等了 %2 秒后放弃了等待）")
                   : QStringLiteral("打印服务器没有回答（%1，等了 %2 秒）"))
        .arg(server)
        .arg(qMax<qint64>(1, seconds));
}

void sayEndedShort(JobOutcome& out, const QString& server, qint64 seconds, bool gaveUp) {
    using K = JobOutcome::Kind;
    if (out.kind != K::Unsure && out.kind != K::Cancelled && out.kind != K::Stopped && out.kind != K::Printed)
        return;
    out.gaveUp = gaveUp;
    if (!gaveUp) {
        out.reason = strServerSilent(server, seconds, false);
        return;
    }
    out.reason = QStringLiteral("您在等了 %1 秒后取消了打印").arg(qMax<qint64>(1, seconds));
    if (out.kind == K::Unsure) out.reason += QStringLiteral("，打印服务器（%1）没有回答").arg(server);
}

JobOutcome waitForJob(JobSubmission& job, int boundMs) {
    QElapsedTimer waited;
    waited.start();
    bool done = false;
    while (!(done = job.wait(250)) && job.quietMs() < boundMs) {
        // Nobody to ask: the job goes.
        if (job.asks()) job.send(true);
    }
    const bool gaveUp = job.givenUp();
    if (!done) job.giveUp();
    JobOutcome out = done ? job.outcome() : JobOutcome{JobOutcome::Kind::Unsure, job.jobId(), QString()};
    sayEndedShort(out, job.serverName(), waited.elapsed() / 1000, gaveUp);
    return out;
}

bool printsToFile(const QPrinter& printer) {
    return printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty();
}

bool hasPrinter(const QPrinter& printer) {
    if (!printer.isValid()) return false;
    return printer.outputFormat() == QPrinter::NativeFormat ? !printer.printerName().isEmpty()
                                                            : !printer.outputFileName().isEmpty();
}

QString strNoPrinter() {
    // A printer without a queue where the print server is down: the server
    // is said, not the printers it would list.
    const ServerAddress server = printServer();
    const ServerAnswer last = lastAnswer(server.name());
    if (last.kind == ServerAnswer::Kind::Absent) return strServerAbsent(server.name(), last.why);
    return QStringLiteral("没有设置打印机。");
}

// The job's PDF: a temporary file of the program's own, written through the
// toolkit's PDF writer (which asks no print server).
struct PrintTarget::Pdf {
    QTemporaryFile file;
    // Where the pages go when the file could not be made: painted all the
    // same (the paint code has no other way out), never handed over.
    QBuffer nowhere;
    std::unique_ptr<QPdfWriter> writer;
};

namespace {

// The property of the toolkit's print engine where the print dialog keeps
// the print system's options it chose (name, value, name, value, ...).
constexpr int kDialogOptions = 0xfe00;

// The job's settings as the print system takes them.
std::vector<std::pair<QByteArray, QByteArray>> jobOptions(QPrinter& printer) {
    std::vector<std::pair<QByteArray, QByteArray>> options;
    const QPageLayout layout = printer.pageLayout();
    options.emplace_back("media", layout.pageSize().key().toUtf8());
    const int copies = qMax(1, printer.copyCount());
    if (copies > 1) {
        options.emplace_back("copies", QByteArray::number(copies));
        options.emplace_back("multiple-document-handling", printer.collateCopies()
                                                               ? "separate-documents-collated-copies"
                                                               : "separate-documents-uncollated-copies");
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.emplace_back("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        options.emplace_back("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        options.emplace_back("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.emplace_back("sides", "two-sided-short-edge");
        break;
    }
    // The pages carry their orientation (a landscape page is wider than it
    // is high), and the print system turns them to the paper: telling it
    // "landscape" too would turn them twice. A colour printer prints grey
    // only when told; a printer's own default stands otherwise.
    if (printer.colorMode() == QPrinter::GrayScale) options.emplace_back("print-color-mode", "monochrome");
    const QStringList chosen = printer.printEngine()
                                   ? printer.printEngine()
                                         ->property(QPrintEngine::PrintEnginePropertyKey(kDialogOptions))
                                         .toStringList()
                                   : QStringList();
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.emplace_back(chosen[i].toUtf8(), chosen[i + 1].toUtf8());
    return options;
}

} // namespace

PrintTarget::PrintTarget(QPrinter& printer) : printer_(printer) {
#if defined(CONSIGN_WITH_CUPS)
    if (printsToFile(printer) || printer.printerName().isEmpty()) return;
    queue_ = printer.printerName();
    pdf_ = std::make_unique<Pdf>();
    pdf_->file.setFileTemplate(QDir::tempPath() + QStringLiteral("/print-XXXXXX.pdf"));
    QIODevice* into = &pdf_->file;
    if (!pdf_->file.open()) {
        pdf_->nowhere.open(QIODevice::WriteOnly); // finish says why
        into = &pdf_->nowhere;
    }
    pdf_->writer = std::make_unique<QPdfWriter>(into);
    pdf_->writer->setTitle(printer.docName());
    pdf_->writer->setCreator(printer.creator());
    pdf_->writer->setResolution(printer.resolution());
    pdf_->writer->setPageLayout(printer.pageLayout());
    pdf_->writer->setPageRanges(printer.pageRanges());
#endif
}

PrintTarget::~PrintTarget() = default;

QPagedPaintDevice& PrintTarget::device() {
    if (pdf_) return *pdf_->writer;
    return printer_;
}

JobOutcome PrintTarget::finish(const JobWait& wait) {
    if (!pdf_) return {};
    pdf_->writer.reset();
    if (!pdf_->file.isOpen())
        return refused(0, QStringLiteral("打印文档的临时文件无法建立：") + pdf_->file.errorString());
    if (!pdf_->file.flush() || pdf_->file.size() <= 0)
        return refused(0, QStringLiteral("打印文档未能写入临时文件：") + pdf_->file.errorString());
    auto job = std::make_unique<JobSubmission::Job>();
    job->server = printServer();
    // The queue's name without an instance ("queue/instance" names a set of
    // options of the queue, already in the print dialog's options).
    job->queue = queue_.section(QLatin1Char('/'), 0, 0).toUtf8();
    job->title = printer_.docName().toUtf8();
    job->mark = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    job->options = jobOptions(printer_);
    // The thread reads the document through a descriptor of its own: the
    // file's name goes with this object.
    job->document = ::dup(pdf_->file.handle());
    if (job->document < 0 || ::lseek(job->document, 0, SEEK_SET) != 0)
        return refused(0,
                       QStringLiteral("打印文档无法读取：") + QString::fromLocal8Bit(std::strerror(errno)));
    JobSubmission submission(std::move(job));
    return wait ? wait(submission) : waitForJob(submission, kSubmitBoundMs);
}

namespace {

// What became of job `id` (0: none made) of a hand-over that ended short,
// after `reason`: as the worker who gave it up is told, or one who waited
// for it to print.
QString endedShortText(const JobOutcome& o, const QString& queue) {
    using K = JobOutcome::Kind;
    const QString job = QStringLiteral("%1，打印机“%2”的打印任务 %3").arg(o.reason, queue).arg(o.jobId);
    switch (o.kind) {
    case K::Cancelled:
        if (o.jobId == 0)
            return o.gaveUp ? QStringLiteral("%1，打印已取消：文档没有交给打印机“%2”").arg(o.reason, queue)
                            : QStringLiteral("%1，文档没有交给打印机“%2”，请重新打印").arg(o.reason, queue);
        return o.gaveUp ? QStringLiteral("%1，打印已取消：打印机“%2”的打印任务 %3 不会打印")
                              .arg(o.reason, queue)
                              .arg(o.jobId)
                        : job + QStringLiteral(" 已取消，请重新打印");
    case K::Stopped:
        return job + (o.gaveUp ? QStringLiteral(" 已经开始打印，已取消，可能已经打出一部分")
                               : QStringLiteral(" 已经开始打印，已取消，可能已经打出一部分，请重新打印"));
    case K::Printed:
        return job + (o.gaveUp ? QStringLiteral(" 已经打印完，不能取消") : QStringLiteral(" 已经打印"));
    default: // Unsure: the job's number where the program knew it
        if (o.jobId > 0)
            return QStringLiteral("%1，不能确定文档是否已经交给打印机“%2”的打印队列，请在打印队列中查看打印任务 %3")
                .arg(o.reason, queue)
                .arg(o.jobId);
        return QStringLiteral("%1，不能确定文档是否已经交给打印机“%2”的打印队列，请在打印队列中查看")
            .arg(o.reason, queue);
    }
}

} // namespace

QString strOutcomeText(const JobOutcome& o, const QString& queue) {
    switch (o.kind) {
    case JobOutcome::Kind::Refused:
        return o.jobId > 0 ? QStringLiteral("打印机“%1”的打印任务 %2 没有打印：%3")
                                 .arg(queue)
                                 .arg(o.jobId)
                                 .arg(o.reason)
                           : QStringLiteral("打印机“%1”没有接受打印任务：%2")
                                 .arg(queue, o.reason.isEmpty() ? QStringLiteral("原因不明") : o.reason);
    case JobOutcome::Kind::Waiting:
        return o.jobId > 0 ? QStringLiteral("打印任务 %1 在打印机“%2”上等待：%3").arg(QString::number(o.jobId), queue, o.reason)
                           : QStringLiteral("打印任务在打印机“%1”上等待：%2").arg(queue, o.reason);
    case JobOutcome::Kind::Withheld:
        return QStringLiteral("打印没有送出：打印机“%1”上这个窗口还有打印任务在等待").arg(queue);
    case JobOutcome::Kind::Unsure:
    case JobOutcome::Kind::Cancelled:
    case JobOutcome::Kind::Stopped:
    case JobOutcome::Kind::Printed:
        return endedShortText(o, queue);
    default:
        return QString();
    }
}

} // namespace print
