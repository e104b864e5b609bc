// A lend meeting a copy another desk holds, with the program's wait hook
// installed: while the statement waits the windows are repainted under the
// wait cursor, typing is held until the answer, and the lend ends as without
// the hook ("该记录已经被锁定!", nothing written); a window asked to close
// meanwhile closes after the answer. A lend that does not wait never calls
// the hook. An answer that comes slowly keeps the windows painted as it flows.

#include "common/basEnv.h"
#include "platform/ui/DatabaseWait.h"
#include "tests/desk/LendingFixture.h"
#include "tests/support/LostConnection.h"
#include "tests/support/SilentServer.h"
#include "tests/support/WireRelay.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <functional>

namespace {

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The program's hook, watched at each call.
class WatchedWait : public ui::DatabaseWait {
public:
    void waitingFor(oradb::WaitFor what, qint64 waitedMs) override {
        waitsShownAfterMs << waitedMs;
        ui::DatabaseWait::waitingFor(what, waitedMs);
    }
    void waiting() override {
        ++calls;
        ui::DatabaseWait::waiting();
        const QCursor* c = QGuiApplication::overrideCursor();
        waitCursor = waitCursor && c && c->shape() == Qt::WaitCursor;
        if (watched) paints = watched->paints;
        if (typedInto) typed += typedInto->text();
        if (closing && calls == 1) {
            closing->close();
            closedWhileWaiting = !closing->isVisible();
        }
        if (auto* label = qobject_cast<QLabel*>(note())) {
            if (!notes.contains(label->text().section("……", 0, 0))) notes << label->text().section("……", 0, 0);
            if (!said.contains(label->text())) said << label->text();
        }
        if (each) each();
    }
    QStringList notes; // what the note said the program waits for
    QStringList said;  // the note's texts, its count of seconds with them
    QList<qint64> waitsShownAfterMs; // how long each wait had lasted when first shown
    int calls = 0;
    bool waitCursor = true;
    int paints = 0;
    QString typed;
    std::function<void()> each; // run at the end of each call
    PaintCounter* watched = nullptr;
    QLineEdit* typedInto = nullptr;
    QWidget* closing = nullptr;
    bool closedWhileWaiting = false;
};

class LockWaitTest : public LendingTest {
protected:
    void SetUp() override {
        LendingTest::SetUp();
        before_ = oradb::installWaitHook(&hook);
    }
    void TearDown() override {
        oradb::installWaitHook(before_);
        LendingTest::TearDown();
    }
    WatchedWait hook;

private:
    oradb::WaitHook* before_ = nullptr;
};

TEST_F(LockWaitTest, WindowsRepaintUnderTheWaitCursorAndInputWaits) {
    ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown().toStdString();
    PaintCounter window;
    QLineEdit box;
    QWidget closed;
    window.show();
    box.show();
    closed.show();
    QCoreApplication::processEvents();
    hook.watched = &window;
    hook.typedInto = &box;
    hook.closing = &closed;

    testsupport::RawConnection other;
    ASSERT_TRUE(other.exec("begin; select 1 from item where prop_no = 'P500001' for update"));
    // Waits long past the moment the hook is first called, however busy the machine.
    ASSERT_EQ(LIB_DB_Execute(QStringLiteral("set lock_timeout = '3s'")), 0);
    const QString before = testsupport::recordsDigest(db());
    const int paintsBefore = window.paints;
    window.update();
    QCoreApplication::postEvent(&box, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    testsupport::answerOk(dialogs);

    EXPECT_NE(lending.subLendBook("B500001"), 0);
    EXPECT_GT(hook.calls, 0);
    EXPECT_GT(hook.paints, paintsBefore) << "no repaint while waiting";
    EXPECT_TRUE(hook.waitCursor);
    EXPECT_EQ(hook.typed, QString()) << "input delivered while waiting";
    EXPECT_FALSE(hook.closedWhileWaiting) << "a window closed while waiting";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(testsupport::boxTexts(dialogs).contains(QStringLiteral("该记录已经被锁定!")))
        << shown().toStdString();
    EXPECT_FALSE(LIB_DB_InTrans());
    EXPECT_EQ(testsupport::recordsDigest(db()), before);

    // What was typed, and the close, follow once the answer is there.
    QCoreApplication::processEvents();
    EXPECT_EQ(box.text(), QStringLiteral("a"));
    EXPECT_FALSE(closed.isVisible());
    other.exec("rollback");
    LIB_DB_Execute(QStringLiteral("reset lock_timeout"));
}

TEST_F(LockWaitTest, ALendWithoutAWaitNeverCallsTheHook) {
    ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown().toStdString();
    testsupport::answerOk(dialogs);
    EXPECT_EQ(lending.subLendBook("B500001"), 0) << shown().toStdString();
    // On a quiet machine every answer comes within the first moment and the
    // hook is never called; on a busy one an answer may come later, and only
    // such an answer is shown as a wait.
    for (const qint64 waited : hook.waitsShownAfterMs)
        EXPECT_GE(waited, oradb::kWaitShownAfterMs);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// An answer that comes a little at a time over a slow line (a relay passing
// on 2 KB every 10 ms): while its bytes flow the windows are painted under
// the wait cursor, and the note comes up and counts the seconds. The line
// goes slowly until the note has said two counts, then passes the rest at
// once: the answer's twelve megabytes would take a minute over it, so a
// loaded machine shows the note before the answer ends.
TEST_F(LockWaitTest, AnAnswerComingSlowlyKeepsTheWindowsPaintedAndTheNoteCounting) {
    testsupport::WireRelay relay;
    g_strDBName = relay.conninfo();
    ASSERT_EQ(LIB_DB_Connect(), 0);
    PaintCounter window;
    window.show();
    QCoreApplication::processEvents();
    hook.watched = &window;
    const int paintsBefore = window.paints;
    window.update();
    hook.each = [&] {
        if (hook.said.size() == 2) relay.trickle(0, 0);
    };
    relay.trickle(2048, 10);
    DBResultSet rows;
    EXPECT_EQ(LIB_DB_Select(QStringLiteral("select repeat('x', 1000) from generate_series(1, 12000)"), rows),
              0);
    relay.trickle(0, 0);
    hook.each = nullptr;
    EXPECT_EQ(rows.rowCount(), 12000);
    EXPECT_GT(hook.paints, paintsBefore) << "no repaint while the answer came";
    EXPECT_TRUE(hook.waitCursor);
    // Each text the note said is the answer's wait at a count of seconds,
    // one count after another.
    qint64 seconds = 0;
    for (const QString& said : hook.said) {
        qint64 counted = seconds + 1;
        while (counted < 600 && said != ui::DatabaseWait::noteText(oradb::WaitFor::Answer, counted))
            ++counted;
        EXPECT_LT(counted, 600) << said.toStdString();
        seconds = counted;
    }
    EXPECT_GE(hook.said.size(), 2) << hook.said.join('|').toStdString();
    EXPECT_EQ(hook.note(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(db().connectCommon(), 0);
}

// A lend meeting a server that does not answer: the flow dropped, the
// server's backend stopped, or its answer trickling in a byte at a time. The
// window says what it waits for; at the bound the worker is asked (told
// whether the server said nothing or its answer is still coming) and gives
// up; the reconnect question follows (over a dropped or trickling flow the
// first attempt fails at its time-out and says why, and the flow is back for
// the second); then the worker is told the lend was not done, nothing of it
// is written, and the lend done again goes through.
TEST_F(LockWaitTest, AServerThatDoesNotAnswerIsSaidAndCanBeGivenUp) {
    testsupport::ShortBounds bounds;
    oradb::Bounds longer = oradb::bounds();
    longer.answerMs = 3000; // the note shows after a second: two more for a busy machine
    oradb::setBounds(longer);
    const QString question =
        "数据库服务器已经 N 秒没有回答。\n按“确定”继续等待；按“取消”放弃这次操作（之后可以重新连接数据库）。";
    const QString coming = "数据库服务器的回答已经等了 N 秒还没有收完，最后一次收到它的数据是在 N 秒前。\n"
                           "按“确定”继续等待；按“取消”放弃这次操作（之后可以重新连接数据库）。";
    const QString lost = "网络非正常中断，重新连接数据库？";
    const QString timedOut =
        "数据库连接失败，重新连接数据库？\n（服务器在规定时间内没有回答）\n"
        "详细信息：connection to server at \"127.0.0.1\", port N failed: timeout expired\n"
        "请检查：到数据库服务器的网络和服务器本身，DSN 中的 host 是否写对了";
    const QString connected = "数据库连接成功！";
    const QString notDone = "网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。";
    enum class Line { Silent, Stopped, Trickling };
    struct Silence {
        const char* name;
        Line line;
        QStringList boxes;
    };
    const Silence cases[] = {
        {"silent flow", Line::Silent, {question, lost, timedOut, connected, notDone}},
        {"stopped backend", Line::Stopped, {question, lost, connected, notDone}},
        {"trickling answer", Line::Trickling, {coming, lost, timedOut, connected, notDone}},
    };
    // The flow comes back when the worker is told the attempt failed.
    struct FlowBack : ui::ScriptedDialogService {
        testsupport::WireRelay* relay = nullptr;
        ui::BoxAnswer showBox(const ui::BoxRequest& r) override {
            if (r.text.startsWith(QStringLiteral("数据库连接失败"))) {
                relay->silence(false);
                relay->trickle(0, 0);
            }
            return ScriptedDialogService::showBox(r);
        }
    };
    for (const Silence& c : cases) {
        SCOPED_TRACE(c.name);
        hook.notes.clear();
        testsupport::WireRelay relay; // to the case's database
        const bool relayed = c.line != Line::Stopped;
        g_strDBName = relayed ? relay.conninfo() : db().conninfo();
        ASSERT_EQ(LIB_DB_Connect(), 0) << g_strErrText.toStdString();
        ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown().toStdString();
        const QString before = testsupport::recordsDigest(db());
        FlowBack script;
        script.relay = &relay;
        script.answers = {ui::BoxAnswer::Cancel, ui::BoxAnswer::Ok, ui::BoxAnswer::Ok, ui::BoxAnswer::Ok,
                          ui::BoxAnswer::Ok};
        {
            testsupport::StoppedBackend stopped(relayed ? 0 : LIB_DB_Database()->BackendPid());
            relay.silence(c.line == Line::Silent);
            if (c.line == Line::Trickling) relay.trickle(1, 500);
            EXPECT_NE(LIB_DB_RunCommand([&] { return lending.subLendBook("B500001"); }), 0);
            relay.silence(false);
            relay.trickle(0, 0);
        }
        QStringList boxes = testsupport::boxTexts(script);
        if (!boxes.isEmpty()) boxes[0].replace(QRegularExpression("\\d+ 秒"), "N 秒");
        for (QString& b : boxes)
            b.replace(QRegularExpression("port \\d+ failed"), "port N failed");
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_TRUE(hook.notes.contains("正在等待数据库服务器的回答")) << hook.notes.join('|').toStdString();
        if (relayed) {
            EXPECT_TRUE(hook.notes.contains("正在连接数据库服务器")) << hook.notes.join('|').toStdString();
        }
        EXPECT_EQ(hook.note(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(testsupport::recordsDigest(db()), before);
        EXPECT_TRUE(LIB_DB_Database()->IsConnected());

        testsupport::answerOk(dialogs);
        ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown().toStdString();
        EXPECT_EQ(lending.subLendBook("B500001"), 0) << shown().toStdString();
        EXPECT_NE(testsupport::recordsDigest(db()), before);
        db().recreate();
        db().pinClock(day + " 10:00:00");
    }
    ASSERT_EQ(db().connectCommon(), 0);
}

} // namespace
