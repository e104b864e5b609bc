#pragma once
// What became of a job after the window that printed it was let go: the
// thread that follows the job (JobSubmission, PrintJob.h) tells it here once
// it is known, and the window's thread takes it to say it to the worker.
//
//   print::setJobNewsWaker([receiver] { ... post a call to receiver ... });
//   for (const print::JobNews& n : print::takeJobNews()) ... n.text ...
//
// Process-wide; any thread.

#include <QString>

#include <functional>
#include <vector>

namespace print {

struct JobNews {
    enum class Kind {
        Waiting, // held, its printer stopped, ... (why in the text)
        Ended,   // ended without printing: cancelled or aborted elsewhere
        Stalled, // printing with trouble, or with no change for long
        Printed  // printed after one of the above was told
    };
    Kind kind = Kind::Waiting;
    QString server; // as messages name it
    QString queue;
    int id = 0;
    QString text; // for the worker and the log
};

void tellJobNews(JobNews news);
// The news told since the last call, oldest first.
std::vector<JobNews> takeJobNews();
// `wake` runs on the telling thread after each news (the news already
// there); an empty one removes it. A waker is never called after the call
// that replaced it returned.
void setJobNewsWaker(std::function<void()> wake);

} // namespace print
