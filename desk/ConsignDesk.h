#pragma once
// The consignment desk without its window: the reader load and its standing
// checks, the requester check, the title search with its holdings, placing and
// deleting requests and the reader's request list. The window gathers input,
// calls these routines and shows what they leave in the desk's state.
//
// Messages go through intShowMsg (and so through ui::DialogService); the few
// windows the routines open (fine window, arrived copies, keep days) are hooks
// the desk window fills in.

#include "common/ActionTime.h"
#include "common/DBResultSet.h"
#include "common/basDBBatch.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

#include "reader/ReaderContext.h" // g_strCertID, g_dblExceedFine

namespace desk {

enum DeskMode { ModeRequest = 0, ModeLend = 1, ModeReturn = 2 };

// Columns of the desk's reader record.
namespace redr {
enum Column {
    CertId = 0, RedrTypeCode, LendGrd, IdCard, Name, Dept, Sex, VoltFlag, DebtFlag, TotalLendQty, YearLendQty,
    RedrFlag, RedrDelDay, TypeName, ChkValidity, MaxLendQty, MaxDebtAmt, MaxPregQty, CertFlag, BgnDate, EndDate,
    MaxPregDays, ColumnCount // 22
};
}

// Search fields of the request tab, in list order.
enum SearchField { SearchCallNo = 0, SearchTitle = 1, SearchAuthor = 2, SearchPublisher = 3 };

struct ViolationRow {
    QString certId, punishDate, voltCode, propNo, locationF, realFineAmt, fineDate, billNo, frozEndDate,
        voltDealFlag, respWkr, remark;
    // "停借", "罚款", ... for the state.
    QString stateText() const;
};

struct LoanRow {
    QString certId, propNo, lendDate, normRetDate, marcRecNo, barCode, callNo, bookStatCode, location,
        bookLendFlag;
    bool overdue = false;  // due before today
    bool abnormal = false; // the copy's status is not lendable
};

struct ArrivedRow {
    QString callNo, propNo, relegateLocation, arriDate, keepEndDate, marcRecNo;
    QString title, author, publisher;
};

// One location of a title with lendable copies.
struct HoldingRow {
    QString location;
    int lendable = 0;  // copies with the lendable status
    int inLibrary = 0; // of those, on the shelf
    int queued = 0;    // waiting, still valid requests
    bool canApply = false; // a rule applies and the location is of another group
    bool applied = false;  // a request was placed from this row
};

struct TitleRow {
    QString marcRecNo;
    QStringList callNos; // several: a drop-down
    int chosen = 0;      // entry of callNos in force
    QString title, author, publisher;
    bool listed = false;          // locations listed
    QString listedCallNo;         // the call number they were listed for
    // In the order the grid shows them: the first location in the title row,
    // the others below it in the reverse of their code order.
    QVector<HoldingRow> holdings;

    QString callNo() const { return callNos.value(chosen); }
};

struct RequestRow {
    QString callNo, location, relegateDate, endDate, marcRecNo;
    int relegateNo = 0;
    QString title, author, publisher;
};

struct LendDetailRow {
    QString propNo, lendDate, normRetDate;
};

// The reads of the requester check in a batch (addApplicantReads).
struct ApplicantReads {
    LIB_DB_Stmt readers, date, violations, loans;
};

// The rows of a result grouped once by the value of one column: a key's rows
// come without a pass over the whole result per key. The result must outlive it.
class RowsByKey {
public:
    RowsByKey(const DBResultSet& rs, int col);
    // The key's rows in their order, with the result's field names and types.
    DBResultSet rowsOf(const QString& key) const;
    bool contains(const QString& key) const;

private:
    const DBResultSet& m_rs;
    QHash<QString, QVector<int>> m_rows;
};

// The requester check's reads (addApplicantReads), grouped by reader once:
// every requester of a scan or a hand-on is judged on them.
struct ApplicantRows {
    explicit ApplicantRows(const ApplicantReads& at);
    RowsByKey readers, violations, loans;
    QString now; // the server's date
};

// The reads of the loaded reader's standing in a batch (addStandingReads).
struct StandingReads {
    LIB_DB_Stmt reader, loss, violations, loans;
};

// What the reader panel shows.
struct ReaderPanel {
    QString name, sex, dept, certId, typeName, endDate, loans, yearTotal, debt;
};

class ConsignDesk {
public:
    ConsignDesk();
    ConsignDesk(const ConsignDesk&) = delete;
    ConsignDesk& operator=(const ConsignDesk&) = delete;

