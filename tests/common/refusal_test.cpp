// The server's refusals in the program's words: a connect refused (at start
// and at a reconnect) and a statement refused for the server's state (a
// database that only reads, its disk or resources exhausted, its statement
// time-out), each told in Chinese with the server's own line beneath.

#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basDBRefusal.h"
#include "common/basEnv.h"
#include "common/basMarc.h"
#include "common/basMsg.h"
#include "common/basStart.h"
#include "platform/oradb/Database.h"
#include "platform/oradb/FaultHook.h"
#include "tests/support/ReadOnlyDatabase.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"
#include "tests/support/WireRelay.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

namespace {

QString connectFailure(const QString& lines) {
    return QStringLiteral("ORA-12154: could not connect to the database (%1)").arg(lines);
}

// The client library's and the server's words as they stand when a connect
// is refused (PostgreSQL 15 and 16 servers, libpq 15).
TEST(ConnectRefusal, ReasonsAreReadFromTheServersWords) {
    const QString sock = QStringLiteral("connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: ");
    const QString tcp = QStringLiteral("connection to server at \"db1\" (10.0.0.5), port 5432 failed: ");
    const QString slotsFull = QStringLiteral("数据库服务器的连接数已满（max_connections）");
    const QString refused = QStringLiteral("服务器没有在运行，或拒绝连接");
    const QString login = QStringLiteral("服务器不接受用户名或密码");
    struct Case {
        QString lines, reason, detail;
    } cases[] = {
        {sock + "FATAL:  sorry, too many clients already", slotsFull, {}},
        {sock + "FATAL:  remaining connection slots are reserved for non-replication superuser connections",
         slotsFull,
         {}},
        {sock + "FATAL:  remaining connection slots are reserved for roles with the SUPERUSER attribute",
         slotsFull,
         {}},
        {sock + "FATAL:  too many connections for role \"desk\"",
         QStringLiteral("这个用户名的连接数已达到它的上限（CONNECTION LIMIT）"),
         {}},
        {sock + "FATAL:  too many connections for database \"lib\"",
         QStringLiteral("数据库的连接数已达到它的上限（CONNECTION LIMIT）"),
         {}},
        {sock + "FATAL:  password authentication failed for user \"desk\"", login, {}},
        {sock + "fe_sendauth: no password supplied", login, {}},
        {sock + "FATAL:  role \"nobody\" does not exist", login, {}},
        {sock + "FATAL:  role \"slow\" is not permitted to log in", login, {}},
        {sock + "FATAL:  database \"lib\" does not exist", QStringLiteral("数据库不存在"), {}},
        {sock + "FATAL:  database \"lib\" is not currently accepting connections",
         QStringLiteral("数据库现在不接受连接"),
         {}},
        {sock +
             "FATAL:  permission denied for database \"lib\"\nDETAIL:  User does not have CONNECT privilege.",
         QStringLiteral("这个用户名没有连接这个数据库的权限（CONNECT）"),
         {}},
        {sock + "FATAL:  the database system is shutting down",
         QStringLiteral("数据库服务器正在启动、恢复或关闭，现在不接受连接"),
         {}},
        {sock + "session is read-only",
         QStringLiteral("能找到的服务器都只读（备用服务器），没有可写的主服务器"),
         {}},
        {sock + "timeout expired", QStringLiteral("服务器在规定时间内没有回答"), {}},
        // The client library's hint is no reason: the error above it is.
        {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?",
         refused, "connection to server at \"127.0.0.1\", port 1 failed: Connection refused"},
        // The words naming the server (a host called "password") are no reason.
        {"connection to server at \"password.lib\" (127.0.0.2), port 5432 failed: Connection refused",
         refused,
         {}},
        // One reason for each server tried.
        {"connection to server at \"db1\" (127.0.0.2), port 5432 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?\n"
         "connection to server at \"db2\" (127.0.0.3), port 5432 failed: FATAL:  sorry, too many clients "
         "already",
         refused + "；" + slotsFull,
         "connection to server at \"db1\" (127.0.0.2), port 5432 failed: Connection refused\n"
         "connection to server at \"db2\" (127.0.0.3), port 5432 failed: FATAL:  sorry, too many clients "
         "already"},
        // Poolers on the servers' hosts, tried by the program: one whose
        // server is down, one in front of a server that only reads.
        {"connection to server at \"db1\", port 6432 failed: FATAL:  query_wait_timeout\n"
         "connection to server at \"db2\", port 6432 failed: FATAL:  server login has been failing, try again later "
         "(server_login_retry)\n"
         "connection to server at \"db3\", port 6432 failed: session is read-only",
         QStringLiteral("连接池在规定时间内没有连上它的数据库服务器（query_wait_timeout）；"
                        "连接池连不上它的数据库服务器（服务器没有在运行，或拒绝连接池）；"
                        "能找到的服务器都只读（备用服务器），没有可写的主服务器"),
         {}},
        {"could not translate host name \"lib.invalid\" to address: Name or service not known",
         QStringLiteral("找不到服务器的地址"),
         {}},
        // TLS: what the program found of a server's certificate, the client
        // library's own checks and files, the server's demands.
        {tcp + "SSL error: certificate verify failed: certificate is not yet valid (certificate \"CN=db1\")",
         QStringLiteral("服务器的证书还没有生效"),
         {}},
        {tcp + "SSL error: certificate verify failed: certificate revoked (certificate \"CN=db1\")",
         QStringLiteral("服务器的证书已被吊销"),
         {}},
        {tcp + "SSL error: certificate verify failed: self-signed certificate (certificate \"CN=db1\" issued "
               "by "
               "\"CN=db1\", valid from 2024-01-01 00:00:00 until 2034-01-01 00:00:00 GMT; root certificate "
               "file "
               "\"/etc/desk/root.crt\")",
         QStringLiteral("服务器的证书不是根证书文件 /etc/desk/root.crt 中的 CA 签发的（未知的 CA）"),
         {}},
        // The server not reached again: the client library's words alone.
        {tcp + "SSL error: certificate verify failed", QStringLiteral("服务器的证书没有通过检验"), {}},
        {tcp + "root certificate file \"/home/desk/.postgresql/root.crt\" does not exist\n"
               "Either provide the file or change sslmode to disable server certificate verification.",
         QStringLiteral("找不到根证书文件 /home/desk/.postgresql/root.crt"),
         tcp + "root certificate file \"/home/desk/.postgresql/root.crt\" does not exist"},
        {tcp + "could not read root certificate file \"/etc/desk/root.crt\": no certificate or crl found",
         QStringLiteral("根证书文件 /etc/desk/root.crt 读不出来"),
         {}},
        {tcp + "SSL error: tlsv1 alert unknown ca",
         QStringLiteral("服务器不认可客户端证书：它不是服务器信任的 CA 签发的"),
         {}},
        {tcp + "SSL error: sslv3 alert certificate expired",
         QStringLiteral("服务器不认可客户端证书：证书已过期"),
         {}},
        {tcp + "FATAL:  certificate authentication failed for user \"desk\"",
         QStringLiteral("服务器不接受客户端证书：证书上的名字（CN）与用户名不符"),
         {}},
        {tcp + "certificate present, but not private key file \"/home/desk/.postgresql/postgresql.key\"",
         QStringLiteral("找不到客户端证书的私钥文件 /home/desk/.postgresql/postgresql.key"),
         {}},
        {tcp + "private key file \"/home/desk/k.key\" has group or world access; file must have permissions "
               "u=rw "
               "(0600) or less if owned by the current user, or permissions u=rw,g=r (0640) or less if owned "
               "by root",
         QStringLiteral("客户端证书的私钥文件 /home/desk/k.key 别的账户也能读"),
         {}},
        {tcp + "SSL error: unsupported protocol", QStringLiteral("与服务器的 TLS（SSL）握手失败"), {}},
        {tcp +
             "FATAL:  pg_hba.conf rejects connection for host \"10.0.0.9\", user \"desk\", database \"lib\", "
             "no encryption",
         QStringLiteral("服务器的 pg_hba.conf 拒绝不加密的连接（reject）"),
         {}},
        {"the database's encoding \"EUC_CN\" cannot hold every character: UTF8 is needed",
         QStringLiteral("数据库的编码是 EUC_CN，存不下本系统的全部文字（要 UTF8）"),
         {}},
        // Words the program does not know are shown as they stand.
        {"the session does not keep standard_conforming_strings on", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        const QString failure = connectFailure(c.lines);
        EXPECT_EQ(strConnectReason(failure), c.reason);
        EXPECT_EQ(strConnectDetail(failure), c.detail.isEmpty() ? c.lines : c.detail);
    }
    // A schema probe's failure at connect names a table, not the database.
    const QString probe = "ORA-00942: table or view does not exist (relation \"marc_data\" does not exist)";
    EXPECT_EQ(strConnectReason(probe), "");
    EXPECT_EQ(strConnectDetail(probe), "relation \"marc_data\" does not exist");
    // The start's box: the reason beneath the message, the server's line below.
    EXPECT_EQ(strConnectFailedAtStart(connectFailure(sock + "FATAL:  sorry, too many clients already")),
              "与数据库连接失败，启动失败！\n（" + slotsFull + "）\n详细信息：" + sock +
                  "FATAL:  sorry, too many clients already");
    // A long answer is bounded in lines and in characters.
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << sock + QString(400, QLatin1Char('x'));
    const QStringList shown = strConnectDetail(connectFailure(many.join('\n'))).split('\n');
    EXPECT_EQ(shown.size(), 9);
    EXPECT_EQ(shown.last(), "……");
    EXPECT_LE(shown.first().size(), 302);
}

// A role of the test server for one test, dropped with the object.
class TestRole {
public:
    explicit TestRole(const QString& what, const QString& options = QStringLiteral("LOGIN"))
        : name_(QStringLiteral("r_%1_%2").arg(::getpid()).arg(what)) {
        testsupport::TestDatabase::instance().exec(
            QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 %2 IN ROLE consign_desk").arg(name_, options));
    }
    ~TestRole() {
        try {
            testsupport::TestDatabase::instance().exec(QStringLiteral(
                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%1'").arg(name_));
            testsupport::TestDatabase::instance().exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name_));
        } catch (...) {
        }
    }
    TestRole(const TestRole&) = delete;
    TestRole& operator=(const TestRole&) = delete;
    QString name() const { return name_; }
    void set(const QString& setting) const {
        testsupport::TestDatabase::instance().exec(QStringLiteral("ALTER ROLE %1 %2").arg(name_, setting));
    }

private:
    QString name_;
};

// Notes, when each box shows, whether the daily log already held a text.
class LogWatch : public ui::ScriptedDialogService {
public:
    std::function<QString()> log;
    QString expected;
    QList<bool> loggedBefore;
    ui::BoxAnswer showBox(const ui::BoxRequest& r) override {
        loggedBefore << log().contains(expected);
        return ScriptedDialogService::showBox(r);
    }
};

class Refusal : public testsupport::DatabaseTest {
protected:
    void TearDown() override {
        if (!LIB_DB_Database() || g_strDBName != db().conninfo() || !g_strDBUser.isEmpty()) {
            EXPECT_EQ(db().connectCommon(), 0) << g_strErrText.toStdString();
        }
        testsupport::DatabaseTest::TearDown();
    }
    // Connects the common library as the start does, and reports its failure.
    QString startRefused(const QString& dsn, const QString& user = QString()) {
        g_strDBName = dsn;
        g_strDBUser = user;
        g_strDBPwd.clear();
        if (LIB_DB_Connect() == 0) return QStringLiteral("connected");
        const QString failure = g_strErrText;
        LogWatch watch;
        watch.log = [this] { return todaysLog(); };
        watch.expected = failure.left(failure.indexOf('\n'));
        intShowDBError();
        EXPECT_EQ(watch.loggedBefore, QList<bool>{true}) << "the log line is written before the box waits";
        return watch.shown.isEmpty() ? QString() : watch.shown.last().text;
    }
    // A write on the common library's session, refused or not, and its report.
    int writeAndReport(const QString& sql) {
        LIB_DB_BeginTrans();
        g_strSQL = sql;
        g_intSQLRet = LIB_DB_Execute(g_strSQL);
        if (g_intSQLRet == 0) {
            LIB_DB_CommitTrans();
            return 0;
        }
        LIB_DB_Rollback();
        LIB_DB_RunCommand(intShowDBError);
        return -1;
    }
};

// Every refusal the test server can be driven into at a connect: the start's
// box names it, with the server's line beneath.
TEST_F(Refusal, AtStartTheBoxNamesTheReason) {
    const testsupport::ShortBounds bounds; // the silent server's connect time-out
    const QString head = QStringLiteral("与数据库连接失败，启动失败！\n");
    {
        const QString box = startRefused(db().serverConninfo("no_such_db_here"));
        EXPECT_TRUE(box.startsWith(head + "（数据库不存在）\n详细信息：")) << box.toStdString();
        EXPECT_TRUE(box.contains("database \"no_such_db_here\" does not exist")) << box.toStdString();
    }
    {
        const QString box = startRefused(db().conninfo(), "no_such_role_here");
        EXPECT_TRUE(box.startsWith(head + "（服务器不接受用户名或密码）\n")) << box.toStdString();
        EXPECT_TRUE(box.contains("role \"no_such_role_here\" does not exist")) << box.toStdString();
    }
    {
        const TestRole limited("limited", "LOGIN CONNECTION LIMIT 1");
        PGconn* held = PQconnectdb(db().serverConninfo(db().name(), limited.name()).toUtf8().constData());
        ASSERT_EQ(PQstatus(held), CONNECTION_OK) << PQerrorMessage(held);
        const QString box = startRefused(db().conninfo(), limited.name());
        PQfinish(held);
        EXPECT_TRUE(box.startsWith(head + "（这个用户名的连接数已达到它的上限（CONNECTION LIMIT））\n"))
            << box.toStdString();
        EXPECT_TRUE(box.contains("too many connections for role")) << box.toStdString();
    }
    {
        const QString box = startRefused("host=/nonexistent-folder dbname=x");
        EXPECT_TRUE(box.startsWith(head + "（服务器没有在运行，或拒绝连接）\n详细信息：")) << box.toStdString();
        EXPECT_FALSE(box.contains("Is the server running")) << box.toStdString();
    }
    {
        testsupport::WireRelay relay;
        relay.silence(true);
        const QString box = startRefused(relay.conninfo());
        EXPECT_TRUE(box.startsWith(head + "（服务器在规定时间内没有回答）\n")) << box.toStdString();
    }
    {
        // Every server the connection string names only reads.
        const TestRole reader("reader");
        reader.set("SET default_transaction_read_only = on");
        const QRegularExpression host("host='?([^' ]+)'?");
        const QString sock = host.match(db().conninfo()).captured(1);
        const QString box = startRefused(QStringLiteral("host=%1,%1 dbname=%2 target_session_attrs=read-write")
                                             .arg(sock, db().name()),
                                         reader.name());
        EXPECT_TRUE(box.startsWith(head + "（能找到的服务器都只读（备用服务器），没有可写的主服务器）\n"))
            << box.toStdString();
        EXPECT_TRUE(box.contains("session is read-only")) << box.toStdString();
    }
}

// A library database whose encoding cannot hold the library's text (EUC_CN
// holds GB2312 alone, LATIN1 no Chinese) is refused at the start, its
// encoding named, with what to check; one in SQL_ASCII, which keeps the bytes
// as they come, is opened (and, empty here, fails at its tables).
TEST_F(Refusal, ADatabaseWhoseEncodingCannotHoldTheTextIsRefused) {
    const struct {
        const char* encoding;
        bool refused;
    } cases[] = {{"EUC_CN", true}, {"LATIN1", true}, {"SQL_ASCII", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const QString name = QStringLiteral("enc_%1_%2").arg(::getpid()).arg(QString(c.encoding).toLower());
        db().execOnServer(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        db().execOnServer(
            QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING '%2' LC_COLLATE 'C' LC_CTYPE 'C'")
                .arg(name, c.encoding));
        g_strDBName = db().serverConninfo(name);
        g_strDBUser.clear();
        g_strDBPwd.clear();
        ASSERT_EQ(LIB_DB_Connect(), -1);
        if (c.refused) {
            EXPECT_FALSE(LIB_DB_Connected());
            const QString reason =
                QStringLiteral("数据库的编码是 %1，存不下本系统的全部文字（要 UTF8）").arg(c.encoding);
            EXPECT_EQ(strConnectReason(g_strErrText), reason) << g_strErrText.toStdString();
            dialogs.clear();
            intShowStartFailure(startFailureOfConnect(g_strErrText));
            const QString box = dialogs.lastText();
            EXPECT_TRUE(box.startsWith("与数据库连接失败，启动失败！\n（" + reason + "）\n"))
                << box.toStdString();
            EXPECT_TRUE(box.contains("\n请检查：" + strConnectCheck(reason))) << box.toStdString();
        } else {
            EXPECT_EQ(strFailedMarcProbe(), "读取书目记录的结构（表 marc_data）")
                << g_strErrText.toStdString();
        }
        LIB_DB_Disconnect();
        db().execOnServer(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    }
}

// A slip in the connection string, or a service name no service file
// defines, is said as such, with the client library's line beneath and what
// to check: the client library's own reading, before any server is tried.
TEST_F(Refusal, ASlipInTheConnectionStringIsSaidAsSuch) {
    QTemporaryDir dir;
    const QString services = dir.filePath("pg_service.conf");
    {
        QFile f(services);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[library]\nhost=/nonexistent\n");
    }
    const QString slip = QStringLiteral("连接串（DSN）的写法有误");
    const QString noService = QStringLiteral("找不到 DSN 指定的服务名（pg_service.conf）");
    const struct {
        QString dsn, serviceFile, reason, words;
    } cases[] = {
        {"host=/nonexistent dbname", services, slip, "missing \"=\" after \"dbname\" in connection info string"},
        {"host=/nonexistent passwrd=x", services, slip, "invalid connection option \"passwrd\""},
        {"host='/nonexistent dbname=x", services, slip, "unterminated quoted string in connection info string"},
        {"host=/nonexistent port=x5432", services, slip, "invalid"},
        {"host=/nonexistent sslmode=sometimes", services, slip, "invalid sslmode value: \"sometimes\""},
        {"postgresql://[::1/library", services, slip, "in URI"},
        {"postgresql://localhost/library?dbnam=x", services, slip, "invalid URI query parameter: \"dbnam\""},
        {"no_such_service", services, noService, "definition of service \"no_such_service\" not found"},
        {"library", dir.filePath("gone.conf"), noService, "service file"},
    };
    const QByteArray savedServices = qgetenv("PGSERVICEFILE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn.toStdString());
        qputenv("PGSERVICEFILE", c.serviceFile.toUtf8());
        g_strDBName = c.dsn;
        g_strDBUser.clear();
        g_strDBPwd.clear();
        ASSERT_EQ(LIB_DB_Connect(), -1);
        const QString failure = g_strErrText;
        LIB_ClearDBError();
        EXPECT_EQ(strConnectReason(failure), c.reason) << failure.toStdString();
        EXPECT_TRUE(strConnectDetail(failure).contains(c.words)) << failure.toStdString();
        EXPECT_EQ(startFailureOfConnect(failure).check, strConnectCheck(c.reason));
    }
    if (savedServices.isNull()) qunsetenv("PGSERVICEFILE");
    else qputenv("PGSERVICEFILE", savedServices);
}

// Every reason a refused connect is given has its own line of what to check.
TEST(ConnectRefusal, EveryReasonSaysWhatToCheck) {
    const QString unknown = strConnectCheck(QString());
    QStringList checks;
    for (const QString& reason : strConnectReasons()) {
        const QString check = strConnectCheck(reason);
        EXPECT_NE(check, unknown) << reason.toStdString();
        EXPECT_FALSE(check.contains('\n')) << reason.toStdString();
        checks << check;
    }
    checks.removeDuplicates();
    // Several servers tried, several reasons: each check once.
    const QStringList reasons = strConnectReasons();
    EXPECT_EQ(strConnectCheck(reasons.join("；") + "；" + reasons.first()), checks.join("；"));
}

// The box's "请检查" names the README's section where the remedy is: for a
// server whose sessions are all taken, the one on how many desks a server
// admits; each section once when several servers gave several reasons.
// Every section named is one of the README's.
TEST(ConnectRefusal, WhatToCheckNamesTheSectionWithTheRemedy) {
    const QString full = QStringLiteral("数据库服务器的连接数已满（max_connections）");
    const QString refused = QStringLiteral("服务器没有在运行，或拒绝连接");
    const QString admits = QStringLiteral("How many desks a server admits");
    const QString start = strStartHelpSection();
    const struct {
        QString lines;
        QStringList sections;
        QString see;
    } cases[] = {
        {"connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: FATAL:  sorry, too many clients already",
         {admits}, "（见 README 的“How many desks a server admits”一节）"},
        {"connection to server at \"db1\" (127.0.0.2), port 5432 failed: Connection refused", {start},
         "（见 README 的“" + start + "”一节）"},
        {"connection to server at \"db1\" (127.0.0.2), port 5432 failed: Connection refused\n"
         "connection to server at \"db2\" (127.0.0.3), port 5432 failed: FATAL:  sorry, too many clients already\n"
         "connection to server at \"db3\" (127.0.0.4), port 5432 failed: FATAL:  sorry, too many clients already",
         {start, admits}, "（见 README 的“" + start + "”和“How many desks a server admits”两节）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        const StartFailure failure = startFailureOfConnect(connectFailure(c.lines));
        EXPECT_EQ(strConnectHelpSections(failure.reason), c.sections);
        const QString last = strStartFailureText(failure).split('\n').last();
        EXPECT_TRUE(last.startsWith("请检查：" + failure.check) && last.endsWith(c.see)) << last.toStdString();
    }
    EXPECT_EQ(strConnectHelpSections(full + "；" + refused), (QStringList{admits, start}));

    QFile readme(qEnvironmentVariable("CONSIGN_SOURCE_DIR") + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // Every section a reason names is one of the README's: a heading or a
    // point in bold.
    for (const QString& reason : strConnectReasons())
        for (const QString& section : strConnectHelpSections(reason))
            EXPECT_TRUE(text.contains("\n### " + section + "\n") || text.contains("\n## " + section + "\n") ||
                        text.contains("- **" + section + ".**"))
                << section.toStdString();
}

// At a reconnect the refusal is said in the same words, and the loop goes on
// when the worker wants.
TEST_F(Refusal, AReconnectRefusedSaysWhy) {
    const testsupport::ShortBounds bounds;
    const TestRole limited("again", "LOGIN CONNECTION LIMIT 1");
    ASSERT_EQ(db().connectCommon(limited.name()), 0) << g_strErrText.toStdString();
    // Another desk takes the role's only slot as the connection is lost.
    PGconn* other = nullptr;
    const int pid = LIB_DB_Database()->BackendPid();
    ASSERT_TRUE(testsupport::killBackend(pid));
    // The slot is free once the killed backend has left.
    ASSERT_TRUE(testsupport::pollUntil([&] {
        other = PQconnectdb(db().serverConninfo(db().name(), limited.name()).toUtf8().constData());
        if (PQstatus(other) == CONNECTION_OK) return true;
        PQfinish(other);
        other = nullptr;
        return false;
    }));
    ASSERT_EQ(LIB_DB_Execute("SELECT 1"), -1);
    dialogs.answers = {ui::BoxAnswer::Ok, ui::BoxAnswer::Cancel};
    LIB_DB_RunCommand(intShowDBError);
    PQfinish(other);
    const QStringList texts = shownTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "网络非正常中断，重新连接数据库？");
    EXPECT_TRUE(texts[1].startsWith("数据库连接失败，重新连接数据库？\n（这个用户名的连接数已达到它的上限（CONNECTION "
                                    "LIMIT））\n详细信息："))
        << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("too many connections for role")) << texts[1].toStdString();
}

// A reconnect whose connection is cut while the session is being set up
// (after the server took it): said in the program's words, the client
// library's line beneath.
TEST_F(Refusal, AReconnectCutInTheSessionsSetUpSaysWhy) {
    testsupport::WireRelay relay;
    g_strDBName = relay.conninfo();
    g_strDBUser.clear();
    g_strDBPwd.clear();
    ASSERT_EQ(LIB_DB_Connect(), 0) << g_strErrText.toStdString();
    ASSERT_TRUE(testsupport::killBackend(LIB_DB_Database()->BackendPid()));
    ASSERT_EQ(LIB_DB_Execute("SELECT 1"), -1);
    relay.cutWhenClientSends("DateStyle");
    dialogs.answers = {ui::BoxAnswer::Ok, ui::BoxAnswer::Cancel};
    LIB_DB_RunCommand(intShowDBError);
    EXPECT_TRUE(relay.cut());
    const QStringList texts = shownTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts[0], "网络非正常中断，重新连接数据库？");
    EXPECT_TRUE(texts[1].startsWith("数据库连接失败，重新连接数据库？\n（连接在建立会话时中断了（网络中断，或服务器结束了会话））\n"
                                    "详细信息：server closed the connection unexpectedly"))
        << texts[1].toStdString();
}

// A session the server ends for the idle limit of its transaction: said as
// such, not as a broken network, the server's line beneath; once reconnected
// the worker is told the action was not done.
TEST_F(Refusal, TheServersIdleLimitIsSaidAsSuch) {
    const testsupport::ShortBounds bounds; // a transaction may stay idle 1 s
    const int pid = LIB_DB_Database()->BackendPid();
    const auto action = [pid] {
        LIB_DB_Trans trans;
        if (trans.begin() != 0) return trans.abort();
        testsupport::RawConnection other;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return other.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid)) == "0";
        }));
        LIB_DB_Batch b;
        b.execute("UPDATE sys_clock SET pinned_at = pinned_at WHERE id = 1");
        trans.commit(b);
        if (b.run() != 0) return trans.abort();
        return 0;
    };
    dialogs.answers = {ui::BoxAnswer::Ok, ui::BoxAnswer::Ok, ui::BoxAnswer::Ok};
    EXPECT_EQ(LIB_DB_RunCommand(action), -1);
    EXPECT_EQ(shownTexts(),
              (QStringList{"数据库服务器结束了这个会话，重新连接数据库？\n（一个事务空闲的时间超过了服务器的上限"
                           "（idle_in_transaction_session_timeout））\n详细信息：terminating connection due to "
                           "idle-in-transaction timeout",
                           "数据库连接成功！", "网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。"}));
    EXPECT_TRUE(todaysLog().contains("idle-in-transaction timeout")) << todaysLog().toStdString();
}

