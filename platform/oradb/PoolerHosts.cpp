/*
 * Reads a connection string with the client library's parser into its host, hostaddr and port
 * lists and all its other pairs, then writes it out again with the host lists starting at a chosen
 * host, so the program can try the hosts one by one. from() and failedAt() read only what the
 * constructor stored. A string the parser refuses, or one naming no host or hostaddr, leaves the
 * count at 0.
 */
#include "platform/oradb/PoolerHosts.h"

#include <libpq-fe.h>

#include <QtGlobal>

#include <algorithm>

namespace oradb {

namespace {

QByteArray quoted(QByteArray value) {
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: it's becomes 'it\'s'.
    value.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + value + '\'';
}

PoolerHosts::Wants wantsOf(const QByteArray& attrs) {
    if (attrs == "read-write") return PoolerHosts::Wants::ReadWrite;
    if (attrs == "primary") return PoolerHosts::Wants::Primary;
    return PoolerHosts::Wants::Any;
}

} // namespace

PoolerHosts::PoolerHosts(const QString& dsn) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(dsn.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options) return;
    // The environment gives the default; a target_session_attrs pair in the string wins, being
    // read after it.
    QByteArray attrs = qgetenv("PGTARGETSESSIONATTRS");
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        const QByteArray key(o->keyword), value(o->val);
        if (key == "host")
            hosts_ = value.split(',');
        else if (key == "hostaddr")
            addresses_ = value.split(',');
        else if (key == "port")
            ports_ = value.split(',');
        else if (key == "target_session_attrs")
            attrs = value;
        else
            options_.append({key, value});
    }
    PQconninfoFree(options);
    count_ = int(std::max(hosts_.size(), addresses_.size()));
    wants_ = wantsOf(attrs);
}

QString PoolerHosts::from(int first) const {
    // A list of one value a host serves every host; a full list is cut.
    const auto rest = [&](const QList<QByteArray>& list) {
        // With host=db1,db2,db3 port=6432 and first 1: host='db2,db3' port='6432'; a list of any
        // other length is left out.
        return list.size() == count_ ? list.mid(first).join(',')
               : list.size() == 1    ? list.front()
                                     : QByteArray();
    };
    QByteArray out;
    for (const auto& [key, value] : options_)
        out += key + '=' + quoted(value) + ' ';
    const std::pair<const char*, const QList<QByteArray>*> lists[] = {
        {"host", &hosts_}, {"hostaddr", &addresses_}, {"port", &ports_}};
    for (const auto& [key, list] : lists)
        if (!rest(*list).isEmpty()) out += QByteArray(key) + '=' + quoted(rest(*list)) + ' ';
    // The constructor kept target_session_attrs out of options_; it comes back only as any, so the
    // client library does not judge the pooler's answer.
    if (wants_ != Wants::Any) out += "target_session_attrs=any ";
    return QString::fromUtf8(out + "pooler=transaction");
}

QString PoolerHosts::failedAt(int i, const QString& words) const {
    const QByteArray host = i < hosts_.size() && !hosts_[i].isEmpty() ? hosts_[i] : addresses_.value(i);
    // A port per host is taken by index; otherwise the first port, 5432 when none is given.
    const QByteArray port = ports_.size() == count_ ? ports_.value(i) : ports_.value(0, "5432");
    return QStringLiteral("connection to server at \"%1\", port %2 failed: %3")
        .arg(QString::fromUtf8(host), QString::fromUtf8(port), words);
}

bool poolerLostItsServer(const QString& text) {
    static const char* const kWords[] = {"server login has been failing", "query_wait_timeout",
                                         "pgbouncer cannot connect to server"};
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](const char* w) { return text.contains(QLatin1String(w), Qt::CaseInsensitive); });
}

} // namespace oradb
