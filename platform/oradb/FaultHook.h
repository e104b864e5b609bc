#pragma once
// Test-only faults of the database interface: the server session ends just
// before a chosen statement, or the answer of a COMMIT the server carried out
// is lost. The tests of the write actions use them to drop the connection at
// every statement of an action. Off unless a test arms them; the program never
// does.
//
// Every statement a database object of this process sends counts: queries,
// writes, procedure calls, BEGIN, COMMIT and ROLLBACK.

struct pg_conn;

namespace oradb::faults {

// Arms the fault for the k-th statement from now (1 = the next one); 0 only
// resets the count. The session that would send it is ended from outside by
// the server (as a dropped network would end it) and the statement goes out on
// the dead connection. Fires once.
void endSessionBeforeStatement(int k);
// The same for the first statement from now whose text (a prepared
// statement's too) holds `part`; the count starts again as with
// endSessionBeforeStatement(0).
void endSessionBeforeStatementHolding(const char* part);
// The next COMMIT is carried out by the server, then its session ends before
// the answer is read. Fires once.
void loseNextCommitAnswer();
// Arms the fault for the k-th round trip from now (1 = the next one): its
// request goes out whole, the server carries all of it out, and then the
// session ends before a word of the answers is read, as when the network
// drops on the way back. The answers must fit in the socket's buffers (the
// server waits for the next request once it has written them). The count
// starts again as with endSessionBeforeStatement(0). Fires once.
void loseAnswersOfRoundTrip(int k);
// The same for the round trip that carries the first statement from now
// whose text holds `part`.
void loseAnswersOfRoundTripHolding(const char* part);
// Disarms them all.
void clear();
// Statements sent since the last endSessionBeforeStatement().
int statementCount();
// The first and the last COMMIT among them (their numbers in that count; 0 none).
int firstCommitStatement();
int lastCommitStatement();
// Round trips since then, and the first and the last that carried a COMMIT.
int roundTripCount();
int firstCommitRoundTrip();
int lastCommitRoundTrip();

// Called by the database object: just before a statement (of the text `sql`,
// when known) goes out on `conn`.
void beforeStatement(pg_conn* conn, const char* sql = nullptr);
// Called by the database object just before a COMMIT goes out (instead of beforeStatement).
void beforeCommit(pg_conn* conn);
// Called by the database object as a round trip is about to go out (after
// the statements and COMMIT it carries were counted): true when its answers
// are to be lost; the object then sends it whole and calls answersLost.
bool nextRoundTrip();
// Ends the session of `conn` once the server has carried out what was sent,
// and throws away what it answered: the client library finds the connection
// closed at its next read.
void answersLost(pg_conn* conn);
// Called by the database object after the server answered a COMMIT: true when
// the answer is to be lost (the session has then been ended).
bool commitAnswerLost(pg_conn* conn);

} // namespace oradb::faults
