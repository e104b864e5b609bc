#pragma once
// The hand-on of a copy returned away from home: inside the return's
// transaction the copy is offered to the requesters queued for it at its
// home location, in queue order, each judged by the requester check and the
// lending's checks (LendingRules.h). Each attempt runs from a savepoint of
// the return's transaction; the attempt that lends adds its writes to a
// batch of the return's, which the return sends with its workload and its
// commit: the return commits itself in all its branches.

#include "desk/ConsignDesk.h"
#include "desk/LendingRules.h"

#include <QString>

#include <optional>

namespace desk {

// The copy the return hands on: the copy, the borrower of the returned loan
// (its lent-on row), the queue (the title and the copy's stored location),
// the loan's attachment text and the return's time; and, when the return's
// closing read them, the lending's locked reads of every requester queued
// with the queue's waiting requests (cert_id, relegate_no). Without them
// each attempt reads its own.
struct HandOnCopy {
    QString propNo, borrower, callNo, location, attachment, now;
    std::optional<LendFactReads> facts;
    LIB_DB_Stmt queue;
};

// What an offer of the copy answers.
enum class HandOnResult {
    Ready,    // a requester can take the copy: its lending's writes are in the batch, for the return to commit
    PassOver, // the requester offered it did not take it: the next may
    Nobody,   // no requester left to offer it to: the copy goes home
    Stop,     // no requester can have the copy: it goes home
    Undone,   // the whole return is to be undone (rolled back and reported by the return)
};

class HandOn {
public:
    // `candidates`: the requesters queued that the return locked, in queue
    // order (cert_id, relegate_no, relegate_location); `checks`: the
    // requester check's reads of them. `returning` is the return's
    // transaction, for the hand-on's savepoint.
    HandOn(LIB_DB_Trans& returning, const HandOnCopy& copy, const DBResultSet& candidates,
           const ApplicantReads& checks, PassedOver& passedOver);

    // Offers the copy to the next requester who passes the requester check:
    // Ready with that lending's writes added to `writes`, or what ended the
    // round (Nobody, Stop, Undone); a requester passed over is passed by.
    HandOnResult offer(LIB_DB_Batch& writes);
    // The writes of the last offer failed: PassOver (undone back to the
    // savepoint, the requester written to the daily log and the failure
    // kept), Stop (the same, nobody else tried), or Undone.
    HandOnResult lendingFailed(const LIB_DB_Failure& failure);

private:
    // A requester the hand-on tries, as the requester check found it, and
    // its pick-up location.
    struct Requester {
        Applicant who;
        QString pickUp;
    };
    HandOnResult lendTo(Requester r, LIB_DB_Batch& writes);
    // The locked reads of an attempt that did not come with the return's
    // closing, sent from the hand-on's savepoint: the requester's facts and
    // its request (the requester as read now in `r`), or what ended the
    // attempt.
    std::optional<HandOnResult> readLocked(Requester& r, LendFacts& f, LIB_DB_Stmt& waiting);

    LIB_DB_Trans& m_returning;
    HandOnCopy m_copy;
    DBResultSet m_candidates;
    ApplicantReads m_checks; // kept for m_rows
    ApplicantRows m_rows;    // the requester check's rows grouped once, for every candidate
    int m_next = 0;
    Requester m_tried; // the requester of the last offer
    PassedOver& m_passedOver;
};

} // namespace desk
