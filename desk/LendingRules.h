#pragma once
// The rules of a lending, apart from the actions that lend: the facts a
// lending reads (the copy, its loan, the free copies on the shelf, the
// reader's reserved arrivals and loans), the checks it judges them by in
// their order, the dates it gives and the writes it sends. Three actions use
// them, each with its own transaction and answer: the desk's lending
// (DeskLending::subLendBook), the find desk's lending (FindLending) and the
// hand-on of a returned copy inside the return's transaction (HandOn).

#include "common/basDBBatch.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace desk {

// A window that lends: the attachment dialog shows and sets its attachment text.
class LendingWindow {
public:
    virtual ~LendingWindow() = default;
    virtual QString strAttachment() const = 0;
    virtual void setStrAttachment(const QString& text) = 0;
};

// The copy row of a lending: item joined to its title.
struct LendCopy {
    QString propNo, marcRecNo, location, callNo, barCode, bookStatCode, bookLendFlag, attachment, titleGrade,
        circType, price, inDate;
};

// The reads a lending judges on (addLendFacts).
struct LendFactReads {
    LIB_DB_Stmt copy, borrower, arrivals, loans, shelf;
};

// What those reads found for one reader.
struct LendFacts {
    LendCopy copy;
    bool haveCopy = false;
    QString group;    // location group of the copy's location
    QString now;      // the server's date and time
    QString borrower; // of the copy's loan, when flagged on loan
    bool haveLoan = false;
    QVector<QStringList> arrivals; // the reader's waiting reserved arrivals (prop_no, call_no_f)
    DBResultSet loans;             // the reader's loans: cert_id, location, circ_type, call_no
    int shelf = 0;
};

// The reads a lending judges on, added as prepared statements of the family
// `prefix`: the copy (whose column `key` of item holds `code`, $1) with its
// loan and the free copies on the shelf, and the reserved arrivals and loans
// of the readers that `whose` names (a condition on a reader number, "= $1"
// or an IN of a sub-query) with `readerParams` (the group stmt::kRequester).
// `locked` locks the copy and the loans (their readers locked before).
LendFactReads addLendFacts(LIB_DB_Batch& batch, const QString& key, const QString& code, bool locked,
                           const QString& prefix, const QString& whose, const QList<QVariant>& readerParams);
// The reads of a lending to the one reader `certId`: first, unlocked, of the
// copy of bar code `barCode` (judged before the worker's questions), then
// locked, of the copy `propNo` (the reader locked before).
LendFactReads addFirstLendFacts(LIB_DB_Batch& batch, const QString& barCode, const QString& certId);
LendFactReads addLockedLendFacts(LIB_DB_Batch& batch, const QString& propNo, const QString& certId);
// The lending's time (addActionTime), taken first among its locked reads:
// never before the last return of the copy `propNo`, the row its loan follows.
LIB_DB_Stmt addLendingTime(LIB_DB_Batch& batch, const QString& propNo);
// The facts of reader `certId` from those reads.
LendFacts takeLendFacts(const LendFactReads& at, const QString& certId);
// The requester's own waiting request, still valid on the action's day, read
// with the queue held (the queue's lock the group stmt::kQueue, the request
// stmt::kRequester) at the copy's stored location: cert_id, relegate_no.
LIB_DB_Stmt addQueueHold(LIB_DB_Batch& batch, const QString& certId, const QString& callNo,
                         const QString& storedLoc);

// What a check refuses, and what about: the reader (the next requester may
// still have the copy) or the copy (nobody can have it now).
struct LendRefusal {
    enum class About { Nothing, Reader, Copy };
    About about = About::Nothing;
    QString message; // what the desk shows ("" none)
    explicit operator bool() const { return about != About::Nothing; }
    static LendRefusal reader(const QString& message = QString()) { return {About::Reader, message}; }
    static LendRefusal copy(const QString& message) { return {About::Copy, message}; }
};

