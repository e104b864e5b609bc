/*
 * Keeps the kept jobs in one process-wide vector behind one mutex, and every call takes that lock,
 * so any thread may keep, look up or forget jobs. A mark is held at most once. Jobs are aged out
 * on the steady clock only when the next print looks them up.
 */
#include "platform/print/JobBook.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

namespace print {

namespace {

// Never destroyed: a thread following a job may forget it while the
// program ends.
std::mutex& bookLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::vector<KeptJob>& book() {
    static std::vector<KeptJob>* const jobs = new std::vector<KeptJob>;
    return *jobs;
}

// Bumped by forgetAllJobs and read without the book's lock.
std::atomic<int> s_generation{0};

qint64 bookNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void keepJob(KeptJob job) {
    job.keptMs = bookNowMs();
    const std::lock_guard<std::mutex> lock(bookLock());
    std::vector<KeptJob>& jobs = book();
    // Keeping a mark again drops its earlier entry, so the job moves to the back with a fresh
    // time.
    std::erase_if(jobs, [&](const KeptJob& k) { return k.mark == job.mark; });
    // Jobs are appended in the order they are kept, so the front one is the oldest.
    if (jobs.size() >= size_t(kKeptJobs)) jobs.erase(jobs.begin());
    jobs.push_back(std::move(job));
}

std::vector<KeptJob> jobsToLookAt(const QString& server, const QByteArray& queue, const QByteArray& title) {
    const qint64 now = bookNowMs();
    const std::lock_guard<std::mutex> lock(bookLock());
    std::vector<KeptJob>& jobs = book();
    // Here a job kept more than kKeptJobMs ago is dropped for good.
    std::erase_if(jobs, [&](const KeptJob& k) { return now - k.keptMs > kKeptJobMs; });
    std::vector<KeptJob> looked;
    for (const KeptJob& k : jobs)
        if (k.server == server && (k.left || (k.queue == queue && k.title == title))) looked.push_back(k);
    return looked;
}

void forgetJob(const QByteArray& mark) {
    const std::lock_guard<std::mutex> lock(bookLock());
    std::erase_if(book(), [&](const KeptJob& k) { return k.mark == mark; });
}

void forgetAllJobs() {
    const std::lock_guard<std::mutex> lock(bookLock());
    book().clear();
    ++s_generation;
}

int followGeneration() {
    return s_generation;
}

} // namespace print
