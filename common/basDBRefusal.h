#pragma once
// The server's refusals in the program's words: a failed connect and a
// statement refused for the server's state, told to the worker in Chinese,
// with the client library's or the server's own lines kept beneath for the
// administrator.

#include <QString>
#include <QStringList>

// The reason of a failed connect, in Chinese: one for each distinct failure
// among the servers tried ("；" between them), "" when none is a known one.
// `failure` is the connect's error text ("ORA-12154: could not connect to
// the database (<the client library's lines>)"), read in English: the
// client library speaks English to the program, and a server that speaks
// another language is still shown in its own words beneath.
QString strConnectReason(const QString& failure);

// Every reason strConnectReason gives, once each; one that names what the
// words quote (a file, an encoding) stands with "%1" in its place.
QStringList strConnectReasons();
// Whether `reason` is the reason `pattern` of strConnectReasons, "%1" in it
// standing for any text.
bool blnReasonIs(const QString& reason, const QString& pattern);

// The lines of a failed connect worth showing: the client library's and the
// server's, one per server tried, without the client library's hints.
QString strConnectDetail(const QString& failure);

// The server's own words in an error text "ORA-NNNNN: words (server's words)":
// those in the parentheses, else all after the number.
QString strServerWords(const QString& errText);

// The lines beneath a message: "（reason）" when there is one, then
// "详细信息：" and the detail when there is one.
QString strRefusalNote(const QString& reason, const QString& detail);

// The start's box for a failed connect: "与数据库连接失败，启动失败！" and the
// reason beneath.
QString strConnectFailedAtStart(const QString& failure);

// The message (with its type letter) for a statement the server refused
// because of its own state, by the error's number: the disk full (1653), its
// resources exhausted (4031), its statement time-out (1013), a database that
// only reads (16000); "" for any other number.
QString strServerStateRefusal(long number, const QString& errText);

// The question after the server ended the session for a limit of its idle
// time (kErrIdleLimit): whether to reconnect, with the limit named and the
// server's line beneath.
QString strIdleLimitQuestion(const QString& errText);

// Error numbers of the server's states (platform/oradb/Error.cpp).
constexpr long kErrReadOnly = 16000;
constexpr long kErrDiskFull = 1653;
constexpr long kErrResources = 4031;
constexpr long kErrStatementTimeout = 1013;
// The server ended the session: it stayed idle longer than a limit allows.
constexpr long kErrIdleLimit = 2396;
// A COMMIT the server answered with a rollback (the transaction was aborted).
constexpr long kErrRolledBack = 2091;
// A table the database lacks (SQLSTATE 42P01; a table in a schema the user
// name may not use is not found either), and any other refusal of its class
// 42: for the program's fixed statements a right the user name lacks (42501).
constexpr long kErrNoSuchTable = 942;
constexpr long kErrNotPermitted = 900;
// A transaction pooler between the desk and the server that the connection
// string does not name (platform/oradb: ErrPoolerNotNamed): the statement
// failed, and the session keeps nothing between transactions from then on.
constexpr long kErrPoolerNotNamed = 444;

// What the worker is told of it: the action not done, the DSN's setting.
QString strPoolerNotNamedMessage();
