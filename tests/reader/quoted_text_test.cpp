// Texts a worker types reach the database as typed even where the database
// reads a backslash in a quoted string as an escape
// (standard_conforming_strings off): bill numbers and notes of a settlement,
// the criteria of the reader search and the quick look-up.

#include "common/LoginState.h"
#include "common/basAuth.h"
#include "common/basDB.h"
#include "platform/oradb/Database.h"
#include "reader/ReaderContext.h"
#include "reader/basLTMore.h"
#include "reader/basRedrSearch.h"
#include "reader/clsFineSettle.h"
#include "tests/reader/FineDeskFixture.h"

#include <gtest/gtest.h>

namespace {

// A bill number that, quoted by doubling quotes alone and read with escapes,
// would write another worker and amount into the journal row.
const QString kBill = QStringLiteral("X\\',$$EVIL$$,0.01) --");

class QuotedTextTest : public FineDeskTest {
protected:
    void SetUp() override
    {
        FineDeskTest::SetUp();
        if (HasFatalFailure())
            return;
        db().setBackslashEscapes(true);
        ASSERT_EQ(db().connectCommon(), 0) << g_strErrText.toStdString();
        g_strWkrNo = QStringLiteral("SUPR");
        g_varAuthList = DBResultSet(0, 1);
        g_strCertID = QStringLiteral("TZ01");
    }

    void TearDown() override
    {
        db().setBackslashEscapes(false);
        EXPECT_EQ(db().connectCommon(), 0);
        FineDeskTest::TearDown();
    }

    // A reader named `name` with one open fine of 2.00 at the desk's stacks.
    void addReader(const QString& id, const QString& name)
    {
        db().exec(QStringLiteral("insert into reader (cert_id, name, debt_flag, obligate, redr_type_code) values "
                                 "('%1', %2, 2.00, 0, (select min(redr_type_code) from reader_type))")
                      .arg(id, dollarQuoted(name)));
        db().exec(QStringLiteral("insert into reader_cert (redr_cert_id, cert_id, cert_flag) values ('%1C', '%1', '1')")
                      .arg(id));
        db().exec(QStringLiteral("insert into exceed_fine_lst (prop_no, cert_id, lend_date, norm_ret_date, ret_date, "
                                 "time_unit, fine_amt, debt_deal_flag, remark, location_f) values ('TP1', '%1', "
                                 "'2024-01-01 10:00:00', '2024-02-01 10:00:00', '2024-02-05 10:00:00', 'D', 2.00, "
                                 "'0', 'old', 'TA')")
                      .arg(id));
        g_dblExceedFine = 2.0;
    }

    // The test's own statements read backslashes as this database does:
    // their values go dollar-quoted.
    static QString dollarQuoted(const QString& text) { return "$t$" + text + "$t$"; }

    static clsFineSettle::PayInput input(const QString& amount, const QString& bill, const QString& remark)
    {
        clsFineSettle::PayInput in;
        in.amountText = amount;
        in.billNo = bill;
        in.remark = remark;
        return in;
    }

    QStringList journal(const QString& id)
    {
        return db().column("select rec_type || '|' || bill_no || '|' || resp_wkr || '|' || amount "
                           "from deposit_account_lst where cert_id = '"
                           + id + "' order by rec_type");
    }
};

TEST_F(QuotedTextTest, SessionReadsQuotedTextAsWrittenWhateverTheDatabaseSets)
{
    EXPECT_EQ(db().scalar("show standard_conforming_strings"), "off");
    ASSERT_NE(LIB_DB_Database(), nullptr);
    EXPECT_TRUE(LIB_DB_Database()->standardStrings());
}

TEST_F(QuotedTextTest, BillNumberAndNoteAreStoredAsTyped)
{
    const QString note = QStringLiteral("n\\',1)--");
    addReader("TZ01", QStringLiteral("测试读者"));
    clsFineSettle settle;
    ASSERT_EQ(settle.load("TZ01"), clsFineSettle::LoadResult::Ready);
    dialogs.answers.append(ui::BoxAnswer::Ok);
    const clsFineSettle::Outcome paid = settle.pay(input("1.50", kBill, note));
    ASSERT_TRUE(paid.done) << dialogs.lastText().toStdString();
    EXPECT_EQ(journal("TZ01"), QStringList({"5|" + kBill + "|SUPR|1.50", "6|" + kBill + "C|SUPR|0.50"}));
    EXPECT_EQ(db().column("select bill_no || '|' || real_fine_amt || '|' || resp_wkr || '|' || remark "
                          "from exceed_fine_lst where cert_id = 'TZ01'"),
              QStringList({kBill + "|1.50|SUPR|" + note + " LT2(old)"}));

    // The number is taken now: another reader's payment under it is refused.
    addReader("TZ02", QStringLiteral("测试读者"));
    g_strCertID = QStringLiteral("TZ02");
    ASSERT_EQ(settle.load("TZ02"), clsFineSettle::LoadResult::Ready);
    const clsFineSettle::Outcome refused = settle.pay(input("2.00", kBill, note));
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("票据号已存在!"));
    EXPECT_TRUE(journal("TZ02").isEmpty());

    // A waiver under a number of the same kind.
    dialogs.answers.append(ui::BoxAnswer::Ok);
    ASSERT_TRUE(settle.waive(input("", "W" + kBill, note)).done) << dialogs.lastText().toStdString();
    EXPECT_EQ(journal("TZ02"), QStringList({"6|W" + kBill + "|SUPR|2.00"}));
    EXPECT_EQ(db().scalar("select bill_no || '|' || remark from exceed_fine_lst where cert_id = 'TZ02'"),
              "W" + kBill + "|" + note);
}

TEST_F(QuotedTextTest, ReaderSearchFindsOnlyWhatMatchesTheTypedText)
{
    addReader("TZ01", QStringLiteral("\\'Q"));
    addReader("TZ02", QStringLiteral("\\Q"));
    struct Case {
        int matchMode;
        QString name;
        QStringList found;
    };
    const Case cases[] = {
        {0, QStringLiteral("\\'"), {"TZ01"}},
        {1, QStringLiteral("\\'"), {}},
        {1, QStringLiteral("\\'Q"), {"TZ01"}},
        {0, QStringLiteral("\\"), {"TZ01", "TZ02"}},
        {0, QStringLiteral("' OR 1=1 --\\"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " mode " + std::to_string(c.matchMode));
        RedrSearchInput in;
        in.matchMode = c.matchMode;
        in.cells[3] = c.name;
        RedrSearchQuery query;
        QString message;
        ASSERT_EQ(intBuildRedrSearch(in, &query, &message), 0);
        RedrSearchPages pages;
        ASSERT_EQ(pages.start(query), 0) << g_strErrText.toStdString();
        QStringList found;
        for (int r : arrFirstCardRows(pages.page()))
            found << pages.page().text(r, 2);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(pages.total(), c.found.size());
    }
    // The quick look-up by name.
    QStringList ids;
    ASSERT_EQ(intSeekRedr(SeekByName, QStringLiteral("\\'"), &ids), 0);
    EXPECT_EQ(ids, QStringList{"TZ01"});
}

} // namespace
