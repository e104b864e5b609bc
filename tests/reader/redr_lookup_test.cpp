// Reader quick look-ups, the reader search query and the card-reading rule
// editing, without windows.

#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "platform/text/IniFile.h"
#include "reader/ReaderContext.h"
#include "reader/basBarRuleEdit.h"
#include "reader/basLTMore.h"
#include "reader/basRedrSearch.h"
#include "tests/reader/RedrInfoFixture.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QFile>

namespace {

// Records every callback a look-up makes on its host as one text, so the test can compare the
// exact sequence. The search callback records g_intAutoQuery as it stands at the moment of the
// call.
struct FakeHost : RedrInfoHost {
    void frmRedrInfoSet(const QString& certId, const QString& barcode) override {
        calls << QStringLiteral("set:%1:%2").arg(certId, barcode);
    }
    void cmdRedrQuery_Click() override { calls << QStringLiteral("search:%1").arg(g_intAutoQuery); }
    QStringList calls;
};

// Each look-up must return 0 even when it finds nothing. The ids are sorted so the expectations do
// not depend on the order the rows come back in.
QStringList seek(int field, const QString& text) {
    QStringList ids;
    EXPECT_EQ(intSeekRedr(field, text, &ids), 0) << text.toStdString();
    ids.sort();
    return ids;
}

} // namespace

