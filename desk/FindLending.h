#pragma once
// The find desk's lending: a copy taken from the shelf lent, in a
// transaction of its own, to a queued requester the requester check found
// fit (passed to it), serving the request. The lending rules
// (LendingRules.h) read and judge the facts and give the writes; the find
// desk's scan (consign/FindDesk) tries its requesters one after the other.

#include "desk/ConsignDesk.h"
#include "desk/LendingRules.h"

#include <QString>

#include <functional>
#include <optional>

namespace desk {

// The request the find desk serves: its queue number, pick-up location and
// date; and, when the scan read them, the lending's first reads (unlocked).
struct FoundRequest {
    QString relegateNo, relegateLocation, relegateDate;
    std::optional<LendFactReads> facts;
};

// What the find desk lent: the copy (at its working location), the requester,
// the pick-up location, the found date and the keep end date.
struct FoundCopy {
    LendCopy copy;
    QString certId, name, pickUp, arriDate, keepEndDate;
    bool moveFailed = false; // a copy without location could not be moved to the desk's
    QString moveReason;      // why: the server's words
};

// How a find desk's lending ended.
enum class FoundLend {
    Lent,           // lentFound() tells what
    PassOver,       // this requester is passed over (refused, not said)
    FailedPassOver, // passed over for a failure that concerns only this requester (logged, kept in passedOver())
    Stop,           // nobody can have the copy now: the copy's message or the error said
};

class FindLending : public LendingWindow {
public:

    // The attachment dialog over the lending (frmAttachment).
    std::function<void(LendingWindow&)> showAttachment;
    // The copy display, once the copy row is read.
    std::function<void(const LendCopy&)> showCopy;

    // Lends a scanned copy to the requester, as the requester check read it
    // (judgeApplicant); the lending checks it again under its locks.
    FoundLend intLendFound(const QString& barCode, const Applicant& requester, const FoundRequest& request);
    const FoundCopy& lentFound() const { return m_lent; }
    // The requesters of one scan passed over for a failure of their own.
    PassedOver& passedOver() { return m_passedOver; }

    QString strAttachment() const override { return m_strAttachment; }
    void setStrAttachment(const QString& text) override { m_strAttachment = text; }

private:
    // The requester and the copy of a lending on its way. The copy's stored
    // location: a copy without a location of its own ('99999') is lent as
    // one of the desk's location (rule, limits, closed days), its request
    // queue stays the stored one.
    struct Lending {
        QString barCode, certId, grade, redrType;
        LendCopy copy;
        QString storedLoc;
    };
    // The copy as the scan read it (or as read now), judged with nothing
    // locked, and the worker's questions: nothing when the lending goes on.
    std::optional<FoundLend> lookBeforeLocking(Lending& l);
    // The copy's working location, its stored one kept (Lending::storedLoc).
    static void atWorkLocation(Lending& l, LendFacts& facts);
    // A refusal, once the lending's transaction has ended (`committed` its
    // COMMIT's answer): the copy's is said (Stop), the requester's is not
    // (PassOver); a COMMIT that failed ends the round with its own message
    // (Stop).
    static FoundLend refused(int committed, const LendRefusal& refusal);
    // A lending whose locked reads or writes failed, once its transaction
    // has ended: passed over (logged and kept) when the failure concerns
    // only its requester, else stopped (reported).
    FoundLend attemptFailed(const LIB_DB_Failure& failure, const Lending& l);
    // A copy without a location of its own, lent, moved to the desk's
    // location in a transaction of its own; the lending stands whatever
    // becomes of it. A refusal is written to the daily log and its reason
    // kept (m_lent.moveFailed, moveReason) for the desk to say; a connection
    // lost is noted for the reconnect, which tells whether the move went
    // through.
    void moveToDeskLocation(const LendCopy& copy);

    FoundRequest m_request;
    FoundCopy m_lent;
    PassedOver m_passedOver;
    QString m_strAttachment;
    QString m_now; // the server's time of the lending
};

} // namespace desk
