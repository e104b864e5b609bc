// What a worker types into the look-up's searches and copy filter is found as
// typed even where the database reads a backslash in a quoted string as an
// escape (standard_conforming_strings off), and a typed "%" or "_" is no
// wildcard.

#include "biblio/BookSearch.h"
#include "biblio/BookTabs.h"
#include "tests/biblio/BiblioFixture.h"

#include <QSet>

using namespace biblio;

namespace {

class TypedSearchText : public BiblioTest {
protected:
    void SetUp() override
    {
        BiblioTest::SetUp();
        if (HasFatalFailure())
            return;
        // Backslash escapes are switched on before the connection is made again, so every
        // statement after this runs under them; TearDown switches them off and reconnects the same
        // way.
        db().setBackslashEscapes(true);
        ASSERT_EQ(db().connectCommon(), 0) << g_strErrText.toStdString();
        // Title keys; the test's own statements go dollar-quoted.
        db().exec(R"(insert into marc_idx (marc_rec_no, marc_idx_grp, marc_idx_cont) values
            ('TQ01', '02', $t$测\'Q$t$), ('TQ02', '02', $t$测\Q$t$), ('TQ03', '02', $t$测'Q$t$),
            ('TQ04', '02', $t$测5%折$t$), ('TQ05', '02', $t$测5X折$t$),
            ('TQ06', '02', $t$测A_C$t$), ('TQ07', '02', $t$测ABC$t$))");
    }

    void TearDown() override
    {
        // Every seeded key starts with TQ, so this removes all of them.
        db().exec("delete from marc_idx where marc_rec_no like 'TQ%'");
        db().setBackslashEscapes(false);
        EXPECT_EQ(db().connectCommon(), 0);
        BiblioTest::TearDown();
    }

    // Collects column 0 of each hit row into a set, so order and duplicates do not matter when
    // compared with a case's expected records.
    static QSet<QString> listed(const BookHitPages& pages)
    {
        QSet<QString> found;
        for (int r = 0; r < pages.hits().rowCount(); ++r)
            found << pages.hits().text(r, 0);
        return found;
    }
};

TEST_F(TypedSearchText, TitleSearchesFindOnlyWhatMatchesAsTyped)
{
    struct Case {
        int mode;
        QString typed;
        QSet<QString> found;
    };
    // In C++ source, "测\\'" is 测 followed by a backslash and a quote. As a prefix it finds TQ01
    // but not TQ02 (测\Q) or TQ03 (测'Q). As an exact match it finds nothing, since TQ01 goes on
    // with Q. "5%" skips TQ04's neighbour 5X, and "测A_" skips ABC.
    const Case cases[] = {
        {MatchPrefix, QStringLiteral("测\\'"), {"TQ01"}},
        {MatchPrefix, QStringLiteral("测\\"), {"TQ01", "TQ02"}},
        {MatchExact, QStringLiteral("测\\'Q"), {"TQ01"}},
        {MatchExact, QStringLiteral("测\\'"), {}},
        {MatchAny, QStringLiteral("5%"), {"TQ04"}},
        {MatchPrefix, QStringLiteral("测A_"), {"TQ06"}},
        {MatchAny, QStringLiteral("' OR 1=1 --\\"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " mode " + std::to_string(c.mode));
        // Only prefix cases also go through the quick search, whose return value must equal the
        // expected hit count.
        if (c.mode == MatchPrefix) {
            BookHitPages quick;
            EXPECT_EQ(intQuickSearch(QStringLiteral("02"), c.typed, quick), c.found.size());
            EXPECT_EQ(listed(quick), c.found);
        }
        for (const bool wide : {false, true}) {
            // The typed text goes as a value, never inside the statement.
            const SeekText seek = varBuildBookSeek({{QStringLiteral("02"), c.mode, c.typed}}, wide);
            ASSERT_EQ(seek.params.size(), 1);
            // If the typed text appeared inside the statement, it would be parsed as SQL rather
            // than passed as a value.
            EXPECT_FALSE(seek.sql.contains(seek.params[0].toString())) << seek.sql.toStdString();
            BookHitPages pages;
            ASSERT_EQ(intRunBookSeek(seek, pages), 0) << g_strErrText.toStdString();
            EXPECT_EQ(pages.total(), c.found.size()) << "wide " << wide;
            EXPECT_EQ(listed(pages), c.found) << "wide " << wide;
        }
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
}

TEST_F(TypedSearchText, CopyFilterMatchesAsTyped)
{
    TabQuery q;
    q.marcNo = kRecord;
    TabResult r;
    // The demo record's lost copy carries bar code B6001B.
    q.copyFilter = varCopyFilter(QStringLiteral("93"), true, QStringLiteral("b6001b"));
    ASSERT_EQ(intLoadTab(QStringLiteral("LostInfo"), q, r), 0) << g_strErrText.toStdString();
    EXPECT_EQ(r.info.count(), 1);
    // "B600_B" and "B%" would match B6001B only if _ or % acted as wildcards.
    for (const char* typed : {"B6001\\'", "B600_B", "B%"}) {
        SCOPED_TRACE(typed);
        q.copyFilter = varCopyFilter(QStringLiteral("93"), true, QString::fromLatin1(typed));
        ASSERT_EQ(intLoadTab(QStringLiteral("LostInfo"), q, r), 0) << g_strErrText.toStdString();
        EXPECT_EQ(r.info.count(), 0);
    }
}

} // namespace
