// The start's failures in the program's own words.

#include "common/basStart.h"

#include "common/basDB.h"
#include "common/basDBRefusal.h"
#include "common/basEnv.h"
#include "platform/ui/DialogService.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

namespace {

// The README's section on TLS between the desks and the server.
const char* const kTlsSection = "TLS for branches";

// What to check for each reason of a refused connect (basDBRefusal), and
// the README's section with the remedy where it is not the start's own.
struct ReasonCheck {
    // Compared with one reason from strConnectReason's list through blnReasonIs. Some rows hold a
    // %1 where the reason names a file or an encoding, and how such a row matches is left to
    // blnReasonIs.
    const char* reason;
    const char* check;
    // Null for rows whose remedy is in the start's own section. strConnectHelpSections skips these
    // rows, so for them the default section stands.
    const char* section = nullptr;
};

// clang-format off
const ReasonCheck kConnectChecks[] = {
    {"服务器没有在运行，或拒绝连接", "数据库服务器是否在运行，DSN 中的 host 和 port 是否写对了"},
    {"服务器在规定时间内没有回答", "到数据库服务器的网络和服务器本身，DSN 中的 host 是否写对了"},
    {"找不到服务器的地址", "DSN 中 host 的服务器名是否写对了，这台工作站能否查到它的地址"},
    {"网络不通", "这台工作站的网络，以及到数据库服务器的路由"},
    {"能找到的服务器都只读（备用服务器），没有可写的主服务器", "主服务器是否在运行，DSN 是否列出了每一台服务器"},
    {"连接池连不上它的数据库服务器（服务器没有在运行，或拒绝连接池）",
     "连接池所在主机上的数据库服务器是否在运行，连接池设置中 [databases] 一行的服务器；DSN 是否依次列出了每一台服务器的连接池"},
    {"连接池在规定时间内没有连上它的数据库服务器（query_wait_timeout）",
     "连接池所在主机上的数据库服务器是否在运行，连接池的 query_wait_timeout 和 default_pool_size"},
    {"数据库服务器的连接数已满（max_connections）", "服务器的 max_connections，或等其他工作站退出后再启动",
     "How many desks a server admits"},
    {"这个用户名的连接数已达到它的上限（CONNECTION LIMIT）", "UID 的用户名的 CONNECTION LIMIT（ALTER ROLE）"},
    {"数据库的连接数已达到它的上限（CONNECTION LIMIT）", "数据库的 CONNECTION LIMIT（ALTER DATABASE）"},
    {"数据库不存在", "DSN 中 dbname 的数据库名是否写对了"},
    {"数据库现在不接受连接", "数据库的 ALLOW_CONNECTIONS（ALTER DATABASE）"},
    {"这个用户名没有连接这个数据库的权限（CONNECT）", "UID 的用户名对这个数据库的 CONNECT 权限（GRANT CONNECT ON DATABASE）"},
    {"服务器不允许这台工作站以这个用户名连接这个数据库（pg_hba.conf）",
     "服务器的 pg_hba.conf 是否允许这台工作站、UID 的用户名和 DSN 中的数据库，数据库名是否写对了"},
    {"服务器不接受用户名或密码", "qorlan.ini 中的 UID 和 PWD（PWD 由 scripts/scramble-pwd 生成），或密码文件 ~/.pgpass"},
    {"数据库服务器正在启动、恢复或关闭，现在不接受连接", "数据库服务器的状态，等它启动完毕后再启动本程序"},
    {"连接串（DSN）的写法有误", "qorlan.ini 中 DSN 的写法：key=value 之间用空格分开，或以 postgresql:// 开头"},
    {"找不到 DSN 指定的服务名（pg_service.conf）",
     "DSN 的服务名是否写对了，它是否在服务文件 pg_service.conf 中（PGSERVICEFILE 或 ~/.pg_service.conf）"},
    {"连接在建立会话时中断了（网络中断，或服务器结束了会话）",
     "到数据库服务器的网络，服务器的日志中是否结束了这个会话，然后重新启动本程序"},
    {"服务器的证书已过期",
     "服务器证书的有效期（详细信息中的 valid until）：请服务器管理员换上有效期内的证书（ssl_cert_file）；"
     "以及服务器和这台工作站的时钟", kTlsSection},
    {"服务器的证书还没有生效", "服务器证书的生效时间（详细信息中的 valid from）和这台工作站的时钟", kTlsSection},
    {"服务器的证书不是根证书文件 %1 中的 CA 签发的（未知的 CA）",
     "服务器证书的签发者（详细信息中的 issued by）：把签发它的 CA 的根证书放进这个根证书文件"
     "（DSN 的 sslrootcert=，没有写时为这个账户主目录下的 .postgresql/root.crt）", kTlsSection},
    {"服务器的证书已被吊销", "请服务器管理员换上新的证书；吊销列表是 DSN 的 sslcrl=（没有写时为 .postgresql/root.crl）",
     kTlsSection},
    {"服务器的证书没有通过检验", "详细信息中的说明，服务器的证书和根证书文件（DSN 的 sslrootcert=，没有写时为"
     "这个账户主目录下的 .postgresql/root.crt）", kTlsSection},
    {"服务器证书上的名字与 DSN 中的主机名（host）不符",
     "DSN 中 host 的服务器名是否就是服务器证书上的名字（subjectAltName 或 CN）；用 IP 地址连接时，"
     "host 写证书上的名字，hostaddr 写地址", kTlsSection},
    {"找不到根证书文件 %1",
     "把签发服务器证书的 CA 的根证书放到这个位置（这个账户主目录下的 .postgresql/root.crt），"
     "或在 DSN 中用 sslrootcert= 指明它", kTlsSection},
    {"根证书文件 %1 读不出来", "根证书文件是否是这个账户能读的 PEM 格式的证书", kTlsSection},
    {"服务器没有开启 TLS（SSL），DSN 却要求加密的连接（sslmode）",
     "服务器的 ssl = on 和证书设置（postgresql.conf），DSN 中的 host 和 port 是否指向这台服务器", kTlsSection},
    {"服务器要求这台工作站出示客户端证书",
     "在 DSN 中用 sslcert= 和 sslkey= 指明这台工作站的客户端证书和私钥（没有写时为这个账户主目录下的 "
     ".postgresql/postgresql.crt 和 postgresql.key）", kTlsSection},
    {"服务器不接受客户端证书：证书上的名字（CN）与用户名不符",
     "客户端证书上的 CN 是否就是 UID 的用户名（或服务器 pg_ident.conf 中的对应）", kTlsSection},
    {"服务器不认可客户端证书：它不是服务器信任的 CA 签发的",
     "客户端证书是否由服务器的 ssl_ca_file 中的 CA 签发", kTlsSection},
    {"服务器不认可客户端证书：证书已过期", "客户端证书的有效期：请换上新的客户端证书", kTlsSection},
    {"找不到客户端证书的私钥文件 %1", "DSN 的 sslkey= 指向的私钥文件（没有写时为 .postgresql/postgresql.key）",
     kTlsSection},
    {"客户端证书的私钥文件 %1 别的账户也能读", "私钥文件的权限：只有这个账户能读（chmod 600）", kTlsSection},
    {"与服务器的 TLS（SSL）握手失败", "详细信息中 TLS 库的说明，服务器和 DSN 的 TLS 设置", kTlsSection},
    {"服务器的 pg_hba.conf 拒绝不加密的连接（reject）",
     "DSN 的 sslmode：写 sslmode=verify-full，用加密的连接", kTlsSection},
    {"服务器的 pg_hba.conf 有一行拒绝这台工作站以这个用户名连接这个数据库（reject）",
     "服务器 pg_hba.conf 中拒绝（reject）的那一行：它所列的工作站地址、用户名、数据库和加密方式"},
    {"数据库的编码是 %1，存不下本系统的全部文字（要 UTF8）",
     "DSN 中的数据库：本系统的数据库要用 UTF8 编码建立（CREATE DATABASE … ENCODING 'UTF8'），"
     "再在其中建立本系统的数据"},
};
// clang-format on

const char* const kConnectCheckUnknown = "详细信息中客户端程序库或服务器的说明，以及 qorlan.ini 中的 DSN、UID 和 PWD";

} // namespace

