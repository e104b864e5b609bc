// Arrival notices: which found copies are notified, what each mail holds, and
// how a run ends, against a loopback SMTP server.

#include "ManageFixture.h"
#include "SmtpServer.h"

#include "common/basMarc.h"
#include "common/basMarcField.h"
#include "common/frmShowRate.h"
#include "consign/basEmail.h"
#include "consign/frmEmail.h"
#include "shell/basLT4Add.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

class EmailNoticeTest : public ManageTest {
protected:
    void SetUp() override {
        ManageTest::SetUp();
        // Notice dates from 40 to 30 days ago: copies of the test's own.
        addFound("DR01", "P500001", 35, 7);      // in the range
        addFound("DR02", "P500002", 30, 7, "2"); // on the end date, handed over
        addFound("DR14", "P500011", 40, 7);      // on the begin date; address with a comma
        addFound("DR10", "P500021", 36, 7);      // no address
        addFound("DR15", "P500031", 34, 7);      // the server refuses the address
        addFound("DR11", "P500041", 33, 7, "3"); // collected
        addFound("DR12", "P500004", 35, 7);      // a copy of B1
        addFound("DR09", "P500032", 41, 7);      // before the range
        db().exec(
            "update reader set email = case cert_id when 'DR01' then 'dr01@example.com' when 'DR02' then "
            "' dr02@example.com ' when 'DR14' then 'a,b@example.com' when 'DR15' then 'gone@example.com' "
            "when 'DR11' then 'dr11@example.com' when 'DR12' then 'dr12@example.com' when 'DR09' then "
            "'dr09@example.com' end where cert_id in ('DR01','DR02','DR14','DR15','DR11','DR12','DR09')");
        g_strEmailAddress = "desk@library.example";
        g_intSmtpAuth = 0;
        g_strSmtpUser = "desk";
        g_strSmtpPassword = "secret";
        g_intEmailBak = 0;
        g_strEmailBody = "您好：\r\n您委托的图书已到，请及时取书。";
        g_strEmailSign = "流通部\r\n电话 1234";
        begin = dayOffset(-40);
        end = dayOffset(-30);
    }
    void TearDown() override {
        consign::g_sendMail = &mail::Session::send;
        consign::g_noticeParts = consign::NoticeParts();
        ManageTest::TearDown();
    }
    QString titleOf(const QString& propNo) {
        return strGetMarcTitle(
            strReadMarc(db().scalar("select marc_rec_no from item where prop_no = '" + propNo + "'")), 0);
    }
    QString begin, end;
};

TEST_F(EmailNoticeTest, OneNoticePerFoundCopyOfTheLocationAndRange) {
    SmtpServer server({"--reject", "gone@example.com"});
    ASSERT_TRUE(server.ready());
    g_strSmtpAddress = server.address();
    consign::NoticeRun run;
    ASSERT_EQ(consign::intSendNotices("A1", begin, end, run), 0);
    EXPECT_EQ(run.found, 5);
    EXPECT_EQ(run.sent, 2);
    EXPECT_EQ(shown(), "共有符合条件的读者5个，发送成功2个。");
    EXPECT_EQ(dialogs.shown.size(), 1);

    const auto msgs = server.messages();
    ASSERT_EQ(msgs.size(), 2);
    QStringList to;
    for (const auto& m : msgs) {
        to << SmtpServer::recipients(m);
        EXPECT_EQ(m["from"].toString(), "desk@library.example");
        EXPECT_TRUE(m["header_from"].toString().endsWith("<desk@library.example>"));
        EXPECT_TRUE(m["header_from"].toString().startsWith(varGetSysPara(1).toString().trimmed()));
        EXPECT_EQ(m["body"].toString(), g_strEmailBody + "\r\n" + g_strEmailSign + "\r\n" + today());
    }
    to.sort();
    EXPECT_EQ(to, (QStringList{"dr01@example.com", "dr02@example.com"}));
    for (const auto& m : msgs)
        if (SmtpServer::recipients(m) == QStringList{"dr01@example.com"}) {
            EXPECT_EQ(m["subject"].toString(), titleOf("P500001"));
        }

    // The readers left out are in the daily log with their numbers.
    const QString log = todaysLog();
    EXPECT_TRUE(log.contains("DR10")) << log.toStdString();
    EXPECT_TRUE(log.contains("DR14"));
    EXPECT_TRUE(log.contains("DR15"));
    // Nothing is written to the database.
    EXPECT_EQ(db().scalar("select count(*) from relegate_arri_lst where relegate_noti_date between '" +
                          begin + "' and '" + end + "' and relegate_end_flag < '3'"),
              "6");
}

