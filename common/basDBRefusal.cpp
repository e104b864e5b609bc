// The server's refusals in the program's words.

#include "common/basDBRefusal.h"

#include <QStringList>

#include <cstring>

namespace {

// Bounds of the detail shown under a message: a connection string may name
// many servers, and a server's line may be long.
constexpr int kDetailLines = 8;
constexpr int kDetailLineChars = 300;

const QString& readOnlyServers() {
    static const QString text = QStringLiteral("能找到的服务器都只读（备用服务器），没有可写的主服务器");
    return text;
}

const char* const kUnknownCa = "服务器的证书不是根证书文件 %1 中的 CA 签发的（未知的 CA）";

// The words of one failure (one server tried), lower case, and the reason
// they name. The first row whose words all occur gives the reason.
// A reason may name what the words quote: "%1" stands for the text in double
// quotes after `quoted` (a file, an encoding).
struct ReasonRow {
    const char* words[2];
    const char* reason;
    const char* quoted = nullptr;
};

// clang-format off
const ReasonRow kReasonRows[] = {
    // The client library's own reading of the connection string (before any
    // server is tried: the words hold no server's name).
    {{"connection info string", nullptr}, "连接串（DSN）的写法有误"},
    {{"invalid connection option", nullptr}, "连接串（DSN）的写法有误"},
    {{"for connection option", nullptr}, "连接串（DSN）的写法有误"},
    {{"in uri", nullptr}, "连接串（DSN）的写法有误"},
    {{"uri query parameter", nullptr}, "连接串（DSN）的写法有误"},
    {{"percent-encoded", nullptr}, "连接串（DSN）的写法有误"},
    {{"invalid port number", nullptr}, "连接串（DSN）的写法有误"},
    {{"could not match", nullptr}, "连接串（DSN）的写法有误"},
    {{"invalid", "value:"}, "连接串（DSN）的写法有误"},
    {{"definition of service", "not found"}, "找不到 DSN 指定的服务名（pg_service.conf）"},
    // TLS: the server's certificate as the program checked it again
    // (platform/oradb/ServerCertificate.h), the client library's own checks
    // and files, the server's demands.
    {{"certificate verify failed", "has expired"}, "服务器的证书已过期"},
    {{"certificate verify failed", "not yet valid"}, "服务器的证书还没有生效"},
    {{"certificate verify failed", "issuer certificate"}, kUnknownCa, "root certificate file \""},
    {{"certificate verify failed", "self-signed certificate"}, kUnknownCa, "root certificate file \""},
    {{"certificate verify failed", "unable to verify the first certificate"}, kUnknownCa, "root certificate file \""},
    {{"certificate verify failed", "revoked"}, "服务器的证书已被吊销"},
    {{"certificate verify failed", nullptr}, "服务器的证书没有通过检验"},
    {{"does not match host name", nullptr}, "服务器证书上的名字与 DSN 中的主机名（host）不符"},
    {{"root certificate file", "does not exist"}, "找不到根证书文件 %1", "root certificate file \""},
    {{"could not read root certificate file", nullptr}, "根证书文件 %1 读不出来", "root certificate file \""},
    {{"server does not support ssl", nullptr}, "服务器没有开启 TLS（SSL），DSN 却要求加密的连接（sslmode）"},
    {{"requires a valid client certificate", nullptr}, "服务器要求这台工作站出示客户端证书"},
    {{"certificate authentication failed", nullptr}, "服务器不接受客户端证书：证书上的名字（CN）与用户名不符"},
    {{"alert unknown ca", nullptr}, "服务器不认可客户端证书：它不是服务器信任的 CA 签发的"},
    {{"alert certificate expired", nullptr}, "服务器不认可客户端证书：证书已过期"},
    {{"certificate present, but not private key file", nullptr}, "找不到客户端证书的私钥文件 %1",
     "private key file \""},
    {{"private key file", "has group or world access"}, "客户端证书的私钥文件 %1 别的账户也能读", "private key file \""},
    {{"ssl error", nullptr}, "与服务器的 TLS（SSL）握手失败"},
    {{"pg_hba.conf rejects connection", "no encryption"}, "服务器的 pg_hba.conf 拒绝不加密的连接（reject）"},
    {{"pg_hba.conf rejects connection", nullptr},
     "服务器的 pg_hba.conf 有一行拒绝这台工作站以这个用户名连接这个数据库（reject）"},
    {{"database's encoding", nullptr}, "数据库的编码是 %1，存不下本系统的全部文字（要 UTF8）", "encoding \""},
    {{"service file", "not found"}, "找不到 DSN 指定的服务名（pg_service.conf）"},
    {{"timeout expired", nullptr}, "服务器在规定时间内没有回答"},
    {{"connection refused", nullptr}, "服务器没有在运行，或拒绝连接"},
    {{"no such file or directory", nullptr}, "服务器没有在运行，或拒绝连接"},
    {{"could not translate host name", nullptr}, "找不到服务器的地址"},
    {{"network is unreachable", nullptr}, "网络不通"},
    {{"no route to host", nullptr}, "网络不通"},
    {{"session is read-only", nullptr}, nullptr}, // readOnlyServers()
    {{"hot standby", nullptr}, nullptr},
    {{"read-write", nullptr}, nullptr},
    {{"writable", nullptr}, nullptr},
    {{"remaining connection slots are reserved", nullptr}, "数据库服务器的连接数已满（max_connections）"},
    {{"too many clients", nullptr}, "数据库服务器的连接数已满（max_connections）"},
    {{"too many connections for role", nullptr}, "这个用户名的连接数已达到它的上限（CONNECTION LIMIT）"},
    {{"too many connections for database", nullptr}, "数据库的连接数已达到它的上限（CONNECTION LIMIT）"},
    {{"database \"", "does not exist"}, "数据库不存在"},
    {{"is not currently accepting connections", nullptr}, "数据库现在不接受连接"},
    {{"permission denied for database", nullptr}, "这个用户名没有连接这个数据库的权限（CONNECT）"},
    {{"no pg_hba.conf entry", nullptr}, "服务器不允许这台工作站以这个用户名连接这个数据库（pg_hba.conf）"},
    {{"password", nullptr}, "服务器不接受用户名或密码"},
    {{"authentication", nullptr}, "服务器不接受用户名或密码"},
    {{"role \"", "does not exist"}, "服务器不接受用户名或密码"},
    {{"not permitted to log in", nullptr}, "服务器不接受用户名或密码"},
    {{"the database system is", nullptr}, "数据库服务器正在启动、恢复或关闭，现在不接受连接"},
    // A pooler that cannot reach its server (it took the log-in for it).
    {{"server login has been failing", nullptr}, "连接池连不上它的数据库服务器（服务器没有在运行，或拒绝连接池）"},
    {{"query_wait_timeout", nullptr}, "连接池在规定时间内没有连上它的数据库服务器（query_wait_timeout）"},
    {{"pgbouncer cannot connect to server", nullptr}, "连接池连不上它的数据库服务器（服务器没有在运行，或拒绝连接池）"},
    // The connection broke after it was made, while the session was being
    // set up (a network that dropped, a server that ended the session).
    {{"server closed the connection unexpectedly", nullptr}, "连接在建立会话时中断了（网络中断，或服务器结束了会话）"},
    {{"could not receive data from server", nullptr}, "连接在建立会话时中断了（网络中断，或服务器结束了会话）"},
    {{"could not send data to server", nullptr}, "连接在建立会话时中断了（网络中断，或服务器结束了会话）"},
    {{"terminating connection", nullptr}, "连接在建立会话时中断了（网络中断，或服务器结束了会话）"},
};
// clang-format on

// The text in double quotes after `marker` in the words, "" when none.
QString quotedAfter(const QString& words, const char* marker) {
    const qsizetype at = words.indexOf(QLatin1String(marker), 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    const qsizetype from = at + qsizetype(std::strlen(marker));
    const qsizetype to = words.indexOf(QLatin1Char('"'), from);
    return to < 0 ? QString() : words.mid(from, to - from);
}

QString reasonText(const ReasonRow& row) {
    return row.reason ? QString::fromUtf8(row.reason) : readOnlyServers();
}

QString reasonOf(const QString& failureLines) {
    // The server's or the system's words follow "failed: "; what stands before
    // names the server (a host name or a folder may hold any word).
    const qsizetype failed = failureLines.indexOf(QLatin1String("failed: "));
    const QString words = failed < 0 ? failureLines : failureLines.mid(failed + 8);
    const QString lower = words.toLower();
    for (const ReasonRow& row : kReasonRows) {
        bool all = true;
        for (const char* w : row.words)
            all = all && (!w || lower.contains(QLatin1String(w)));
        if (!all) continue;
        const QString reason = reasonText(row);
        return row.quoted ? reason.arg(quotedAfter(words, row.quoted)) : reason;
    }
    return {};
}

// A server's line as it is shown beneath a message.
QString boundedLine(const QString& words) {
    return words.size() > kDetailLineChars ? words.left(kDetailLineChars) + QStringLiteral("……") : words;
}

// The client library's lines of a failed connect.
QString connectLines(const QString& failure) {
    const QString words = strServerWords(failure);
    return words.isEmpty() ? failure.trimmed() : words;
}

// The failures of a connect, one for each server tried: a line of the client
// library with the server's DETAIL and HINT lines under it; the client
// library's own hints (indented lines, and its advice to check no
// certificate for a root certificate missing) are left out.
QStringList failuresOf(const QString& failure) {
    QStringList out;
    for (const QString& line : connectLines(failure).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.front().isSpace() ||
            line.startsWith(QLatin1String("Either provide the file or change sslmode")))
            continue;
        const bool more = line.startsWith(QLatin1String("DETAIL:")) || line.startsWith(QLatin1String("HINT:"));
        if (more && !out.isEmpty())
            out.last() += QLatin1Char('\n') + line.trimmed();
        else
            out << line.trimmed();
    }
    return out;
}

} // namespace

