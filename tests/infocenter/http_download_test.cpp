// The download queue against a loopback HTTP server: the state sequence, the
// chunking, what is stored for every kind of reply, time-outs and stalls.
#include "infocenter/cHttpDownload.h"

#include "LoopbackHttp.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testhttp::gzipped;
using testhttp::LoopbackHttp;
using testhttp::Route;

namespace {

struct Event {
    QString key;
    int state, fileLength, downloadLength;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "(" << e.key.toStdString() << "," << e.state << "," << e.fileLength << ","
              << e.downloadLength << ")";
}

QByteArray pattern(int n) {
    QByteArray b(n, 'x');
    for (int i = 0; i < n; ++i)
        b[i] = char('a' + i % 26);
    return b;
}

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        useTicks(1000);
        q.setMoveOnDelay(0);
        QObject::connect(&q, &cHttpDownload::StateChanged, [this](const QString& k, int s, int f, int d) {
            events.append({k, s, f, d});
        });
    }
    // The queue counts its time-outs and stalls in ticks. The program's tick
    // is a second; the tests of time-outs count short ticks, which a busy
    // machine may let pass between two reads of a reply that is not stalled,
    // so the other tests keep the program's tick. Items without a time-out
    // of their own wait as long as any event of the suite.
    void useTicks(int ms) {
        q.setTickInterval(ms);
        q.setDefaultTimeout(testsupport::kEventWaitMs / ms);
    }
    QString dest(const QString& name) const { return dir.filePath(name); }
    bool add(const QString& key, const QByteArray& path, bool async = false, int timeout = 0) {
        return q.AddHttpDownload(key, server.base() + QString::fromLatin1(path), dest(key), 80, async,
                                 timeout);
    }
    // Runs the queue to its end (state 8).
    void run() {
        events.clear();
        q.StartDownload();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !q.StillExecuting(); }, testsupport::kEventWaitMs));
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), (Event{"", 8, 0, 0}));
    }
    QList<int> states(const QString& key) const {
        QList<int> out;
        for (const Event& e : events)
            if (e.key == key) out.append(e.state);
        return out;
    }

    QTemporaryDir dir;
    LoopbackHttp server;
    cHttpDownload q;
    QList<Event> events;
};

TEST_F(HttpDownloadTest, KeysAreUniqueAndSlashesAreTurned) {
    q.StartDownload(); // empty list: nothing at all
    EXPECT_FALSE(q.StillExecuting());
    EXPECT_TRUE(events.isEmpty());

    ASSERT_TRUE(q.AddHttpDownload("a", "http:\\\\h\\x/y.aspx?p=\\", "C:/t/a.tmp", 80, false, 0));
    EXPECT_EQ(q.item(1).SrcUrl, "http://h/x/y.aspx?p=/");
    EXPECT_EQ(q.item(1).DesUrl, "C:\\t\\a.tmp");
    EXPECT_EQ(q.item(1).FileLength, -1);

    EXPECT_FALSE(q.AddHttpDownload("a", "http://h/z", "z", 80, true, 5));
    EXPECT_EQ(q.lastErrorNumber(), 11000);
    EXPECT_EQ(q.lastErrorText(), u"关键值重复"_qs);
    EXPECT_EQ(q.DownloadListCount(), 1);
    EXPECT_TRUE(q.AddHttpDownload("A", "http://h/z", "z", 80, true, 5)); // keys are case-sensitive
    q.Clear();
    EXPECT_EQ(q.DownloadListCount(), 0);
    EXPECT_TRUE(q.AddHttpDownload("a", "http://h/z", "z", 80, true, 5));
}