TEST_F(EmailNoticeTest, TheCopyToTheOwnMailboxIsAMailOfItsOwn) {
    SmtpServer server;
    ASSERT_TRUE(server.ready());
    g_strSmtpAddress = server.address();
    g_intEmailBak = 1;
    consign::NoticeRun run;
    ASSERT_EQ(consign::intSendNotices("A1", end, end, run), 0);
    EXPECT_EQ(run.found, 1);
    EXPECT_EQ(run.sent, 1);
    const auto msgs = server.messages();
    ASSERT_EQ(msgs.size(), 2);
    EXPECT_EQ(SmtpServer::recipients(msgs[0]), QStringList{"dr02@example.com"});
    EXPECT_EQ(SmtpServer::recipients(msgs[1]), QStringList{"desk@library.example"});

    // A range that selects nothing, and a reversed one.
    ASSERT_EQ(consign::intSendNotices("A1", end, begin, run), 0);
    EXPECT_EQ(shown(), "共有符合条件的读者0个，发送成功0个。");
    ASSERT_EQ(consign::intSendNotices("B1", dayOffset(-34), dayOffset(-31), run), 0);
    EXPECT_EQ(run.found, 0);
}

TEST_F(EmailNoticeTest, AServerThatCannotBeUsedEndsTheRunAtOnce) {
    // Nobody listens.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    g_strSmtpAddress = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    consign::NoticeRun run;
    ASSERT_EQ(consign::intSendNotices("A1", begin, end, run), 0);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.sent, 0);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[0].text.contains(g_strSmtpAddress)) << dialogs.shown[0].text.toStdString();

    // Authentication ticked, and the server offers no TLS: no password goes out.
    SmtpServer plain({"--auth", "desk:secret"});
    ASSERT_TRUE(plain.ready());
    g_strSmtpAddress = plain.address();
    g_intSmtpAuth = 1;
    dialogs.clear();
    ASSERT_EQ(consign::intSendNotices("A1", begin, end, run), 0);
    EXPECT_TRUE(run.stopped);
    EXPECT_TRUE(dialogs.shown[0].text.contains("TLS")) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(plain.authAttempts().isEmpty());
    EXPECT_TRUE(plain.messages().isEmpty());
}

TEST_F(EmailNoticeTest, AnAddressBeyondAsciiIsNeverMangledNorCountedUnsent) {
    db().exec("update reader set email = case cert_id when 'DR01' then '读者@example.com' "
              "else 'dr15@例子.中国' end where cert_id in ('DR01','DR15')");
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "SMTPUTF8 offered" : "SMTPUTF8 not offered");
        SmtpServer server(offered ? QStringList{} : QStringList{"--no-smtputf8"});
        ASSERT_TRUE(server.ready());
        g_strSmtpAddress = server.address();
        dialogs.clear();
        consign::NoticeRun run;
        ASSERT_EQ(consign::intSendNotices("A1", begin, end, run), 0);
        QStringList to;
        for (const auto& m : server.messages())
            to << SmtpServer::recipients(m);
        to.sort();
        QStringList want{"dr02@example.com", "dr15@xn--fsqu00a.xn--fiqs8s"};
        if (offered) want << "读者@example.com";
        want.sort();
        EXPECT_EQ(to, want);
        EXPECT_EQ(run.sent, int(want.size()));
        EXPECT_EQ(shown(), QStringLiteral("共有符合条件的读者5个，发送成功%1个。").arg(want.size()));
        // The reader left out is in the daily log with the number and the address.
        const QString log = todaysLog();
        const bool logged = log.contains(QRegularExpression("DR01[^\n]*读者@example.com"));
        EXPECT_EQ(logged, !offered) << log.toStdString();
    }
}

