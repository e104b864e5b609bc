#include "platform/print/Submission.h"

#if defined(CONSIGN_WITH_CUPS)
#include "platform/print/CupsConnection.h"
#include "platform/print/CupsJobs.h"
#include "platform/print/JobBook.h"
#include "platform/print/JobNews.h"
#endif

#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

namespace print {

#if defined(CONSIGN_WITH_CUPS)

namespace {

using Job = JobSubmission::Job;

std::atomic<int> s_followers{0};

// What a look at the job shows of its printing: a change of any is progress.
struct Progress {
    int state = 0;
    int pages = 0;
    QString message;
    QStringList reasons;
    bool operator==(const Progress&) const = default;
};

// One job followed after its window was let go, and what was told of it.
class Follower {
public:
    Follower(const Job& job, const JobOutcome& taken)
        : job_(job), id_(taken.jobId), queue_(QString::fromUtf8(job.queue)), generation_(followGeneration()) {
        // The window said the wait already.
        if (taken.kind == JobOutcome::Kind::Waiting) {
            told_ = true;
            toldWhy_ = taken.reason;
        }
    }

    void run() {
        const CupsConnection connection(job_.server);
        http_t* http = connection.http();
        if (!http) return;
        const qint64 until = steadyMs() + kKeptJobMs;
        while (rest() && steadyMs() < until && look(http)) {
        }
    }

private:
    // A beat between two looks; false once the job is not to be followed any more.
    bool rest() const {
        const qint64 until = steadyMs() + kFollowBeatMs;
        while (steadyMs() < until) {
            if (followGeneration() != generation_) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return followGeneration() == generation_;
    }

    // One look at the job and its printer: false when the follow is over
    // (the job printed or ended, or the server did not answer: the book
    // keeps the job for the next print to the server then).
    bool look(http_t* http) {
        const JobFacts facts = askJob(http, job_.queue, id_);
        if (!facts.answered) return false;
        if (!facts.found || facts.done()) {
            if (facts.state == kJobCompleted && told_)
                tell(JobNews::Kind::Printed,
                     QStringLiteral("打印机“%1”的打印任务 %2 已经打印").arg(queue_).arg(id_));
            else if (facts.found && facts.state != kJobCompleted)
                tell(JobNews::Kind::Ended,
                     strOutcomeText({JobOutcome::Kind::Refused, id_, strJobEnded(facts)}, queue_));
            forgetJob(job_.mark);
            return false;
        }
        const PrinterFacts printer = askPrinter(http, job_.queue);
        if (!printer.answered) return false;
        noteProgress(facts);
        const QString why = strJobWaits(facts, printer);
        if (!why.isEmpty()) {
            if (toldKind_ != JobNews::Kind::Waiting || toldWhy_ != why || !told_)
                tell(JobNews::Kind::Waiting, strOutcomeText({JobOutcome::Kind::Waiting, id_, why}, queue_),
                     why);
            return true;
        }
        if (facts.state != kJobProcessing || (told_ && toldKind_ == JobNews::Kind::Stalled)) return true;
        QString trouble = strPrintingTrouble(facts, printer);
        const qint64 now = steadyMs();
        if (trouble.isEmpty() && now - changedMs_ >= kStallMs)
            trouble = strPrintingStalled(facts, printer, (now - processingSinceMs_) / 1000);
        if (!trouble.isEmpty())
            tell(JobNews::Kind::Stalled, QStringLiteral("打印任务 %1 在打印机“%2”上还没有打印：%3")
                                             .arg(QString::number(id_), queue_, trouble));
        return true;
    }

    void noteProgress(const JobFacts& facts) {
        const qint64 now = steadyMs();
        const Progress seen{facts.state, facts.pagesDone, facts.printerMessage, facts.reasons};
        if (!(seen == progress_) || changedMs_ == 0) {
            progress_ = seen;
            changedMs_ = now;
        }
        if (facts.state != kJobProcessing)
            processingSinceMs_ = 0;
        else if (processingSinceMs_ == 0)
            processingSinceMs_ = now;
    }

    void tell(JobNews::Kind kind, const QString& text, const QString& why = QString()) {
        told_ = true;
        toldKind_ = kind;
        toldWhy_ = why;
        tellJobNews({kind, job_.server.name(), queue_, id_, text});
    }

    const Job& job_;
    const int id_;
    const QString queue_;
    const int generation_;
    bool told_ = false;
    JobNews::Kind toldKind_ = JobNews::Kind::Waiting;
    QString toldWhy_;
    Progress progress_;
    qint64 changedMs_ = 0, processingSinceMs_ = 0;
};

} // namespace

void followTaken(const Job& job, const JobOutcome& taken) {
    if (taken.jobId <= 0) return;
    if (++s_followers > kFollowers) {
        --s_followers;
        return;
    }
    Follower(job, taken).run();
    --s_followers;
}

#else

void followTaken(const JobSubmission::Job&, const JobOutcome&) {}

#endif

} // namespace print