TEST_F(HttpDownloadTest, BodyArrivesInChunksOf1024) {
    const QByteArray body = pattern(2049);
    server.route("/big", body);
    server.route("/small", "tiny");
    ASSERT_TRUE(add("big", "/big"));
    ASSERT_TRUE(add("small", "/small"));
    run();
    const QList<Event> expected = {{"", 0, 0, 0},          {"big", 1, 0, 0},       {"big", 2, 2049, 0},
                                   {"big", 3, 2049, 1024}, {"big", 3, 2049, 2048}, {"big", 3, 2049, 2049},
                                   {"big", 4, 2049, 2049}, {"small", 1, 0, 0},     {"small", 2, 4, 0},
                                   {"small", 3, 4, 4},     {"small", 4, 4, 4},     {"", 8, 0, 0}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(testsupport::readBytes(dest("big")), body);
    EXPECT_EQ(q.CompletedCount(), q.DownloadListCount());
    EXPECT_EQ(q.item(1).FileLength, 2049);
}

TEST_F(HttpDownloadTest, WhatEachReplyLeavesBehind) {
    const QByteArray utf8 =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><items>新闻标题</items></r>").toUtf8();
    Route chunked;
    chunked.mode = Route::Chunked;
    chunked.body = pattern(3000);
    Route rows = chunked; // a channel that sends each row as it reads it
    rows.body = QByteArray("<item subject=\"row\"/>\n").repeated(20000);
    rows.chunkBytes = 23;
    Route shortBody;
    shortBody.mode = Route::CloseEarly;
    shortBody.body = pattern(2000);
    shortBody.sendBytes = 1500;
    Route longer;
    longer.body = pattern(40);
    longer.announce = 30; // the body ends where its length says
    server.route("/chunked", chunked);
    server.route("/rows", rows);
    server.route("/missing", "gone", 404);
    server.route("/broken", "<items>", 500);
    server.route("/short", shortBody);
    server.route("/longer", longer);
    server.route("/notxml", "plain words");
    server.route("/utf8", utf8);
    server.route("/empty", "");

    const struct {
        const char* key;
        QByteArray path;
        bool async;
        int endState;
        QByteArray stored; // "-" for no file
    } cases[] = {
        {"chunked", "/chunked", false, 4, pattern(3000)},
        {"rows", "/rows", false, 4, rows.body},
        {"missing", "/missing", false, 7, "-"},
        {"broken", "/broken", true, 7, "-"},
        {"short", "/short", false, 7, "-"},
        {"longer", "/longer", false, 4, pattern(30)},
        {"notxml", "/notxml", true, 7, "-"},
        {"utf8", "/utf8", true, 4, utf8},
        {"empty", "/empty", false, 4, ""},
        {"nohost", "", false, 7, "-"},
    };
    for (const auto& c : cases) {
        // An older, longer file is either replaced whole or left as it was.
        testsupport::writeBytes(dest(c.key), "OLD-CONTENT-THAT-IS-LONGER-THAN-SOME-REPLIES");
        if (c.path.isEmpty())
            ASSERT_TRUE(q.AddHttpDownload(c.key, "http:///x", dest(c.key), 80, false, 0));
        else
            ASSERT_TRUE(add(c.key, c.path, c.async));
    }
    run();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QList<int> s = states(c.key);
        ASSERT_FALSE(s.isEmpty());
        EXPECT_EQ(s.first(), 1);
        EXPECT_EQ(s.last(), c.endState);
        if (c.async) {
            EXPECT_FALSE(s.contains(2) || s.contains(3));
        }
        const QByteArray expected =
            c.stored == "-" ? "OLD-CONTENT-THAT-IS-LONGER-THAN-SOME-REPLIES" : c.stored;
        EXPECT_EQ(testsupport::readBytes(dest(c.key)), expected);
    }
    for (const Event& e : events) {
        if (e.key == "utf8" && e.state == 4) {
            EXPECT_EQ(e.fileLength, utf8.size());
        }
    }
    // Nothing but the destinations is left in the folder (no temporary files).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), int(std::size(cases)));
}

TEST_F(HttpDownloadTest, TimeOutsAndStalls) {
    useTicks(20);
    // The server's timers and the queue's ticks share one thread: a reply
    // that could come within a few ticks on a busy machine would race the
    // time-out, so the reply that must time out comes only after any wait.
    Route late;
    late.body = "late";
    late.delayMs = testsupport::kEventWaitMs;
    Route slow;
    slow.body = "late";
    slow.delayMs = 600;
    Route silent;
    silent.mode = Route::Silent;
    Route stall;
    stall.mode = Route::Stall;
    stall.body = pattern(5000);
    stall.sendBytes = 1500;
    server.route("/late", late);
    server.route("/slow", slow);
    server.route("/silent", silent);
    server.route("/stall", stall);

    ASSERT_TRUE(add("late", "/late", false, 1)); // 1 s of 20 ms ticks: over after the 2nd tick
    ASSERT_TRUE(add("silent", "/silent", true, 1));
    // No whole-time bound of its own: under load the ticks spent waiting for
    // each new request's first data would add up to it before the retries.
    ASSERT_TRUE(add("stall", "/stall"));
    run();
    EXPECT_EQ(states("late"), (QList<int>{1, 6}));
    EXPECT_EQ(states("silent"), (QList<int>{1, 6}));
    // The stalled transfer is asked for again three times, then given up.
    const QList<int> st = states("stall");
    EXPECT_EQ(st.last(), 7);
    EXPECT_EQ(st.count(2), 4);
    int stallRequests = 0;
    for (const QByteArray& r : server.requests)
        stallRequests += r.startsWith("GET /stall ");
    EXPECT_EQ(stallRequests, 4);
    EXPECT_FALSE(QFile::exists(dest("late")));
    EXPECT_FALSE(QFile::exists(dest("stall")));

    // A slow first byte within the time-out is fine: 60 ticks take at least
    // 1.2 s, the reply comes after 0.6 s (ticks only come later under load).
    q.Clear();
    ASSERT_TRUE(add("slow", "/slow", false, 60));
    run();
    EXPECT_EQ(states("slow").last(), 4);
    EXPECT_EQ(testsupport::readBytes(dest("slow")), "late");
}