QString strServerWords(const QString& errText) {
    const QString text = errText.trimmed();
    if (!text.startsWith(QLatin1String("ORA-"))) return text;
    const qsizetype colon = text.indexOf(QLatin1String(": "));
    if (colon < 0) return {};
    const QString words = text.mid(colon + 2);
    const qsizetype open = words.indexOf(QLatin1String(" ("));
    if (open >= 0 && words.endsWith(QLatin1Char(')'))) return words.mid(open + 2, words.size() - open - 3).trimmed();
    return words;
}

QStringList strConnectReasons() {
    QStringList reasons;
    for (const ReasonRow& row : kReasonRows) {
        const QString reason = reasonText(row);
        if (!reasons.contains(reason)) reasons << reason;
    }
    return reasons;
}

QString strConnectReason(const QString& failure) {
    QStringList reasons;
    for (const QString& one : failuresOf(failure)) {
        const QString reason = reasonOf(one);
        if (!reason.isEmpty() && !reasons.contains(reason)) reasons << reason;
    }
    return reasons.join(QStringLiteral("；"));
}

bool blnReasonIs(const QString& reason, const QString& pattern) {
    const qsizetype at = pattern.indexOf(QLatin1String("%1"));
    if (at < 0) return reason == pattern;
    const QString before = pattern.left(at), after = pattern.mid(at + 2);
    return reason.size() >= before.size() + after.size() && reason.startsWith(before) &&
           reason.endsWith(after);
}

