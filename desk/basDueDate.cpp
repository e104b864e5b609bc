#include "desk/basDueDate.h"

#include <QDate>

namespace {

const char* const kWeek[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr int kMaxMoves = 400;

bool readDate(const QString& text, QDate& out)
{
    out = datOfText(text.trimmed().left(10));
    return out.isValid();
}

bool readDays(const QString& text, int& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        out = 0;
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool weekdayClosed(const QDate& d, const DBResultSet& openTimes)
{
    if (openTimes.rowCount() <= 0)
        return false;
    const QString name = QString::fromLatin1(kWeek[d.dayOfWeek() % 7]);
    for (int r = 0; r < openTimes.rowCount(); ++r) {
        if (openTimes.text(r, 3) != name)
            continue;
        const QString zero = QStringLiteral("00:00");
        return openTimes.text(r, 0).trimmed() == zero && openTimes.text(r, 1).trimmed() == zero
            && openTimes.text(r, 2).trimmed() == zero;
    }
    return false;
}

// One run of the test on a date. A move shifts the new date by a run of its
// own, whose result the calling run goes on testing against the periods after
// the one that moved it and the weekday; a run that stops on a value it cannot
// read hands back the date it has reached. Every run spends one move of the
// budget; with none left a run returns its date untested.
// A move past the calendar's last day is not made: the run stops at the date
// it has reached and `calendarEnd` names the row that would have made it.
QString shiftRun(const QString& date, const DBResultSet& closeDays, const DBResultSet& openTimes, int& budget,
                 CalendarEnd& calendarEnd)
{
    if (budget <= 0 || calendarEnd.reached())
        return date;
    --budget;
    QString current = date;
    for (int r = 0; r < closeDays.rowCount(); ++r) {
        const QString bgn = closeDays.text(r, 0);
        const QString end = closeDays.text(r, 1);
        if (end.isEmpty() || !(bgn <= current && current <= end))
            continue;
        QDate endDate;
        int ext = 0;
        if (!readDate(end, endDate) || !readDays(closeDays.text(r, 2), ext))
            return current;
        const QDate moved = endDate.addDays(ext + 1);
        if (moved > datCalendarEnd()) {
            calendarEnd.closeRow = r;
            return current;
        }
        current = shiftRun(moved.toString(QStringLiteral("yyyy-MM-dd")), closeDays, openTimes, budget, calendarEnd);
        if (calendarEnd.reached())
            return current;
    }
    QDate d;
    if (!readDate(current, d))
        return current;
    if (!weekdayClosed(d, openTimes))
        return current;
    if (d >= datCalendarEnd()) {
        calendarEnd.week = QString::fromLatin1(kWeek[d.dayOfWeek() % 7]);
        return current;
    }
    return shiftRun(d.addDays(1).toString(QStringLiteral("yyyy-MM-dd")), closeDays, openTimes, budget, calendarEnd);
}

} // namespace

QDate datOfText(const QString& text)
{
    // Four digits, a dash, two, a dash, two: read here; anything else as the
    // format reads it.
    auto digits = [&text](int from, int count, int& value) {
        value = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
        }
        return true;
    };
    int y = 0, m = 0, d = 0;
    if (text.size() == 10 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-') && digits(0, 4, y)
        && digits(5, 2, m) && digits(8, 2, d) && y > 0)
        return QDate(y, m, d);
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

QDate datCalendarEnd()
{
    return QDate(9999, 12, 31);
}

QString strDayAfter(const QString& day, int days)
{
    const QDate d = datOfText(day);
    if (!d.isValid())
        return QString();
    const QDate after = d.addDays(days);
    return after <= datCalendarEnd() ? after.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString subShiftRetDate(const QString& date, const DBResultSet& closeDays, const DBResultSet& openTimes)
{
    CalendarEnd end;
    return subShiftRetDate(date, closeDays, openTimes, end);
}

QString subShiftRetDate(const QString& date, const DBResultSet& closeDays, const DBResultSet& openTimes,
                        CalendarEnd& end)
{
    int budget = kMaxMoves;
    end = CalendarEnd();
    return shiftRun(date, closeDays, openTimes, budget, end);
}