TEST_F(RedrInfoTest, QuickLookUpsMatchTypedTextLiterally) {
    struct Case {
        int field;
        const char* text;
        QStringList ids;
    };
    // The typed text is matched as written. Lower-case "dz002" still finds the upper-case ids,
    // while "%" and a trailing backslash find nothing. The quote in O'BRIEN_ reaches the name
    // comparison unchanged.
    const Case cases[] = {
        {SeekByBarcode, "8800002", {"DZ0020"}},  // three cards of one reader: one row
        {SeekByBarcode, "88000022", {"DZ0020"}}, // a cancelled card still finds its reader
        {SeekByBarcode, "88_", {"DZ0024"}},      // "_" matches itself, not any character
        {SeekByBarcode, "%", {}},
        {SeekByBarcode, "88\\", {}},
        {SeekByCertId, "dz002", {"DZ0020", "DZ0021", "DZ0022", "DZ0023", "DZ0024"}},
        {SeekByCertId, "DZ0010", {}}, // a reader without a card
        {SeekByIdCard, "p123", {"DZ0024"}},
        {SeekByName, "孙页", {"DZ0020", "DZ0021", "DZ0022", "DZ0023"}},
        {SeekByName, "O'BRIEN_", {"DZ0024"}},
        {SeekByName, "O'BRIENX", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seek(c.field, QString::fromUtf8(c.text)), c.ids) << c.text;

    // Starting from 0 shows that the name look-up itself sets g_intAutoQuery to 1 before it hands
    // over to the search.
    FakeHost host;
    g_intAutoQuery = 0;
    // A bar code that finds one reader opens that reader through frmRedrInfoSet, while a name
    // shared by four readers goes to the search instead.
    subSeekRedrByBarcode("8800002", &host);
    subSeekRedrByName(S("孙页"), &host);
    EXPECT_EQ(host.calls, (QStringList{"set:DZ0020:DZ0020", "search:1"}));
    // Text that finds nobody shows each field's own not-found message and makes no host call, so
    // the call count stays at two.
    subSeekRedrByBarcode("ZZZ", &host);
    subSeekRedrByCertId("ZZZ", &host);
    subSeekRedrByIdCard("ZZZ", &host);
    subSeekRedrByName("ZZZ", &host);
    EXPECT_EQ(shownTexts(), (QStringList{S("没有找到该条码号的读者证！"), S("该读者证不存在！"),
                                         S("没有找到符合条件的读者！"), S("没有找到符合条件的读者！")}));
    EXPECT_EQ(host.calls.size(), 2);
    // g_intAutoQuery is global and the name look-up left it at 1. Resetting it keeps later tests
    // from starting with it set.
    g_intAutoQuery = 0;
}

TEST_F(RedrInfoTest, SearchQueryByCriteriaAndRanges) {
    // Builds and runs the query, then lists only the rows arrFirstCardRows picks, each as cert id,
    // bar code and the state text of column 11.
    auto run = [](const RedrSearchInput& in) {
        RedrSearchQuery query;
        QString message;
        EXPECT_EQ(intBuildRedrSearch(in, &query, &message), 0) << message.toStdString();
        DBResultSet rs;
        EXPECT_EQ(intSelectSearch(query, rs), 0) << query.sql.toStdString();
        QStringList listed;
        for (int r : arrFirstCardRows(rs))
            listed << rs.text(r, 2) + QLatin1Char('/') + rs.text(r, 1) + QLatin1Char('/') +
                          strCertStateText(rs.text(r, 11));
        return listed;
    };
    RedrSearchInput name;
    name.cells[3] = S("孙页");
    EXPECT_EQ(run(name), (QStringList{S("DZ0020/88000021/挂失"), S("DZ0021/88000031/有效"),
                                      S("DZ0022/88000032/有效"), S("DZ0023/88000033/停借")}));
    // In mode 1 the same partial name finds nobody, and only the whole name 孙页面 finds its reader.
    // So mode 1 matches the entire name, while mode 0 matches a part of it.
    name.matchMode = 1;
    EXPECT_EQ(run(name), QStringList{});
    name.cells[3] = S("孙页面");
    EXPECT_EQ(run(name).size(), 1);

    // Lists: a reader type and a department by their position; "[不定]" adds nothing.
    RedrSearchInput lists;
    lists.cells[1] = "DZ002";
    // An index one past the last row of each list selects no type and no department. Only the
    // DZ002 criterion then applies, and five readers remain.
    lists.typeIndex = g_varRedrType.rowCount();
    lists.depIndex = g_varDepartment.rowCount();
    EXPECT_EQ(run(lists).size(), 5);
    for (int i = 0; i < g_varRedrType.rowCount(); ++i)
        if (g_varRedrType.text(i, 0) == "T2") lists.typeIndex = i;
    EXPECT_EQ(run(lists), QStringList{S("DZ0022/88000032/有效")});
    // With the type back at -1, only the DZ002 criterion and department D02 remain, and two
    // readers are expected.
    lists.typeIndex = -1;
    for (int i = 0; i < g_varDepartment.rowCount(); ++i)
        if (g_varDepartment.text(i, 0) == "D02") lists.depIndex = i;
    EXPECT_EQ(run(lists).size(), 2);

    RedrSearchInput quote;
    quote.cells[3] = "O'BRIEN_";
    EXPECT_EQ(run(quote), QStringList{S("DZ0024/88_00024/有效")});

    // No criterion: every reader with a card and a known type.
    const int everyone =
        db().scalar(
                "select count(distinct r.cert_id) from reader r join reader_cert c on c.cert_id = r.cert_id "
                "join reader_type t on t.redr_type_code = r.redr_type_code")
            .toInt();
    // An empty input builds a query without any condition, so its count must equal the joined
    // count above. That count uses distinct because a reader with several cards joins once per
    // card.
    EXPECT_EQ(run(RedrSearchInput{}).size(), everyone);

    RedrSearchInput range;
    range.option = 1;
    // The range 88000020 to 88000022 covers all three cards of DZ0020, yet the reader is listed
    // once, under the card arrFirstCardRows picks.
    range.from = "88000020";
    range.to = "88000022";
    EXPECT_EQ(run(range), QStringList{S("DZ0020/88000021/挂失")});
    range.option = 2;
    // A range whose start sorts after its end is not refused; it simply lists nobody.
    range.from = "DZ0022";
    range.to = "DZ0021";
    EXPECT_EQ(run(range), QStringList{});
    range.option = 4;
    // Option 4 with the same day at both ends covers the readers registered on exactly that day.
    range.fromDate = day(-400);
    range.toDate = day(-400);
    const QStringList registered = run(range);
    EXPECT_TRUE(registered.contains(S("DZ0024/88_00024/有效")));
    // The count query joins cards but not reader types, so it agrees with the search only while
    // every reader registered that day has a known type.
    EXPECT_EQ(registered.size(),
              db().scalar("select count(distinct r.cert_id) from reader r join reader_cert c "
                          "on c.cert_id = r.cert_id where r.redr_reg_day = '" +
                          day(-400) + "'")
                  .toInt());

    struct Bad {
        int option;
        const char* from;
        const char* to;
        const char* message;
    };
    // Each bad range must be refused before any SQL exists. A blank of spaces counts as empty,
    // 2008-02-30 is not a real day, and "2008-03-" is incomplete.
    const Bad bad[] = {{1, "88000020", "  ", "条码号或者证件号空间不许为空!"},
                       {2, "", "DZ0020", "条码号或者证件号空间不许为空!"},
                       {3, "2008-02-30", "2008-03-01", "时间输入错误!"},
                       {4, "2008-01-01", "2008-03-", "时间输入错误!"}};
    for (const Bad& b : bad) {
        RedrSearchInput in;
        in.option = b.option;
        // The text fields and the date fields get the same values, so one table serves both the
        // code ranges and the date ranges.
        in.from = in.fromDate = QString::fromLatin1(b.from);
        in.to = in.toDate = QString::fromLatin1(b.to);
        RedrSearchQuery query;
        QString message;
        EXPECT_EQ(intBuildRedrSearch(in, &query, &message), -1);
        EXPECT_EQ(message, S(b.message));
        EXPECT_TRUE(query.sql.isEmpty());
    }
    // State texts map back to flag codes: lending stopped gives 1, loss gives 2 and cancelled
    // gives 0.
    EXPECT_EQ(strCertFlagOfText(S("停借")), "1");
    EXPECT_EQ(strCertFlagOfText(S("挂失")), "2");
    EXPECT_EQ(strCertFlagOfText(S("注销")), "0");
}

TEST_F(RedrInfoTest, CardRuleSegmentsAreEditedStoredAndReloaded) {
    QStringList lines;
    QString message;
    // intAddBarRuleLine trims its inputs. It returns 1 when it adds a numbered line, 0 when either
    // value is blank, and -1 with a message when a value is zero. Only the two accepted pairs end
    // up in the list.
    EXPECT_EQ(intAddBarRuleLine(&lines, " 3 ", "8", &message), 1);
    EXPECT_EQ(intAddBarRuleLine(&lines, "12", "4", &message), 1);
    EXPECT_EQ(intAddBarRuleLine(&lines, "", "4", &message), 0);
    EXPECT_EQ(intAddBarRuleLine(&lines, "5", " ", &message), 0);
    EXPECT_EQ(intAddBarRuleLine(&lines, "0", "4", &message), -1);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(intAddBarRuleLine(&lines, "2", "0", &message), -1);
    EXPECT_EQ(lines, (QStringList{"01        3             8", "02        12            4"}));

    QStringList full;
    // The list holds at most kMaxBarRuleSegments lines. One more is refused with a message and
    // leaves the size unchanged.
    for (int i = 0; i < kMaxBarRuleSegments; ++i)
        ASSERT_EQ(intAddBarRuleLine(&full, "1", "1", &message), 1);
    message.clear();
    EXPECT_EQ(intAddBarRuleLine(&full, "1", "1", &message), -1);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(full.size(), kMaxBarRuleSegments);

    QStringList three = lines;
    intAddBarRuleLine(&three, "20", "2", &message);
    // Deleting the first line renumbers the remaining lines from 01.
    subDeleteBarRuleLine(&three, 0);
    EXPECT_EQ(three, (QStringList{"01        12            4", "02        20            2"}));

    // Stored: the file, then the settings, then the rule in memory.
    ASSERT_EQ(intSaveBarRuleOverNow(true, true, lines, &message), 0);
    // The file keeps one start,length pair per segment, and each line ends with CRLF.
    EXPECT_EQ(testsupport::readBytes(strBarReadRuleFile()), QByteArray("3,8\r\n12,4\r\n"));
    EXPECT_EQ(text::getSetting("LT", "BarReadRule", "Type", ""), "True");
    EXPECT_EQ(text::getSetting("LT", "BarReadRule", "Used", ""), "1");
    EXPECT_TRUE(g_blnBarRuleByPos);
    EXPECT_EQ(g_intBarRuleUsed, 1);
    EXPECT_EQ(arrBarRuleLines(), lines);
    // Segment 3,8 takes characters 3 to 10 of AB12345678CDEFGH, giving 12345678. Segment 12,4
    // takes characters 12 to 15, giving DEFG. The result joins the two in segment order.
    EXPECT_EQ(strApplyBarReadRule("AB12345678CDEFGH"), "12345678DEFG");

    // Turning the rule off empties the file and clears both the setting and the rule in memory.
    ASSERT_EQ(intSaveBarRuleOverNow(false, false, {}, &message), 0);
    EXPECT_EQ(testsupport::readBytes(strBarReadRuleFile()), QByteArray());
    EXPECT_EQ(text::getSetting("LT", "BarReadRule", "Type", ""), "False");
    EXPECT_FALSE(g_blnBarRuleByPos);
    EXPECT_TRUE(arrBarRuleLines().isEmpty());

    // A file that cannot be written: a message, and nothing stored.
    QFile::remove(strBarReadRuleFile());
    // With the file removed the read still returns 0, and its result is what the save is handed.
    BarRuleFileRead read;
    ASSERT_EQ(intReadBarRuleFile(&read, &message), 0);
    // A directory at the file's path makes writing the file fail.
    ASSERT_TRUE(QDir().mkpath(strBarReadRuleFile()));
    message.clear();
    EXPECT_EQ(intSaveBarReadRule(true, true, lines, read, &message), -1);
    EXPECT_FALSE(message.isEmpty());
    // The settings still read False from the previous save, because the failed write stops the
    // save before it reaches them.
    EXPECT_EQ(text::getSetting("LT", "BarReadRule", "Type", ""), "False");
    EXPECT_FALSE(g_blnBarRuleByPos);
    // The directory is removed so the rule file's path is free for later tests.
    QDir(strBarReadRuleFile()).removeRecursively();
}