TEST_F(EmailNoticeTest, TheNoticesOfARunShareOneConnection) {
    g_intEmailBak = 1; // a copy of each notice to the own mailbox too
    const QStringList all{"desk@library.example", "desk@library.example", "desk@library.example",
                          "dr01@example.com",     "dr02@example.com",     "gone@example.com"};
    // The mails go out as notice, copy, notice, copy, ...
    const struct {
        QStringList args;
        int sent, unknown;
        QStringList taken;
    } cases[] = {
        {{}, 3, 0, all},
        {{"--hangup-at", "3"}, 3, 0, all},
        // The end of the second copy cut: not taken, and not sent again.
        {{"--cut-at", "4"}, 3, 0, all.mid(1)},
        // The second notice taken, its answer lost: not sent again, not
        // counted sent, and said.
        {{"--lose-answer-at", "3"}, 2, 1, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        SmtpServer server(c.args);
        ASSERT_TRUE(server.ready());
        g_strSmtpAddress = server.address();
        dialogs.clear();
        consign::NoticeRun run;
        ASSERT_EQ(consign::intSendNotices("A1", begin, end, run), 0);
        EXPECT_EQ(run.sent, c.sent);
        EXPECT_EQ(run.unknown, c.unknown);
        EXPECT_FALSE(run.stopped);
        QStringList to;
        for (const auto& m : server.messages())
            to << SmtpServer::recipients(m);
        to.sort();
        EXPECT_EQ(to, c.taken); // each once at most
        QString said = QStringLiteral("共有符合条件的读者5个，发送成功%1个。").arg(c.sent);
        if (c.unknown)
            said += QStringLiteral("\n另有%1个读者的通知已经发出，但邮件服务器没有答复，不能确定是否收到（见日志）。")
                        .arg(c.unknown);
        EXPECT_EQ(shown(), said);
        // One connection; a new one only after the server dropped the first.
        EXPECT_EQ(server.connections(), c.args.isEmpty() ? 1 : 2);
    }
    EXPECT_TRUE(todaysLog().contains("委托到书通知邮件不能确定是否送达")) << todaysLog().toStdString();
}

// The worker's stop between two notices: the run ends before the next one,
// and the closing message counts what truly went out and what was not come to.
class StopAfter : public consign::NoticeProgress {
public:
    explicit StopAfter(int rows) : rows_(rows) {}
    void begin(int total) override { this->total = total; }
    bool step(int done, int sent) override {
        steps << done;
        lastSent = sent;
        return done < rows_;
    }
    void end() override { ended = true; }
    int total = -1, lastSent = -1;
    QList<int> steps;
    bool ended = false;

private:
    int rows_;
};

TEST_F(EmailNoticeTest, AStopBetweenTwoNoticesIsCountedAsItHappened) {
    SmtpServer server({"--reject", "gone@example.com"});
    ASSERT_TRUE(server.ready());
    g_strSmtpAddress = server.address();
    StopAfter progress(2);
    consign::NoticeRun run;
    ASSERT_EQ(consign::intSendNotices("A1", begin, end, run, &progress), 0);
    EXPECT_EQ(progress.total, 5);
    EXPECT_EQ(progress.steps, (QList<int>{1, 2}));
    EXPECT_TRUE(progress.ended);
    EXPECT_TRUE(run.halted);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.tried, 2);
    EXPECT_EQ(run.sent, progress.lastSent);
    EXPECT_EQ(int(server.messages().size()), run.sent);
    EXPECT_EQ(shown(),
              QStringLiteral("共有符合条件的读者5个，发送成功%1个。\n发送已停止，其余3个读者没有发送。")
                  .arg(run.sent));
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(todaysLog().contains("委托到书通知邮件的发送已被停止"));

    // A stop asked for after the last notice stops nothing.
    dialogs.clear();
    StopAfter late(5);
    ASSERT_EQ(consign::intSendNotices("A1", begin, end, run, &late), 0);
    EXPECT_FALSE(run.halted);
    EXPECT_EQ(run.tried, 5);
    EXPECT_EQ(shown(), "共有符合条件的读者5个，发送成功2个。");
}

// The preparation of a run reads its rows and their titles a part at a time,
// told to the progress window before the first notice; the window can stop it
// in either half, and then no notice goes out and the closing message says
// what truly happened.
class PartsSeen : public consign::NoticeProgress {
public:
    explicit PartsSeen(int stopAt = 0) : stopAt_(stopAt) {}
    void start() override { calls << "start"; }
    bool preparing(const QString& what, int done, int total) override {
        calls << QStringLiteral("%1 %2/%3").arg(what).arg(done).arg(total);
        return int(calls.size()) != stopAt_;
    }
    void begin(int total) override { calls << QStringLiteral("begin %1").arg(total); }
    bool step(int, int) override { return true; }
    void end() override { calls << "end"; }
    QStringList calls;

private:
    int stopAt_;
};