QString strConnectDetail(const QString& failure) {
    QStringList lines;
    for (const QString& one : failuresOf(failure))
        lines << one.split(QLatin1Char('\n'));
    if (lines.size() > kDetailLines) {
        lines = lines.mid(0, kDetailLines);
        lines << QStringLiteral("……");
    }
    for (QString& line : lines)
        if (line.size() > kDetailLineChars) line = line.left(kDetailLineChars) + QStringLiteral("……");
    return lines.join(QLatin1Char('\n'));
}

QString strRefusalNote(const QString& reason, const QString& detail) {
    QStringList lines;
    if (!reason.isEmpty()) lines << QStringLiteral("（%1）").arg(reason);
    if (!detail.isEmpty()) lines << QStringLiteral("详细信息：") + detail;
    return lines.join(QLatin1Char('\n'));
}

QString strConnectFailedAtStart(const QString& failure) {
    const QString note = strRefusalNote(strConnectReason(failure), strConnectDetail(failure));
    return QStringLiteral("与数据库连接失败，启动失败！") + (note.isEmpty() ? QString() : QLatin1Char('\n') + note);
}

QString strIdleLimitQuestion(const QString& errText) {
    const QString words = strServerWords(errText);
    const QString reason = words.contains(QLatin1String("idle-in-transaction"))
                               ? QStringLiteral("一个事务空闲的时间超过了服务器的上限（idle_in_transaction_session_timeout）")
                               : QStringLiteral("会话空闲的时间超过了服务器的上限（idle_session_timeout）");
    return QStringLiteral("数据库服务器结束了这个会话，重新连接数据库？\n") + strRefusalNote(reason, boundedLine(words));
}

QString strPoolerNotNamedMessage() {
    return QStringLiteral("E数据库连接经过一个事务模式的连接池（例如 pgbouncer），连接配置文件 qorlan.ini 的 DSN "
                          "中却没有写 pooler=transaction：本次操作没有完成，请重新做一次。\n"
                          "本程序从现在起按连接池的方式工作；请系统管理员在 DSN 中加上 pooler=transaction。");
}

QString strServerStateRefusal(long number, const QString& errText) {
    QString message;
    switch (number) {
    case kErrDiskFull:
        message = QStringLiteral("E数据库服务器的磁盘已满，本次操作没有完成，请与系统管理员联系！");
        break;
    case kErrResources:
        message = QStringLiteral("E数据库服务器的资源不足（内存、锁或设定的上限），本次操作没有完成，"
                                 "请稍后再做一次或与系统管理员联系！");
        break;
    case kErrStatementTimeout:
        message = QStringLiteral("E数据库服务器在规定的时间内没有做完这一步（语句超时），本次操作没有完成，"
                                 "请稍后再做一次或与系统管理员联系！");
        break;
    case kErrReadOnly:
        message = QStringLiteral("E数据库现在只允许读取（只读），本次操作没有完成，请与系统管理员联系！");
        break;
    default:
        return {};
    }
    const QString detail = boundedLine(strServerWords(errText));
    return message + (detail.isEmpty() ? QString() : QStringLiteral("\n详细信息：") + detail);
}
