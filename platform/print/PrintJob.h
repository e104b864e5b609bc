#pragma once
// What became of a print sent to a printer queue of the system. Ending the
// painter on a printer (QPainter::end) does not tell: the toolkit hands the
// document to the print system and drops its answer. A JobWatch made before
// the painter begins notes the queue's jobs; asked after the painter ended,
// it asks the print system whether a job was taken, its number and state, or
// why the submission failed.
//
//   print::JobWatch watch(printer);
//   QPainter p(&printer); ... p.end();
//   const print::JobOutcome o = watch.outcome();

#include <QString>
#include <QVariant>

class QPrinter;

namespace print {

struct JobOutcome {
    enum class Kind {
        NotAsked, // no queue of the print system (a file, no print system)
        Accepted, // the queue took the job
        Waiting,  // taken, but held: the queue or the printer is stopped, or the job is held
        Refused   // not taken, or cancelled or aborted by the print system
    };
    Kind kind = Kind::NotAsked;
    int jobId = 0;  // the print system's number of the job (0: none seen)
    QString reason; // Refused: why; Waiting: why the job waits (the print system's words)
};

// The print system as the program asks it: the system's CUPS when the
// program is built with it, else none.
class PrintSystem {
public:
    virtual ~PrintSystem() = default;
    // Whether there is a print system to ask.
    virtual bool present() const = 0;
    // A mark of the jobs `queue` holds now, before a job is sent.
    virtual QVariant mark(const QString& queue) = 0;
    // What became of the job titled `title` sent to `queue` since `mark`,
    // asked right after it was sent.
    virtual JobOutcome outcome(const QString& queue, const QString& title, const QVariant& mark) = 0;
};

// The print system asked.
PrintSystem& printSystem();

// Whether `printer` writes a file (a PDF file) rather than to a queue of the
// print system: no print server takes part then.
bool printsToFile(const QPrinter& printer);

class JobWatch {
public:
    // Before the painter begins on `printer`.
    explicit JobWatch(const QPrinter& printer);
    // After the painter ended.
    JobOutcome outcome() const;
    // The queue watched ("" when none).
    const QString& queue() const { return queue_; }

private:
    QString queue_, title_;
    QVariant mark_;
};

// The outcome in words for the worker and the log: "" for a job taken.
QString strOutcomeText(const JobOutcome& outcome, const QString& queue);

} // namespace print
