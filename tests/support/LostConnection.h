#pragma once
// A write action with the connection lost at every statement: for each k the
// server session ends just before the action's k-th statement (COMMIT
// included), and once the answer of its COMMIT is lost after the server
// committed. Then at every round trip: the server carries out all the round
// trip sent, and its answers are lost with the session. Each time the action
// must report a failure and offer to reconnect (the scripted worker agrees),
// nothing of it may be committed when the session ended before its COMMIT, a
// retry after the reconnect must bring the records to what one clean run
// leaves, never further, and the invariants must hold. The report only
// notes the lost connection: the session stays under the action until it has
// returned, and the command that ran it (here LIB_DB_ReconnectAfterAction)
// then asks and reconnects. After the reconnect the worker is told how the
// action ended: "done" where its COMMIT went
// through (its answer lost), "not done" where the session ended in its
// transaction before its COMMIT ran, never "done" before that, and never
// "cannot tell yet": the server settled the fate at every one of these points. An action of several
// transactions (the find desk's scan: the requesters' check, then the
// lending) keeps what it committed before the session ended; there the check
// asks for the invariants and a reconnect only. An action marked as one
// transaction must send a single COMMIT, so that every k is checked in full.
//
//   testsupport::WriteAction a{"lend", [&] { prepare... }, [&] { return lending.subLendBook("B1"); }};
//   testsupport::checkEveryStatementLost(*this, dialogs, a, [&] { fresh database... });

#include "common/basDB.h"
#include "platform/oradb/Database.h"
#include "platform/oradb/FaultHook.h"
#include "tests/support/TestDatabase.h"

#include <functional>

namespace testsupport {

struct WriteAction {
    QString name;
    std::function<void()> prepare; // on a fresh database: the state the action starts from
    std::function<int()> act;      // 0 done, anything else a failure or a refusal
    // A second attempt after a failure, when it differs from act (e.g. the
    // reader loaded again first).
    std::function<int()> retry = {};
    // Everything the action writes is committed at once.
    bool oneTransaction = false;
};

// Circulation and money records, each table's rows in a fixed order without
// their generated ids (a rolled-back insert uses up a number).
inline QString recordsDigest(TestDatabase& db) {
    static const char* const tables[] = {
        "item",       "lend_lst",    "lend_hist",       "relegate_lst",    "relegate_arri_lst",
        "reader",     "reader_cert", "reader_volt_lst", "exceed_fine_lst", "deposit_account_lst",
        "wkr_job_qty"};
    QStringList parts;
    for (const char* t : tables)
        parts << QStringLiteral("(select coalesce(md5(string_agg((to_jsonb(t) - 'id')::text, '|' order by "
                                "(to_jsonb(t) - 'id')::text)), '') from %1 t)")
                     .arg(QLatin1String(t));
    return db.columnKept(QStringLiteral("select ") + parts.join(QStringLiteral(" || ',' || "))).value(0);
}

// Clears the boxes shown and answers OK to the next questions.
inline void answerOk(ui::ScriptedDialogService& dialogs)
{
    dialogs.clear();
    for (int i = 0; i < 20; ++i)
        dialogs.answers << ui::BoxAnswer::Ok;
}

inline QStringList boxTexts(const ui::ScriptedDialogService& dialogs) {
    QStringList texts;
    for (const ui::BoxRequest& b : dialogs.shown)
        texts << b.text;
    return texts;
}

// One action's points of loss, each from the database the first fresh() made
// (kept, and copied for each point while the point before runs).
class LostConnectionMatrix {
public:
    LostConnectionMatrix(TestDatabase& db, ui::ScriptedDialogService& dialogs, const WriteAction& a,
                         const std::function<void()>& fresh)
        : db_(db), dialogs_(dialogs), a_(a), fresh_(fresh) {}
    ~LostConnectionMatrix() { db_.forgetStart(); }
    LostConnectionMatrix(const LostConnectionMatrix&) = delete;
    LostConnectionMatrix& operator=(const LostConnectionMatrix&) = delete;

