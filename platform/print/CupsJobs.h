#pragma once
// (Builds with the print system's client library only.) The requests a
// hand-over makes about jobs and printers on its connection
// (CupsConnection.h), each waited for within the connection's bound.
// Whether the server answered is judged by the connection's own state: the
// client library's last error may still be an earlier request's when this
// one got no answer.

#include "platform/print/PrintStates.h"

#include <cups/cups.h>

#include <QByteArray>

namespace print {

// Whether the server answered the request just made on `http` (a refusal too).
bool answered(http_t* http);

// A request about `queue` as the server takes it from this user.
ipp_t* queueRequest(ipp_op_t operation, const QByteArray& queue);

// What the server says of job `id` (asked on `queue`'s address).
JobFacts askJob(http_t* http, const QByteArray& queue, int id);

// What the server says of `queue`: its state, reasons and message, whether
// it takes jobs; of a class its members too (at most kMembersAsked).
PrinterFacts askPrinter(http_t* http, const QByteArray& queue, bool members = true);
constexpr int kMembersAsked = 16;

// The number of the job marked `mark` among this user's jobs on `queue` not
// done yet (0: none there; -1: no answer). At most kJobsLooked jobs are read.
int findJob(http_t* http, const QByteArray& queue, const QByteArray& mark);
constexpr int kJobsLooked = 500;

// Asks the server to cancel job `id`; true when it said it did.
bool cancelJob(http_t* http, const QByteArray& queue, int id);

// Why the request just answered on `http` was refused, in words: its status
// and the server's text read before anything else is asked, then what the
// server says of `queue` (gone, or rejecting jobs and why).
QString refusalOf(http_t* http, const QByteArray& queue);

} // namespace print
