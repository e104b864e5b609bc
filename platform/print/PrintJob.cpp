#include "platform/print/PrintJob.h"

#include <QPrinter>

#if defined(CONSIGN_WITH_CUPS)
#include "platform/print/CupsConnection.h"
#endif

namespace print {

namespace {

// Without a print system to ask: every queue unknown.
class NoSystem : public PrintSystem {
public:
    bool present() const override { return false; }
    QVariant mark(const QString&) override { return {}; }
    JobOutcome outcome(const QString&, const QString&, const QVariant&) override { return {}; }
};

#if defined(CONSIGN_WITH_CUPS)

// The queue's name without an instance ("queue/instance" names a set of
// options of the queue); the print system knows the queue by it.
QByteArray queueName(const QString& queue) {
    return queue.section(QLatin1Char('/'), 0, 0).toUtf8();
}

// The system's CUPS, asked on the connection of this thread (the one the
// toolkit printed through, so the submission's answer is still there).
class Cups : public PrintSystem {
public:
    bool present() const override { return true; }

    QVariant mark(const QString& queue) override {
        bool listed = false;
        const Job newest = newestJob(queue, {}, 0, &listed);
        return listed ? QVariant(newest.id) : QVariant();
    }

    JobOutcome outcome(const QString& queue, const QString& title, const QVariant& mark) override {
        // The toolkit's submission was the last request of this thread: its
        // answer goes first, before anything else is asked.
        const ipp_status_t sent = cupsLastError();
        const QString sentWhy = QString::fromUtf8(cupsLastErrorString());
        // The job this print made: the newest after the mark (none known
        // when the queue's jobs could not be listed before).
        const Job job = mark.isValid() ? newestJob(queue, title, mark.toInt()) : Job{};
        JobOutcome out;
        out.jobId = job.id;
        if (sent > IPP_STATUS_OK_EVENTS_COMPLETE) {
            out.kind = JobOutcome::Kind::Refused;
            out.reason = sentWhy;
            return out;
        }
        out.kind = JobOutcome::Kind::Accepted;
        // Taken, the job not seen: the queue keeps no history and the job is done.
        if (job.id == 0) return out;
        switch (job.state) {
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED:
            out.kind = JobOutcome::Kind::Refused;
            out.reason = job.state == IPP_JSTATE_CANCELED ? QStringLiteral("打印任务已被取消")
                                                          : QStringLiteral("打印任务已被打印系统中止");
            break;
        case IPP_JSTATE_HELD:
            out.kind = JobOutcome::Kind::Waiting;
            out.reason = QStringLiteral("打印任务被保留");
            break;
        case IPP_JSTATE_COMPLETED:
            out.kind = JobOutcome::Kind::Accepted;
            break;
        default:
            out.kind = JobOutcome::Kind::Accepted;
            if (job.state == IPP_JSTATE_STOPPED || queueStopped(queue, &out.reason))
                out.kind = JobOutcome::Kind::Waiting;
            if (out.kind == JobOutcome::Kind::Waiting && out.reason.isEmpty())
                out.reason = QStringLiteral("打印机已停止");
            break;
        }
        return out;
    }

private:
    struct Job {
        int id = 0;
        ipp_jstate_t state = IPP_JSTATE_PENDING;
    };

    // The newest of this user's jobs in the queue after job `after`, the one
    // titled `title` first when there are several (0: none); *listed tells
    // whether the queue's jobs could be listed. Asked on a connection of its
    // own: a print server that does not answer holds the window no longer
    // than its bounds.
    static Job newestJob(const QString& queue, const QString& title, int after, bool* listed = nullptr) {
        cups_job_t* jobs = nullptr;
        const CupsConnection server(printServer());
        const int n = server.http() ? cupsGetJobs2(server.http(), &jobs, queueName(queue).constData(), 1,
                                                   CUPS_WHICHJOBS_ALL)
                                    : -1;
        if (listed) *listed = n >= 0;
        Job newest, titled;
        const QByteArray wanted = title.toUtf8();
        for (int i = 0; i < n; ++i) {
            if (jobs[i].id <= after) continue;
            if (jobs[i].id > newest.id) newest = Job{jobs[i].id, jobs[i].state};
            if (!wanted.isEmpty() && jobs[i].title && wanted == jobs[i].title && jobs[i].id > titled.id)
                titled = Job{jobs[i].id, jobs[i].state};
        }
        if (jobs) cupsFreeJobs(n, jobs);
        return titled.id != 0 ? titled : newest;
    }

    // Whether the queue is stopped (a job it took waits), with the reason it gives.
    static bool queueStopped(const QString& queue, QString* why) {
        const CupsConnection server(printServer());
        cups_dest_t* dest =
            server.http() ? cupsGetNamedDest(server.http(), queueName(queue).constData(), nullptr) : nullptr;
        if (!dest) return false;
        const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
        const char* message = cupsGetOption("printer-state-message", dest->num_options, dest->options);
        const bool stopped = state && QByteArray(state).toInt() == IPP_PSTATE_STOPPED;
        if (stopped && message && *message)
            *why = QStringLiteral("打印机已停止（%1）").arg(QString::fromUtf8(message));
        cupsFreeDests(1, dest);
        return stopped;
    }
};

#endif

} // namespace

PrintSystem& printSystem() {
#if defined(CONSIGN_WITH_CUPS)
    static Cups system;
#else
    static NoSystem system;
#endif
    return system;
}

bool printsToFile(const QPrinter& printer) {
    return printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty();
}

JobWatch::JobWatch(const QPrinter& printer) {
    // A file is no queue: the toolkit writes it itself. A queue that cannot
    // be asked now (the print server gone) is asked all the same after the
    // print: the submission's answer tells.
    if (printsToFile(printer)) return;
    const QString name = printer.printerName();
    if (name.isEmpty() || !printSystem().present()) return;
    queue_ = name;
    title_ = printer.docName();
    mark_ = printSystem().mark(name);
}

JobOutcome JobWatch::outcome() const {
    if (queue_.isEmpty()) return {};
    return printSystem().outcome(queue_, title_, mark_);
}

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
    default:
        return QString();
    }
}

} // namespace print
