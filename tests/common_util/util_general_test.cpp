// Union-card look-ups against a loopback HTTP server, and URL encoding.
#include "common/basLTFuncGeneral.h"

#include "platform/net/HttpTransport.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogService.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>

namespace {

// F separates the fields of both request and reply. The cert request sends the field name, then F,
// then the card: "CERT_ID%1FC0001".
const QString F(QChar(31));
// R separates one row of the reader record from the next. The look-up returns it unchanged inside
// the record.
const QString R(QChar(30));
// E ends the record, and anything after it in a reply is dropped. Every request string also ends
// with it, as "%1D".
const QString E(QChar(29));

// Answers each GET with the body of `reply` (GBK), or never answers when silent.
class LoopbackServer : public QObject {
public:
    LoopbackServer()
    {
        // Listens on a free loopback port, which base() reads back, so no test depends on a fixed
        // port number.
        server_.listen(QHostAddress::LocalHost);
        // Several connections may wait behind one signal, so the loop takes them all. Each socket
        // deletes itself once its peer disconnects.
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    QByteArray requestLine; // "GET /path?query HTTP/1.1"
    int requests = 0;
    QByteArray reply;
    int status = 200;
    bool silent = false;

private:
    void serve(QTcpSocket* s)
    {
        // A request may arrive in pieces, so bytes collect in buffer_ until the blank line ending
        // the headers appears. buffer_ belongs to the server, not to a socket.
        buffer_ += s->readAll();
        if (!buffer_.contains("\r\n\r\n"))
            return;
        // Only the first line is kept, such as "GET /general/redrsearch.php?strChr=... HTTP/1.1".
        // Tests compare it whole.
        requestLine = buffer_.left(buffer_.indexOf("\r\n"));
        buffer_.clear();
        // Counted before the silent check, so a request that never gets an answer still counts as
        // sent.
        ++requests;
        if (silent)
            return;
        // Content-Length is the byte size of reply, which is already GBK. A body with Chinese text
        // is therefore measured in bytes, not characters.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/html\r\n"
                          "Content-Length: " + QByteArray::number(reply.size())
                          + "\r\nConnection: close\r\n\r\n";
        s->write(head + reply);
        s->flush();
        // Closing after the answer matches the Connection: close header, so the client sees where
        // the response ends.
        s->disconnectFromHost();
    }
    QTcpServer server_;
    QByteArray buffer_;
};

// Always reports busy and counts get() calls. The tests expect 0 calls, so the look-ups must check
// busy() before sending.
class BusyTransport : public net::HttpTransport {
public:
    bool busy() const override { return true; }
    net::HttpReply get(const QString&) override
    {
        ++calls;
        return {};
    }
    int calls = 0;
};

class GeneralTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The look-ups build their URLs from g_strGeneralUrl, so each test points them at its own
        // server. TearDown clears it so no later test calls a closed port.
        g_strGeneralUrl = server.base();
        // A long wait for answered requests. The silent-server case lowers it to 300 ms so that
        // test ends quickly.
        transport.setTimeout(5000);
    }
    void TearDown() override { g_strGeneralUrl.clear(); }

    LoopbackServer server;
    net::QtHttpTransport transport;
    ui::ScriptedDialogService dialogs;
};

TEST(UrlEncode, EncodesGbkBytes)
{
    // A space becomes '+'. Every other byte except letters and digits becomes %XX of its GBK code,
    // even '-', '_', '.' and '~'. For example, 中 is the two bytes D6 D0. A character GBK lacks
    // turns into '?', sent as %3F.
    const struct {
        QString in, out;
    } cases[] = {
        {"a b-c", "a+b%2Dc"},
        {QString(QChar(31)) + QChar(29), "%1F%1D"},
        {u"中"_qs, "%D6%D0"},
        {"", ""},
        {"Az09_.~\n", "Az09%5F%2E%7E%0A"},
        {u"\u0E01"_qs, "%3F"}, // not in the code page: "?"
    };
    for (const auto& c : cases)
        EXPECT_EQ(strUrlEncode(c.in), c.out) << c.in.toStdString();
}

