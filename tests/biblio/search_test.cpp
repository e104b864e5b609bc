// Quick and combined record search: the texts the searches send, and what they
// find in the demo library.

#include "biblio/BookSearch.h"
#include "common/basDBBatch.h"
#include "common/basMarcList.h"
#include "tests/biblio/BiblioFixture.h"

#include <QSet>

using namespace biblio;

namespace {

// Collects column 0 of every row into a set, so the comparisons ignore row order and duplicate
// record numbers; an empty result set gives an empty set.
QSet<QString> numbers(const DBResultSet& rs)
{
    QSet<QString> s;
    for (int i = 0; i < rs.rowCount(); ++i)
        s << rs.text(i, 0);
    return s;
}

// Builds the expected set of record numbers from Latin-1 literals, which is enough for the
// plain-digit numbers of the demo library.
QSet<QString> set(std::initializer_list<const char*> nos)
{
    QSet<QString> s;
    for (const char* n : nos)
        s << QString::fromLatin1(n);
    return s;
}

// Gives these tests the BiblioTest setup, with its demo library and dialog recorder, under the
// suite name BookSearch; it adds nothing of its own.
class BookSearch : public BiblioTest {};

// Compares the exact SQL text and parameter list that varBuildBookSeek produces, so any change of
// spacing or alias naming in the builder shows up here. In the chained case the aliases follow the
// row index (idx0, idx2, with the empty row 1 skipped), the select takes the last MARC alias, and
// it is joined to idx0 by record number. Typed values are trimmed, uppercased and escaped before
// the wildcard is added: " tp3 " becomes "TP3%", and "o'r_1%\\" becomes O'R\_1\%\\% with the quote
// left alone because it travels as a parameter.
TEST_F(BookSearch, CombinedSearchTexts)
{
    struct Case {
        const char* name;
        // One SeekRow per line of the search form: group code, match kind and typed value; a
        // default-built row is an empty line that adds no condition.
        QVector<SeekRow> rows;
        // Wide storage makes the MARC conditions read their value through unistr($1), with the
        // parameter sent in the escaped text unistr reads; call-number conditions stay plain.
        bool wide;
        // An empty expected text means the builder must produce no query at all.
        const char* sql;
        QStringList params; // what the worker typed, as the values of $1, $2, ...
    };
    // The last three cases expect no SQL and no parameters: values that are only blanks, values
    // that are only stop words, and a value in a row with no group code.
    const QVector<Case> cases = {
        {"one MARC row", {{"02", MatchPrefix, "数据"}}, false,
         R"( SELECT DISTINCT idx0.marc_rec_no FROM  marc_idx idx0 WHERE (idx0.marc_idx_grp = '02' AND  idx0.marc_idx_cont Like $1 ESCAPE E'\\') )", {"数据%"}},
        {"MARC rows 0 and 2 chained", {{"02", MatchPrefix, "数据"}, {}, {"03", MatchPrefix, "王明"}}, false,
         R"( SELECT DISTINCT idx2.marc_rec_no FROM  marc_idx idx0, marc_idx idx2 WHERE (idx0.marc_idx_grp = '02' AND  idx0.marc_idx_cont Like $1 ESCAPE E'\\') AND (idx2.marc_idx_grp = '03' AND  idx2.marc_idx_cont Like $2 ESCAPE E'\\') AND idx0.marc_rec_no = idx2.marc_rec_no )", {"数据%", "王明%"}},
        {"call number alone", {{"91", MatchPrefix, " tp3 "}}, false,
         R"( SELECT DISTINCT call_no_lst.marc_rec_no FROM call_no_lst WHERE call_no_lst.call_no Like $1 ESCAPE E'\\' )", {"TP3%"}},
        {"property and bar code", {{"92", MatchPrefix, "p6001"}, {"93", MatchPrefix, "b6001"}}, false,
         R"( SELECT DISTINCT indi_acct.marc_rec_no FROM indi_acct WHERE indi_acct.prop_no Like $1 ESCAPE E'\\' AND indi_acct.bar_code Like $2 ESCAPE E'\\' )", {"P6001%", "B6001%"}},
        // Row 0 is no MARC row: the call numbers join the first MARC row.
        {"call number before a MARC row", {{"91", MatchPrefix, "Q94"}, {"02", MatchPrefix, "植物"}}, false,
         R"( SELECT DISTINCT idx1.marc_rec_no FROM  marc_idx idx1, call_no_lst WHERE call_no_lst.call_no Like $1 ESCAPE E'\\' And (idx1.marc_idx_grp = '02' AND  idx1.marc_idx_cont Like $2 ESCAPE E'\\') AND  call_no_lst.marc_rec_no = idx1.marc_rec_no )", {"Q94%", "植物%"}},
        // Call numbers and copies without a MARC row join on the record number.
        {"call number with copies", {{"91", MatchPrefix, "Q94"}, {"92", MatchPrefix, "P6001"}}, false,
         R"( SELECT DISTINCT call_no_lst.marc_rec_no FROM call_no_lst, indi_acct WHERE call_no_lst.call_no Like $1 ESCAPE E'\\' And indi_acct.prop_no Like $2 ESCAPE E'\\' AND  call_no_lst.marc_rec_no = indi_acct.marc_rec_no )", {"Q94%", "P6001%"}},
        {"wide storage", {{"03", MatchPrefix, "ab"}, {"91", MatchPrefix, "ab"}}, true,
         R"( SELECT DISTINCT idx0.marc_rec_no FROM  marc_idx idx0, call_no_lst WHERE (idx0.marc_idx_grp = '03' AND  idx0.marc_idx_cont Like unistr($1) ESCAPE E'\\') AND call_no_lst.call_no Like $2 ESCAPE E'\\' And  call_no_lst.marc_rec_no = idx0.marc_rec_no )",
         {R"(\0041\0042\0025)", "AB%"}},
        {"exact and contains", {{"03", MatchExact, "王明"}, {"09", MatchAny, "华文"}}, false,
         R"( SELECT DISTINCT idx1.marc_rec_no FROM  marc_idx idx0, marc_idx idx1 WHERE (idx0.marc_idx_grp = '03' AND  idx0.marc_idx_cont = $1) AND (idx1.marc_idx_grp = '09' AND  idx1.marc_idx_cont Like $2 ESCAPE E'\\') AND idx0.marc_rec_no = idx1.marc_rec_no )", {"王明", "%华文%"}},
        {"quote, wildcards and backslash", {{"09", MatchPrefix, "o'r_1%\\"}}, false,
         R"( SELECT DISTINCT idx0.marc_rec_no FROM  marc_idx idx0 WHERE (idx0.marc_idx_grp = '09' AND  idx0.marc_idx_cont Like $1 ESCAPE E'\\') )", {R"(O'R\_1\%\\%)"}},
        {"no value", {{"02", MatchPrefix, "  "}, {"03", MatchPrefix, ""}, {}, {}, {}}, false, "", {}},
        {"stop words only", {{"02", MatchPrefix, "the of"}}, false, "", {}},
        {"a value in a row without group", {{"", MatchPrefix, "数据"}}, false, "", {}},
    };
    for (const Case& c : cases) {
        const SeekText t = varBuildBookSeek(c.rows, c.wide);
        EXPECT_EQ(t.sql, QString::fromUtf8(c.sql)) << c.name;
        // Converting the QVariant list through QVariant lets it compare directly with the expected
        // QStringList.
        EXPECT_EQ(QVariant(t.params).toStringList(), c.params) << c.name;
    }

    // An ISBN row shows its ISBN form after the search.
    const SeekText isbn = varBuildBookSeek({{"05", MatchPrefix, "9787504123459"}}, false);
    // A 13-digit ISBN typed in group 05 is both shown and searched in the hyphenated form given
    // here, and the parameter is that form with a trailing %.
    EXPECT_EQ(isbn.shown.value(0), QString("7-5041-2345-5"));
    EXPECT_EQ(isbn.params, QList<QVariant>{QString("7-5041-2345-5%")});
}

// Runs each built query against the demo library and checks which records come back. The
// wrong-author and other-record's-copy cases prove the rows are joined on the same record, not
// merely each matched somewhere.
TEST_F(BookSearch, CombinedSearchFindsEachKindOfCombination)
{
    struct Case {
        const char* name;
        QVector<SeekRow> rows;
        QSet<QString> found;
    };
    const QVector<Case> cases = {
        {"title with call number", {{"02", MatchPrefix, "数据结构"}, {"91", MatchPrefix, "TP311"}}, set({"0000000001"})},
        {"title with author", {{"02", MatchPrefix, "计算机"}, {"03", MatchPrefix, "孙立"}}, set({"0000000004"})},
        {"title with the wrong author", {{"02", MatchPrefix, "计算机"}, {"03", MatchPrefix, "王明"}}, {}},
        {"call number before title", {{"91", MatchPrefix, "Q94"}, {"02", MatchPrefix, "植物"}}, set({"0000000006"})},
        {"call number with copy", {{"91", MatchPrefix, "Q94"}, {"92", MatchPrefix, "p6001"}}, set({"0000000006"})},
        {"call number with another record's copy", {{"91", MatchPrefix, "Q94"}, {"92", MatchPrefix, "P5000"}}, {}},
        {"bar code alone", {{"93", MatchPrefix, "B6001B"}}, set({"0000000006"})},
        {"publisher anywhere", {{"09", MatchAny, "文出版"}}, set({"0000000001", "0000000004"})},
        {"author exactly", {{"03", MatchExact, "王明"}}, set({"0000000001"})},
        {"part of an author exactly", {{"03", MatchExact, "王"}}, {}},
        {"a typed % is no wildcard", {{"02", MatchAny, "%"}}, {}},
        {"a typed _ is no wildcard", {{"91", MatchPrefix, "Q94_Z53"}}, {}},
    };
    for (const Case& c : cases) {
        const SeekText t = varBuildBookSeek(c.rows, false);
        // Every case here must build a query; an empty text would make the select meaningless, so
        // the case stops at once.
        ASSERT_FALSE(t.sql.isEmpty()) << c.name;
        DBResultSet rs;
        // intBiblioSelect returns 0 on success; the SQL text is printed with the failure to show
        // what was sent.
        ASSERT_EQ(intBiblioSelect(t, rs), 0) << c.name << " " << t.sql.toStdString();
        EXPECT_EQ(numbers(rs), c.found) << c.name;
    }
    // No search in the list may open an error dialog, even the ones that find nothing.
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// For each group code, intQuickSearch returns the hit count and fills pages with the hits. The
// last four cases type a %, an _, a backslash and a quote, which are matched literally, so they
// find nothing in the demo library.
TEST_F(BookSearch, QuickSearchByEveryGroup)
{
    struct Case {
        const char* code;
        const char* typed;
        QSet<QString> found;
    };
    const QVector<Case> cases = {
        {"02", "数据结构与", set({"0000000001"})},
        {"02", "the art of small", set({"0000000007"})}, // stop words dropped
        {"02", "  reading   in ", set({"0000000008"})},
        {"03", "王明", set({"0000000001"})},
        {"05", "9787504123459", set({"0000000001"})},
        {"07", "数据 结构", set({"0000000001"})},           // blanks beside Chinese dropped
        {"09", "华文", set({"0000000001", "0000000004"})},
        {"91", "q94/z53", set({"0000000006"})},
        {"92", "p6001", set({"0000000006"})},
        {"93", "b6001b", set({"0000000006"})},
        {"91", "Q94%", {}},
        {"92", "P600_", {}},
        {"09", "华文\\", {}},
        {"03", "O'Reilly", {}},
    };
    for (const Case& c : cases) {
        BookHitPages pages;
        QString shown;
        const int n = intQuickSearch(QString::fromLatin1(c.code), QString::fromUtf8(c.typed), pages, &shown);
        EXPECT_EQ(n, c.found.size()) << c.code << " " << c.typed;
        EXPECT_EQ(numbers(pages.hits()), c.found) << c.code << " " << c.typed;
        // When there are hits, the summary array must hold one entry more than the hit count, and
        // an index rebuilt from it must find every hit's record number.
        if (n > 0) {
            // The summaries of exactly the hits, loaded with them.
            EXPECT_EQ(g_arrBookSum.size(), n + 1);
            BookSumIndex index;
            index.rebuild();
            for (const QString& no : c.found)
                EXPECT_NE(index.find(no), nullptr) << no.toStdString();
        }
        // Only group 05 reports a shown form: the ISBN as it was actually searched.
        if (QString::fromLatin1(c.code) == "05") {
            EXPECT_EQ(shown, QString("7-5041-2345-5"));
        }
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
}

// Checks the key cleaning and the SQL of the quick search apart from running it.
TEST_F(BookSearch, QuickSearchKeys)
{
    // Nothing left to search: no query at all.
    g_strSQL = "untouched";
    BookHitPages pages;
    EXPECT_EQ(intQuickSearch("02", "   ", pages), 0);
    EXPECT_EQ(intQuickSearch("02", "the of", pages), 0);
    EXPECT_EQ(intQuickSearch("", "数据", pages), 0);
    EXPECT_EQ(g_strSQL, QString("untouched"));

    // Blanks: removed beside Chinese in MARC groups, kept in the 9x groups.
    EXPECT_EQ(strQuickSearchKey("07", "数据 结构"), QString("数据结构"));
    EXPECT_EQ(strQuickSearchKey("91", "数据 结构"), QString("数据 结构"));
    // Letters are uppercased and a run of blanks is reduced to one.
    EXPECT_EQ(strQuickSearchKey("03", "carter,  john"), QString("CARTER, JOHN"));

    // The cut at the key width never splits a Chinese character.
    const int saved = g_intIdxContLen;
    g_intIdxContLen = 30;
    EXPECT_EQ(strQuickSearchKey("03", QString(20, QChar(0x738B))), QString(15, QChar(0x738B)));
    EXPECT_EQ(strQuickSearchKey("03", "A" + QString(20, QChar(0x738B))), "A" + QString(14, QChar(0x738B)));
    EXPECT_EQ(strQuickSearchKey("03", QString(30, 'x')), QString(30, 'X'));
    // Restored after non-fatal checks only, so the global width is back to its saved value for the
    // rest of the test.
    g_intIdxContLen = saved;

    // Texts the search sends, the key as the value of $1.
    struct Text {
        const char* code;
        const char* key;
        bool wide;
        const char* sql;
        const char* value;
    };
    // The quote in "Q'9" stays as typed because the key is bound as $1. Group 93 stays plain even
    // with wide storage; only the MARC group 02 switches to unistr.
    for (const Text& t : {
             Text{"91", "Q'9", false,
                  R"(SELECT distinct marc_rec_no FROM call_no_lst WHERE call_no LIKE $1 ESCAPE E'\\')", "Q'9%"},
             Text{"93", "B1", true,
                  R"(SELECT distinct marc_rec_no FROM indi_acct WHERE bar_code LIKE $1 ESCAPE E'\\')", "B1%"},
             Text{"02", "AB", false,
                  R"(SELECT distinct marc_rec_no FROM marc_idx WHERE marc_idx_grp = '02' AND  marc_idx_cont LIKE $1 ESCAPE E'\\')",
                  "AB%"},
             Text{"02", "AB", true,
                  R"(SELECT distinct marc_rec_no FROM marc_idx WHERE marc_idx_grp = '02' AND  marc_idx_cont LIKE unistr($1) ESCAPE E'\\')",
                  R"(\0041\0042\0025)"},
         }) {
        const BookQuery query = strQuickSearchSQL(t.code, t.key, t.wide);
        EXPECT_EQ(query.sql, QString(t.sql)) << t.code;
        EXPECT_EQ(query.params, QList<QVariant>{QString(t.value)}) << t.code;
    }
}

// After a quick search loads the summaries, the rebuilt index finds the demo record, and
// strBookRowTexts turns it into the ten list columns.
TEST_F(BookSearch, ListRowsAndRowJump)
{
    BookHitPages pages;
    ASSERT_EQ(intQuickSearch("91", "Q94/Z53", pages), 1);
    BookSumIndex index;
    index.rebuild();
    const QStringList row = strBookRowTexts(index.find(kRecord));
    ASSERT_EQ(row.size(), 10);
    EXPECT_EQ(row[0], QString("植物学基础"));
    EXPECT_EQ(row[4], strDocTypeName("01"));
    EXPECT_EQ(row[7], QString("CN"));
    EXPECT_EQ(row[8], QString("Q94/Z53"));
    EXPECT_EQ(row[9], QString("订购"));
    // A hit without a summary: its own number beside empty fields, never another record's.
    EXPECT_EQ(index.find("0000000099"), nullptr);
    // Without a summary the row is ten empty texts, so no field of another record can show beside
    // the hit.
    EXPECT_EQ(strBookRowTexts(nullptr), QStringList(10, QString()));

    struct Jump {
        const char* text;
        int last;
        int row;
    };
    // The typed row number is clamped to 1..last: zero, negative, empty and non-numeric text give
    // 1, "3.9" is cut to 3, a value past the end gives last, and with last 0 (an empty list) the
    // result is 0.
    for (const Jump& j : {Jump{"0", 5, 1}, Jump{"-3", 5, 1}, Jump{"", 5, 1}, Jump{"abc", 5, 1}, Jump{"3", 5, 3},
                          Jump{"3.9", 5, 3}, Jump{"6", 5, 5}, Jump{"999999", 40000, 40000}, Jump{"2", 0, 0}})
        EXPECT_EQ(intClampRowNumber(QString::fromLatin1(j.text), j.last), j.row) << j.text;
}

// Counts database traffic per search; LIB_DB_ResetTraffic zeroes the counters before each measured
// call.
TEST_F(BookSearch, StatementsPerSearch)
{
    // The count, the first page and its summaries: one statement.
    BookHitPages pages;
    LIB_DB_ResetTraffic();
    ASSERT_EQ(intQuickSearch("09", "华文", pages), 2);
    EXPECT_EQ(LIB_DB_StatementsSent(), 1);
    EXPECT_EQ(LIB_DB_RoundTrips(), 1);
    LIB_DB_ResetTraffic();
    // "计算机" with the author prefix "孙" matches one record, so the total and the rows of the first
    // page are both 1.
    const SeekText t = varBuildBookSeek({{"02", MatchPrefix, "计算机"}, {"03", MatchPrefix, "孙"}}, false);
    ASSERT_EQ(intRunBookSeek(t, pages), 0);
    EXPECT_EQ(pages.total(), 1);
    EXPECT_EQ(pages.hits().rowCount(), 1);
    EXPECT_EQ(LIB_DB_StatementsSent(), 1);
    EXPECT_EQ(LIB_DB_RoundTrips(), 1);
    LIB_DB_ResetTraffic();
    // A search with no hits still costs one round trip and leaves the pages marked complete.
    EXPECT_EQ(intQuickSearch("09", "无此出版社", pages), 0);
    EXPECT_EQ(LIB_DB_RoundTrips(), 1);
    EXPECT_TRUE(pages.complete());
}

} // namespace