// Splits the reasons at the full-width "；", finds a check for each one and joins the distinct
// checks with the same separator. The whole table is scanned for every reason, so when two rows
// match, the later row's check is kept; a reason that matches no row gets kConnectCheckUnknown.
// For example, "数据库不存在；数据库不存在" yields a single check, because a check already listed is not added
// again. An empty input leaves the list empty and returns the unknown check.
QString strConnectCheck(const QString& reasons) {
    QStringList checks;
    // SkipEmptyParts drops the empty pieces left by a leading, trailing or doubled separator, so
    // they are never looked up.
    for (const QString& reason : reasons.split(QStringLiteral("；"), Qt::SkipEmptyParts)) {
        QString check = QString::fromUtf8(kConnectCheckUnknown);
        for (const ReasonCheck& row : kConnectChecks)
            if (blnReasonIs(reason, QString::fromUtf8(row.reason))) check = QString::fromUtf8(row.check);
        if (!checks.contains(check)) checks << check;
    }
    return checks.isEmpty() ? QString::fromUtf8(kConnectCheckUnknown) : checks.join(QStringLiteral("；"));
}

// Walks the reasons as strConnectCheck does, but only rows that carry a section count, and a
// reason with none falls back to strStartHelpSection. Duplicates are dropped, so three TLS reasons
// name the TLS section once. An empty input gives an empty list, which strStartFailureText
// replaces with the start's own section.
QStringList strConnectHelpSections(const QString& reasons) {
    QStringList sections;
    for (const QString& reason : reasons.split(QStringLiteral("；"), Qt::SkipEmptyParts)) {
        QString section = strStartHelpSection();
        for (const ReasonCheck& row : kConnectChecks)
            if (row.section && blnReasonIs(reason, QString::fromUtf8(row.reason)))
                section = QString::fromUtf8(row.section);
        if (!sections.contains(section)) sections << section;
    }
    return sections;
}

