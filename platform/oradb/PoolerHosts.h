#pragma once
// A connection string that names a transaction pooler (the program's pair
// pooler=transaction) on each server's host, in front of that server alone:
// `host=db1,db2 port=6432,6432 target_session_attrs=read-write`. The client
// library's own failover does not pass such a pooler by, for the pooler
// answers for its server from what it learnt of it earlier:
//  - while its server is down it still takes a desk's log-in (it knows the
//    server's settings from its earlier sessions) and refuses the session's
//    first statement instead (poolerLostItsServer): the client library has
//    connected and tries no other host;
//  - it repeats the read-only state its server had at the pooler's first
//    connection to it, so the client library's check of
//    target_session_attrs takes a promoted standby's pooler for one that only
//    reads, and a former primary's for one that writes.
// The program therefore tries the hosts of such a string itself, one after
// the other, each with the rest of the list behind it (so the client
// library still passes over a host that does not answer), asks the server
// behind the pooler whether it writes where the string wants one that does,
// and goes on to the next host when a pooler says it cannot reach its server
// or the server only reads.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace oradb {

class PoolerHosts {
public:
    // What the string asks of a server (target_session_attrs, from the
    // string or the environment).
    enum class Wants { Any, ReadWrite, Primary };

    // `dsn`: a connection string (key=value pairs or a URI) without the
    // program's pair pooler=...; a service name or a string the client
    // library cannot read names no hosts here.
    explicit PoolerHosts(const QString& dsn);

    // The hosts named (0: the string names none itself).
    int count() const { return count_; }
    Wants wants() const { return wants_; }
    // Whether the program tries the hosts itself: several named, or a server
    // that writes wanted (checked by asking the server, not the pooler).
    bool triedByProgram() const { return count_ > 1 || (count_ > 0 && wants_ != Wants::Any); }
    // The connection string for the hosts from `first` on (all of them for a
    // string that names none), naming the pooler, its check of
    // target_session_attrs left to the program.
    QString from(int first) const;
    // A failure at host `i` as the client library words one:
    // `connection to server at "db1", port 6432 failed: <words>`.
    QString failedAt(int i, const QString& words) const;

private:
    QList<std::pair<QByteArray, QByteArray>> options_; // as the string sets them
    QList<QByteArray> hosts_, addresses_, ports_;
    int count_ = 0;
    Wants wants_ = Wants::Any;
};

// Whether `text` is a pooler's refusal for a server it cannot reach (its
// server down, or its log-ins there failing), not the server's own word.
bool poolerLostItsServer(const QString& text);

} // namespace oradb