TEST_F(HttpDownloadTest, ARepliesSizeAndWholeTimeAreBounded) {
    useTicks(20);
    q.setMaxBytes(100 * 1024);
    Route big;
    big.body = pattern(300 * 1024);
    Route chunked = big;
    chunked.mode = Route::Chunked;
    Route huge; // announces a gigabyte, then sends little and waits
    huge.mode = Route::Stall;
    huge.body = pattern(2000);
    huge.sendBytes = 1000;
    huge.announce = 1024LL * 1024 * 1024;
    Route fits;
    fits.body = "<items>" + pattern(90 * 1024);
    Route trickle; // one byte every 30 ms: 6 s for the whole body
    trickle.mode = Route::Trickle;
    trickle.body = "<items>" + pattern(193);
    trickle.intervalMs = 30;
    server.route("/big", big);
    server.route("/chunked", chunked);
    server.route("/huge", huge);
    server.route("/fits", fits);
    server.route("/trickle", trickle);

    ASSERT_TRUE(add("big", "/big"));
    ASSERT_TRUE(add("bigcall", "/big", true));
    ASSERT_TRUE(add("chunked", "/chunked"));
    ASSERT_TRUE(add("huge", "/huge", false, 300));
    ASSERT_TRUE(add("fits", "/fits", true));
    ASSERT_TRUE(add("trickle", "/trickle", false, 10)); // 10 ticks of 20 ms in all
    ASSERT_TRUE(add("tricklecall", "/trickle", true, 10));
    run();
    for (const char* key : {"big", "bigcall", "chunked", "huge", "trickle", "tricklecall"}) {
        const QList<int> st = states(QString::fromLatin1(key));
        ASSERT_FALSE(st.isEmpty()) << key;
        EXPECT_NE(st.last(), 4) << key;
        EXPECT_TRUE(st.last() == 7 || (QByteArray(key) == "tricklecall" && st.last() == 6)) << key;
        EXPECT_FALSE(QFile::exists(dest(QString::fromLatin1(key)))) << key;
    }
    // Cut off early: the big reply is not read to its end.
    int bigWritten = 0;
    for (const Event& e : events)
        if (e.key == "big" && e.state == 3) bigWritten = e.downloadLength;
    EXPECT_LE(bigWritten, 101 * 1024);
    EXPECT_EQ(states("fits").last(), 4);
    EXPECT_EQ(testsupport::readBytes(dest("fits")).size(), 7 + 90 * 1024);
}

// A reply is bounded by what it unpacks to, not by what crosses the wire:
// a channel that streams without end, or a compressed reply that unpacks to
// more than the bound, is cut at the byte bound, whether the reply is
// gathered whole (one call) or written as it comes; nothing is stored. One
// that unpacks so far beyond what came that the network layer stops it is
// said with the bound too, at once (the layer does not always say it
// finished: no time-out is waited for).
TEST_F(HttpDownloadTest, AReplyIsCutAtItsByteBoundWhateverItUnpacksTo) {
    const int bound = 1024 * 1024;
    q.setMaxBytes(bound);
    Route endless;
    endless.mode = Route::Endless;
    endless.body = "<items>" + pattern(64 * 1024);
    Route packed; // 4 MB of rows, a few kB on the wire
    packed.body = qCompress("<items>" + QByteArray("<item subject=\"x\"/>\n").repeated(200000)).mid(4);
    packed.headers = "Content-Encoding: deflate\r\n";
    ASSERT_LT(packed.body.size(), bound / 8);
    Route bomb; // 200 MB, unpacked at once
    bomb.body = gzipped("<items>", 200 * 1024 * 1024, 'x');
    bomb.headers = "Content-Encoding: gzip\r\n";
    ASSERT_LT(bomb.body.size(), bound / 4);
    server.route("/endless", endless);
    server.route("/packed", packed);
    server.route("/bomb", bomb);
    const char* keys[] = {"endless-call", "endless-file", "packed-call", "packed-file", "bomb-call", "bomb-file"};
    for (const char* key : keys)
        ASSERT_TRUE(add(key, "/" + QString::fromLatin1(key).section(QLatin1Char('-'), 0, 0).toLatin1(), QByteArray(key).endsWith("call")));
    run();
    for (int i = 0; i < int(std::size(keys)); ++i) {
        const QString key = QString::fromLatin1(keys[i]);
        EXPECT_EQ(states(key).last(), 7) << keys[i];
        EXPECT_EQ(q.item(i + 1).Failure,
                  (key.startsWith("bomb") ? QStringLiteral("应答无法解压，或解压后超过 %1 字节的上限，已放弃")
                                          : QStringLiteral("应答超过 %1 字节的上限，已放弃"))
                      .arg(bound))
            << keys[i];
        EXPECT_FALSE(QFile::exists(dest(key))) << keys[i];
    }
}

