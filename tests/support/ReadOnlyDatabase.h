#pragma once
// A write action on a database that only reads (default_transaction_read_only,
// as an administrator sets it): the worker is told once that the database
// only reads and that the action was not done; nothing asks to reconnect,
// nothing is written, no transaction stays open, and the same desk does it
// once the database writes again.

#include "tests/support/LostConnection.h"

namespace testsupport {

// The test's database only reads for the sessions opened while the object lives.
class ReadOnlyWhile {
public:
    explicit ReadOnlyWhile(TestDatabase& db) : db_(db) { db_.setReadOnly(true); }
    ~ReadOnlyWhile() { db_.setReadOnly(false); }
    ReadOnlyWhile(const ReadOnlyWhile&) = delete;
    ReadOnlyWhile& operator=(const ReadOnlyWhile&) = delete;

private:
    TestDatabase& db_;
};

inline void checkReadOnly(TestDatabase& db, ui::ScriptedDialogService& dialogs, const WriteAction& a,
                          const std::function<void()>& fresh) {
    const QString readOnly = QStringLiteral("数据库现在只允许读取（只读），本次操作没有完成，请与系统管理员联系！\n"
                                            "详细信息：cannot execute ");
    fresh();
    a.prepare();
    const QString before = recordsDigest(db);
    {
        const ReadOnlyWhile readOnlyNow(db);
        ASSERT_EQ(LIB_DB_Connect(), 0) << g_strErrText.toStdString();
        answerOk(dialogs);
        EXPECT_NE(a.act(), 0) << a.name.toStdString();
        const QStringList texts = boxTexts(dialogs);
        EXPECT_EQ(texts.filter(readOnly).size(), 1) << a.name.toStdString() << ": " << texts.join('|').toStdString();
        EXPECT_FALSE(texts.contains(QStringLiteral("网络非正常中断，重新连接数据库？"))) << a.name.toStdString();
        EXPECT_FALSE(LIB_DB_InTrans()) << a.name.toStdString();
        EXPECT_EQ(recordsDigest(db), before) << a.name.toStdString() << ": written on a database that only reads";
    }
    ASSERT_EQ(LIB_DB_Connect(), 0) << g_strErrText.toStdString();
    answerOk(dialogs);
    const auto retry = a.retry ? a.retry : a.act;
    EXPECT_EQ(retry(), 0) << a.name.toStdString()
                          << " once the database writes: " << boxTexts(dialogs).join('|').toStdString();
}

} // namespace testsupport
