#pragma once
// The version of the database schema. The database records it (the table
// schema_version that db/ builds); the program works only on the version it
// was built for, and checks it at start.

#include <QString>

// The schema version this program is built for: the number of the last step
// in db/upgrade/ (see db/upgrade/README.md), recorded by a fresh build from
// db/ (db/schema/00_version.sql).
constexpr int kSchemaVersion = 5;

// The start-up read of the database's version (sent with the other start-up
// reads, LIB_DB_ReadAhead).
QString strSchemaVersionSQL();

// Reads the database's version (a library built before the version was
// recorded is version 1) and, when it is not kSchemaVersion, says so as a
// failed start (basStart.h) naming both versions and what to do: -1, the
// program goes no further. A failed read is said as a failed start too, with
// its reason: -1. 0 when the versions agree.
int intCheckSchemaVersion();

// The message for a database of version `found`.
QString strSchemaVersionMessage(int found);