    // ---- hooks (the window's pop-ups) -------------------------------------
    // The fine window; it leaves the remaining unpaid total in g_dblExceedFine.
    std::function<void()> showFineWindow;
    // The arrived-copies window, modal.
    std::function<void(const QVector<ArrivedRow>&)> showFindList;
    // The keep-days dialog: begin date and the most days; the chosen days, or
    // nothing when the dialog was closed without a choice.
    std::function<std::optional<int>(const QString& beginDate, int maxDays)> askKeepDays;
    // The reader panel changed during a load (a new reader, the violations, the
    // unpaid total, the loans): the window shows it before the load's next
    // message, so that a refusal stands beside the reader it refuses.
    // newReader is true once per load, when another reader's record came in.
    std::function<void(bool newReader)> showPanel;
    // Title, responsibility and publisher of a bibliographic record. Unset,
    // the desk reads the records of a whole list in one query.
    std::function<QStringList(const QString& marcRecNo)> titleTexts;

    // ---- settings -----------------------------------------------------------
    DeskMode mode = ModeRequest;
    int fineLend = 0; // per-user setting: open the fine window at a load

    // ---- reader -----------------------------------------------------------
    // Loads the reader of a card (trimmed, upper case) and tests the standing.
    // 0 accepted, -1 not found, refused or failed.
    int intLoadRedr(const QString& card);
    // Empties the panel (the record and the current reader stay).
    void subClearRedrInfo();

    // A column of the loaded reader's record.
    QString readerValue(int col) const;
    // The card the last load found its reader by.
    const QString& loadedCard() const { return m_strCard; }
    bool readerShown() const { return m_readerShown; }
    const ReaderPanel& panel() const { return m_panel; }
    const QVector<ViolationRow>& violations() const { return m_violations; }
    bool violationsInFront() const { return m_violationsFront; }
    const QVector<LoanRow>& loans() const { return m_loans; }
    const QVector<ArrivedRow>& arrived() const { return m_arrived; }

    // ---- titles and holdings ----------------------------------------------
    // Search by one of the four fields of the request tab.
    int subSearchBook(const QString& text, int field);
    // Search by any index group ("91" call numbers, other codes MARC index groups).
    int subSearchBookByGroup(const QString& text, const QString& group);
    // A search lists its titles a page at a time: it reads the numbers and
    // call numbers of all found titles, but the records of the first page
    // only; the others wait, in the order found, until the list moves past
    // the listed ones.
    static constexpr int kTitlePage = 50;
    // Found titles not listed yet.
    int waitingTitles() const { return int(m_waiting.size()); }
    // Reads the records of the next page of waiting titles and lists them
    // below the others (one round trip): the titles added, 0 when none wait,
    // -1 when the read failed (reported; the listed titles stay).
    int subReadTitlePage();
    // Lists the locations of a title for its call number in force (again when
    // the call number changed since the last listing).
    int subShowHoldings(int titleIndex);
    // Chooses another call number of a title's drop-down.
    void setChosenCallNo(int titleIndex, int entry);
    // Current loans of the title at a location.
    int subShowLendDetail(const QString& callNo, const QString& location, QVector<LendDetailRow>& rows);

    QVector<TitleRow>& titles() { return m_titles; }
    const QVector<TitleRow>& titles() const { return m_titles; }
    QString selectedCallNo() const { return m_selectedCallNo; }

    // ---- requests -------------------------------------------------------------
    // Places a request for a title's call number at one of its listed locations.
    // 0 placed, -1 refused, cancelled or failed.
    int subApplyBook(int titleIndex, int holdingIndex);
    // The same for a call number and a holding row the caller holds.
    int subApplyBook(const QString& callNo, HoldingRow& holding);
    // The reader's waiting requests, newest first.
    int subLoadApplyList(int mark = 0);
    // Deletes a request of the list after the question; 0 deleted, 1 not
    // confirmed, -1 failed or no longer waiting.
    int subDeleteApply(int row);
    int subDeleteApply(const RequestRow& request);

