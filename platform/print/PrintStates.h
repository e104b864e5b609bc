#pragma once
// What the print system says of a job and of its printer, as the program
// asked it, and the same in words for the worker.
//
// The print system speaks in numbers and keywords (job-state,
// job-state-reasons, printer-state, printer-state-reasons, a status of a
// refused request) and in the printer's own message (printer-state-message,
// mostly English: a backend's or an administrator's text). The words here
// say in Chinese why a job waits or was not taken; the printer's message is
// quoted as it came, after them.
//
//   const QString why = print::strJobWaits(job, printer);
//   if (!why.isEmpty()) ... "打印任务 N 在打印机“P”上等待：" + why

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace print {

// The print system's job states (job-state) and printer states (printer-state).
enum JobState {
    kJobPending = 3,
    kJobHeld,
    kJobProcessing,
    kJobStopped,
    kJobCanceled,
    kJobAborted,
    kJobCompleted
};
enum PrinterState { kPrinterIdle = 3, kPrinterProcessing, kPrinterStopped };

// What the server said of one job.
struct JobFacts {
    bool answered = false;  // the server answered about the job
    bool found = false;     // and knows it
    int state = 0;          // job-state (0: not said)
    QStringList reasons;    // job-state-reasons
    QString printerMessage; // job-printer-state-message
    int pagesDone = 0;      // job-impressions-completed: the pages its programs passed on (not printed ones)
    qint64 kOctets = -1;    // job-k-octets: the document's size at the server (-1: not said)
    bool began = false;     // the print system began printing it: a time it began, or pages done
    QString name;           // job-name
    QByteArray mark;        // job-uuid
    int id = 0;             // job-id
    QString queue;          // the queue it waits on (where asked by mark)

    bool done() const { return state == kJobCanceled || state == kJobAborted || state == kJobCompleted; }
};

// What the server said of one printer or class.
struct PrinterFacts {
    bool answered = false; // the server answered about the printer
    bool found = false;    // and knows it
    QString name;
    int state = 0;         // printer-state
    QStringList reasons;   // printer-state-reasons
    QString message;       // printer-state-message
    bool accepting = true; // printer-is-accepting-jobs
    bool isClass = false;  // a class: its members print its jobs
    QList<PrinterFacts> members;
};

// Why `job`, taken by `printer`, waits instead of printing, in words (the
// reasons in Chinese, then the printer's message as it came); "" when it
// does not wait: it prints, is done, or waits its turn on a printer that
// works. Held jobs (for authentication, for a printer not ready, for a time
// set), jobs stopped, and pending jobs on a stopped printer, a class whose
// members are all stopped or a printer that holds new jobs wait.
QString strJobWaits(const JobFacts& job, const PrinterFacts& printer);

// The words of one job-state-reasons keyword ("" for none and the keywords
// that say nothing of a wait).
QString strJobReason(const QString& keyword);
// The words of one printer-state-reasons keyword, its -error, -warning or
// -report ending taken off ("" for none, paused and keywords of no trouble).
QString strPrinterReason(const QString& keyword);
// Why a job ended without printing (canceled or aborted): its reasons in
// words, the printer's message after them for one aborted (a cancelled
// job's last message is a stray line of its stopped programs).
QString strJobEnded(const JobFacts& job);

// While `job` is printing (processing) on `printer`: what keeps the printer
// from printing it, in words (a jam, an open cover, a printer off line, ...;
// not the reasons a printer shows for a moment on its way, as connecting to
// the device), with the printer's message; "" when nothing does.
QString strPrintingTrouble(const JobFacts& job, const PrinterFacts& printer);
// A job printing for `seconds` with nothing to show for it: said so, with
// the printer's message (a printer switched off is known by no other sign:
// its program retries it, and says why in its message).
QString strPrintingStalled(const JobFacts& job, const PrinterFacts& printer, qint64 seconds);
// Why a job taken has not printed yet, for the question before another copy
// goes: why it waits (strJobWaits), that it is printing and not done yet
// (with its trouble, else the printer's message), or that it waits its turn.
QString strJobNotPrinted(const JobFacts& job, const PrinterFacts& printer);

// Why the server refused a job or its document: `status` the IPP status of
// its answer, `serverText` the server's own text of it, `printer` what the
// server said of the queue afterwards (a queue gone, one rejecting jobs with
// the administrator's reason).
QString strRefusal(int status, const QString& serverText, const PrinterFacts& printer);

} // namespace print
