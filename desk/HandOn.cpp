#include "desk/HandOn.h"

#include "common/basDB.h"
#include "common/basEnv.h"
#include "desk/DeskFailure.h"

namespace desk {

namespace {

// Each hand-on attempt runs from this savepoint of the return's transaction.
const QString kHandOnSavepoint = QStringLiteral("hand_on");

} // namespace

HandOn::HandOn(ConsignDesk& desk, LIB_DB_Trans& returning, const HandOnCopy& copy, const DBResultSet& candidates,
               const ApplicantReads& checks, PassedOver& passedOver)
    : m_desk(desk), m_returning(returning), m_copy(copy), m_candidates(candidates), m_checks(checks),
      m_rows(m_checks), m_passedOver(passedOver) {}

HandOnResult HandOn::offer(LIB_DB_Batch& writes) {
    while (m_next < m_candidates.rowCount()) {
        const int i = m_next++;
        if (m_desk.intJudgeApplicant(m_rows, m_candidates.text(i, 0)) != 0) continue;
        const HandOnResult tried = lendTo(Requester{m_candidates.text(i, 0), m_candidates.text(i, 2)}, writes);
        if (tried != HandOnResult::PassOver) return tried;
    }
    return HandOnResult::Nobody;
}

HandOnResult HandOn::lendTo(const Requester& who, LIB_DB_Batch& writes) {
    m_tried = who;
    // The requester just checked: its type and grade rule the checks.
    QString grade = m_desk.readerValue(redr::LendGrd), redrType = m_desk.readerValue(redr::RedrTypeCode);
    // The copy's reads follow the return's writes: they came with its
    // closing, for every requester queued, and an attempt writes from its
    // savepoint; only when they failed there does each attempt read its own.
    const bool readAhead = m_copy.facts.has_value();
    LendFacts f;
    LIB_DB_Stmt waiting = m_copy.queue;
    if (readAhead) {
        f = takeLendFacts(*m_copy.facts, who.certId);
    } else if (const std::optional<HandOnResult> ended = readLocked(who, f, waiting, grade, redrType)) {
        return *ended;
    }
    if (!f.haveCopy) return HandOnResult::Stop;
    const LendJudgement j = judgeLending(f, who.certId, grade, redrType);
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
                         today,      who.pickUp,      keepEnd};
    LIB_DB_Group lending(writes, stmt::kWrites);
    if (readAhead) writes.savepoint(kHandOnSavepoint);
    addLoanCall(writes, w, true);
    addFoundCopy(writes, w, QVariant());
    addRequestTakenOut(writes, w, m_copy.borrower);
    return HandOnResult::Ready;
}

std::optional<HandOnResult> HandOn::readLocked(const Requester& who, LendFacts& f, LIB_DB_Stmt& waiting,
                                               QString& grade, QString& redrType) {
    // A requester's attempt that fails is undone back to the savepoint: the
    // return stands and the next requester is tried. The reader, read again
    // with what its standing rests on, the copy and the loans locked, then
    // the queue held.
    LIB_DB_Batch locked;
    locked.savepoint(kHandOnSavepoint);
    const ApplicantReads requester = addApplicantReads(locked, QStringLiteral("SELECT $1::text"),
                                                       QStringLiteral("desk_lend_requester"), {who.certId}, true);
    const LendFactReads facts = addLockedLendFacts(locked, m_copy.propNo, who.certId);
    waiting = addQueueHold(locked, who.certId, m_copy.callNo, m_copy.location);
    if (m_desk.run(locked) != 0) return lendingFailed(locked.failure());
    if (m_desk.intJudgeApplicant(requester, who.certId) != 0) return HandOnResult::PassOver;
    grade = m_desk.readerRecord().text(0, redr::LendGrd);
    redrType = m_desk.readerRecord().text(0, redr::RedrTypeCode);
    f = takeLendFacts(facts, who.certId);
    return std::nullopt;
}

HandOnResult HandOn::lendingFailed(const LIB_DB_Failure& failure) {
    const AfterFailure next = afterFailure(failureScope(failure), true);
    if (next == AfterFailure::UndoAll) return HandOnResult::Undone;
    LIB_ClearDBError();
    if (m_returning.rollbackTo(kHandOnSavepoint) != 0) return HandOnResult::Undone;
    const bool passOver = next == AfterFailure::PassOver;
    LIB_WriteLogFile(QStringLiteral("流通委托"),
                     (passOver ? QStringLiteral("还书转借：借给委托读者%1失败，已跳过该读者（财产号%2）：%3")
                               : QStringLiteral("还书转借：借给委托读者%1失败，该书不再转借（财产号%2）：%3"))
                         .arg(m_tried.certId, m_copy.propNo, failure.text));
    if (passOver)
        m_passedOver.note(failure);
    else
        m_passedOver.stopped(failure);
    return passOver ? HandOnResult::PassOver : HandOnResult::Stop;
}

} // namespace desk
