#include "platform/print/Submission.h"

#if defined(CONSIGN_WITH_CUPS)
#include "platform/print/CupsConnection.h"
#include "platform/print/CupsJobs.h"
#include "platform/print/JobBook.h"
#endif

#include <QString>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace print {

#if defined(CONSIGN_WITH_CUPS)

namespace {

using State = JobSubmission::State;
using Job = JobSubmission::Job;

JobOutcome refusal(int jobId, const QString& why) {
    return {JobOutcome::Kind::Refused, jobId, why};
}

// How a connection of the submission watches its line: bytes leaving this
// machine are word from the server; a wait ends at once once the
// submission was given up where it may be (`stoppable`).
LineWatch watchFor(State& state) {
    LineWatch watch;
    watch.heard = [&state] { state.heard(); };
    watch.stop = [&state] { return state.abandoned && state.stoppable; };
    return watch;
}

// How a hand-over on the job's own connection ended: with an answer, or
// short (given up, or a request the server did not answer), the job then to
// be ended on a fresh connection.
struct HandOver {
    JobOutcome answer;
    bool endedShort = false;
    int id = 0;          // ended short: the job made (0: its number did not come, its request sent)
    bool whole = false;  // ended short: the document's end was sent (it may be whole at the server)
    int lastState = 0;   // answered: the job's state last seen
    bool follow = false; // answered: the job taken, to be followed on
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
    h.answer = refusal(id, why);
    return h;
}

// A request for job `id` that failed on `http`: refused when the server
// said so, else (or given up) ended short.
HandOver failed(http_t* http, const Job& job, const State& state, int id, bool whole) {
    if (!state.abandoned && answered(http)) return refusedJob(id, refusalOf(http, job.queue));
    return endedShort(id, whole);
}

// The document's way to the server once this machine sent it all: a relay
// between (a tunnel, a proxy, a server reading slowly into a large buffer)
// may hold what the server has not read yet, nothing of it left here. While
// the answer to its end is awaited past the server's silence, the server is
// asked on a connection of its own whether the job still waits for its
// document: the wait goes on while it does, for as long as the document's
// bytes take at kSlowestLineBytesPerSecond; it ends once the server has the
// document whole (its answer is late: the job is taken) or does not answer.
struct DocumentWay {
    int id = 0;
    qint64 bytes = 0;
    qint64 sentFromMs = 0;    // when its first block went
    bool awaitingEnd = false; // the answer to its end is awaited
    bool wholeThere = false;  // the server has it whole, its answer not come
    qint64 askedMs = 0;
    std::unique_ptr<CupsConnection> side; // where the server is asked
};

// How often the server is asked about a document on its way.
constexpr qint64 kWayAskMs = 1000;

bool stillOnItsWay(const Job& job, State& state, DocumentWay& way) {
    if (!way.awaitingEnd || state.abandoned) return false;
    const qint64 now = steadyMs();
    const qint64 allowed =
        way.bytes * 1000 / kSlowestLineBytesPerSecond + qint64(kAnswerSeconds * 1000) + 1000;
    if (now - way.sentFromMs > allowed) return false;
    if (now - way.askedMs < kWayAskMs) return true;
    way.askedMs = now;
    if (!way.side) way.side = std::make_unique<CupsConnection>(job.server, nullptr, watchFor(state));
    http_t* http = way.side->http();
    if (!http) return false;
    const JobFacts facts = askJob(http, job.queue, way.id);
    if (!facts.answered) return false;
    state.heard();
    if (facts.found && facts.state == kJobHeld && facts.reasons.contains(QLatin1String("job-incoming")))
        return true;
    way.wholeThere = facts.found;
    return false;
}

// The document's size (0 when not known).
qint64 documentBytes(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

// Sends the document of job `id` block by block, each block the server
// takes word from it; Accepted once the server answered the whole
// document (or said on `way`'s connection that it has it whole). A
// submission given up stops before the next block, or before the
// document's end. The answer is awaited as long as the document's bytes
// keep leaving this machine (CupsConnection), and then while they are on
// their way (DocumentWay).
HandOver sendDocument(http_t* http, const Job& job, int id, State& state, DocumentWay& way) {
    way.id = id;
    way.bytes = documentBytes(job.document);
    way.sentFromMs = steadyMs();
    if (cupsStartDocument(http, job.queue.constData(), id, job.title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        return failed(http, job, state, id, false);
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
            return failed(http, job, state, id, false);
        state.heard();
    }
    if (state.abandoned) return endedShort(id, false);
    // The document's end, and the server's answer to it: read here rather
    // than through the client library's status, which keeps the job's
    // creation's when this answer does not come.
    const QByteArray resource = "/printers/" + job.queue;
    way.awaitingEnd = true;
    ipp_t* response = cupsGetResponse(http, resource.constData());
    way.awaitingEnd = false;
    if (!response && way.wholeThere && !state.abandoned)
        return answer({JobOutcome::Kind::Accepted, id, QString()});
    if (!response) return failed(http, job, state, id, true);
    const ipp_status_t status = ippGetStatusCode(response);
    ippDelete(response);
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) return refusedJob(id, refusalOf(http, job.queue));
    return answer({JobOutcome::Kind::Accepted, id, QString()});
}

// Job `id`, which the queue took whole, looked at once on `http`: printed,
// ended (Refused, and why), or waiting (Waiting, and why: held, its
// printer stopped, a class whose printers are all stopped); else taken.
// One taken or waiting is followed on afterwards (`follow`), the window let
// go. A server that does not answer about it leaves it taken, unfollowed:
// the next print to the server looks at it.
HandOver firstLook(http_t* http, const Job& job, int id, State& state) {
    state.following = true;
    HandOver h = answer({JobOutcome::Kind::Accepted, id, QString()});
    const JobFacts facts = askJob(http, job.queue, id);
    if (!facts.answered || !facts.found) return h;
    state.heard();
    h.lastState = facts.state;
    if (facts.state == kJobCompleted) return h;
    if (facts.done()) return answer(refusal(id, strJobEnded(facts)));
    h.follow = true;
    PrinterFacts printer;
    if (facts.state == kJobPending || facts.state == kJobStopped) {
        printer = askPrinter(http, job.queue);
        if (!printer.answered) return h;
        state.heard();
    }
    const QString why = strJobWaits(facts, printer);
    if (!why.isEmpty()) h.answer = {JobOutcome::Kind::Waiting, id, why};
    return h;
}

// Makes the job on `queue` with its settings and its mark, in one request
// on `http` (the client library's own way asks the queue's description
// first, and where the connection is not to the server the thread's print
// system names, asks that other server): its number, 0 when not made.
int createJob(http_t* http, const Job& job) {
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : job.options)
        count = cupsAddOption(name.constData(), value.constData(), count, &options);
    count = cupsAddOption("job-uuid", job.mark.constData(), count, &options);
    ipp_t* request = queueRequest(IPP_OP_CREATE_JOB, job.queue);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job.title.constData());
    cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);
    const QByteArray resource = "/printers/" + job.queue;
    ipp_t* response = cupsDoRequest(http, request, resource.constData());
    ipp_attribute_t* made = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE
                                ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)
                                : nullptr;
    const int id = made ? ippGetInteger(made, 0) : 0;
    if (response) ippDelete(response);
    return id;
}

