/*
 * Small pieces of the consignment desk: the state words of a violation, the queue lock statement,
 * the panel's loan figures, the loan list changes the lend and return modes make, and the title
 * texts of a list of record numbers. The loan routines change m_loans and the panel together and
 * then call panelChanged, so the window redraws before its next message. addTexts and textsOf
 * agree on one rule: with the titleTexts hook set no record query is added and the hook answers
 * instead.
 */
#include "desk/ConsignDesk.h"

#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMarcField.h"
#include "common/basMsg.h"
#include "desk/ConsignDeskText.h"
#include "desk/DeskFailure.h"

#include <functional>

namespace desk {

QString ViolationRow::stateText() const
{
    // Flags "1" to "5" each have their own word; any other flag, "0" included, gives an empty
    // text.
    if (voltDealFlag == QLatin1String("1"))
        return QStringLiteral("停借");
    if (voltDealFlag == QLatin1String("2"))
        return QStringLiteral("罚款");
    if (voltDealFlag == QLatin1String("3"))
        return QStringLiteral("罚款并停借");
    if (voltDealFlag == QLatin1String("4"))
        return QStringLiteral("预约到书过期");
    if (voltDealFlag == QLatin1String("5"))
        return QStringLiteral("委托到书过期");
    return QString();
}

ConsignDesk::ConsignDesk() = default;

int ConsignDesk::select(const QString& sql, DBResultSet& rs)
{
    g_strSQL = sql;
    return LIB_DB_Select(sql, rs);
}

QString strQueueLockExpr(const QString& callNo, const QString& location)
{
    // A PostgreSQL advisory lock held until the transaction ends; the '|' between the parts keeps
    // call number "AB" at location "C" apart from "A" at "BC".
    return "pg_advisory_xact_lock(hashtext(" + callNo + " || '|' || " + location + "))";
}

QString strQueueLockSql(const QString& callNo, const QString& location)
{
    return "SELECT " + strQueueLockExpr(q(callNo), q(location));
}

QString strSexName(const QString& sex)
{
    return sex == QLatin1String("M")   ? QStringLiteral("男")
           : sex == QLatin1String("F") ? QStringLiteral("女")
                                       : QStringLiteral("<不定>");
}

void ConsignDesk::setLoanCount(int count, const QString& maxLend)
{
    m_panel.loans = QString::number(count) + QStringLiteral(" / ") + maxLend;
}

void ConsignDesk::setLendTotals()
{
    m_panel.yearTotal = readerValue(redr::YearLendQty) + QStringLiteral("/") + readerValue(redr::TotalLendQty);
}

void ConsignDesk::subLoanMade(const LoanRow& loan)
{
    m_loans.prepend(loan);
    // The count is the list's length after the prepend, so a reader with 3 listed loans and a most
    // of 5 shows "4 / 5".
    setLoanCount(int(m_loans.size()), readerValue(redr::MaxLendQty));
    countLend();
    panelChanged(false);
}

bool ConsignDesk::blnLoanListed(const QString& barCode) const
{
    for (const LoanRow& l : m_loans) {
        if (l.barCode == barCode)
            return true;
    }
    return false;
}

void ConsignDesk::subLoanCollected(const QString& barCode, const QString& lendDate, const QString& due)
{
    for (LoanRow& l : m_loans) {
        if (l.barCode == barCode) {
            l.lendDate = lendDate;
            l.normRetDate = due;
            l.bookLendFlag = QStringLiteral("1");
            return;
        }
    }
}

void ConsignDesk::subLoanListed(const LoanRow& loan)
{
    m_loans.prepend(loan);
}

void ConsignDesk::subShowBorrower(const ReaderPanel& panel)
{
    // m_recRedr is left as it was, so readerValue still answers for the loaded reader while the
    // panel shows the borrower.
    subClearRedrInfo();
    m_violations.clear();
    m_violationsFront = false;
    m_panel = panel;
    m_readerShown = true;
    panelChanged(true);
}

void ConsignDesk::countLend()
{
    if (m_recRedr.rowCount() < 1)
        return;
    // Both counts grow by one in the record: year 12 and total 340 become 13 and 341, and the
    // panel then reads "13/341".
    for (int col : {int(redr::YearLendQty), int(redr::TotalLendQty)})
        m_recRedr.setValue(0, col, toInt(readerValue(col)) + 1);
    setLendTotals();
}

QString ConsignDesk::readerValue(int col) const
{
    if (m_recRedr.rowCount() < 1)
        return QString();
    return m_recRedr.text(0, col);
}

LIB_DB_Stmt ConsignDesk::addTexts(LIB_DB_Batch& batch, const QString& numbers)
{
    return titleTexts ? LIB_DB_Stmt() : batch.selectRaw(strMarcPageSQL(numbers));
}

LIB_DB_Stmt ConsignDesk::addTexts(LIB_DB_Batch& batch, const QString& name, const QString& numbers,
                                  const QList<QVariant>& params)
{
    return titleTexts ? LIB_DB_Stmt() : batch.preparedRaw(name, strMarcPageSQL(numbers), params);
}

QVector<QStringList> ConsignDesk::textsOf(const QStringList& nos, const LIB_DB_Stmt& read)
{
    QVector<QStringList> out;
    if (titleTexts) {
        for (const QString& no : nos) {
            QStringList t = titleTexts(no);
            // Hook results shorter than three entries are padded, so a hook giving only a title
            // yields empty responsibility and publisher.
            while (t.size() < 3)
                t << QString();
            out.push_back(t);
        }
        return out;
    }
    if (nos.isEmpty())
        return out;
    QHash<QString, MarcRecord> records;
    // A batch's record query is used when one was added, else the records are read here; entries
    // line up with nos, and a number with no record gets a default MarcRecord's titles.
    records = read ? mapMarcsOf(read.raw(), nos) : mapReadMarcs(nos);
    for (const QString& no : nos) {
        g_recMarc = records.value(no);
        out.push_back({strGetMarcTitle(g_recMarc, 0), strGetMarcTitle(g_recMarc, 1), strGetMarcTitle(g_recMarc, 3)});
    }
    return out;
}

} // namespace desk
