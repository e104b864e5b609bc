#pragma once
// The arrival notices without their window: the found copies of a location
// (the copy's own location) whose notice date lies in a range and that wait
// for their readers, and one mail per copy through the SMTP server of the
// mail options.
//
// The sender is the library's own mailbox with the library's name; a copy
// to the own mailbox, when asked for, is a mail of its own to that mailbox
// alone. A reader without a usable address gets nothing, is not counted and
// is written to the daily log. A server that cannot be used ends the run at
// once with a message naming it. The mails of one run share one connection
// to the server (mail::Session).

#include "common/basMarc.h"
#include "platform/mail/SmtpSender.h"

#include <QString>
#include <QVector>

#include <functional>

namespace consign {

struct NoticeRow {
    QString email, marcRecNo, certId;
};

struct NoticeRun {
    int found = 0;        // rows selected
    int tried = 0;        // rows the run came to (sent, refused or without an address)
    int sent = 0;         // notices the server took
    int unknown = 0;      // notices sent whole whose answer never came: the server may have them
    bool stopped = false; // the server could not be used
    bool halted = false;  // the worker stopped the run between two notices
    QString stopReason;
    QHash<QString, MarcRecord> records; // the titles' records, read before the first notice
};

// How much a run's preparation reads per query: entries while its rows are
// selected, titles while their records are read.
struct NoticeParts {
    int rows = 2000;
    int titles = 1000;
};
extern NoticeParts g_noticeParts;

// The rows of a run, in the order of the found copies' entries; 0, or -1
// after the error report. The entries in the range are listed first, then
// their rows are read a part at a time (one query each); `between` is told
// after each part but the last (entries read, entries in all) and stops the
// selection by answering false (1 is returned, `rows` holding the rows read).
int intSelectNotices(const QString& location, const QString& beginDate, const QString& endDate,
                     QVector<NoticeRow>& rows, const std::function<bool(int done, int total)>& between = {});

// The mail of one notice to `address` (subject, body and sender as the
// options and the record give them); the record comes from run.records when
// the run read it there.
mail::Message composeNotice(const QString& address, const QString& marcRecNo, const QString& today,
                            const NoticeRun& run);

// Sends one notice through the run's session; 0 when the reader's mail went
// out, -1 when not, 1 when it went out whole but the server's answer never
// came (it may have it; written to the daily log, never sent again).
int intSendMail(mail::Session& session, const QString& address, const QString& marcRecNo, const QString& certId,
                const QString& today, NoticeRun& run);

// What the window does while a run prepares and sends: start before the
// selection; preparing after each part of the rows selected and of their
// titles' records read (what is read, how much of it, in all; false stops the
// run before its first notice); begin before the first notice (not called
// when nothing was selected); step after each row with the rows done and the
// notices sent so far (false stops the run before the next notice); end
// before the closing message (also after a run stopped in its preparation).
class NoticeProgress {
public:
    virtual ~NoticeProgress() = default;
    virtual void start() {}
    virtual bool preparing(const QString& what, int done, int total) {
        Q_UNUSED(what);
        Q_UNUSED(done);
        Q_UNUSED(total);
        return true;
    }
    virtual void begin(int total) = 0;
    virtual bool step(int done, int sent) = 0;
    virtual void end() = 0;
};

// Selects, sends and shows the count message ("共有符合条件的读者" n
// "个，发送成功" m "个。"); notices whose fate is unknown are said on a line of
// their own, and a run the worker stopped adds how many were not come to; one
// stopped while its rows were selected says only that nothing was sent. 0
// when the run reached that message, -1 when the selection failed (reported;
// nothing sent).
int intSendNotices(const QString& location, const QString& beginDate, const QString& endDate, NoticeRun& run,
                   NoticeProgress* progress = nullptr);

// The sender in force (mail::Session::send; tests may replace it).
extern std::function<mail::SendResult(mail::Session&, const mail::Message&)> g_sendMail;

} // namespace consign
