#pragma once
// The jobs this program handed to the print servers' queues that may still
// wait there, and the jobs of hand-overs it could not end, kept for the run
// so that the next print to the same server looks at them first: a job of
// the same window that still waits is said before another copy goes, and a
// job left without its document (its hand-over ended while the server was
// silent, or its making reached the server after the program stopped
// looking for it) is cancelled once the server answers.
//
// Process-wide; any thread.

#include <QByteArray>
#include <QString>

#include <vector>

namespace print {

struct KeptJob {
    QString server; // the print server, as messages name it
    QByteArray queue;
    QByteArray title;  // the job's name: its window's title
    QByteArray mark;   // its job-uuid
    int id = 0;        // 0: its number never came (found by its mark)
    bool left = false; // of a hand-over the program could not end
    qint64 keptMs = 0; // when it was kept, on the steady clock (set by keepJob)
};

// How long a kept job is looked for at most: one whose number never came
// may reach the server late, and the server drops a job still without its
// document after a quarter of an hour.
constexpr qint64 kKeptJobMs = 20 * 60 * 1000;
// At most so many jobs are kept (the oldest go first).
constexpr int kKeptJobs = 64;

void keepJob(KeptJob job);
// The kept jobs the next print to `queue` of `server` with the name `title`
// looks at: every job left on that server, and the jobs of that window on
// that queue.
std::vector<KeptJob> jobsToLookAt(const QString& server, const QByteArray& queue, const QByteArray& title);
void forgetJob(const QByteArray& mark);
// Every job forgotten, and the jobs followed no longer followed (for the
// tests).
void forgetAllJobs();
// Changes with forgetAllJobs: a job's follower stops once it differs from
// the one it began under.
int followGeneration();

} // namespace print
