#include "desk/basOverdue.h"

#include "desk/basDueDate.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

const QString kDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kHourDue = QStringLiteral("yyyy-MM-ddHH:mm:ss");
const QString kDate = QStringLiteral("yyyy-MM-dd");

// A wall-clock text "yyyy-mm-dd hh:mm:ss" (the time may be missing: 00:00:00)
// as a time without zone: counted in UTC, which has no daylight saving, hours
// added to it are the hours added to the text.
QDateTime readWallClock(const QString& date, const QString& time) {
    const QDate d = datOfText(date);
    const QTime t = time.isEmpty() ? QTime(0, 0) : QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    if (!d.isValid() || !t.isValid()) return QDateTime();
    return QDateTime(d, t, QTimeZone::utc());
}

QDateTime readNow(const QString& now) {
    return readWallClock(now.left(10), now.mid(11, 8).trimmed());
}

QDateTime readHourDue(const QString& stored) {
    // "yyyy-mm-ddhh:mm:ss", or with a blank after the date.
    const QString t = stored.trimmed();
    return readWallClock(t.left(10), t.mid(10).trimmed());
}

QString writeFineText(int count, const FineTerms& t, const QString& unitWord) {
    const int extra = count - t.firstUnits;
    if (extra > 0)
        return QString::number(t.firstUnits) + QStringLiteral("首期") + unitWord + QStringLiteral(" * ") +
               strFormatMoney(t.firstPrice) + QStringLiteral("+") + QString::number(extra) +
               QStringLiteral("附加") + unitWord + QStringLiteral(" * ") + strFormatMoney(t.otherPrice);
    return QString::number(count) + QStringLiteral("首期") + unitWord + QStringLiteral(" * ") +
           strFormatMoney(t.firstPrice);
}

Cents fineOf(int count, const FineTerms& t) {
    const int extra = count - t.firstUnits;
    if (extra > 0) return Cents(t.firstUnits) * t.firstPrice + Cents(extra) * t.otherPrice;
    return Cents(count) * t.firstPrice;
}

} // namespace

Cents lngFineDecimals(Cents fine, int mode) {
    if (mode == 1) return fine - fine % 10;
    if (mode == 2) {
        const Cents up = fine + 5;
        return up - up % 10;
    }
    return fine;
}

OverdueJudgement judgeOverdue(const QString& storedDue, const QString& now, const FineTerms& terms,
                              const DBResultSet& closeDays, const DBResultSet& openTimes, int decimalsMode) {
    OverdueJudgement j;
    if (terms.timeUnit == QLatin1String("D")) {
        // A due date that closed days would move past the calendar's end is
        // due at its end.
        CalendarEnd end;
        QString due = subShiftRetDate(storedDue.trimmed().left(10), closeDays, openTimes, end).left(10);
        if (end.reached()) due = datCalendarEnd().toString(kDate);
        const QDate dueDate = datOfText(due);
        const QString today = now.left(10);
        if (dueDate.isValid()) {
            // Dates compared as dates: a limit past 9999-12-31 is never passed.
            const QDate limit = dueDate.addDays(terms.graceUnits);
            j.overdue = limit < datOfText(today);
            j.judgedDue = j.overdue ? due : qMin(limit, datCalendarEnd()).toString(kDate);
        } else {
            j.overdue = due < today;
            j.judgedDue = due;
        }
        if (j.overdue) {
            j.count = qMax(0, intOverdueDays(due, today));
            j.unit = QStringLiteral("D");
            j.fineText = writeFineText(j.count, terms, QStringLiteral("天"));
        }
    } else {
        // Hours on the wall-clock texts: the due time plus the grace hours,
        // and the hour boundaries between that and now.
        const QDateTime nowDt = readNow(now);
        const QDateTime due = readHourDue(storedDue);
        const QDateTime limit = due.isValid() ? due.addSecs(qint64(terms.graceUnits) * 3600) : due;
        j.judgedDue = limit.isValid() ? limit.toString(kHourDue) : storedDue;
        j.overdue = limit.isValid() && nowDt.isValid() && limit < nowDt;
        if (j.overdue) {
            j.count = qMax(0, intOverdueHours(limit.toString(kDateTime), now));
            j.unit = QStringLiteral("H");
            j.fineText = writeFineText(j.count, terms, QStringLiteral("小时"));
        }
    }
    j.fine = lngFineDecimals(j.overdue ? fineOf(j.count, terms) : 0, decimalsMode);
    return j;
}

QString strDueDate(const QString& timeUnit, int term, const QString& now, const DBResultSet& closeDays,
                   const DBResultSet& openTimes, DueBeyond* beyond) {
    DueBeyond why;
    QString due;
    if (timeUnit == QLatin1String("D")) {
        const QDate date = datOfText(now.left(10)).addDays(term);
        if (date > datCalendarEnd())
            why.term = true;
        else
            due = subShiftRetDate(date.toString(kDate), closeDays, openTimes, why.calendar);
    } else {
        // The wall-clock text plus the hours: no zone's switch moves it.
        const QDateTime at = readNow(now).addSecs(qint64(term) * 3600);
        if (at.date() > datCalendarEnd())
            why.term = true;
        else
            due = at.toString(kHourDue);
    }
    if (why.reached()) due.clear();
    if (beyond) *beyond = why;
    return due;
}

bool blnParamYes(const QVariant& value) {
    const QString t = value.toString().trimmed();
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok) return d != 0.0;
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}
