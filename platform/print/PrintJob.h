#pragma once
// A print to a printer queue of the system, handed over by the program.
//
// The toolkit's own submission (ending the painter on a QPrinter of a queue)
// waits on the print server with no bound of ours and drops its answer. So
// for a queue the pages are painted into a PDF of the program's own
// (PrintTarget: the printer's page layout, resolution, title and page
// ranges; no print system call), and the program submits that PDF itself on
// a thread of its own (JobSubmission), over its own bounded connection
// (CupsConnection), with the job's settings the toolkit would pass: the
// paper, copies, collation, sides, colour mode and the print dialog's
// options. The submission's answer, and one look at the job on the same
// connection, tell whether the queue took the job, holds it or refused it;
// the job is then followed off the window's thread, and what becomes of it
// later is told as news (JobNews.h).
// A hand-over that ends short (given up, or the server silent on it) ends
// the job it made on a fresh connection once the server answers there, and
// what became of the job is what the server then says of it. Jobs that may
// still wait, and jobs the program could not end, are kept (JobBook.h) and
// looked at before the next job of the same window goes to that server. A
// printer that writes a PDF file is painted on directly, as before.
//
//   print::PrintTarget out(printer);
//   QPainter p(&out.device()); ... p.end();
//   const print::JobOutcome o = out.finish(wait); // wait: how the window's thread waits

#include "platform/print/PrintServer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPrinter;

namespace print {

struct JobOutcome {
    enum class Kind {
        NotAsked, // no queue of the print system (a file, no print system)
        Accepted, // the queue took the job
        Waiting,  // taken, but held: the queue or the printer is stopped, or the job is held
        Refused,  // not taken, or cancelled or aborted by the print system
        Unsure,   // the hand-over ended short and the server did not answer for the job afterwards
        // The hand-over ended short (given up, or the server silent on it) and the job was ended:
        Cancelled, // no job made, or the job cancelled before the print system began printing it (or
                   // given up before its document was whole: it never prints)
        Stopped,   // the job cancelled while the print system printed it: part of it may be out
        Printed,   // the job printed whole before it could be cancelled
        Withheld   // not sent: the worker chose so, an earlier job of the window still waiting
    };
    Kind kind = Kind::NotAsked;
    int jobId = 0;  // the print system's number of the job (0: none seen)
    QString reason; // Refused: why; Waiting: why the job waits (the print system's words);
                    // Unsure to Printed: what ended the hand-over short, as its waiter says it
                    // (sayEndedShort)
    bool gaveUp = false; // Unsure to Printed: the worker gave the print up (else the server was silent)
};

// The longest the window's thread waits for a submission without word from
// the server (JobSubmission::quietMs): the connection's bound and four
// answers' (the job made, its document, its state, the queue's), each with
// the client library's own second, and room for a busy machine. A
// submission that goes on is never silent that long: at most an answer it
// waits for (its document's bytes leaving this machine are word from the
// server), then, where it ended short, a fresh connection and its first
// answer.
constexpr int kSubmitBoundMs = kConnectMs + 4 * (int(kAnswerSeconds * 1000) + 1000) + 3000;
// A job the queue took whole is looked at once as its document's answer
// came (held, its printer stopped, ended: said as the print's outcome), and
// the window is let go; it is then followed on the submission's thread
// until it printed, ended or was kept kKeptJobMs (JobBook.h), its state asked
// every kFollowBeatMs, and what becomes of it told (JobNews.h): that it
// waits, that it ended without printing, that it is printing with trouble
// (a jam, a printer off line) or with no change for kStallMs (a printer
// switched off is retried by its program, which says so only in its
// message; a program that never ends), and, where one of those was told,
// that it printed after all. At most kFollowers jobs are followed at a
// time; the others are looked at by the next print to their server.
constexpr int kFollowBeatMs = 500;
constexpr int kStallMs = 15000;
constexpr int kFollowers = 16;
// How slow a line between this machine and the print server may be (a
// tunnel, a proxy, a server that reads slowly into a large buffer): the
// answer to a document's end is awaited past the server's silence, while
// the server says on a connection of its own that the job still waits for
// its document, as long as the document's bytes take at this rate.
constexpr qint64 kSlowestLineBytesPerSecond = 8000;
// How long the window's thread waits, once the worker gave a submission up,
// for it to end, counted from the later of the give-up and the server's last
// word: the answer the submission waits for meanwhile, then a fresh
// connection and its first answer, where the job made is ended.
constexpr int kStopBoundMs = kConnectMs + 2 * (int(kAnswerSeconds * 1000) + 1000) + 3000;
// How long an ended-short submission whose job's number never came looks
// for the job on the queue (its request may reach the server late).
constexpr int kLateJobMs = 3000;

// Whether `printer` writes a file (a PDF file) rather than to a queue of the
// print system: no print server takes part then.
bool printsToFile(const QPrinter& printer);

// Whether `printer` has somewhere to print: a queue of the print system, or
// a file named (the print dialog's print to a file). A printer made where
// the print system has no printer set up has neither; strNoPrinter says so,
// or, where the print server was last found down (lastAnswer), says that.
bool hasPrinter(const QPrinter& printer);
QString strNoPrinter();

// A PDF handed to a queue on a thread of its own, started at once. The
// thread is never waited for when the object goes: it ends within its
// bounds by itself, closes its connections and the document, and what it
// answers then is dropped. Before the job is made the jobs kept from
// earlier prints to the server are looked at (JobBook.h): those left
// without their document are cancelled, and while one of the same window
// (or one whose fate was not known) still waits, the submission asks
// (asks()). A job the queue took whole is looked at once: the answer is
// Waiting, with why, when it is held or its printer stopped, and Refused
// when it ended without printing; then the answer is given and the job
// followed on (kFollowBeatMs), the object's end stopping nothing of that.
// A submission given up (giveUp,
// or the object gone) stops at its next step (the job made, each block of
// its document, its end, the wait for the document's answer): before the
// job is made it makes none; a job only being followed is left as it is. A
// hand-over that ended short (given up, or a request the server did not
// answer) ends the job on a fresh connection: it finds the job by its mark
// on the queue when its number never came, cancels it and asks its state
// afterwards; the answer says what became of it (Cancelled, Stopped,
// Printed), or Unsure when the server did not answer there (Cancelled when
// the print was given up before its document was whole: that job never
// prints). A job the server did not answer for there is kept, to be ended
// at the next print to the server.
// A job of the same window, or one the program could not end, that still
// waits on a queue of the server as the next job of the window is to go.
struct EarlierJob {
    int id = 0;
    QString queue;
    QString why;         // why it waits, in words
    bool unsure = false; // of a hand-over the program could not end (its fate was not known)
};

class JobSubmission {
public:
    struct Job;
    explicit JobSubmission(std::unique_ptr<Job> job);
    ~JobSubmission();
    JobSubmission(const JobSubmission&) = delete;
    JobSubmission& operator=(const JobSubmission&) = delete;

