/*
 * Money arithmetic for fines, kept in whole cents: parsing and formatting amounts, converting to
 * and from doubles, proposing a rounded fine, splitting a total over several fines, and measuring
 * how late a return was from stored date-time texts. The splitter relies on two 128-bit
 * multiply-divide helpers, so an amount times an amount cannot overflow. The overdue measures
 * share one date-time splitter and give 0 when either text cannot be read. All functions are free
 * and share no state.
 */
#include "reader/basFineMoney.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Exact rounding with 128-bit intermediates: amounts times amounts overflow 64 bits
// only far beyond any real fine, but the arithmetic stays honest anyway.
qint64 roundMulDiv(qint64 a, qint64 b, qint64 den)
{
    // Rounds a*b/den half away from zero by working on the magnitude and then putting the sign
    // back; den is taken as positive. Example: 1*1/2 gives 1, and -1*1/2 gives -1.
    __int128 num = static_cast<__int128>(a) * b;
    bool neg = num < 0;
    if (neg)
        num = -num;
    __int128 q = num / den;
    __int128 r = num % den;
    if (r * 2 >= den)
        ++q;
    return static_cast<qint64>(neg ? -q : q);
}

qint64 floorMulDiv(qint64 a, qint64 b, qint64 den, qint64* remainder)
{
    // Division truncates toward zero and the remainder keeps the product's sign, so the quotient
    // is the floor only when the product is zero or more.
    __int128 num = static_cast<__int128>(a) * b;
    *remainder = static_cast<qint64>(num % den);
    return static_cast<qint64>(num / den);
}

bool splitDateTime(const QString& text, QDate* date, int* hour)
{
    const QString t = text.trimmed();
    // The date needs the ten characters of yyyy-MM-dd. With an hour wanted the text needs 18,
    // which allows a date and time with or without the blank between them.
    if (t.size() < 10)
        return false;
    *date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date->isValid())
        return false;
    if (hour) {
        // Date, a blank, and the last eight characters as the time; a due date in
        // hours may lack the blank, which the last eight characters absorb.
        if (t.size() < 18)
            return false;
        const QTime time = QTime::fromString(t.right(8), QStringLiteral("hh:mm:ss"));
        if (!time.isValid())
            return false;
        *hour = time.hour();
    }
    return true;
}

} // namespace