    // One clean run: what it leaves, and what it sends. False when it failed.
    bool cleanRun() {
        start();
        before_ = recordsDigest(db_);
        soundBefore_ = db_.invariantViolations();
        oradb::faults::endSessionBeforeStatement(0);
        const int result = a_.act();
        EXPECT_EQ(result, 0) << name() << ": " << boxTexts(dialogs_).join('|').toStdString();
        statements = oradb::faults::statementCount();
        EXPECT_FALSE(LIB_DB_ReconnectWanted()) << name();
        firstCommit = oradb::faults::firstCommitStatement();
        commitAt = oradb::faults::lastCommitStatement();
        roundTrips = oradb::faults::roundTripCount();
        firstCommitTrip = oradb::faults::firstCommitRoundTrip();
        commitTrip = oradb::faults::lastCommitRoundTrip();
        EXPECT_GT(commitAt, 0) << name() << " commits nothing";
        EXPECT_GT(firstCommitTrip, 0) << name() << ": the round trip of its COMMIT not counted";
        if (a_.oneTransaction) {
            EXPECT_EQ(firstCommit, commitAt) << name() << " commits in steps";
        }
        after_ = recordsDigest(db_);
        EXPECT_NE(after_, before_) << name() << " writes nothing";
        return result == 0 && commitAt > 0 && after_ != before_;
    }

    // What a point expects: a failure reported with the reconnect offered,
    // nothing committed, all of it committed, and which of the two the
    // worker is told.
    struct Expect {
        bool fails = false, none = false, all = false, toldDone = false, toldNotDone = false;
    };

    // The action with `arm` set before it, then the retry after the reconnect.
    void point(const std::string& where, const std::function<void()>& arm, const Expect& e) {
        const QString offer = QStringLiteral("网络非正常中断，重新连接数据库？");
        const QString reconnected = QStringLiteral("数据库连接成功！");
        const QString done = QStringLiteral("网络中断前的操作已经完成，数据库中已经保存了它的结果，不要再做一次。");
        const QString notDone = QStringLiteral("网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。");
        const QString cannotTell =
            QStringLiteral("网络中断前的操作是否完成还不能确定：请稍后查看记录，确认没有完成再重做。");
        start();
        ASSERT_EQ(recordsDigest(db_), before_) << where;
        arm();
        const int result = a_.act();
        oradb::faults::clear();
        if (e.fails) {
            // The report only noted the lost connection: the action ran to
            // its end on the session it began with, and the desk's command
            // reconnects once it has returned.
            EXPECT_TRUE(LIB_DB_ReconnectWanted()) << where;
            EXPECT_FALSE(boxTexts(dialogs_).contains(offer)) << where << ": asked inside the action";
            EXPECT_FALSE(LIB_DB_Database() && LIB_DB_Database()->IsConnected())
                << where << ": the session was replaced under the action";
        }
        LIB_DB_ReconnectAfterAction();
        const QStringList shown = boxTexts(dialogs_);
        const QString now = recordsDigest(db_);
        if (e.fails) {
            EXPECT_NE(result, 0) << where << " reported success";
            EXPECT_TRUE(shown.contains(offer) && shown.contains(reconnected))
                << where << ": " << shown.join('|').toStdString();
            ASSERT_TRUE(LIB_DB_Database() && LIB_DB_Database()->IsConnected()) << where << ": not reconnected";
        }
        if (e.none) {
            EXPECT_EQ(now, before_) << where << ": something was committed";
            EXPECT_FALSE(shown.contains(done)) << where << ": told done";
        } else if (e.all) {
            EXPECT_EQ(now, after_) << where << ": the commit is not all there";
        }
        if (e.toldNotDone) {
            EXPECT_TRUE(shown.contains(notDone)) << where << ": " << shown.join('|').toStdString();
        }
        if (e.toldDone) {
            EXPECT_TRUE(shown.contains(done)) << where << ": " << shown.join('|').toStdString();
        }
        // The server settled the fate at every point: it can say.
        EXPECT_FALSE(shown.contains(cannotTell)) << where << ": " << shown.join('|').toStdString();
        EXPECT_EQ(db_.invariantViolations(), soundBefore_) << where;

        // Again after the reconnect: done exactly once.
        answerOk(dialogs_);
        const int again = LIB_DB_RunCommand(a_.retry ? a_.retry : a_.act);
        if (now == before_) {
            EXPECT_EQ(again, 0) << where << ": the retry failed: " << boxTexts(dialogs_).join('|').toStdString();
        }
        if (e.none || e.all) {
            EXPECT_EQ(recordsDigest(db_), after_) << where << ": the retry did not end where one run ends";
        }
        EXPECT_EQ(db_.invariantViolations(), soundBefore_) << where << " after the retry";
    }