TEST_F(GeneralTest, CardLookUpSendsTheEncodedRecordAndReturnsTheDataFields)
{
    // The status "  0" still counts as success despite its blanks. The look-up returns only the
    // fields after the message, up to E: 张三, F, B.
    server.reply = text::toGbk(u"  0"_qs + F + "ok" + F + u"张三"_qs + F + "B" + E + "trailing");
    // The space inside the card travels as '+' and 中 as %D6%D0.
    EXPECT_EQ(strGeneralCertSearch(u"C0001 中"_qs, "CERT_ID", &transport), u"张三"_qs + F + "B");
    // "%5F" travels as "_": an unreserved character means the same either way.
    EXPECT_EQ(server.requestLine.toStdString(),
              "GET /general/certsearch.php?strChr=CERT_ID%1FC0001+%D6%D0%1D HTTP/1.1");
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // No end mark: the whole trimmed body is the record.
    server.reply = "0" + F.toLatin1() + "ok" + F.toLatin1() + "A  ";
    EXPECT_EQ(strGeneralCertSearch("C1", "CERT_ID", &transport), u"A"_qs);
}

TEST_F(GeneralTest, ReaderLookUpReturnsTheWholeRecord)
{
    // Status 2 is not a failure here, unlike -1. The reader look-up returns the whole record
    // before E, with the status and title, unlike the cert look-up.
    const QString rec = "2" + F + u"题名"_qs + F + "r1a" + F + "r1b" + R + "r2a" + F + "r2b";
    server.reply = text::toGbk(rec + E + "x");
    QString card = "C0001";
    EXPECT_EQ(strGeneralRedrSearch(card, 3, &transport), rec);
    // The reader query is the type number (3), then F, the card and E.
    EXPECT_EQ(server.requestLine.toStdString(),
              "GET /general/redrsearch.php?strChr=3%1FC0001%1D HTTP/1.1");
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(GeneralTest, FailureStatusShowsTheServiceMessage)
{
    // Status -1: the look-up returns empty and shows one dialog. The dialog holds its own heading
    // and the service message from the second field.
    server.reply = text::toGbk("-1" + F + u"无此证"_qs + E);
    EXPECT_EQ(strGeneralCertSearch("C1", "CERT_ID", &transport), QString());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.lastText().contains(u"获取通用证信息失败!"_qs));
    EXPECT_TRUE(dialogs.lastText().contains(u"无此证"_qs));

    QString card = "C1";
    // The reader look-up fails the same way, with a different heading.
    EXPECT_EQ(strGeneralRedrSearch(card, 1, &transport), QString());
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.lastText().contains(u"获取信息失败!"_qs));
    EXPECT_TRUE(dialogs.lastText().contains(u"无此证"_qs));
}

TEST_F(GeneralTest, NoProperAnswerIsAFailureNotData)
{
    // A 500 answer fails even though its body reads as success, so the HTTP status is checked as
    // well as the body.
    server.status = 500;
    server.reply = "0" + F.toLatin1() + "ok" + F.toLatin1() + "A";
    EXPECT_EQ(strGeneralCertSearch("C1", "CERT_ID", &transport), QString());
    EXPECT_EQ(dialogs.shown.size(), 1);

    server.silent = true; // never answers: the time-out ends the wait
    transport.setTimeout(300);
    EXPECT_EQ(strGeneralCertSearch("C1", "CERT_ID", &transport), QString());
    EXPECT_EQ(dialogs.shown.size(), 2);
    // After a timed-out request the transport must not stay busy, or every later look-up would
    // send nothing.
    EXPECT_FALSE(transport.busy());

    g_strGeneralUrl.clear(); // no service address: nothing is sent
    const int sent = server.requests;
    QString card = "C1";
    EXPECT_EQ(strGeneralRedrSearch(card, 2, &transport), QString());
    // With no base URL the request count stays the same, yet a failure dialog is still shown.
    EXPECT_EQ(server.requests, sent);
    EXPECT_EQ(dialogs.shown.size(), 3);
}

TEST_F(GeneralTest, BusyTransportSendsNothing)
{
    BusyTransport busy;
    // Busy: an empty result with no call and no dialog, unlike every failure above.
    EXPECT_EQ(strGeneralCertSearch("C1", "CERT_ID", &busy), QString());
    EXPECT_EQ(busy.calls, 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // The installed transport is used when none is passed.
    net::HttpTransport::install(&busy);
    QString card = "C1";
    EXPECT_EQ(strGeneralRedrSearch(card, 1), QString());
    // Reset because busy is a local object, and the installed pointer would outlive it.
    net::HttpTransport::install(nullptr);
    EXPECT_EQ(busy.calls, 0);
}

} // namespace