namespace {

// A start-up read's failure by the pending error's number: the reason and
// what to check.
struct ReadReason {
    // Holds up to four error numbers per row; a row that lists fewer leaves the rest zero.
    // startFailureOfRead skips zeros, so an unused slot never matches a number 0.
    long numbers[4];
    const char* reason;
    const char* check;
};

// clang-format off
const ReadReason kReadReasons[] = {
    {{28, 1041, 3113, 3114}, "与数据库服务器的连接中断了", "到数据库服务器的网络和服务器本身，然后重新启动本程序"},
    {{1013}, "数据库服务器在规定的时间内没有做完这一步（语句超时）",
     "UID 的用户名或数据库设定的 statement_timeout，是否有其他会话长时间锁着这张表"},
    {{54}, "这张表被其他会话锁着，在规定的时间内没有等到（lock_timeout）",
     "是否有其他会话（例如正在进行的数据库升级）锁着这张表"},
    // The start's reads are fixed statements: the server's refusal of one of
    // them for its class of errors (42) other than a missing table or column
    // is a right the user name lacks.
    {{kErrNotPermitted}, "这个用户名没有读取这张表的权限",
     "UID 的用户名的权限：用与本程序同一版本的 db/roles/desk_role.sql 重新授权"},
    // A table in a schema the user name may not use is not found either.
    {{kErrNoSuchTable}, "数据库中没有这张表",
     "DSN 中的数据库是不是本系统的数据库（不是空的或其他系统的数据库）；是的话，UID 的用户名能否看到这张表："
     "表所在模式的 USAGE 权限（用与本程序同一版本的 db/roles/desk_role.sql 重新授权）和 search_path"},
    {{1653}, "数据库服务器的磁盘已满", "数据库服务器的磁盘空间"},
    {{4031}, "数据库服务器的资源不足（内存、锁或设定的上限）", "数据库服务器的内存和设定的上限（例如 temp_file_limit）"},
};
// clang-format on

// The connection file as the start read it, or that none was found.
QString connectionFileLine() {
    // Returns empty when no program folder was recorded, and the box then has no connection-file
    // line.
    const ConnectionFile& file = connectionFile();
    if (file.folder.isEmpty()) return {};
    const QString line = QStringLiteral("连接配置文件：");
    const QString path = QDir::toNativeSeparators(file.path);
    // A found file shows its path and, when one was named, the server section. An unread file
    // shows its path and why it was not read. Otherwise the line names the folder and where it was
    // chosen from, and says whether the folder is missing or only lacks qorlan.ini.
    if (file.found)
        return line + path + (file.server.isEmpty() ? QString() : QStringLiteral("（服务器 [%1]）").arg(file.server));
    if (!file.unread.isEmpty()) return line + path + QLatin1Char(' ') + file.unread + QStringLiteral("，没有读取");
    const QString folder = QStringLiteral("程序文件夹 %1（%2）").arg(QDir::toNativeSeparators(file.folder), file.folderSource);
    return line + QStringLiteral("没有找到，") + folder +
           (QFileInfo(file.folder).isDir() ? QStringLiteral("中没有 qorlan.ini") : QStringLiteral("不存在"));
}

} // namespace

QString strStartHelpSection() { return QStringLiteral("When the program does not start"); }

// Joins the lines with newlines in a fixed order: what failed, the refusal note (left out when
// strRefusalNote gives nothing), the connection-file line, the log fault, then the check. With no
// sections the start's own section is named. A single section gets the singular wording; more than
// one are joined with "”和“" under the wording for two.
QString strStartFailureText(const StartFailure& failure, const QString& logFault) {
    QStringList lines{failure.what};
    const QString note = strRefusalNote(failure.reason, failure.detail);
    if (!note.isEmpty()) lines << note;
    const QString file = connectionFileLine();
    if (!file.isEmpty()) lines << file;
    if (!logFault.isEmpty()) lines << strDayLogFaultLine(logFault);
    const QStringList sections = failure.sections.isEmpty() ? QStringList{strStartHelpSection()} : failure.sections;
    const QString see = sections.size() == 1
                            ? QStringLiteral("见 README 的“%1”一节").arg(sections.first())
                            : QStringLiteral("见 README 的“%1”两节").arg(sections.join(QStringLiteral("”和“")));
    lines << QStringLiteral("请检查：%1（%2）").arg(failure.check, see);
    return lines.join(QLatin1Char('\n'));
}

