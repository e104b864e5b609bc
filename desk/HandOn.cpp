#include "desk/HandOn.h"

#include "common/basDB.h"
#include "common/basEnv.h"
#include "desk/DeskFailure.h"

namespace desk {

namespace {

// Each hand-on attempt runs from this savepoint of the return's transaction.
const QString kHandOnSavepoint = QStringLiteral("hand_on");

} // namespace

HandOn::HandOn(LIB_DB_Trans& returning, const HandOnCopy& copy, const DBResultSet& candidates,
               const ApplicantReads& checks, PassedOver& passedOver)
    : m_returning(returning), m_copy(copy), m_candidates(candidates), m_checks(checks), m_rows(m_checks),
      m_passedOver(passedOver) {}

HandOnResult HandOn::offer(LIB_DB_Batch& writes) {
    while (m_next < m_candidates.rowCount()) {
        const int i = m_next++;
        const std::optional<Applicant> fit = judgeApplicant(m_rows, m_candidates.text(i, 0));
        if (!fit) continue;
        const HandOnResult tried = lendTo(Requester{*fit, m_candidates.text(i, 2)}, writes);
        if (tried != HandOnResult::PassOver) return tried;
    }
    return HandOnResult::Nobody;
}

HandOnResult HandOn::lendTo(Requester r, LIB_DB_Batch& writes) {
    m_tried = r;
    // The copy's reads follow the return's writes: they came with its
    // closing, for every requester queued, and an attempt writes from its
    // savepoint; only when they failed there does each attempt read its own.
    const bool readAhead = m_copy.facts.has_value();
    LendFacts f;
    LIB_DB_Stmt waiting = m_copy.queue;
    if (readAhead) {
        f = takeLendFacts(*m_copy.facts, r.who.certId);
    } else if (const std::optional<HandOnResult> ended = readLocked(r, f, waiting)) {
        return *ended;
    }
    if (!f.haveCopy) return HandOnResult::Stop;
    // The requester as checked: its type and grade rule the checks.
    const Applicant& who = r.who;
    const LendJudgement j = judgeLending(f, who.certId, who.grade, who.redrType);
    if (j.refusal) return j.refusal.about == LendRefusal::About::Copy ? HandOnResult::Stop : HandOnResult::PassOver;
    // The request must still wait in the queue, now locked.
    const DBResultSet request = rowsOf(waiting.rows(), 0, who.certId);
    if (request.rowCount() < 1) return HandOnResult::PassOver;
    // The due date and the found copy's keep end date from the return's time.
    const QString today = m_copy.now.left(10);
    const QString due = strDueUnderRule(j.rule, f.copy.location, m_copy.now);
    if (due.isEmpty()) return HandOnResult::Stop;
    const QString keepEnd = strFoundKeepEnd(j.rule, today, nullptr);
    if (keepEnd.isEmpty()) return HandOnResult::Stop;

    // The lending, the found copy and the request taken out, for the return
    // to send with its commit.
    const LendingWrite w{who.certId, f.copy.propNo,   f.copy.callNo,     due,   m_copy.attachment,
                         varGetSysInfo(4).toString(), j.rule, f.copy.location, request.text(0, 1),
                         today,      r.pickUp,        keepEnd};
    LIB_DB_Group lending(writes, stmt::kWrites);
    if (readAhead) writes.savepoint(kHandOnSavepoint);
    addLoanCall(writes, w, true);
    addFoundCopy(writes, w, QVariant());
    addRequestTakenOut(writes, w, m_copy.borrower);
    return HandOnResult::Ready;
}

std::optional<HandOnResult> HandOn::readLocked(Requester& r, LendFacts& f, LIB_DB_Stmt& waiting) {
    // A requester's attempt that fails is undone back to the savepoint: the
    // return stands and the next requester is tried. The reader, read again
    // with what its standing rests on, the copy and the loans locked, then
    // the queue held.
    const QString certId = r.who.certId;
    LIB_DB_Batch locked;
    locked.standWhole(); // a failure returns to the attempt's savepoint
    locked.savepoint(kHandOnSavepoint);
    const ApplicantReads checks = addApplicantReads(locked, QStringLiteral("SELECT $1::text"),
                                                    QStringLiteral("desk_lend_requester"), {certId}, true);
    const LendFactReads facts = addLockedLendFacts(locked, m_copy.propNo, certId);
    waiting = addQueueHold(locked, certId, m_copy.callNo, m_copy.location);
    if (locked.run() != 0) return lendingFailed(locked.failure());
    const std::optional<Applicant> now = judgeApplicant(checks, certId);
    if (!now) return HandOnResult::PassOver;
    r.who = *now;
    f = takeLendFacts(facts, certId);
    return std::nullopt;
}

HandOnResult HandOn::lendingFailed(const LIB_DB_Failure& failure) {
    const AfterFailure next = afterFailure(failureScope(failure), true);
    if (next == AfterFailure::UndoAll) return HandOnResult::Undone;
    LIB_ClearDBError();
    if (m_returning.rollbackTo(kHandOnSavepoint) != 0) return HandOnResult::Undone;
    const bool passOver = next == AfterFailure::PassOver;
    const bool logged =
        LIB_WriteLogKeepingError(
            QStringLiteral("流通委托"),
            (passOver ? QStringLiteral("还书转借：借给委托读者%1失败，已跳过该读者（财产号%2）：%3")
                      : QStringLiteral("还书转借：借给委托读者%1失败，该书不再转借（财产号%2）：%3"))
                .arg(m_tried.who.certId, m_copy.propNo, failure.text)) == 0;
    if (passOver)
        m_passedOver.note(failure, logged);
    else
        m_passedOver.stopped(failure);
    return passOver ? HandOnResult::PassOver : HandOnResult::Stop;
}

} // namespace desk