// Example: "12.345" gives 1200 from the whole part, 34 from the first two decimals and 1 more
// because the third is 5, so 1235 cents. "-.5" gives -50, and "." or "" is refused. Only the third
// decimal decides the rounding.
bool blnParseMoney(const QString& text, Cents* cents)
{
    static const QRegularExpression re(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const QString whole = m.captured(2);
    const QString frac = m.captured(3);
    if (whole.isEmpty() && frac.isEmpty())
        return false;
    // Twelve digits times 100 stays far inside 64 bits, so the multiplication cannot overflow
    // before the kMaxCents check.
    if (whole.size() > 12)
        return false;
    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong() * 100;
    // Two places, then half away from zero on the first digit dropped.
    const QString two = (frac + QStringLiteral("00")).left(2);
    value += two.toLongLong();
    if (frac.size() > 2 && frac.at(2) >= QLatin1Char('5'))
        value += 1;
    // The limit is checked on the magnitude, before the sign is applied, so it bounds negative
    // amounts the same way.
    if (value > kMaxCents)
        return false;
    *cents = m.captured(1) == QLatin1String("-") ? -value : value;
    return true;
}

QString strFormatMoney(Cents cents)
{
    // Written digit by digit: a settlement formats an amount for every fine.
    const bool neg = cents < 0;
    // Negating in unsigned arithmetic also covers the most negative value. The text is built from
    // the right: two cent digits, the point, then at least one whole digit, so -5 gives "-0.05".
    quint64 a = neg ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
    char text[24];
    char* at = text + sizeof text;
    for (int i = 0; i < 2; ++i, a /= 10)
        *--at = char('0' + a % 10);
    *--at = '.';
    do {
        *--at = char('0' + a % 10);
        a /= 10;
    } while (a > 0);
    if (neg)
        *--at = '-';
    return QString::fromLatin1(at, text + sizeof text - at);
}

Cents lngMoneyFromDouble(double value)
{
    // NaN and infinities give 0 cents. A finite value is scaled by 100 and rounded to the nearest
    // cent, halves away from zero.
    if (!std::isfinite(value))
        return 0;
    return static_cast<Cents>(std::llround(value * 100.0));
}

double dblMoneyToDouble(Cents cents)
{
    // A correctly rounded division: the nearest double to the decimal amount,
    // the same one its "0.00" text reads back as.
    return static_cast<double>(cents) / 100.0;
}

std::optional<Cents> optProposeFine(Cents allowed, int mode)
{
    // cut drops the cents below a multiple of ten, toward zero: 1234 gives 1230 and -1234 gives
    // -1230. Modes 0 and 1 just cut. Mode 2 adds 5 first, so 1235 gives 1240 and 1234 gives 1230.
    // Any other mode proposes nothing.
    auto cut = [](Cents c) { return c >= 0 ? c - c % 10 : c + (-c) % 10; };
    switch (mode) {
    case 0:
    case 1:
        return cut(allowed);
    case 2:
        return cut(allowed + 5);
    default:
        return std::nullopt;
    }
}

// Shares total out in proportion to fines. The last fine takes what the rounded shares leave, so
// with at least one fine the parts add up to total. Example: {100,100,100} over 100 gives
// {33,33,34}.
QVector<Cents> arrSplitFine(const QVector<Cents>& fines, Cents total)
{
    QVector<Cents> out(fines.size(), 0);
    if (fines.isEmpty())
        return out;
    const Cents sum = std::accumulate(fines.begin(), fines.end(), Cents(0));
    const int last = int(fines.size()) - 1;
    // With no positive sum the proportions mean nothing, so the whole total goes to the last fine.
    if (sum <= 0) {
        out[last] = total;
        return out;
    }
    Cents rest = total;
    for (int k = 0; k < last; ++k) {
        Cents share = roundMulDiv(fines[k], total, sum);
        // A negative fine would give a negative share, so it is held at zero.
        if (share < 0)
            share = 0;
        out[k] = share;
        rest -= share;
    }
    out[last] = rest;
    // Rounded shares can overshoot and leave the last fine negative: {5,5,5,5} over 2 rounds each
    // 0.5 up to 1 and leaves -1. For a total of zero or more, the split is then redone by largest
    // remainders.
    if (rest >= 0 || total < 0)
        return out;

    // Largest remainders: floor every share, hand the cents left over out one by one.
    QVector<qint64> rem(fines.size(), 0);
    Cents given = 0;
    for (int k = 0; k < fines.size(); ++k) {
        out[k] = floorMulDiv(fines[k], total, sum, &rem[k]);
        given += out[k];
    }
    QVector<int> order(fines.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equal remainders in fine order. In the example every floor is 0 with
    // remainder 10, so the two cents go to the first two fines: {1,1,0,0}.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rem[a] > rem[b]; });
    for (int i = 0; given < total; i = (i + 1) % int(order.size())) {
        ++out[order[i]];
        ++given;
    }
    return out;
}

int intOverdueDays(const QString& due, const QString& returned)
{
    // Whole days from the due date to the return date, negative when the return was early. Times
    // are ignored, and an unreadable text gives 0.
    QDate a, b;
    if (!splitDateTime(due, &a, nullptr) || !splitDateTime(returned, &b, nullptr))
        return 0;
    return int(a.daysTo(b));
}

int intOverdueHours(const QString& due, const QString& returned)
{
    QDate a, b;
    // The day difference times 24, plus the difference of the hours; minutes and seconds are
    // ignored. Due at hour 20 and returned the next day at hour 8 gives 24 + 8 - 20 = 12.
    int ha = 0, hb = 0;
    if (!splitDateTime(due, &a, &ha) || !splitDateTime(returned, &b, &hb))
        return 0;
    return int(a.daysTo(b) * 24 + hb - ha);
}

QString strFineDateText(const QString& timeUnit, const QString& dateTime)
{
    // Unit "D" shows only the date part, "H" the full text, and any other unit nothing.
    if (timeUnit == QLatin1String("D"))
        return dateTime.left(10);
    if (timeUnit == QLatin1String("H"))
        return dateTime;
    return QString();
}

QString strOverdueText(const QString& timeUnit, const QString& due, const QString& returned)
{
    if (timeUnit == QLatin1String("D"))
        return QString::number(intOverdueDays(due, returned)) + QStringLiteral("天");
    if (timeUnit == QLatin1String("H"))
        return QString::number(intOverdueHours(due, returned)) + QStringLiteral("小时");
    return QString();
}

QString strMakeBillNo(const QString& serverDateTime)
{
    // Only the exact "yyyy-MM-dd hh:mm:ss" shape, after trimming, is accepted; its six fields are
    // run together as fourteen digits. Any other text gives an empty number.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = re.match(serverDateTime.trimmed());
    if (!m.hasMatch())
        return QString();
    QString out;
    for (int i = 1; i <= 6; ++i)
        out += m.captured(i);
    return out;
}