// Hands the job to its queue on a connection of its own: the job made with
// its settings and its mark, its document sent, the job looked at; every
// wait bounded by the connection. The job is looked at only once the server
// has the whole document: on a connection that went silent the client
// library would connect anew and find the job waiting for a document that
// never came.
HandOver handOver(const Job& job, State& state) {
    DocumentWay way;
    LineWatch watch = watchFor(state);
    watch.stillComing = [&] { return stillOnItsWay(job, state, way); };
    const CupsConnection connection(job.server, nullptr, watch);
    http_t* http = connection.http();
    if (!http) return answer(refusal(0, QStringLiteral("打印服务器（%1）连接不上").arg(job.server.name())));
    state.heard();
    if (state.abandoned) return answer({JobOutcome::Kind::Cancelled, 0, QString()});
    const int id = createJob(http, job);
    if (id == 0 && answered(http))
        return answer(state.abandoned ? JobOutcome{JobOutcome::Kind::Cancelled, 0, QString()}
                                      : refusal(0, refusalOf(http, job.queue)));
    if (id == 0) return endedShort(0, false);
    state.jobId = id;
    state.heard();
    if (state.abandoned) return endedShort(id, false);
    state.stoppable = true;
    const HandOver sent = sendDocument(http, job, id, state, way);
    if (sent.endedShort || sent.answer.kind != JobOutcome::Kind::Accepted) return sent;
    state.heard();
    // Given up before its answer came: ended as well.
    if (state.abandoned) return endedShort(id, true);
    // Where the answer did not come the job is looked at where the server
    // said it has the document.
    return firstLook(way.wholeThere ? way.side->http() : http, job, id, state);
}