TEST_F(EmailNoticeTest, ThePreparationGoesByPartsUnderTheProgressWindowWhichCanStopIt) {
    QStringList sentTo;
    consign::g_sendMail = [&](mail::Session&, const mail::Message& m) {
        sentTo << m.to + " " + m.subject;
        return mail::SendResult{mail::SendStatus::Sent, {}};
    };
    consign::NoticeRun run;
    ASSERT_EQ(consign::intSendNotices("A1", begin, end, run), 0);
    const QStringList whole = sentTo;
    ASSERT_EQ(whole.size(), 3) << whole.join('\n').toStdString(); // DR10 has no address

    consign::g_noticeParts = {2, 2};
    sentTo.clear();
    PartsSeen seen;
    ASSERT_EQ(consign::intSendNotices("A1", begin, end, run, &seen), 0);
    EXPECT_EQ(sentTo, whole); // the same notices, each once, in the same order
    ASSERT_GE(seen.calls.size(), 5);
    EXPECT_EQ(seen.calls.first(), "start");
    EXPECT_TRUE(seen.calls[1].startsWith("正在选取待通知的读者 2/")) << seen.calls.join(", ").toStdString();
    EXPECT_TRUE(seen.calls.filter("正在读取题名 2/").size() == 1) << seen.calls.join(", ").toStdString();
    EXPECT_EQ(seen.calls.mid(seen.calls.size() - 2), (QStringList{"begin 5", "end"}));

    const struct {
        QString stopAt; // the first call of this kind answers "stop"
        QString said;
        QString logged;
    } stops[] = {
        {"正在选取待通知的读者", "发送已停止，没有发送通知。", "选取待通知的读者时停止，没有发送"},
        {"正在读取题名", "共有符合条件的读者5个，发送成功0个。\n发送已停止，其余5个读者没有发送。",
         "共5个，读取题名时停止，没有发送"},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.stopAt.toStdString());
        dialogs.clear();
        sentTo.clear();
        PartsSeen stopping(int(seen.calls.indexOf(QRegularExpression("^" + c.stopAt + ".*"))) + 1);
        ASSERT_EQ(consign::intSendNotices("A1", begin, end, run, &stopping), 0);
        EXPECT_TRUE(sentTo.isEmpty());
        EXPECT_EQ(stopping.calls.last(), "end");
        EXPECT_EQ(stopping.calls.filter("begin").size(), 0);
        EXPECT_EQ(shown(), c.said);
        EXPECT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(todaysLog().contains("委托到书通知邮件的发送已被停止：" + c.logged)) << todaysLog().toStdString();
    }
}

TEST_F(EmailNoticeTest, TheWindowShowsTheRunAndEscStopsIt) {
    // A slow server: the progress window comes up to date after each notice.
    SmtpServer server({"--delay-ms", "150"});
    ASSERT_TRUE(server.ready());
    g_strSmtpAddress = server.address();
    frmEmail window;
    window.m_strLocation = "A1";
    window.dtpBeginDate->setDate(QDate::fromString(begin, "yyyy-MM-dd"));
    window.dtpEndDate->setDate(QDate::fromString(end, "yyyy-MM-dd"));
    window.show();
    QString seen;
    bool ownerDisabled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* rate = qobject_cast<frmShowRate*>(w);
            if (!rate || !rate->isVisible() || !rate->lblCount->text().contains("已发送1个")) continue;
            seen = rate->lblCount->text();
            ownerDisabled = !window.isEnabled();
            QTest::keyClick(rate->cmdCancel, Qt::Key_Escape);
            watch.stop();
        }
    });
    watch.start(10);
    window.cmdSend->click();
    EXPECT_TRUE(seen.contains("总计 5条")) << seen.toStdString();
    EXPECT_TRUE(ownerDisabled);
    const QRegularExpressionMatch said =
        QRegularExpression(
            "^共有符合条件的读者5个，发送成功(\\d+)个。\n发送已停止，其余(\\d+)个读者没有发送。$")
            .match(shown());
    ASSERT_TRUE(said.hasMatch()) << shown().toStdString();
    EXPECT_EQ(said.captured(1).toInt(), int(server.messages().size()));
    EXPECT_GT(said.captured(2).toInt(), 0);
    EXPECT_TRUE(window.isEnabled());
}