// The checks of a lending in their order, on its facts: a refusal, or none
// with the rule in force and whether the copy is the reader's reserved one.
struct LendJudgement {
    LendRefusal refusal;
    int rule = -1;
    bool reservedOk = false;
};
LendJudgement judgeLending(const LendFacts& f, const QString& certId, const QString& grade,
                           const QString& redrType);

// The due date of a loan under a cached rule, lent `now` at a copy's
// location; "" when it would lie past the calendar's end: `refusal` then
// takes the message, ended by `ending`.
QString strDueUnderRule(int rule, const QString& location, const QString& now, QString* refusal = nullptr,
                        const QString& ending = QStringLiteral("不能借出"));
// The keep end date of a copy found `today` under the rule; "" when it would
// lie past the calendar's end: `refusal` then takes the message.
QString strFoundKeepEnd(int rule, const QString& today, QString* refusal);

// The writes of a lending: the loan procedure's call of the desk and the find
// desk (`handOn` false) or of the hand-on, with the found copy's writes when
// it serves a request. The values the writes take.
struct LendingWrite {
    QString certId, propNo, callNo, due, attachment, worker;
    int rule = -1;
    QString storedLoc, queueNo;     // the request's queue, closed up behind it
    QString today, pickUp, keepEnd; // the found copy's row
};
void addLoanCall(LIB_DB_Batch& writes, const LendingWrite& w, bool handOn);
// The found copy's row (`placed`: the request's date, none for the hand-on)
// and the copy held for its reader.
void addFoundCopy(LIB_DB_Batch& writes, const LendingWrite& w, const QVariant& placed);
// The find desk serves the request; the queue closes up behind it.
void addRequestServed(LIB_DB_Batch& writes, const LendingWrite& w);
// The hand-on takes the request out, the queue closes up behind it (checked
// there, not at the commit where it would undo the return with it), and the
// return's row of the copy (`borrower`'s) is lent on.
void addRequestTakenOut(LIB_DB_Batch& writes, const LendingWrite& w, const QString& borrower);
// The worker's workload call of a lending.
QString strLendWorkload();

// The refusal of a copy held for a consignment (its found row handles it).
QString strHeldForConsignment();
// The rule of a rule number in the rule cache, or -1; a column of a cached rule.
int intRuleByNo(const QString& ruleNo);
QString strRuleText(int rule, int col);
// The location group of the desk.
QString strDeskGroupCode();
// The names of a comma list of desk locations, joined by ",".
QString strDeskNames(QString list);
// A copy whose price calls for the notice of a valuable copy.
bool blnPriceCallsForNotice(const QString& price);
// The attachment dialog and the notice of a valuable copy, with nothing
// locked: the window takes the copy's attachment text first.
void subAskAboutCopy(LendingWindow& window, const std::function<void(LendingWindow&)>& showAttachment,
                     const LendCopy& copy);

// The requesters of one round of attempts (the hand-on, the find desk's
// scan) passed over for a database failure of their own: how many, whether
// the day's log took each of them, and the first one's failure; and the
// failure that ended the round, when it waits for its report too (the
// hand-on's, inside the return's transaction). Both reported once nothing is
// locked any more.
class PassedOver {
public:
    void begin() {
        first_ = LIB_DB_Failure();
        stop_ = LIB_DB_Failure();
        count_ = 0;
        allLogged_ = true;
    }
    void note(const LIB_DB_Failure& failure, bool logged) {
        if (count_++ == 0) first_ = failure;
        allLogged_ = allLogged_ && logged;
    }
    void stopped(const LIB_DB_Failure& failure) { stop_ = failure; }
    int count() const { return count_; }
    bool allLogged() const { return allLogged_; }
    // The first one's failure, then the one that ended the round, reported (once).
    void report();

private:
    LIB_DB_Failure first_, stop_;
    int count_ = 0;
    bool allLogged_ = true;
};

} // namespace desk