    std::string name() const { return a_.name.toStdString(); }

    int statements = 0, firstCommit = 0, commitAt = 0;
    int roundTrips = 0, firstCommitTrip = 0, commitTrip = 0;

private:
    void start() {
        if (kept_) {
            db_.startAgain();
        } else {
            fresh_();
            db_.keepStart();
            kept_ = true;
        }
        a_.prepare();
        answerOk(dialogs_);
    }

    TestDatabase& db_;
    ui::ScriptedDialogService& dialogs_;
    const WriteAction& a_;
    std::function<void()> fresh_;
    bool kept_ = false;
    QString before_, after_;
    QStringList soundBefore_;
};

inline void checkEveryStatementLost(TestDatabase& db, ui::ScriptedDialogService& dialogs,
                                    const WriteAction& a, const std::function<void()>& fresh) {
    LostConnectionMatrix m(db, dialogs, a, fresh);
    if (!m.cleanRun()) return;
    const bool commitsOnce = m.firstCommit == m.commitAt;

    // k = statements + 1 is the lost answer of the COMMIT.
    for (int k = 1; k <= m.statements + 1; ++k) {
        const bool lostAnswer = k > m.statements;
        LostConnectionMatrix::Expect e;
        e.fails = k <= m.firstCommit || lostAnswer;
        // The session ended before the first COMMIT, or after the last one
        // went through (a lost answer: the first COMMIT carried out).
        e.none = k <= m.firstCommit && !lostAnswer;
        e.all = (k > m.commitAt && !lostAnswer) || (lostAnswer && commitsOnce);
        e.toldNotDone = k == m.firstCommit;
        e.toldDone = lostAnswer && commitsOnce;
        m.point(m.name() + (lostAnswer ? ", answer of COMMIT lost"
                                       : ", statement " + std::to_string(k) + " of " + std::to_string(m.statements)),
                [&] {
                    if (lostAnswer)
                        oradb::faults::loseNextCommitAnswer();
                    else
                        oradb::faults::endSessionBeforeStatement(k);
                },
                e);
    }

    // The answers of round trip r lost, all it carried carried out: before
    // the round trip of the first COMMIT the server holds nothing of the
    // action, and the round trip just before it is of the transaction that
    // COMMIT ends (not done: reads ahead of the transaction say nothing
    // more than the reconnect); with it, an action that commits once is done.
    for (int r = 1; r <= m.roundTrips; ++r) {
        LostConnectionMatrix::Expect e;
        e.fails = r <= m.firstCommitTrip;
        e.none = r < m.firstCommitTrip;
        e.toldNotDone = r == m.firstCommitTrip - 1 && commitsOnce;
        e.all = (r == m.firstCommitTrip && commitsOnce) || r > m.commitTrip;
        e.toldDone = r == m.firstCommitTrip && commitsOnce;
        m.point(m.name() + ", answers of round trip " + std::to_string(r) + " of " + std::to_string(m.roundTrips) +
                    " lost",
                [r] { oradb::faults::loseAnswersOfRoundTrip(r); }, e);
    }
}

} // namespace testsupport