    const QVector<RequestRow>& requests() const { return m_requests; }
    int markedRequestRow() const { return m_markedRequest; }

    // ---- for the lend and return modes (DeskLending) -------------------------
    // A loan made to the loaded reader: on top of its list, counted as the
    // lend procedure counts it (the year's and the total lendings), shown.
    void subLoanMade(const LoanRow& loan);
    // Whether the reader's list shows the loan of copy `barCode`; that loan
    // collected: lent at `lendDate`, due `due`.
    bool blnLoanListed(const QString& barCode) const;
    void subLoanCollected(const QString& barCode, const QString& lendDate, const QString& due);
    // A loan read after it was made, on top of the reader's list.
    void subLoanListed(const LoanRow& loan);
    // The borrower of a returned copy on the panel in place of the loaded
    // reader, without its violations, shown as a new reader.
    void subShowBorrower(const ReaderPanel& panel);
    // The panel's loan count: "count / most".
    void setLoanCount(int count, const QString& maxLend);
    // The panel's unpaid total, shown with the panel's next change.
    void setPanelDebt(const QString& debt) { m_panel.debt = debt; }
    // The panel changed during an action: shown before its next message.
    void panelChanged(bool newReader);

private:
    // A query through the shared scratch (g_strSQL).
    int select(const QString& sql, DBResultSet& rs);
    // The holding row of a location for a copy of `circType` and a reader of
    // `redrType`: -1 no rule applies or failure, 0 own location group, 1
    // another group.
    int intCheckApplyLoca(const QString& location, const QString& circType, const QString& redrType);
    // What placing a request checks, once before the keep days are asked and
    // again under the reader's lock before the request is written. The
    // checks fill in the reader as they found it (the type, the grade and
    // the limits follow it, not the loaded record), the rule and the queue's
    // last number.
    struct PlacingCheck {
        QString certId, callNo, location, circType, titleGrade, today;
        int days = 0; // the keep days chosen (0 before the dialog)
        DBResultSet reader;
        int rule = -1;
        int lastNo = 0;
        QString value(int col) const { return reader.rowCount() > 0 ? reader.text(0, col) : QString(); }
    };
    // The reads of the checks added to a batch, and the checks over their
    // rows: the refusal's message, or "" when they pass. The holding row
    // takes the queue's length and the lendable copies as read.
    struct PlacingReads {
        StandingReads standing;
        LIB_DB_Stmt queueLock, arrived, sameTitle, loans, requests;
        LIB_DB_Stmt queue;    // the queue's last number and its waiting, still valid requests
        LIB_DB_Stmt lendable; // the title's lendable copies at the location
    };
    // The reader's standing comes first (locked, the reader and its card),
    // then the queue `queueLock` holds, then the reader's rows (the group
    // stmt::kQueue from the queue's lock on).
    PlacingReads addPlacingReads(LIB_DB_Batch& batch, const PlacingCheck& check, bool locked,
                                 const QString& queueLock = QString());
    static QString strPlacingRefusal(const PlacingReads& at, PlacingCheck& check, HoldingRow& holding);
    // The placing's checks of the reader and the title, and of the queue
    // and the reader's rows, in their order (see intCheckPlacing): the
    // refusal's message, or "".
    static QString strPlacingReaderRefusal(const PlacingReads& at, PlacingCheck& check);
    static QString strPlacingQueueRefusal(const PlacingReads& at, PlacingCheck& check, HoldingRow& holding);
    // Refreshes the listed holding rows of a queue after a request left it.
    void subQueueLeft(const QString& callNo, const QString& location, int queued);