// The connection lost again while the desk asks the server how the lost
// action ended: asked again whether to reconnect, and the action asked about
// once connected.
TEST_F(Refusal, AFateQuestionThatLostItsConnectionAsksAgainOnceReconnected) {
    const auto action = [] {
        LIB_DB_Trans trans;
        LIB_DB_Batch b;
        trans.begin(b);
        b.execute("UPDATE sys_clock SET pinned_at = pinned_at WHERE id = 1");
        trans.commit(b);
        if (b.run() != 0) return trans.abort();
        return 0;
    };
    oradb::faults::endSessionBeforeStatementHolding("pg_xact_status");
    oradb::faults::loseNextCommitAnswer();
    for (int i = 0; i < 6; ++i)
        dialogs.answers << ui::BoxAnswer::Ok;
    EXPECT_EQ(LIB_DB_RunCommand(action), -1);
    oradb::faults::clear();
    EXPECT_EQ(shownTexts(), (QStringList{"网络非正常中断，重新连接数据库？", "数据库连接成功！",
                                         "网络非正常中断，重新连接数据库？", "数据库连接成功！",
                                         "网络中断前的操作已经完成，数据库中已经保存了它的结果，不要再做一次。"}));
    EXPECT_FALSE(LIB_DB_ReconnectWanted());
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
}

