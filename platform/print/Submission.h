#pragma once
// Inside platform/print: what a submission's thread takes along and shares
// with the window's thread (PrintJob.cpp), and the hand-over it runs
// (HandOver.cpp).

#include "platform/print/PrintJob.h"
#include "platform/print/ThreadAnswer.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include <unistd.h>

namespace print {

inline qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the submitting thread takes along: all of it its own.
struct JobSubmission::Job {
    ServerAddress server;
    QByteArray queue, title;
    // The job's mark (its job-uuid): how the job is found on the queue when
    // the server's number for it never came.
    QByteArray mark;
    std::vector<std::pair<QByteArray, QByteArray>> options;
    int document = -1; // the PDF, read from its start; closed by the thread
    void closeDocument() {
        if (document >= 0) ::close(document);
        document = -1;
    }
    ~Job() { closeDocument(); }
};

struct JobSubmission::State {
    ThreadAnswer<JobOutcome> answer;
    std::atomic<bool> abandoned{false};
    // When the server was last heard from (an answer, a block of the
    // document taken, its bytes leaving), on the steady clock's milliseconds.
    std::atomic<qint64> heardMs{steadyMs()};
    std::atomic<int> jobId{0};
    std::atomic<bool> following{false};
    // Whether a wait on the hand-over's connection ends at once once the
    // submission is given up (its document on its way, or the job followed).
    std::atomic<bool> stoppable{false};
    void heard() { heardMs = steadyMs(); }

    // The question before the job is made, and its answer.
    mutable std::mutex askLock;
    std::condition_variable asked;
    std::vector<EarlierJob> earlier;
    QStringList endedEarlier;
    bool asking = false;
    int decision = 0; // 1 send, -1 not

    void abandon() {
        const std::lock_guard<std::mutex> lock(askLock);
        abandoned = true;
        asked.notify_all();
    }
    // Asks the window's thread whether to send the job while `jobs` wait;
    // false when not (or the submission was given up meanwhile).
    bool ask(std::vector<EarlierJob> jobs) {
        std::unique_lock<std::mutex> lock(askLock);
        earlier = std::move(jobs);
        asking = true;
        asked.wait(lock, [this] { return decision != 0 || abandoned; });
        asking = false;
        return decision > 0 && !abandoned;
    }
    void decide(bool go) {
        const std::lock_guard<std::mutex> lock(askLock);
        decision = go ? 1 : -1;
        heard();
        asked.notify_all();
    }
};

// The hand-over of `job` on a thread of its own: the kept jobs looked at,
// the job made, its document sent, the job looked at, or ended on a fresh
// connection where the hand-over ended short; what became of it. A job
// taken is then followed on the same thread, the answer given before.
JobOutcome submit(JobSubmission::Job& job, JobSubmission::State& state);

// Follows the job `taken` (Accepted, or Waiting and why) of `job` on a
// connection of its own until it printed or ended (forgotten in the book
// then), or was kept too long, and tells what becomes of it (JobNews.h).
// Never given up with the submission: only forgetAllJobs stops it.
void followTaken(const JobSubmission::Job& job, const JobOutcome& taken);

} // namespace print
