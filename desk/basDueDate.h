#pragma once
// Due dates past the closed days of a location.

#include "common/DBResultSet.h"

#include <QDate>
#include <QString>

// Moves a "yyyy-mm-dd" due date forward until it lies outside every closing
// period (close_bgn_day, close_end_day, ext_days, location) and on a weekday
// the location opens (morn_open_time, aftn_open_time, even_open_time, week,
// location). A date no test moves comes back as given. A value that cannot be
// read stops the run of the test that met it at the date reached; the run that
// had moved the date there goes on testing that date. The search gives up after a year
// of moves (every weekday closed, or a period that keeps catching the date)
// and returns the date reached then.
QString subShiftRetDate(const QString& date, const DBResultSet& closeDays, const DBResultSet& openTimes);

// What would move a due date past the calendar's last day, 9999-12-31.
struct CalendarEnd {
    int closeRow = -1; // a closing period (its row in the closing periods)
    QString week;      // or a closed weekday ("SUN", "MON", ...)
    bool reached() const { return closeRow >= 0 || !week.isEmpty(); }
};
// The same; a move that would pass 9999-12-31 is not made: the search stops
// at the date reached, and `end` names the calendar row that would have moved it.
QString subShiftRetDate(const QString& date, const DBResultSet& closeDays, const DBResultSet& openTimes,
                        CalendarEnd& end);

// The date of a "yyyy-mm-dd" text, as QDate::fromString(text, "yyyy-MM-dd")
// reads it (invalid when it is none), without parsing the format each time.
QDate datOfText(const QString& text);

// The calendar's last day: no date the system writes lies beyond it.
QDate datCalendarEnd();
// The day `days` after `day` ("yyyy-mm-dd"), or "" when it would lie past
// the calendar's last day (or `day` is no date).
QString strDayAfter(const QString& day, int days);
