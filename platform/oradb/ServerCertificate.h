#pragma once
// A server's certificate looked at again after the client library refused it.
//
// The client library says only "certificate verify failed" of a server whose
// certificate fails its check, whatever the cause: a certificate past its
// dates, one of a CA the root certificates do not hold, one revoked. For each
// such server of a failed connect the program makes the same check again on
// a connection of its own to the address the client library used (the
// protocol's TLS request, then the TLS handshake, within the connect's
// time-out), with the root certificates and revocation lists the client
// library took (sslrootcert, sslcrl, sslcrldir, else those in .postgresql of
// the account's home), and adds what it found to the line in the TLS
// library's words, naming the certificate that failed, its issuer, its dates
// and the root certificate file:
//
//   connection to server at "db1" (10.0.0.5), port 5432 failed: SSL error: certificate verify failed:
//   certificate has expired (certificate "CN=db1" issued by "CN=Library CA", valid from 2024-01-01 00:00:00
//   until 2025-01-01 00:00:00 GMT; root certificate file "/home/desk/.postgresql/root.crt")
//
// A server the check cannot reach again, or whose certificate passes it now,
// keeps its line as the client library said it.

#include <QString>

struct pg_conn;

namespace oradb {

// `message`, the client library's error message of the failed connect
// `conn`, with what the check found added to each line of a server whose
// certificate failed its check; `message` as it stands when there is none.
QString withCertificateFindings(pg_conn* conn, const QString& message);

} // namespace oradb