// A role's statement time-out: said as the server's time-out, with its line.
TEST_F(Refusal, AStatementTimeOutIsSaidAsATimeOut) {
    const TestRole slow("slow");
    slow.set("SET statement_timeout = '200ms'");
    ASSERT_EQ(db().connectCommon(slow.name()), 0) << g_strErrText.toStdString();
    ASSERT_EQ(writeAndReport("SELECT pg_sleep(30)"), -1);
    EXPECT_EQ(g_lngErrNo, kErrStatementTimeout) << g_strErrText.toStdString();
    EXPECT_EQ(shownTexts(),
              QStringList{"数据库服务器在规定的时间内没有做完这一步（语句超时），本次操作没有完成，"
                          "请稍后再做一次或与系统管理员联系！\n详细信息：canceling statement due to statement timeout"});
    EXPECT_TRUE(todaysLog().contains("canceling statement due to statement timeout")) << todaysLog().toStdString();
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0); // the session goes on
}

// The server's resources: its disk full (the server's own words, raised with
// its SQLSTATE) and a limit of its configuration (a real one: the temporary
// files of a sort).
TEST_F(Refusal, TheServersDiskAndResourcesAreSaid) {
    ASSERT_EQ(writeAndReport("DO $$ BEGIN RAISE EXCEPTION USING ERRCODE = '53100', "
                             "MESSAGE = 'could not extend file \"base/16384/16385\": No space left on device', "
                             "HINT = 'Check free disk space.'; END $$"),
              -1);
    EXPECT_EQ(g_lngErrNo, kErrDiskFull);
    EXPECT_EQ(shownTexts(), QStringList{"数据库服务器的磁盘已满，本次操作没有完成，请与系统管理员联系！\n详细信息："
                                        "could not extend file \"base/16384/16385\": No space left on device"});
    // A limit of the server's own (class 54): said as its resources, with its line.
    dialogs.clear();
    ASSERT_EQ(writeAndReport("DO $$ BEGIN RAISE EXCEPTION USING ERRCODE = '54001', "
                             "MESSAGE = 'stack depth limit exceeded'; END $$"),
              -1);
    EXPECT_EQ(g_lngErrNo, kErrResources);
    EXPECT_EQ(shownTexts(), QStringList{"数据库服务器的资源不足（内存、锁或设定的上限），本次操作没有完成，"
                                        "请稍后再做一次或与系统管理员联系！\n详细信息：stack depth limit exceeded"});
    dialogs.clear();
    ASSERT_EQ(LIB_DB_Execute("SET temp_file_limit = '64kB'"), 0);
    ASSERT_EQ(LIB_DB_Execute("SET work_mem = '64kB'"), 0);
    const int rc = writeAndReport(
        "SELECT count(*) FROM (SELECT g::text FROM generate_series(1, 200000) g ORDER BY 1 DESC) s");
    LIB_DB_Execute("RESET temp_file_limit");
    LIB_DB_Execute("RESET work_mem");
    ASSERT_EQ(rc, -1);
    EXPECT_EQ(g_lngErrNo, kErrResources);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.lastText().startsWith("数据库服务器的资源不足")) << dialogs.lastText().toStdString();
    EXPECT_TRUE(dialogs.lastText().contains("\n详细信息：temporary file size exceeds temp_file_limit"))
        << dialogs.lastText().toStdString();
}

