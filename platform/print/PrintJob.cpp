#include "platform/print/PrintJob.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryFile>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#if defined(CONSIGN_WITH_CUPS)
#include "platform/print/CupsConnection.h"
#endif

namespace print {

namespace {
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// What the submitting thread takes along: all of it its own.
struct JobSubmission::Job {
    ServerAddress server;
    QByteArray queue, title;
    // The job's mark (its job-uuid): how the job is found on the queue when
    // the server's number for it never came.
    QByteArray mark;
    std::vector<std::pair<QByteArray, QByteArray>> options;
    int document = -1; // the PDF, read from its start; closed by the thread
    ~Job() {
        if (document >= 0) ::close(document);
    }
};

struct JobSubmission::State {
    ThreadAnswer<JobOutcome> answer;
    std::atomic<bool> abandoned{false};
    // When the server was last heard from (an answer, a block of the
    // document taken), on the steady clock's milliseconds.
    std::atomic<qint64> heardMs{steadyMs()};
    void heard() { heardMs = steadyMs(); }
};

namespace {

JobOutcome refused(int jobId, const QString& why) {
    return {JobOutcome::Kind::Refused, jobId, why};
}

#if defined(CONSIGN_WITH_CUPS)

// Whether the server answered the request just made on `http` (a refusal
// too), judged by the connection alone: the client library's last error
// may still be an earlier request's when this one got no answer.
bool answered(http_t* http) {
    return httpGetStatus(http) != HTTP_STATUS_ERROR && httpError(http) == 0;
}

// Whether the queue is stopped (a job it took waits), with the reason it gives.
bool queueStopped(http_t* http, const QByteArray& queue, QString* why) {
    cups_dest_t* dest = cupsGetNamedDest(http, queue.constData(), nullptr);
    if (!dest) return false;
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* message = cupsGetOption("printer-state-message", dest->num_options, dest->options);
    const bool stopped = state && QByteArray(state).toInt() == IPP_PSTATE_STOPPED;
    if (stopped && message && *message)
        *why = QStringLiteral("打印机已停止（%1）").arg(QString::fromUtf8(message));
    cupsFreeDests(1, dest);
    return stopped;
}

// A request about `queue` as the server takes it from this user.
ipp_t* queueRequest(ipp_op_t operation, const QByteArray& queue) {
    ipp_t* request = ippNewRequest(operation);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// What the server says of job `id`.
struct JobFacts {
    bool answered = false; // the server answered about the job
    int state = 0;         // its job-state (0: not said)
    bool began = false;    // the print system began printing it: it has a time it began, or pages done
};

JobFacts askJob(http_t* http, const QByteArray& queue, int id) {
    ipp_t* request = queueRequest(IPP_OP_GET_JOB_ATTRIBUTES, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    static const char* const wanted[] = {"job-state", "job-impressions-completed", "time-at-processing"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    JobFacts facts;
    facts.answered = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (facts.answered) {
        ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        ipp_attribute_t* pages = ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER);
        ipp_attribute_t* began = ippFindAttribute(response, "time-at-processing", IPP_TAG_INTEGER);
        facts.state = state ? ippGetInteger(state, 0) : 0;
        facts.began = (pages && ippGetInteger(pages, 0) > 0) || (began && ippGetInteger(began, 0) > 0);
    }
    if (response) ippDelete(response);
    return facts;
}

// What became of job `id` the queue took, its document whole.
JobOutcome jobOutcome(http_t* http, const QByteArray& queue, int id) {
    JobOutcome out{JobOutcome::Kind::Accepted, id, QString()};
    switch (askJob(http, queue, id).state) {
    case IPP_JSTATE_CANCELED:
        return refused(id, QStringLiteral("打印任务已被取消"));
    case IPP_JSTATE_ABORTED:
        return refused(id, QStringLiteral("打印任务已被打印系统中止"));
    case IPP_JSTATE_HELD:
        return {JobOutcome::Kind::Waiting, id, QStringLiteral("打印任务被保留")};
    case IPP_JSTATE_COMPLETED:
        return out;
    case IPP_JSTATE_STOPPED:
        out.kind = JobOutcome::Kind::Waiting;
        break;
    default: // pending, processing, or not said: taken
        if (queueStopped(http, queue, &out.reason)) out.kind = JobOutcome::Kind::Waiting;
        break;
    }
    if (out.kind == JobOutcome::Kind::Waiting && out.reason.isEmpty())
        out.reason = QStringLiteral("打印机已停止");
    return out;
}

// Asks the server to cancel job `id`; true when it said it did.
bool cancelJob(http_t* http, const QByteArray& queue, int id) {
    return cupsCancelJob2(http, queue.constData(), id, 0) <= IPP_STATUS_OK_EVENTS_COMPLETE &&
           httpGetStatus(http) == HTTP_STATUS_OK;
}

// How a hand-over on the job's own connection ended: with an answer, or
// short (given up, or a request the server did not answer), the job then to
// be ended on a fresh connection.
struct HandOver {
    JobOutcome answer;
    bool endedShort = false;
    int id = 0;         // ended short: the job made (0: its number did not come, its request sent)
    bool whole = false; // ended short: the document's end was sent (it may be whole at the server)
};

HandOver answer(const JobOutcome& outcome) {
    HandOver h;
    h.answer = outcome;
    return h;
}

HandOver endedShort(int id, bool whole) {
    HandOver h;
    h.endedShort = true;
    h.id = id;
    h.whole = whole;
    return h;
}

// Job `id` refused `why` once it was made: said so, and the job ended all
// the same (none of it is left on the queue without its document).
HandOver refusedJob(int id, const QString& why) {
    HandOver h = endedShort(id, false);
    h.answer = refused(id, why);
    return h;
}

// A request for job `id` that failed on `http`: refused when the server
// said so, else (or given up) ended short.
HandOver failed(http_t* http, const JobSubmission::State& state, int id, bool whole) {
    if (!state.abandoned && answered(http)) return refusedJob(id, QString::fromUtf8(cupsLastErrorString()));
    return endedShort(id, whole);
}

// Sends the document of job `id` block by block, each block the server
// takes word from it; Accepted once the server answered the whole
// document. A submission given up stops before the next block, or before
// the document's end.
HandOver sendDocument(http_t* http, const JobSubmission::Job& job, int id, JobSubmission::State& state) {
    if (cupsStartDocument(http, job.queue.constData(), id, job.title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        return failed(http, state, id, false);
    char buffer[1 << 16];
    for (;;) {
        if (state.abandoned) return endedShort(id, false);
        const ssize_t n = ::read(job.document, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return refusedJob(id, QStringLiteral("打印文档无法读取：") +
                                      QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0) break;
        if (cupsWriteRequestData(http, buffer, size_t(n)) != HTTP_STATUS_CONTINUE)
            return failed(http, state, id, false);
        state.heard();
    }
    if (state.abandoned) return endedShort(id, false);
    // The document's end, and the server's answer to it: read here rather
    // than through the client library's status, which keeps the job's
    // creation's when this answer does not come.
    const QByteArray resource = "/printers/" + job.queue;
    ipp_t* response = cupsGetResponse(http, resource.constData());
    if (!response) return failed(http, state, id, true);
    const ipp_status_t status = ippGetStatusCode(response);
    ippDelete(response);
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return refusedJob(id, QString::fromUtf8(cupsLastErrorString()));
    return answer({JobOutcome::Kind::Accepted, id, QString()});
}

// Hands the job to its queue on a connection of its own: the job made with
// its settings and its mark, its document sent, its state asked; every wait
// bounded by the connection. The state is asked only once the server
// answered the whole document: on a connection that went silent the client
// library would connect anew and find the job waiting for a document that
// never came.
HandOver handOver(const JobSubmission::Job& job, JobSubmission::State& state) {
    const CupsConnection connection(job.server);
    http_t* http = connection.http();
    if (!http) return answer(refused(0, QStringLiteral("打印服务器（%1）连接不上").arg(job.server.name())));
    state.heard();
    if (state.abandoned) return answer({JobOutcome::Kind::Cancelled, 0, QString()});
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : job.options)
        count = cupsAddOption(name.constData(), value.constData(), count, &options);
    count = cupsAddOption("job-uuid", job.mark.constData(), count, &options);
    const int id = cupsCreateJob(http, job.queue.constData(), job.title.constData(), count, options);
    cupsFreeOptions(count, options);
    if (id == 0 && answered(http))
        return answer(state.abandoned ? JobOutcome{JobOutcome::Kind::Cancelled, 0, QString()}
                                      : refused(0, QString::fromUtf8(cupsLastErrorString())));
    if (id == 0) return endedShort(0, false);
    state.heard();
    if (state.abandoned) return endedShort(id, false);
    const HandOver sent = sendDocument(http, job, id, state);
    if (sent.endedShort || sent.answer.kind != JobOutcome::Kind::Accepted) return sent;
    state.heard();
    if (state.abandoned) return endedShort(id, true);
    const JobOutcome taken = jobOutcome(http, job.queue, id);
    // Given up while its state was asked: ended as well.
    if (state.abandoned) return endedShort(id, true);
    return answer(taken);
}

// The number of the job marked `job.mark` among this user's jobs on the
// queue not done yet (0: none there; -1: no answer). At most kJobsLooked
// jobs are read.
int findJob(http_t* http, const JobSubmission::Job& job) {
    constexpr int kJobsLooked = 500;
    ipp_t* request = queueRequest(IPP_OP_GET_JOBS, job.queue);
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", kJobsLooked);
    static const char* const wanted[] = {"job-id", "job-uuid"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    if (!response) return -1;
    int found = 0, id = 0;
    bool marked = false;
    // Each job's attributes stand together, the jobs apart by a separator.
    for (ipp_attribute_t* a = ippFirstAttribute(response);; a = ippNextAttribute(response)) {
        const char* name = a ? ippGetName(a) : nullptr;
        if (!name || ippGetGroupTag(a) != IPP_TAG_JOB) {
            if (marked && id > 0) found = id;
            id = 0;
            marked = false;
            if (!a || found) break;
            continue;
        }
        if (!std::strcmp(name, "job-id") && ippGetValueTag(a) == IPP_TAG_INTEGER) id = ippGetInteger(a, 0);
        if (!std::strcmp(name, "job-uuid") && ippGetValueTag(a) == IPP_TAG_URI)
            marked = job.mark == ippGetString(a, 0, nullptr);
    }
    ippDelete(response);
    return found;
}

// findJob until the job is there or kLateJobMs went by: a request to make
// it may reach the server after the program gave up on its answer.
int findLateJob(http_t* http, const JobSubmission::Job& job, JobSubmission::State& state) {
    const qint64 until = steadyMs() + kLateJobMs;
    for (;;) {
        const int id = findJob(http, job);
        if (id != 0) return id;
        state.heard();
        if (steadyMs() >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// What an ended-short hand-over is when the server did not answer for its
// job: a print given up before its document's end went never prints; else
// not known.
JobOutcome notAnswered(const JobSubmission::State& state, const HandOver& h, int id) {
    return {state.abandoned && !h.whole ? JobOutcome::Kind::Cancelled : JobOutcome::Kind::Unsure, id,
            QString()};
}

// Ends the job of a hand-over that ended short, on a fresh connection: the
// job found by its mark when its number never came, cancelled, and its
// state asked after that, which says what became of it.
JobOutcome endJob(const JobSubmission::Job& job, JobSubmission::State& state, const HandOver& h) {
    const CupsConnection connection(job.server);
    http_t* http = connection.http();
    if (!http) return notAnswered(state, h, h.id);
    int id = h.id;
    if (id == 0) {
        id = findLateJob(http, job, state);
        // None of this print's on the queue: its document never went.
        if (id == 0) return {JobOutcome::Kind::Cancelled, 0, QString()};
        if (id < 0) return notAnswered(state, h, 0);
    }
    const bool cancelled = cancelJob(http, job.queue, id);
    if (!answered(http)) return notAnswered(state, h, id);
    state.heard();
    const JobFacts facts = askJob(http, job.queue, id);
    if (!facts.answered) return notAnswered(state, h, id);
    state.heard();
    if (facts.state == IPP_JSTATE_COMPLETED) return {JobOutcome::Kind::Printed, id, QString()};
    const bool ended = facts.state == IPP_JSTATE_CANCELED || facts.state == IPP_JSTATE_ABORTED;
    if (!ended && !cancelled) return notAnswered(state, h, id);
    const bool printing =
        facts.began || facts.state == IPP_JSTATE_PROCESSING || facts.state == IPP_JSTATE_STOPPED;
    return {printing ? JobOutcome::Kind::Stopped : JobOutcome::Kind::Cancelled, id, QString()};
}

// The hand-over, and the job of one that ended short ended (the hand-over's
// connection closed first: a request still on its way there lands before).
JobOutcome submit(const JobSubmission::Job& job, JobSubmission::State& state) {
    const HandOver h = handOver(job, state);
    if (!h.endedShort) return h.answer;
    const JobOutcome ended = endJob(job, state, h);
    // A refused job is said so, ended all the same.
    return h.answer.kind == JobOutcome::Kind::Refused ? h.answer : ended;
}

#else

JobOutcome submit(const JobSubmission::Job&, JobSubmission::State&) {
    return {};
}

#endif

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
    state_->abandoned = true;
}

bool JobSubmission::givenUp() const {
    return state_->abandoned;
}

bool JobSubmission::wait(int ms) {
    return state_->answer.wait(ms);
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
    }
    const bool gaveUp = job.givenUp();
    if (!done) job.giveUp();
    JobOutcome out = done ? job.outcome() : JobOutcome{JobOutcome::Kind::Unsure, 0, QString()};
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
    default: // Unsure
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
        return o.jobId > 0 ? QStringLiteral("打印任务 %2 已送到打印机“%1”，正在等待：%3")
                                 .arg(queue)
                                 .arg(o.jobId)
                                 .arg(o.reason)
                           : QStringLiteral("打印任务已送到打印机“%1”，正在等待：%2").arg(queue, o.reason);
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