    void fillPanel();
    // ---- the steps of the reader load ----------------------------------------
    // The record of the card's reader becomes the desk's reader, shown on the panel.
    void takeLoadedReader(const DBResultSet& rs, const QString& card);
    // The message of a card out of date on `today` ("" when in date or not tested).
    QString strOutOfDate(const QString& today) const;
    // The open violations of the reader (their rows as read): the run-out
    // suspensions ended and the reader's count of the rest stored, as calls
    // added to `writes`; the violations that stay open listed.
    void addViolationUpdates(LIB_DB_Batch& writes, const DBResultSet& volt, const QString& today);
    // The reads of the load's second half added to a batch: loans, arrived
    // copies, the request list (request mode) and the records of their titles.
    struct LoadReads {
        LIB_DB_Stmt loans, arrived, requests, texts;
    };
    LoadReads addLoadReads(LIB_DB_Batch& reads, const QString& today);
    // The unpaid fines: the fine window when the setting asks for it, then
    // refused (true, said) at the reader type's most.
    bool refusedForFines();
    // The reader's arrived copies listed, and their window shown.
    void showArrived(const LoadReads& at);
    // Overdue and abnormal loans refuse; the request mode refuses a reader at
    // the loan limit and lists the requests. 0 accepted, -1 refused (said).
    int intJudgeLoans(const LoadReads& at);
    // The panel's lend totals: "year/total".
    void setLendTotals();
    // A loan made: the reader's year and total lend counts grow by one, as the
    // lend procedure counts them.
    void countLend();
    // Adds the query of the records a sub-query names to a batch, when the
    // records are read here (no titleTexts hook; else none added).
    LIB_DB_Stmt addTexts(LIB_DB_Batch& batch, const QString& numbers);
    // The same for a sub-query with parameters $1, $2, ..., as a named
    // prepared statement (planned once per session).
    LIB_DB_Stmt addTexts(LIB_DB_Batch& batch, const QString& name, const QString& numbers,
                         const QList<QVariant>& params);
    // Title, responsibility and publisher of each record: from a batch's
    // record query (`read`, when added), through the hook, or in one query
    // of their own.
    QVector<QStringList> textsOf(const QStringList& marcRecNos, const LIB_DB_Stmt& read = LIB_DB_Stmt());
    // The request list from its query's rows.
    void fillRequests(const DBResultSet& rs, const QVector<QStringList>& texts, int mark);
    // The request list's reads added to a batch, and the list from their rows.
    struct ListReads {
        LIB_DB_Stmt list, texts;
    };
    ListReads addRequestList(LIB_DB_Batch& batch);
    void takeRequestList(const ListReads& at, int mark);
    // Sends an action's writes, which carry its COMMIT, with the request
    // list read again behind it: 0 committed and listed; 1 committed, the
    // list not read (reported, the list emptied); -1 the writes or the
    // commit failed (the pending error kept, the transaction maybe still open).
    int writeThenList(LIB_DB_Batch& writes, int mark);
    // The request list query for the current reader added to a batch, and the
    // sub-query of its records (its parameter $1 the reader).
    static LIB_DB_Stmt addRequestListQuery(LIB_DB_Batch& batch);
    static QString requestRecordsSQL();
    // Lists the titles `sql` finds (its values `params`) for the typed `text`.
    int searchTitles(const QString& sql, const QList<QVariant>& params, const QString& text, bool byCallNo);
    // The record query of the next page of waiting titles added to a batch
    // (see addTexts), and the page moved to the listed titles with the texts
    // of that query's rows: the titles added.
    LIB_DB_Stmt addPageTexts(LIB_DB_Batch& batch);
    int takeTitlePage(const LIB_DB_Stmt& texts);
    // The reads of a call number's holdings added to a batch, and the
    // holdings of a title listed from their rows.
    struct HoldingReads {
        LIB_DB_Stmt items, circ, queues;
    };
    static HoldingReads addHoldingReads(LIB_DB_Batch& batch, const QString& callNo);
    void fillHoldings(TitleRow& title, const HoldingReads& at);

