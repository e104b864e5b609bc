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

// ---- counted database calls ---------------------------------------------------

int ConsignDesk::select(const QString& sql, DBResultSet& rs)
{
    ++m_statements;
    if (statementLog)
        statementLog->append(sql);
    g_strSQL = sql;
    return LIB_DB_Select(sql, rs);
}

int ConsignDesk::execute(const QString& sql)
{
    ++m_statements;
    if (statementLog)
        statementLog->append(sql);
    g_strSQL = sql;
    return LIB_DB_Execute(sql);
}

int ConsignDesk::callProc(const QString& call)
{
    ++m_statements;
    return LIB_DB_CallProc(call);
}

LIB_DB_Trans ConsignDesk::transaction()
{
    return LIB_DB_Trans(&m_statements);
}

QString strQueueLockExpr(const QString& callNo, const QString& location)
{
    return "pg_advisory_xact_lock(hashtext(" + callNo + " || '|' || " + location + "))";
}

QString strQueueLockSql(const QString& callNo, const QString& location)
{
    return "SELECT " + strQueueLockExpr(q(callNo), q(location));
}

int addActionTime(LIB_DB_Batch& batch, const QString& name, const QString& after, const QList<QVariant>& params)
{
    return batch.prepared(name,
                          after.isEmpty() ? QStringLiteral("SELECT desk_take_now()")
                                          : "SELECT desk_take_now((" + after + "))",
                          params);
}

QString strActionTime(const LIB_DB_Batch& batch, int at)
{
    const DBResultSet& rs = batch.rows(at);
    return rs.rowCount() > 0 ? rs.text(0, 0) : QString();
}

QString strSexName(const QString& sex)
{
    return sex == QLatin1String("M")   ? QStringLiteral("男")
           : sex == QLatin1String("F") ? QStringLiteral("女")
                                       : QStringLiteral("<不定>");
}

int ConsignDesk::lockQueue(const QString& callNo, const QString& location)
{
    DBResultSet rs;
    return select(strQueueLockSql(callNo, location), rs);
}

QString ConsignDesk::today()
{
    ++m_statements; // the server's date is a query
    return varGetSysInfo(1).toString().left(10);
}

void ConsignDesk::setLoanCount(int count, const QString& maxLend)
{
    m_panel.loans = QString::number(count) + QStringLiteral(" / ") + maxLend;
}

void ConsignDesk::setLendTotals()
{
    m_panel.yearTotal = readerValue(redr::YearLendQty) + QStringLiteral("/") + readerValue(redr::TotalLendQty);
}

void ConsignDesk::countLend()
{
    if (m_recRedr.rowCount() < 1)
        return;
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

int ConsignDesk::run(LIB_DB_Batch& batch)
{
    m_statements += batch.statementCount();
    for (int i = 0; i < batch.count(); ++i) {
        if (statementLog)
            statementLog->append(batch.text(i));
    }
    const int result = batch.run();
    if (result != 0 && batch.failedAt() < 0)
        g_strSQL = batch.count() > 0 ? batch.sql(batch.count() - 1) : QString();
    return result;
}

int ConsignDesk::writeWithWorkload(LIB_DB_Batch& writes, const QStringList& workloadCalls,
                                   const std::function<void(LIB_DB_Batch&)>& after, LIB_DB_Batch* committed)
{
    writes.group(stmt::kWorkload);
    for (const QString& call : workloadCalls)
        writes.callProc(call);
    writes.group(QString());
    LIB_DB_Batch rest;
    for (LIB_DB_Batch* batch = &writes;;) {
        if (after) {
            batch->afterCommit();
            after(*batch);
        }
        const int result = run(*batch);
        if (result == 0 || batch->failedBehindCommit()) {
            if (committed)
                *committed = *batch;
            return result == 0 ? 0 : 1;
        }
        if (!batch->failedIn(stmt::kWorkload) || !LIB_DB_InTrans())
            return -1;
        // The calls after the one that failed, and the commit the writes
        // carried with the reads behind it.
        LIB_DB_Batch next;
        next.group(stmt::kWorkload);
        for (int i = batch->failedAt() + 1; i < batch->afterCommitAt(); ++i)
            next.execute(batch->sql(i));
        next.group(QString());
        if (batch->commits())
            next.commit();
        rest = next;
        batch = &rest;
    }
}

int ConsignDesk::addTexts(LIB_DB_Batch& batch, const QString& numbers)
{
    return titleTexts ? -1 : batch.selectRaw(strMarcPageSQL(numbers));
}

int ConsignDesk::addTexts(LIB_DB_Batch& batch, const QString& name, const QString& numbers,
                          const QList<QVariant>& params)
{
    return titleTexts ? -1 : batch.preparedRaw(name, strMarcPageSQL(numbers), params);
}

QVector<QStringList> ConsignDesk::textsOf(const QStringList& nos, LIB_DB_Batch* batch, int at)
{
    QVector<QStringList> out;
    if (titleTexts) {
        for (const QString& no : nos) {
            QStringList t = titleTexts(no);
            while (t.size() < 3)
                t << QString();
            out.push_back(t);
        }
        return out;
    }
    if (nos.isEmpty())
        return out;
    QHash<QString, MarcRecord> records;
    if (batch && at >= 0) {
        records = mapMarcsOf(batch->raw(at), nos);
    } else {
        ++m_statements;
        records = mapReadMarcs(nos);
        if (statementLog)
            statementLog->append(g_strSQL);
    }
    for (const QString& no : nos) {
        g_recMarc = records.value(no);
        out.push_back({strGetMarcTitle(g_recMarc, 0), strGetMarcTitle(g_recMarc, 1), strGetMarcTitle(g_recMarc, 3)});
    }
    return out;
}

} // namespace desk