// A database that only reads: every write says so once, and nothing asks to
// reconnect.
TEST_F(Refusal, AReadOnlyDatabaseIsSaidOnceAtEveryWrite) {
    const testsupport::ReadOnlyWhile readOnly(db());
    ASSERT_EQ(LIB_DB_Connect(), 0) << g_strErrText.toStdString();
    for (int attempt = 0; attempt < 2; ++attempt) {
        dialogs.clear();
        ASSERT_EQ(writeAndReport("UPDATE sys_clock SET pinned_at = NULL WHERE id = 1"), -1);
        EXPECT_EQ(g_lngErrNo, kErrReadOnly);
        EXPECT_EQ(shownTexts(), QStringList{"数据库现在只允许读取（只读），本次操作没有完成，请与系统管理员联系！\n"
                                            "详细信息：cannot execute UPDATE in a read-only transaction"});
        EXPECT_EQ(dialogs.shown.first().icon, ui::BoxIcon::Error);
    }
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0); // reads go on
    LIB_DB_Disconnect(); // connected again, writing, after the test
}

// Where the connection looks for the server that writes among several, and
// none writes now, the reconnect goes on as after a lost connection until one
// writes (a standby promoted).
TEST_F(Refusal, AmongSeveralServersTheWritingOneIsLookedFor) {
    const testsupport::ShortBounds bounds;
    const TestRole desk("failover");
    const QRegularExpression host("host='?([^' ]+)'?");
    const QString sock = host.match(db().conninfo()).captured(1);
    ASSERT_EQ(db().connectCommon(desk.name()), 0);
    g_strDBName = QStringLiteral("host=%1,%1 dbname=%2 target_session_attrs=read-write").arg(sock, db().name());
    ASSERT_EQ(LIB_DB_Connect(), 0) << g_strErrText.toStdString();
    // The servers turn read-only: the desk's session at its next write, the
    // new ones from now on.
    desk.set("SET default_transaction_read_only = on");
    ASSERT_EQ(LIB_DB_Execute("SET default_transaction_read_only = on"), 0);

    class Promoting : public ui::ScriptedDialogService {
    public:
        std::function<void()> promote;
        ui::BoxAnswer showBox(const ui::BoxRequest& r) override {
            if (r.text.startsWith(QString::fromUtf8("数据库连接失败，重新连接数据库？"))) promote();
            return ScriptedDialogService::showBox(r);
        }
    } script;
    script.promote = [&] { desk.set("RESET default_transaction_read_only"); };
    script.answers = {ui::BoxAnswer::Ok, ui::BoxAnswer::Ok, ui::BoxAnswer::Ok};
    ASSERT_EQ(writeAndReport("CREATE TEMP TABLE failover_probe (k integer)"), -1);
    QStringList texts;
    for (const auto& b : script.shown)
        texts << b.text;
    ASSERT_EQ(texts.size(), 4) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts[0], "网络非正常中断，重新连接数据库？");
    EXPECT_TRUE(texts[1].startsWith("数据库连接失败，重新连接数据库？\n（能找到的服务器都只读（备用服务器），没有可写的主服务器）"))
        << texts[1].toStdString();
    EXPECT_EQ(texts[2], "数据库连接成功！");
    EXPECT_EQ(texts[3], "网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。");
    EXPECT_EQ(writeAndReport("CREATE TEMP TABLE failover_probe (k integer)"), 0);
}

} // namespace