TEST_F(HttpDownloadTest, PortInTheAddressWinsOverTheItemsPort) {
    server.route("/p", "port");
    const QString noPort = QStringLiteral("http://127.0.0.1/p");
    ASSERT_TRUE(q.AddHttpDownload("withPort", server.base() + "/p", dest("a"), 1, false, 0));
    ASSERT_TRUE(q.AddHttpDownload("itemPort", noPort, dest("b"), server.port(), false, 0));
    run();
    EXPECT_EQ(states("withPort").last(), 4);
    EXPECT_EQ(states("itemPort").last(), 4);
}

TEST_F(HttpDownloadTest, StopEndsTheRunWithoutState8AndARestartBeginsAtOne) {
    Route silent;
    silent.mode = Route::Silent;
    server.route("/silent", silent);
    server.route("/ok", "ok");
    ASSERT_TRUE(add("s", "/silent", false, 30));
    ASSERT_TRUE(add("ok", "/ok"));
    q.StartDownload();
    EXPECT_TRUE(q.StillExecuting());
    ASSERT_TRUE(QTest::qWaitFor([this] { return states("s").contains(1); }, testsupport::kEventWaitMs));
    q.StopDownload();
    EXPECT_FALSE(q.StillExecuting());
    QTest::qWait(100);
    EXPECT_FALSE(states("").contains(8));
    EXPECT_FALSE(QFile::exists(dest("ok")));

    // Items added during a run are reached by it.
    q.Clear();
    ASSERT_TRUE(add("ok", "/ok"));
    QObject::connect(&q, &cHttpDownload::StateChanged, &q, [this](const QString& k, int s, int, int) {
        if (k == "ok" && s == 4 && q.DownloadListCount() == 1) add("late", "/ok");
    });
    run();
    EXPECT_EQ(states("late").last(), 4);
    EXPECT_EQ(q.CompletedCount(), 2);
}

TEST_F(HttpDownloadTest, EveryFailedItemSaysWhyInOneLine) {
    q.setMaxBytes(100);
    QTcpServer closed; // a port on which nothing listens any more
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
    closed.close();
    Route silent;
    silent.mode = Route::Silent;
    Route away;
    away.status = 302;
    away.headers = "Location: ftp://127.0.0.1/x\r\n";
    Route loop;
    loop.status = 302;
    loop.headers = "Location: /loop\r\n";
    Route cut;
    cut.mode = Route::CloseEarly;
    cut.body = pattern(80);
    cut.sendBytes = 30;
    server.route("/ok", "<items>fine</items>");
    server.route("/missing", "gone", 404);
    server.route("/silent", silent);
    server.route("/big", pattern(101));
    server.route("/away", away);
    server.route("/loop", loop);
    server.route("/plain", "plain words");
    server.route("/cut", cut);

    const struct {
        const char* key;
        QByteArray path; // empty: the address `refused`
        bool async;
        QString why;
    } cases[] = {
        {"ok", "/ok", true, ""},
        {"missing", "/missing", false, u"服务器应答 HTTP 404"_qs},
        {"refused", "", false, u"服务器拒绝连接"_qs},
        {"silent", "/silent", true, u"1 秒内没有应答"_qs},
        {"big", "/big", false, u"应答超过 100 字节的上限，已放弃"_qs},
        {"bigcall", "/big", true, u"应答超过 100 字节的上限，已放弃"_qs},
        {"away", "/away", false, u"服务器要求转到别的地址，已拒绝"_qs},
        {"loop", "/loop", true, u"服务器要求转到别的地址，已拒绝"_qs},
        {"plain", "/plain", true, u"应答中没有消息列表（<items>）"_qs},
        {"cut", "/cut", false, u"服务器中途断开了连接"_qs},
    };
    for (const auto& c : cases) {
        if (c.path.isEmpty())
            ASSERT_TRUE(q.AddHttpDownload(c.key, refused, dest(c.key), 80, c.async, 0));
        else
            ASSERT_TRUE(add(c.key, c.path, c.async, QByteArray(c.key) == "silent" ? 1 : 0));
    }
    ASSERT_TRUE(q.AddHttpDownload("nohost", "http:///x", dest("nohost"), 80, false, 0));
    run();
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(q.item(i + 1).Failure, cases[i].why) << cases[i].key;
    EXPECT_EQ(q.item(q.DownloadListCount()).Failure, u"地址无效：http:///x"_qs);

    // A new run forgets the last one's failures.
    server.route("/missing", "<items>back</items>");
    run();
    EXPECT_EQ(q.item(2).Failure, "");
}

} // namespace
