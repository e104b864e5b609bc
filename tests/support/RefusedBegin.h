#pragma once
// A server that refuses every transaction the program begins while its
// connection stays up: while a RefusedBegin lives, the common library is
// connected as the desks' role, which may no longer call the function that
// gives a transaction its id, so the statement that opens every transaction
// fails (its BEGIN ran: the server holds the transaction, aborted). At the
// end the right comes back and the library is connected as the test's own
// role again (TestDatabase::setCommonRole).
//
// checkRefusedBegin: a write action whose transaction the server will not
// begin fails and says so (a refusal: nothing asks to reconnect), writes
// nothing and leaves no transaction open; the same desk does it once
// transactions begin again.

#include "common/basDB.h"
#include "tests/support/LostConnection.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace testsupport {

class RefusedBegin {
public:
    RefusedBegin()
    {
        EXPECT_EQ(TestDatabase::instance().connectCommon(QStringLiteral("consign_desk")), 0)
            << g_strErrText.toStdString();
        TestDatabase::instance().exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_current_xact_id() FROM PUBLIC"));
    }
    ~RefusedBegin()
    {
        TestDatabase::instance().exec(QStringLiteral("GRANT EXECUTE ON FUNCTION pg_current_xact_id() TO PUBLIC"));
        EXPECT_EQ(TestDatabase::instance().connectCommon(), 0) << g_strErrText.toStdString();
    }
    RefusedBegin(const RefusedBegin&) = delete;
    RefusedBegin& operator=(const RefusedBegin&) = delete;
};

inline void checkRefusedBegin(TestDatabase& db, ui::ScriptedDialogService& dialogs, const WriteAction& a,
                              const std::function<void()>& fresh)
{
    fresh();
    a.prepare();
    const QString before = recordsDigest(db);
    {
        RefusedBegin refused;
        answerOk(dialogs);
        EXPECT_NE(a.act(), 0) << a.name.toStdString() << " reported success";
        const QStringList texts = boxTexts(dialogs);
        EXPECT_FALSE(texts.isEmpty()) << a.name.toStdString() << ": failed without a word";
        EXPECT_FALSE(texts.contains(QStringLiteral("网络非正常中断，重新连接数据库？")))
            << a.name.toStdString() << ": " << texts.join('|').toStdString();
        EXPECT_FALSE(LIB_DB_InTrans()) << a.name.toStdString();
        EXPECT_EQ(recordsDigest(db), before) << a.name.toStdString() << ": written without its transaction";
    }
    answerOk(dialogs);
    const auto retry = a.retry ? a.retry : a.act;
    EXPECT_EQ(retry(), 0) << a.name.toStdString() << " once transactions begin again: "
                          << boxTexts(dialogs).join('|').toStdString();
}

} // namespace testsupport
