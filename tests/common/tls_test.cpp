// TLS between the desk and a branch's server (a server of the test's own with
// a private CA): each failure said in the program's words, with the client
// library's lines beneath and what to check, at the start and at a
// reconnect; the set-ups README's section describes connect; a connection
// string past the old 255-byte buffer keeps the sslmode at its end.

#include "common/basDB.h"
#include "common/basDBRefusal.h"
#include "common/basEnv.h"
#include "common/basStart.h"
#include "platform/oradb/Database.h"
#include "platform/text/CodePage.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TlsServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using testsupport::TlsServer;
using Certificate = TlsServer::Certificate;

// The account's home, where the client library looks for .postgresql/, is
// the test's own while the object lives.
class HomeAt {
public:
    explicit HomeAt(const QString& folder) : saved_(qgetenv("HOME")) { qputenv("HOME", folder.toUtf8()); }
    ~HomeAt() { qputenv("HOME", saved_); }
    HomeAt(const HomeAt&) = delete;
    HomeAt& operator=(const HomeAt&) = delete;

private:
    QByteArray saved_;
};

class Tls : public testsupport::DatabaseTest {
protected:
    static void SetUpTestSuite() { server = new TlsServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_EQ(server->why(), "");
        home.emplace(server->home());
        ASSERT_TRUE(server->placeRootInHome(true));
    }
    void TearDown() override {
        home.reset();
        LIB_SetProgramFolder(db().programFolder());
        intInitEnvironment();
        EXPECT_EQ(db().connectCommon(), 0) << g_strErrText.toStdString();
        DatabaseTest::TearDown();
    }
    // The desk's connection string: the server by the name its certificate
    // bears, the root certificate where the client library looks for it.
    static QString dsn(const QString& more = QString()) {
        return server->conninfo() + QStringLiteral(" connect_timeout=10 sslmode=verify-full ") + more;
    }
    static int connectTo(const QString& connection) {
        g_strDBName = connection;
        g_strDBUser.clear();
        g_strDBPwd.clear();
        return LIB_DB_Connect();
    }
    static QString rootInHome() { return server->home() + QStringLiteral("/.postgresql/root.crt"); }
    static QString oneValue(const QString& sql) {
        const std::unique_ptr<oradb::Dynaset> rows = LIB_DB_Database()->CreateDynaset(sql);
        return rows->RecordCount() == 1 ? rows->Fields(0).Text() : QString();
    }

    static TlsServer* server;
    std::optional<HomeAt> home;
};

TlsServer* Tls::server = nullptr;

// Each failure: what the server presents or demands, whether the root
// certificate lies in the account's home, the reason said and the client
// library's words beneath it.
struct TlsFailure {
    const char* name;
    TlsServer::State state;
    bool rootInHome;
    QString reason;
    QString words;
};

QList<TlsFailure> tlsFailures(const QString& root) {
    return {
        {"expired",
         {.certificate = Certificate::Expired},
         true,
         "服务器的证书已过期",
         "certificate verify failed: certificate has expired (certificate \"CN=localhost\" issued by "
         "\"CN=Branch "
         "Test CA\", valid from 2020-01-01 00:00:00 until 2020-02-01 00:00:00 GMT"},
        {"unknown CA",
         {.certificate = Certificate::OtherCa},
         true,
         "服务器的证书不是根证书文件 " + root + " 中的 CA 签发的（未知的 CA）",
         "unable to get local issuer certificate (certificate \"CN=localhost\" issued by \"CN=Another CA\""},
        {"host name",
         {.certificate = Certificate::OtherName},
         true,
         "服务器证书上的名字与 DSN 中的主机名（host）不符",
         "server certificate for \"elsewhere.invalid\" does not match host name \"localhost\""},
        {"no root certificate",
         {},
         false,
         "找不到根证书文件 " + root,
         "root certificate file \"" + root + "\" does not exist"},
        {"no TLS",
         {.tls = false},
         true,
         "服务器没有开启 TLS（SSL），DSN 却要求加密的连接（sslmode）",
         "server does not support SSL, but SSL was required"},
        {"client certificate",
         {.clientCertificate = true},
         true,
         "服务器要求这台工作站出示客户端证书",
         "FATAL:  connection requires a valid client certificate"},
        {"reject",
         {.rejectDesk = true},
         true,
         "服务器的 pg_hba.conf 有一行拒绝这台工作站以这个用户名连接这个数据库（reject）",
         "FATAL:  pg_hba.conf rejects connection for host \"127.0.0.1\", user \"desk\", database "
         "\"library\", SSL "
         "encryption"},
    };
}

TEST_F(Tls, AtTheStartEachFailureIsSaidWithWhatToCheck) {
    for (const TlsFailure& f : tlsFailures(rootInHome())) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(server->take(f.state)) << server->why().toStdString();
        ASSERT_TRUE(server->placeRootInHome(f.rootInHome));
        ASSERT_EQ(connectTo(dsn()), -1);
        dialogs.clear();
        intShowStartFailure(startFailureOfConnect(g_strErrText));
        const QString box = dialogs.lastText();
        EXPECT_TRUE(box.startsWith("与数据库连接失败，启动失败！\n（" + f.reason + "）\n详细信息："))
            << box.toStdString();
        EXPECT_TRUE(box.contains(f.words)) << box.toStdString();
        const QString check = strConnectCheck(f.reason);
        EXPECT_NE(check, strConnectCheck(QString())) << "a check of its own";
        EXPECT_TRUE(box.contains("\n请检查：" + check + "（见 README 的“")) << box.toStdString();
    }
}

