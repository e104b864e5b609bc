/*
 * Sends the arrival notices by email for requested copies found at a location within a date range.
 * intSendNotices drives the run: prepare selects the notice rows in parts (intSelectNotices) and
 * reads their titles' records in parts, both reporting to an optional NoticeProgress that can stop
 * them. sendAll then sends one mail per row over a single SMTP session through intSendMail, and
 * sayCount reports the totals. NoticeRun carries the counts, the records read and the stop flags
 * from step to step, and is reset at the start of each run. Mail leaves through g_sendMail so the
 * sending can be replaced.
 */
#include "consign/basEmail.h"

#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basMarc.h"
#include "common/basMarcField.h"
#include "common/basMsg.h"
#include "consign/basManage.h"
#include "shell/basLT4Add.h"
#include "shell/basShellIni.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>

namespace consign {

// Defaults to mail::Session::send; every notice and backup copy goes through this.
std::function<mail::SendResult(mail::Session&, const mail::Message&)> g_sendMail = &mail::Session::send;

// Each query a few tens of milliseconds on a large library, so the window
// answers between two.
NoticeParts g_noticeParts;

namespace {

// User and password are set only when the authentication setting equals 1.
mail::Server server() {
    mail::Server s;
    s.address = g_strSmtpAddress;
    s.auth = g_intSmtpAuth == 1;
    if (s.auth) {
        s.user = g_strSmtpUser;
        s.password = g_strSmtpPassword;
    }
    return s;
}

// One log line per notice not sent, naming the reader, the address and the reason.
void logFailure(const QString& certId, const QString& address, const QString& why) {
    LIB_WriteLogKeepingError(
        QString(),
        QStringLiteral("委托到书通知邮件未发送：读者 %1，Email地址“%2”：%3").arg(certId, address, why));
}

} // namespace

namespace {

// The conditions on the found copies' entries of a run.
QString entriesInRange(const QString& beginDate, const QString& endDate) {
    // Notice date between both ends inclusive, and an end flag below "3".
    return "relegate_arri_lst.relegate_noti_date>=" + q(beginDate) +
           " AND relegate_arri_lst.relegate_noti_date<=" + q(endDate) +
           " AND relegate_arri_lst.relegate_end_flag<" + q("3");
}

} // namespace

namespace {

// The rows of the entries that `entries` gives (ids, or a sub-query of
// them), each with its entry's id.
QString noticeRowsSQL(const QString& location, const QString& beginDate, const QString& endDate,
                      const QString& entries) {
    // Joins each entry to its reader and copy; only copies at the location pass, so an entry
    // listed in the range may give no row.
    return "SELECT reader.email,item.marc_rec_no,reader.cert_id,relegate_arri_lst.id"
           " FROM reader,relegate_arri_lst,item WHERE relegate_arri_lst.id IN (" +
           entries + ") AND " + entriesInRange(beginDate, endDate) + " AND item.location=" + q(location) +
           " AND relegate_arri_lst.prop_no=item.prop_no AND relegate_arri_lst.cert_id=reader.cert_id"
           " ORDER BY relegate_arri_lst.id";
}

// Adds the rows of `rs` whose entry was not added yet.
void addRows(const DBResultSet& rs, QVector<NoticeRow>& rows, QSet<qint64>& added) {
    // A row whose entry id was already added is skipped, so an entry met by two queries is taken
    // once.
    for (int i = 0; i < rs.rowCount(); ++i) {
        const qint64 id = qint64(rs.number(i, 3));
        if (added.contains(id)) continue;
        added.insert(id);
        rows << NoticeRow{rs.text(i, 0), rs.text(i, 1), rs.text(i, 2)};
    }
}

} // namespace

int intSelectNotices(const QString& location, const QString& beginDate, const QString& endDate,
                     QVector<NoticeRow>& rows, const std::function<bool(int, int)>& between) {
    rows.clear();
    // At least one row per part, so a zero or negative setting cannot stall the loop.
    const int partRows = std::max(1, g_noticeParts.rows);
    // No query joins every entry of a long range: the range's entries are
    // listed (its index alone) with the rows of the first part, then the
    // rows of the others are read a part at a time. An entry is taken once,
    // whatever changed between two queries.
    const QString inRange = "SELECT relegate_arri_lst.id FROM relegate_arri_lst WHERE " +
                            entriesInRange(beginDate, endDate) + " ORDER BY relegate_arri_lst.id";
    LIB_DB_Batch first;
    // Both queries go in one batch: the full id list, and the rows of the first partRows ids of
    // that same list.
    const LIB_DB_Stmt entries = first.select(inRange);
    const LIB_DB_Stmt firstPart = first.select(noticeRowsSQL(location, beginDate, endDate,
                                                             inRange + " LIMIT " + QString::number(partRows)));
    g_strSQL = firstPart.text();
    if (first.run() != 0) {
        intShowDBError();
        return -1;
    }
    const DBResultSet ids = entries.rows();
    QSet<qint64> added;
    addRows(firstPart.rows(), rows, added);
    const int total = ids.rowCount();
    // With 250 ids and parts of 100, the first batch covered ids 0..99, then ids 100..199 and
    // 200..249 are read as explicit id lists.
    for (int from = partRows; from < total; from += partRows) {
        // between may stop the run before each further part; 1 tells the caller it stopped, with
        // rows holding what was read so far.
        if (between && !between(from, total)) return 1;
        QStringList part;
        for (int i = from; i < std::min(total, from + partRows); ++i)
            part << QString::number(qint64(ids.number(i, 0)));
        DBResultSet rs;
        g_strSQL = noticeRowsSQL(location, beginDate, endDate, part.join(u','));
        if (LIB_DB_Select(g_strSQL, rs) != 0) {
            intShowDBError();
            return -1;
        }
        addRows(rs, rows, added);
    }
    return 0;
}

mail::Message composeNotice(const QString& address, const QString& marcRecNo, const QString& today,
                            const NoticeRun& run) {
    // Uses the record read in advance when present, else reads it; the record is also left in
    // g_recMarc.
    g_recMarc = run.records.contains(marcRecNo) ? run.records.value(marcRecNo) : strReadMarc(marcRecNo);
    mail::Message m;
    m.fromName = varGetSysPara(1).toString().trimmed();
    m.fromAddress = g_strEmailAddress.trimmed();
    m.to = address;
    // The subject is the title, kind 0 of strGetMarcTitle.
    m.subject = strGetMarcTitle(g_recMarc, 0);
    // The body, the signature and the date, joined by CRLF.
    m.body = g_strEmailBody + QStringLiteral("\r\n") + g_strEmailSign + QStringLiteral("\r\n") + today;
    m.date = QDateTime::currentDateTime();
    return m;
}

// Returns 0 when sent, 1 when the outcome is unknown and -1 when not sent; an unreachable server
// sets run.stopped, so sendAll stops after this row.
int intSendMail(mail::Session& session, const QString& address, const QString& marcRecNo, const QString& certId,
                const QString& today, NoticeRun& run) {
    const QString to = address.trimmed();
    // A blank or invalid address is logged and skipped without contacting the server.
    if (!mail::isValidAddress(to)) {
        logFailure(certId, address,
                   to.isEmpty() ? QStringLiteral("没有Email地址") : QStringLiteral("Email地址无效"));
        return -1;
    }
    mail::Message m = composeNotice(to, marcRecNo, today, run);
    const mail::SendResult r = g_sendMail(session, m);
    // A notice that went out whole but whose answer never came may have
    // been taken: it is neither sent again nor counted sent.
    const bool unknown = r.status == mail::SendStatus::Unknown;
    if (unknown)
        LIB_WriteLogKeepingError(
            QString(), QStringLiteral("委托到书通知邮件不能确定是否送达：读者 %1，Email地址“%2”：%3")
                           .arg(certId, to, r.error));
    if (r.status == mail::SendStatus::Unreachable) {
        run.stopped = true;
        run.stopReason = r.error;
    }
    if (!r.ok() && !unknown) {
        logFailure(certId, to, r.error);
        return -1;
    }
    // The backup copy goes out only when the setting equals 1, also after an unknown result; its
    // failure is logged but does not change the result.
    if (g_intEmailBak == 1) {
        // The copy: the same notice to the own mailbox alone; it counts for nothing.
        m.to = g_strEmailAddress.trimmed();
        const mail::SendResult copy = g_sendMail(session, m);
        if (!copy.ok()) logFailure(certId, m.to, QStringLiteral("备份邮件：") + copy.error);
    }
    return unknown ? 1 : 0;
}

namespace {

// Every row counts as tried; sent and unknown are counted apart, and the rest are neither.
void sendAll(const QVector<NoticeRow>& rows, NoticeRun& run, NoticeProgress* progress) {
    const QString today = varGetSysInfo(1).toString().left(10);
    mail::Session session(server());
    if (progress) progress->begin(run.found);
    for (const NoticeRow& r : rows) {
        const int result = intSendMail(session, r.email, r.marcRecNo, r.certId, today, run);
        if (result == 0) ++run.sent;
        if (result == 1) ++run.unknown;
        ++run.tried;
        if (run.stopped) break;
        // A stop from the progress window after the last row is ignored; before it, halted is set
        // and the counts are logged.
        if (progress && !progress->step(run.tried, run.sent) && run.tried < run.found) {
            run.halted = true;
            LIB_WriteLogKeepingError(
                QString(),
                QStringLiteral("委托到书通知邮件的发送已被停止：共%1个，已处理%2个，发送成功%3个。")
                    .arg(run.found)
                    .arg(run.tried)
                    .arg(run.sent));
            break;
        }
    }
    if (progress) progress->end();
}

enum class Prepared { Ready, Failed, StoppedSelecting, StoppedReading };

// The rows and their titles' records, told to the progress window part by
// part; a stop is written to the day's log.
Prepared prepare(const QString& location, const QString& beginDate, const QString& endDate,
                 QVector<NoticeRow>& rows, NoticeRun& run, NoticeProgress* progress) {
    // told wraps a step's name into a between callback; without a progress window the callback
    // always lets the run go on.
    const auto told = [progress](const QString& what) {
        return [progress, what](int done, int total) { return !progress || progress->preparing(what, done, total); };
    };
    const auto logStop = [](const QString& when) {
        LIB_WriteLogKeepingError(QString(),
                                 QStringLiteral("委托到书通知邮件的发送已被停止：%1，没有发送。").arg(when));
    };
    const int selected =
        intSelectNotices(location, beginDate, endDate, rows, told(QStringLiteral("正在选取待通知的读者")));
    // The database error was already reported by intSelectNotices.
    if (selected < 0) return Prepared::Failed;
    if (selected > 0) {
        logStop(QStringLiteral("选取待通知的读者时停止"));
        return Prepared::StoppedSelecting;
    }
    // found counts rows, one per entry, so a reader with two copies found gets two notices.
    run.found = int(rows.size());
    QStringList nos;
    for (const NoticeRow& r : rows)
        nos << r.marcRecNo;
    bool halted = false;
    // The records are read in parts of g_noticeParts.titles; halted is set when the progress
    // window stops the reading.
    run.records = mapReadMarcsInParts(nos, g_noticeParts.titles, told(QStringLiteral("正在读取题名")), &halted);
    if (!halted) return Prepared::Ready;
    run.halted = true;
    logStop(QStringLiteral("共%1个，读取题名时停止").arg(run.found));
    return Prepared::StoppedReading;
}

// An SMTP stop is shown first in a box of its own, then the counts.
void sayCount(const NoticeRun& run) {
    if (run.stopped)
        subManageBox(QStringLiteral("无法通过SMTP服务器“%1”发送邮件：%2\n发送已停止。")
                         .arg(g_strSmtpAddress.trimmed(), run.stopReason),
                     true);
    QString said = QStringLiteral("共有符合条件的读者") + QString::number(run.found) +
                   QStringLiteral("个，发送成功") + QString::number(run.sent) + QStringLiteral("个。");
    if (run.unknown > 0)
        said += QStringLiteral("\n另有%1个读者的通知已经发出，但邮件服务器没有答复，不能确定是否收到（见日志）。")
                    .arg(run.unknown);
    // Readers not reached: with 40 found and 15 tried, 25 were not sent.
    if (run.halted) said += QStringLiteral("\n发送已停止，其余%1个读者没有发送。").arg(run.found - run.tried);
    subManageBox(said, false);
}

} // namespace

// run is reset, so counts from an earlier run never carry over.
int intSendNotices(const QString& location, const QString& beginDate, const QString& endDate, NoticeRun& run,
                   NoticeProgress* progress) {
    run = NoticeRun();
    QVector<NoticeRow> rows;
    if (progress) progress->start();
    const Prepared prepared = prepare(location, beginDate, endDate, rows, run, progress);
    // With no rows or a stop, the progress window is closed here, because sendAll, which would
    // close it, does not run.
    if (prepared == Prepared::Ready && !rows.isEmpty())
        sendAll(rows, run, progress);
    else if (progress)
        progress->end();
    // Only a database failure returns -1; a stop and a completed run return 0 after their message.
    if (prepared == Prepared::Failed) return -1;
    if (prepared == Prepared::StoppedSelecting)
        subManageBox(QStringLiteral("发送已停止，没有发送通知。"), false);
    else
        sayCount(run);
    return 0;
}

} // namespace consign