    // Waits at most `ms` for the answer; true once it is there. Returns
    // early (false) when the submission asks (asks()).
    bool wait(int ms);
    // Before its job is made, a submission that found jobs of the same
    // window (or jobs the program could not end) still waiting on the queue
    // asks whether to send it: earlier() says which, send() answers (false:
    // nothing is sent, the outcome Withheld).
    bool asks() const;
    std::vector<EarlierJob> earlier() const;
    void send(bool go);
    // Jobs the program could not end earlier, found without their document
    // and cancelled before this one went (as the log says them).
    QStringList endedEarlier() const;
    // The job is not wanted any more: it is stopped wherever it still can
    // be; wait then waits for the answer that says how far it went. A job
    // the queue took whole and that is only being followed is left as it is.
    void giveUp();
    bool givenUp() const;
    // The answer (once wait returned true): Unsure when the server stopped
    // answering (its reason then empty: the waiter says how long it waited).
    JobOutcome outcome() const;
    // How long the server has not been heard from (an answer, a block of the
    // document taken or its bytes leaving this machine): a large document on
    // a slow line is no silent server.
    qint64 quietMs() const;
    // Whether the queue took the job whole and it is being looked at.
    bool following() const;
    // The job's number once the server gave it (0 before).
    int jobId() const;
    // The server and the queue the job goes to, as messages name them.
    QString serverName() const;
    const QString& queue() const { return queue_; }

    struct State;

private:
    std::shared_ptr<State> state_;
    QString server_, queue_;
};

// How the window's thread waits for a submission (common/basPrint.h
// awaitPrintJob paints the windows and shows a note meanwhile); an empty
// one waits blocking, within kSubmitBoundMs.
using JobWait = std::function<JobOutcome(JobSubmission& job)>;

// The blocking wait: the outcome, or Unsure once the server was not heard
// from for `boundMs` (the job then given up); said as sayEndedShort says it.
// A submission that asks is answered with its job sent.
JobOutcome waitForJob(JobSubmission& job, int boundMs);

// The words of a server that did not answer in time: how long it was waited
// for, and whether the worker gave the wait up.
QString strServerSilent(const QString& server, qint64 seconds, bool gaveUp);

// A hand-over that ended short as its waiter says it (JobOutcome::reason and
// gaveUp; other outcomes as they are): the worker's give-up after `seconds`
// ("您在等了 n 秒后取消了打印"), and the server's silence only where the
// server did not answer (an Unsure after the give-up, or an end that was no
// give-up).
void sayEndedShort(JobOutcome& outcome, const QString& server, qint64 seconds, bool gaveUp);

class PrintTarget {
public:
    // Before the painter begins.
    explicit PrintTarget(QPrinter& printer);
    ~PrintTarget();
    PrintTarget(const PrintTarget&) = delete;
    PrintTarget& operator=(const PrintTarget&) = delete;

    // What the pages are painted on: the printer itself when it writes a
    // file (or the program has no print system of its own to hand a job
    // to), else the PDF of the job.
    QPagedPaintDevice& device();
    // Whether the pages go to a queue through the program (after finish:
    // whether they were handed over).
    bool toQueue() const { return pdf_ != nullptr; }
    // After the painter ended on device(): for a queue, the PDF submitted
    // and waited for with `wait`; NotAsked for a file. A PDF that could not
    // be made is Refused with the reason. Never call it for a print stopped
    // before its end: nothing is sent then.
    JobOutcome finish(const JobWait& wait);
    // The queue ("" for a file).
    const QString& queue() const { return queue_; }

    struct Pdf;

private:
    QPrinter& printer_;
    std::unique_ptr<Pdf> pdf_;
    QString queue_;
};

// The outcome in words for the worker and the log: "" for a job taken.
QString strOutcomeText(const JobOutcome& outcome, const QString& queue);

} // namespace print