    DBResultSet m_recRedr;
    QString m_strCard;
    bool m_readerShown = false;
    ReaderPanel m_panel;
    QVector<ViolationRow> m_violations;
    bool m_violationsFront = false;
    QVector<LoanRow> m_loans;
    QVector<ArrivedRow> m_arrived;
    QVector<TitleRow> m_titles;
    QVector<TitleRow> m_waiting; // found, with their call numbers, records not read
    QString m_selectedCallNo;
    QVector<RequestRow> m_requests;
    int m_markedRequest = -1;
};

// The statement that holds a request queue (title at a location) for the open
// transaction: one desk at a time renumbers or appends to it. Every writer of
// a queue, in any window, runs it after its other row locks and just before
// it reads the queue. Never held while a dialog waits: ask first, then lock,
// check again, write.
QString strQueueLockSql(const QString& callNo, const QString& location);
// Its lock as an expression of two SQL expressions (literals or parameters).
QString strQueueLockExpr(const QString& callNo, const QString& location);

// The reader panel's word for a reader's sex code ("M", "F", anything else).
QString strSexName(const QString& sex);

// The reader's loans read in a batch, and their rows (due before `now`'s day: overdue).
LIB_DB_Stmt addLoans(LIB_DB_Batch& batch, const QString& certId);
void takeLoans(const LIB_DB_Stmt& loans, const QString& now, QVector<LoanRow>& rows);

// Copies the reader type's name and limits from the reader-type cache into a
// reader record (empty when the type is not in the cache).
void subMergeRedrType(DBResultSet& record);

// A requester the requester check found fit to borrow, as the check read it:
// the lending to it is judged by its type and grade, and said by its name.
struct Applicant {
    QString certId, name, grade, redrType;
};
// The requester of a reader record the check filled (nothing when it holds no row).
std::optional<Applicant> applicantOf(const DBResultSet& record);

// The silent requester check into a reader record of the caller's own: 0
// fit to borrow, -1 not, -2 the check failed (reported; the caller stops
// rather than pass the requester over). Shows no message for an unfit
// requester; leaves no transaction open.
int intCheckApplicant(const QString& certId, DBResultSet& record);
// The reads of the requester check for every requester `who` names (a query
// of reader numbers), added to a batch that runs in a transaction: the reader
// rows with their valid cards and the open violations in reader-number order
// (read, not locked), the server's date and the loans. Several requesters
// cost one round trip. With a name, `who` may use parameters $1, $2, ...
// (`params`) and the reads go as prepared statements of that name's family,
// planned once per session: one name, one text of `who`. `locked` locks the
// readers and their valid cards (a lending's check of its requester, the
// reader's first lock in its transaction).
ApplicantReads addApplicantReads(LIB_DB_Batch& batch, const QString& who, const QString& name = QString(),
                                 const QList<QVariant>& params = {}, bool locked = false);
// The requester check of one of them on those reads, its tests in their
// order, into a reader record: 0 fit, -1 not.
int intJudgeApplicant(const ApplicantReads& at, const QString& certId, DBResultSet& record);
int intJudgeApplicant(const ApplicantRows& rows, const QString& certId, DBResultSet& record);
// The same check: the requester when fit, nothing when not. The find desk
// and the hand-on pass it to the lending they try.
std::optional<Applicant> judgeApplicant(const ApplicantReads& at, const QString& certId);
std::optional<Applicant> judgeApplicant(const ApplicantRows& rows, const QString& certId);
// The reads of the loaded reader's standing, added to a batch inside a
// lending's or a placing's transaction: the reader with the card it was
// loaded by (both locked, the reader first, unless `locked` is false), the
// card's loss, the reader's open violations and loans. Named prepared
// statements.
StandingReads addStandingReads(LIB_DB_Batch& batch, const QString& certId, const QString& card,
                               bool locked = true);
// What the reader load would refuse the reader for on those reads, in the
// load's order, as a message code with its words; "" when the reader still
// passes. `today` is the server's date. `record` (when given) takes the
// reader as read, with its type's name and limits (no row when it is gone).
QString strStandingRefusal(const StandingReads& at, const QString& today, DBResultSet* record = nullptr);
// The state a violation has once the load has ended its run-out suspension:
// a suspension ("1") whose end date lies before today ends ("0"); a fine
// and suspension ("3") keeps its fine ("2").
QString strVoltStateNow(const QString& dealFlag, const QString& frozEndDate, const QString& today);
// The rows of a result whose column `col` holds `key`, in their order, with
// the result's field names and types.
DBResultSet rowsOf(const DBResultSet& rs, int col, const QString& key);
// The rows whose column `col` holds a value `keep` accepts.
DBResultSet rowsOf(const DBResultSet& rs, int col, const std::function<bool(const QString&)>& keep);

} // namespace desk