int intShowStartFailure(const StartFailure& failure) {
    // The log gets the box's text with its newlines turned into spaces, so the entry stays on one
    // line. A return of 0 counts as written.
    const QString logged = strStartFailureText(failure);
    // Written before the box waits for the worker; a log that took nothing
    // is said in the box, the only place that then keeps the failure.
    const bool written = LIB_WriteLogKeepingError(QStringLiteral("启动"),
                                                  QString(logged).replace(QLatin1Char('\n'), QLatin1Char(' '))) == 0;
    // Rebuilt rather than appended to, so the log-fault line comes before the check line, in
    // strStartFailureText's order.
    const QString text = written ? logged : strStartFailureText(failure, strLastDayLogFault());
    // The pending database and run errors are dropped only after the log entry has been attempted.
    LIB_ClearDBError();
    LIB_ClearRunError();
    // The box is the worker's to answer, whatever waited before it.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    ui::BoxRequest box;
    box.icon = ui::BoxIcon::Error;
    box.beep = true;
    box.title = strProgramTitle();
    box.text = text;
    ui::DialogService::current().showBox(box);
    // Always -1, whatever the box's answer.
    return -1;
}

// Tests run in order and the first that applies wins: unread file, file not found, no server
// named, then no DSN key in the named section. Only the last two carry a reason, and they share
// one heading and one check. None of them sets sections, so the start's own section is named.
std::optional<StartFailure> startFailureOfConnectionFile() {
    const ConnectionFile& file = connectionFile();
    const QString noServer = QStringLiteral("连接配置文件没有指定数据库服务器，启动失败！");
    const QString serverCheck =
        QStringLiteral("qorlan.ini 的 [LIB-DATA] 中 LIB_SERVER 指定的服务器节，以及该节中的 DSN、UID 和 PWD");
    if (!file.unread.isEmpty())
        return StartFailure{QStringLiteral("连接配置文件 qorlan.ini 没有读取，启动失败！"), {}, {},
                            QStringLiteral("qorlan.ini 是否是本程序能读的普通文件（不是链接、管道或文件夹）")};
    if (!file.found)
        return StartFailure{QStringLiteral("找不到连接配置文件 qorlan.ini，启动失败！"), {}, {},
                            QStringLiteral("程序文件夹是否选对了（启动参数 --home 或环境变量 CONSIGN_HOME），"
                                           "其中有没有 qorlan.ini")};
    if (file.server.isEmpty())
        return StartFailure{noServer, QStringLiteral("[LIB-DATA] 中没有 LIB_SERVER"), {}, serverCheck};
    // Tests whether the section has a DSN key, not what the DSN holds, so a section with an empty
    // DSN passes.
    if (!file.dsnKey)
        return StartFailure{noServer, QStringLiteral("没有 LIB_SERVER 指定的服务器节 [%1]，或该节中没有 DSN").arg(file.server),
                            {}, serverCheck};
    return std::nullopt;
}

// The reason may list several causes, and the check and the sections come from that same list.
StartFailure startFailureOfConnect(const QString& errText) {
    const QString reason = strConnectReason(errText);
    return {QStringLiteral("与数据库连接失败，启动失败！"), reason, strConnectDetail(errText), strConnectCheck(reason),
            strConnectHelpSections(reason)};
}

// Starts with an empty reason and a generic check that points to the server's lines. Every row is
// tried against the number, and a later matching row would overwrite an earlier one. For example,
// 3114 matches the first row and takes its reason and check, while a number in no row keeps the
// generic check.
StartFailure startFailureOfRead(const QString& read, long number, const QString& errText) {
    StartFailure failure{read + QStringLiteral("失败，启动失败！"), {}, strConnectDetail(errText),
                         QStringLiteral("详细信息中服务器的说明")};
    for (const ReadReason& row : kReadReasons)
        for (long n : row.numbers)
            if (n != 0 && n == number) {
                failure.reason = QString::fromUtf8(row.reason);
                failure.check = QString::fromUtf8(row.check);
            }
    return failure;
}

// Keep in step with kReadReasons: these are the two numbers whose rows blame the table itself.
bool blnReadRefusedForItsTable(long number) {
    return number == kErrNoSuchTable || number == kErrNotPermitted;
}