TEST_F(Tls, AtAReconnectEachFailureIsSaidWithWhatToCheck) {
    for (const TlsFailure& f : tlsFailures(rootInHome())) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(server->take({}));
        ASSERT_TRUE(server->placeRootInHome(true));
        ASSERT_EQ(connectTo(dsn()), 0) << g_strErrText.toStdString();
        // The server's administrator changes what it presents or demands (the
        // desk's account loses its root certificate), and ends the sessions.
        ASSERT_TRUE(server->take(f.state)) << server->why().toStdString();
        ASSERT_TRUE(server->placeRootInHome(f.rootInHome));
        ASSERT_TRUE(server->endDeskSessions());
        ASSERT_EQ(LIB_DB_Execute("SELECT 1"), -1);
        dialogs.clear();
        dialogs.answers = {ui::BoxAnswer::Ok, ui::BoxAnswer::Cancel};
        LIB_DB_RunCommand(intShowDBError);
        const QStringList texts = shownTexts();
        ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
        EXPECT_EQ(texts[0], "网络非正常中断，重新连接数据库？");
        EXPECT_TRUE(texts[1].startsWith("数据库连接失败，重新连接数据库？\n（" + f.reason + "）\n详细信息："))
            << texts[1].toStdString();
        EXPECT_TRUE(texts[1].contains(f.words)) << texts[1].toStdString();
        EXPECT_TRUE(texts[1].endsWith("\n请检查：" + strConnectCheck(f.reason))) << texts[1].toStdString();
    }
}

// The set-ups of README's section on TLS connect, with TLS: the root
// certificate in the account's home or named by sslrootcert=, a client
// certificate where the server demands one; `require` checks no certificate
// while no root certificate lies in the home.
TEST_F(Tls, TheSetUpsOfTheReadmeConnectWithTls) {
    const QString encrypted = QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    const struct {
        const char* name;
        TlsServer::State state;
        bool rootInHome;
        QString more;
    } setups[] = {
        {"root.crt in the home", {}, true, {}},
        {"sslrootcert=", {}, false, "sslrootcert=" + server->caFile()},
        {"a client certificate",
         {.clientCertificate = true},
         true,
         "sslcert=" + server->clientCertFile() + " sslkey=" + server->clientKeyFile()},
        {"require, no root.crt", {.certificate = Certificate::Expired}, false, "sslmode=require"},
    };
    for (const auto& s : setups) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(server->take(s.state));
        ASSERT_TRUE(server->placeRootInHome(s.rootInHome));
        ASSERT_EQ(connectTo(dsn(s.more)), 0) << g_strErrText.toStdString();
        EXPECT_EQ(oneValue(encrypted), "t");
    }
    // With a root certificate there, `require` checks the chain as verify-ca.
    ASSERT_TRUE(server->placeRootInHome(true));
    ASSERT_EQ(connectTo(dsn("sslmode=require")), -1);
    EXPECT_EQ(strConnectReason(g_strErrText), "服务器的证书已过期") << g_strErrText.toStdString();
}

// The connection file's DSN past the 255 bytes of the old INI buffer is read
// whole: the sslmode at its end is in force, and a server without TLS is
// refused, never logged in to in clear.
TEST_F(Tls, ALongConnectionStringKeepsItsSslModeInForce) {
    ASSERT_TRUE(server->placeRootInHome(false));
    const QString connection =
        server->conninfo() +
        QStringLiteral(" connect_timeout=10 target_session_attrs=any keepalives_idle=10 "
                       "keepalives_interval=5 keepalives_count=3 tcp_user_timeout=30000 "
                       "application_name=consign_branch_desk sslrootcert=%1 sslmode=verify-full")
            .arg(server->caFile());
    ASSERT_GT(text::gbkLength(connection.left(connection.indexOf("sslmode"))), 255);
    QTemporaryDir folder;
    QFile ini(folder.filePath("qorlan.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[LIB-DATA]\r\nLIB_SERVER=BRANCH\r\n[BRANCH]\r\nDSN=" + connection.toUtf8() +
              "\r\nUID=\r\nPWD=\r\n");
    ini.close();
    LIB_SetProgramFolder(folder.path());
    ASSERT_EQ(intInitEnvironment(), 0);
    EXPECT_EQ(g_strDBName, connection);

    ASSERT_TRUE(server->take({}));
    ASSERT_EQ(LIB_DB_Connect(), 0) << g_strErrText.toStdString();
    EXPECT_EQ(oneValue("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), "t");

    ASSERT_TRUE(server->take({.tls = false}));
    ASSERT_EQ(LIB_DB_Connect(), -1);
    EXPECT_EQ(strConnectReason(g_strErrText), "服务器没有开启 TLS（SSL），DSN 却要求加密的连接（sslmode）")
        << g_strErrText.toStdString();
}

} // namespace
