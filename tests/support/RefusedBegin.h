#pragma once
// A server that refuses every transaction the program begins while its
// connection stays up: while a RefusedBegin lives, the common library is
// connected as the desks' role, and the statement that opens every
// transaction (its settings and its id) fails, its BEGIN having run: the
// server holds the transaction, aborted. By default the role may no longer
// call the function that gives a transaction its id; given a SQLSTATE, that
// function (one of the session's own, found first) refuses with it, as the
// server refuses a statement over one of its limits or past its time-out. At
// the end the library is connected as the test's own role again
// (TestDatabase::setCommonRole).
//
// checkRefusedBegin: a write action whose transaction the server will not
// begin fails and says so with the BEGIN's own refusal (not the rollback its
// end is answered with; a refusal: nothing asks to reconnect), writes nothing
// and leaves no transaction open; the same desk does it once transactions
// begin again.

#include "common/basDB.h"
#include "platform/text/AnsiFile.h"
#include "tests/support/LostConnection.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <algorithm>
#include <gtest/gtest.h>

namespace testsupport {

// How the server refuses the transaction's set-up: nothing given, the right
// to the id's function taken; else the SQLSTATE and the server's words, and
// the head of what the worker is told.
struct BeginRefusal {
    const char* state = nullptr;
    const char* words = nullptr;
    const char* said = nullptr;
};

inline const BeginRefusal kBeginRefusals[] = {
    {},
    {"54000", "the set-up of a transaction goes beyond a limit of the server", "数据库服务器的资源不足"},
    {"57014", "canceling statement due to statement timeout", "数据库服务器在规定的时间内没有做完这一步（语句超时）"},
};

class RefusedBegin {
public:
    explicit RefusedBegin(const BeginRefusal& how = {}) : how_(how)
    {
        TestDatabase& db = TestDatabase::instance();
        EXPECT_EQ(db.connectCommon(QStringLiteral("consign_desk")), 0) << g_strErrText.toStdString();
        if (!how_.state) {
            db.exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_current_xact_id() FROM PUBLIC"));
            return;
        }
        db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION public.pg_current_xact_id() RETURNS xid8 LANGUAGE plpgsql "
                               "AS $$ BEGIN RAISE EXCEPTION USING ERRCODE = '%1', MESSAGE = '%2'; END $$; "
                               "GRANT EXECUTE ON FUNCTION public.pg_current_xact_id() TO PUBLIC")
                    .arg(QLatin1String(how_.state), QLatin1String(how_.words)));
        EXPECT_EQ(LIB_DB_Execute(QStringLiteral("SET search_path = public, pg_catalog")), 0);
    }
    ~RefusedBegin()
    {
        TestDatabase& db = TestDatabase::instance();
        if (how_.state)
            db.exec(QStringLiteral("DROP FUNCTION IF EXISTS public.pg_current_xact_id()"));
        else
            db.exec(QStringLiteral("GRANT EXECUTE ON FUNCTION pg_current_xact_id() TO PUBLIC"));
        EXPECT_EQ(db.connectCommon(), 0) << g_strErrText.toStdString();
    }
    RefusedBegin(const RefusedBegin&) = delete;
    RefusedBegin& operator=(const RefusedBegin&) = delete;

private:
    BeginRefusal how_;
};

// The daily log of today in the test's program folder.
inline QString todaysLogOf(TestDatabase& db)
{
    QString text;
    text::readAnsiFile(db.programFolder() + "LOG/" + QDate::currentDate().toString("yyyy-MM-dd") + "_Log.log", &text);
    return text;
}

inline void checkRefusedBegin(TestDatabase& db, ui::ScriptedDialogService& dialogs, const WriteAction& a,
                              const std::function<void()>& fresh)
{
    for (const BeginRefusal& how : kBeginRefusals) {
        const std::string name = a.name.toStdString() + ", " + (how.state ? how.state : "no right to the id");
        fresh();
        a.prepare();
        const QString before = recordsDigest(db);
        {
            RefusedBegin refused(how);
            answerOk(dialogs);
            const qsizetype logged = todaysLogOf(db).size();
            EXPECT_NE(a.act(), 0) << name << " reported success";
            const QStringList texts = boxTexts(dialogs);
            EXPECT_FALSE(texts.isEmpty()) << name << ": failed without a word";
            EXPECT_FALSE(texts.contains(QStringLiteral("网络非正常中断，重新连接数据库？")))
                << name << ": " << texts.join('|').toStdString();
            // The BEGIN's own refusal, not the rollback its end was answered with.
            const QString log = todaysLogOf(db).mid(logged);
            EXPECT_FALSE(log.contains(QStringLiteral("ORA-02091"))) << name << ": " << log.toStdString();
            if (how.state) {
                EXPECT_TRUE(log.contains(QLatin1String(how.words))) << name << ": " << log.toStdString();
                const QString detail = QStringLiteral("\n详细信息：") + QLatin1String(how.words);
                EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) {
                    return t.startsWith(QString::fromUtf8(how.said)) && t.endsWith(detail);
                })) << name << ": " << texts.join('|').toStdString();
            }
            EXPECT_FALSE(LIB_DB_InTrans()) << name;
            EXPECT_EQ(recordsDigest(db), before) << name << ": written without its transaction";
        }
        answerOk(dialogs);
        const auto retry = a.retry ? a.retry : a.act;
        EXPECT_EQ(retry(), 0) << name << " once transactions begin again: " << boxTexts(dialogs).join('|').toStdString();
    }
}

} // namespace testsupport