// findJob until the job is there or kLateJobMs went by: a request to make
// it may reach the server after the program gave up on its answer.
int findLateJob(http_t* http, const Job& job, State& state) {
    const qint64 until = steadyMs() + kLateJobMs;
    for (;;) {
        const int id = findJob(http, job.queue, job.mark);
        if (id != 0) return id;
        state.heard();
        if (steadyMs() >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// What an ended-short hand-over is when the server did not answer for its
// job: a print given up before its document's end went never prints; else
// not known. The job is left on the server either way (`unended`).
JobOutcome notAnswered(const State& state, const HandOver& h, int id, bool* unended) {
    *unended = true;
    return {state.abandoned && !h.whole ? JobOutcome::Kind::Cancelled : JobOutcome::Kind::Unsure, id,
            QString()};
}

// Ends the job of a hand-over that ended short, on a fresh connection: the
// job found by its mark when its number never came, cancelled, and its
// state asked after that, which says what became of it. `unended`: the job
// may still be on the server without its document (the server silent, or
// its making not there yet).
JobOutcome endJob(const Job& job, State& state, const HandOver& h, bool* unended) {
    const CupsConnection connection(job.server);
    http_t* http = connection.http();
    if (!http) return notAnswered(state, h, h.id, unended);
    int id = h.id;
    if (id == 0) {
        id = findLateJob(http, job, state);
        // None of this print's on the queue: its document never went (its
        // making may land later still).
        if (id == 0) {
            *unended = true;
            return {JobOutcome::Kind::Cancelled, 0, QString()};
        }
        if (id < 0) return notAnswered(state, h, 0, unended);
    }
    state.jobId = id;
    const bool cancelled = cancelJob(http, job.queue, id);
    if (!answered(http)) return notAnswered(state, h, id, unended);
    state.heard();
    const JobFacts facts = askJob(http, job.queue, id);
    if (!facts.answered) return notAnswered(state, h, id, unended);
    state.heard();
    if (facts.state == kJobCompleted) return {JobOutcome::Kind::Printed, id, QString()};
    if (!facts.done() && !cancelled) return notAnswered(state, h, id, unended);
    const bool printing = facts.began || facts.state == kJobProcessing || facts.state == kJobStopped;
    return {printing ? JobOutcome::Kind::Stopped : JobOutcome::Kind::Cancelled, id, QString()};
}

// What the look at the kept jobs found before a job goes.
struct LookBack {
    bool silent = false;             // the server did not answer
    std::vector<EarlierJob> waiting; // jobs still waiting there
    QStringList ended;               // jobs left without their document, cancelled now
};

// A kept job as the server has it now: by its number, or found on its
// queue by its mark.
JobFacts keptJobFacts(http_t* http, const KeptJob& kept) {
    int id = kept.id;
    if (id == 0) id = findJob(http, kept.queue, kept.mark);
    if (id > 0) return askJob(http, kept.queue, id);
    JobFacts facts;
    facts.answered = id == 0;
    return facts;
}

// One kept job looked at: forgotten when done or gone, cancelled when it
// was left without its document, else said when it waits. False when the
// server did not answer.
bool lookAtKept(http_t* http, const KeptJob& kept, LookBack& look) {
    const JobFacts facts = keptJobFacts(http, kept);
    if (!facts.answered) return false;
    // Gone or done: forgotten (one whose number never came may reach the server yet).
    if (!facts.found || facts.done()) {
        if (kept.id != 0 || facts.found) forgetJob(kept.mark);
        return true;
    }
    const QString queue = QString::fromUtf8(kept.queue);
    if (kept.left && facts.kOctets == 0 && (facts.state == kJobPending || facts.state == kJobHeld)) {
        if (!cancelJob(http, kept.queue, facts.id)) return answered(http);
        forgetJob(kept.mark);
        look.ended << QStringLiteral("打印机“%1”上没有交完的打印任务 %2 已取消").arg(queue).arg(facts.id);
        return true;
    }
    // Not printed yet, printing included: another copy would print twice.
    const PrinterFacts printer = askPrinter(http, kept.queue);
    if (!printer.answered) return false;
    look.waiting.push_back({facts.id, queue, strJobNotPrinted(facts, printer), kept.left});
    return true;
}

// The kept jobs the job's print looks at first (JobBook.h), on a
// connection of their own; none at all on a first print.
LookBack lookBack(const Job& job, State& state) {
    LookBack look;
    const std::vector<KeptJob> kept = jobsToLookAt(job.server.name(), job.queue, job.title);
    if (kept.empty()) return look;
    state.stoppable = true;
    const CupsConnection connection(job.server, nullptr, watchFor(state));
    http_t* http = connection.http();
    look.silent = !http;
    for (size_t i = 0; http && i < kept.size() && !state.abandoned && !look.silent; ++i) {
        look.silent = !lookAtKept(http, kept[i], look);
        if (!look.silent) state.heard();
    }
    state.stoppable = false;
    return look;
}

// Keeps what may still wait on the server for the next print to look at:
// a job taken and not printed yet, and a job the hand-over could not end.
void keepForLater(const Job& job, const HandOver& h, const JobOutcome& out, bool unended) {
    KeptJob kept{job.server.name(), job.queue, job.title, job.mark, out.jobId, false, 0};
    const bool taken = out.kind == JobOutcome::Kind::Accepted || out.kind == JobOutcome::Kind::Waiting;
    if (taken && !h.endedShort && out.jobId > 0 && h.lastState != kJobCompleted) {
        // (A follower forgets it once it printed or ended.)
        keepJob(kept);
    } else if (unended) {
        kept.left = true;
        keepJob(kept);
    }
}

} // namespace

JobOutcome submit(Job& job, State& state) {
    const LookBack look = lookBack(job, state);
    {
        const std::lock_guard<std::mutex> lock(state.askLock);
        state.endedEarlier = look.ended;
    }
    // Nothing of this job went yet.
    if (look.silent || state.abandoned) return {JobOutcome::Kind::Cancelled, 0, QString()};
    if (!look.waiting.empty() && !state.ask(look.waiting))
        return {state.abandoned ? JobOutcome::Kind::Cancelled : JobOutcome::Kind::Withheld, 0, QString()};
    const HandOver h = handOver(job, state);
    JobOutcome out = h.answer;
    bool unended = false;
    if (h.endedShort) {
        // The hand-over's connection is closed first: a request still on its
        // way there lands before. A refused job is said so, ended all the same.
        const JobOutcome ended = endJob(job, state, h, &unended);
        if (h.answer.kind != JobOutcome::Kind::Refused) out = ended;
    }
    keepForLater(job, h, out, unended);
    if (h.follow && !h.endedShort) {
        // The window is let go; the job is followed on here, its document
        // (all with the server) let go first.
        state.answer.give(out);
        job.closeDocument();
        followTaken(job, out);
    }
    return out;
}

#else

JobOutcome submit(JobSubmission::Job&, JobSubmission::State&) {
    return {};
}

#endif

} // namespace print
