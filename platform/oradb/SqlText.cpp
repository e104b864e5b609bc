/*
 * Splits SQL text into code, string literals, quoted names, comments and dollar-quoted bodies, and
 * makes its rewrites on that split so each touches only code or only literals: empty literals to
 * NULL or a blank, :name binds through a callback, a final semicolon dropped, a one-call begin ...
 * end block made a CALL, and $n parameters filled in as quoted literals. scan() lies under the
 * rest; its segments follow one another without gaps across the whole text, each start and length
 * counted in the string it was given.
 */
#include "platform/oradb/SqlText.h"

#include <QRegularExpression>

namespace oradb::sqltext {

namespace {

bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Length of a dollar-quote tag ("$tag$" or "$$") starting at i, or 0.
int dollarTag(const QString& s, int i) {
    if (s[i] != QLatin1Char('$')) return 0;
    if (i > 0 && isIdentChar(s[i - 1])) return 0; // part of a name such as a$b or $1 parameter
    int j = i + 1;
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_'))) {
        // Only the first character after $ is checked: $a1$ is a tag, $1a$ is not.
        if (j == i + 1 && s[j].isDigit()) return 0; // $1 is a parameter
        ++j;
    }
    if (j < s.size() && s[j] == QLatin1Char('$')) return j - i + 1;
    return 0;
}

} // namespace

QVector<Segment> scan(const QString& s) {
    QVector<Segment> out;
    const int n = s.size();
    int codeStart = 0;
    int i = 0;
    auto flushCode = [&](int end) {
        if (end > codeStart) out.append({Kind::Code, codeStart, end - codeStart});
    };
    while (i < n) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'')) {
            // E'...' takes backslash escapes; the prefix belongs to the literal.
            int start = i;
            bool escapes = false;
            // The E must stand alone and belong to the pending code: E'a' and x = e'a' take it,
            // name'a' does not.
            if (i > 0 && (s[i - 1] == QLatin1Char('E') || s[i - 1] == QLatin1Char('e')) &&
                (i == 1 || !isIdentChar(s[i - 2])) && i - 1 >= codeStart) {
                start = i - 1;
                escapes = true;
            }
            flushCode(start);
            int j = i + 1;
            while (j < n) {
                // In an E literal a backslash hides the next character, so E'it\'s' is one
                // literal.
                if (escapes && s[j] == QLatin1Char('\\') && j + 1 < n) {
                    j += 2;
                    continue;
                }
                if (s[j] == QLatin1Char('\'')) {
                    // A doubled quote stays inside: 'it''s' is one literal.
                    if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            if (j > n) j = n;
            // An unclosed literal runs to the end of the text, as do unclosed quoted names,
            // comments and dollar bodies.
            out.append({Kind::Literal, start, j - start});
            i = codeStart = j;
        } else if (c == QLatin1Char('"')) {
            flushCode(i);
            int j = i + 1;
            while (j < n) {
                if (s[j] == QLatin1Char('"')) {
                    if (j + 1 < n && s[j + 1] == QLatin1Char('"')) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out.append({Kind::QuotedName, i, j - i});
            i = codeStart = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            flushCode(i);
            int j = i + 2;
            while (j < n && s[j] != QLatin1Char('\n')) ++j;
            out.append({Kind::Comment, i, j - i});
            i = codeStart = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            flushCode(i);
            int depth = 1;
            int j = i + 2;
            while (j < n && depth > 0) {
                if (s[j] == QLatin1Char('/') && j + 1 < n && s[j + 1] == QLatin1Char('*')) {
                    ++depth;
                    j += 2;
                } else if (s[j] == QLatin1Char('*') && j + 1 < n && s[j + 1] == QLatin1Char('/')) {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            out.append({Kind::Comment, i, j - i});
            i = codeStart = j;
        } else if (const int tag = dollarTag(s, i)) {
            flushCode(i);
            const QString t = s.mid(i, tag);
            // The body ends at the next copy of the same tag, so $a$ ... $b$ ... $a$ is one
            // segment.
            int end = s.indexOf(t, i + tag);
            const int j = end < 0 ? n : end + tag;
            out.append({Kind::Dollar, i, j - i});
            i = codeStart = j;
        } else {
            ++i;
        }
    }
    flushCode(n);
    return out;
}

bool isEmptyLiteral(const QString& sql, const Segment& s) {
    if (s.kind != Kind::Literal) return false;
    const QStringView v = QStringView(sql).mid(s.start, s.length);
    // Only '' and E'' (either case) are empty; '''' is a literal holding a quote.
    if (v == QLatin1String("''")) return true;
    return v.size() == 3 && (v[0] == QLatin1Char('E') || v[0] == QLatin1Char('e')) && v.mid(1) == QLatin1String("''");
}

namespace {

QString replaceEmpty(const QString& sql, const QString& with) {
    const QVector<Segment> segs = scan(sql);
    QString out;
    out.reserve(sql.size() + 16);
    for (const Segment& s : segs) {
        if (isEmptyLiteral(sql, s)) {
            // Keep a blank between the replacement and a neighbouring word.
            const bool before = s.start > 0 && isIdentChar(sql[s.start - 1]);
            const int after = s.start + s.length;
            const bool behind = after < sql.size() && isIdentChar(sql[after]);
            if (before) out += QLatin1Char(' ');
            out += with;
            if (behind) out += QLatin1Char(' ');
        } else {
            out += QStringView(sql).mid(s.start, s.length);
        }
    }
    return out;
}

} // namespace

QString emptyLiteralsToNull(const QString& sql) {
    // Text without two quotes in a row has no empty literal and comes back as it is.
    if (!sql.contains(QLatin1String("''"))) return sql;
    return replaceEmpty(sql, QStringLiteral("NULL"));
}

QString emptyLiteralsToBlank(const QString& sql) {
    if (!sql.contains(QLatin1String("''"))) return sql;
    return replaceEmpty(sql, QStringLiteral("' '"));
}

QString substituteBinds(const QString& sql, const std::function<QString(const QString&)>& replace,
                        QStringList* order) {
    if (!sql.contains(QLatin1Char(':'))) return sql;
    QString out;
    for (const Segment& s : scan(sql)) {
        const QString part = sql.mid(s.start, s.length);
        // Binds are looked for in code only: ':x' in a literal, a quoted name or a comment stays.
        if (s.kind != Kind::Code) {
            out += part;
            continue;
        }
        int i = 0;
        while (i < part.size()) {
            const QChar c = part[i];
            const bool prevColon = (i > 0 && part[i - 1] == QLatin1Char(':'));
            // A colon after a colon is a cast, so a::int is left alone; a bind name starts with a
            // letter or underscore.
            if (c == QLatin1Char(':') && !prevColon && i + 1 < part.size() &&
                (part[i + 1].isLetter() || part[i + 1] == QLatin1Char('_'))) {
                int j = i + 1;
                while (j < part.size() && (part[j].isLetterOrNumber() || part[j] == QLatin1Char('_'))) ++j;
                const QString name = part.mid(i + 1, j - i - 1);
                const QString with = replace(name);
                // A null answer keeps :name as written; any other, an empty one included, replaces
                // it and appends the name to order, once per occurrence.
                if (!with.isNull()) {
                    out += with;
                    if (order) order->append(name);
                } else {
                    out += part.mid(i, j - i);
                }
                i = j;
            } else {
                out += c;
                ++i;
            }
        }
    }
    return out;
}

QString stripTerminator(const QString& sql) {
    QString t = sql.trimmed();
    const QVector<Segment> segs = scan(t);
    // Only a semicolon in code is dropped, and only one: select ';' keeps its quote and x;;
    // becomes x;.
    if (!segs.isEmpty() && segs.last().kind == Kind::Code && t.endsWith(QLatin1Char(';')))
        t.chop(1);
    return t.trimmed();
}

QString blockToCall(const QString& sql, bool* isBlock) {
    if (isBlock) *isBlock = false;
    // begin needs a blank after it, so BEGIN; alone is left unchanged.
    static const QRegularExpression head(QStringLiteral("^\\s*begin\\s+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tail(QStringLiteral(";\\s*end\\s*;?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch h = head.match(sql);
    if (!h.hasMatch()) return sql;
    // The tail must lie in code, not inside a literal.
    const QVector<Segment> segs = scan(sql);
    // The closing ; END must be in the final code segment, so one inside a trailing comment or
    // literal does not count.
    if (segs.isEmpty() || segs.last().kind != Kind::Code) return sql;
    const Segment& last = segs.last();
    const QString lastCode = sql.mid(last.start);
    const QRegularExpressionMatch t = tail.match(lastCode);
    if (!t.hasMatch()) return sql;
    const int bodyEnd = last.start + t.capturedStart();
    QString body = sql.mid(h.capturedEnd(), bodyEnd - h.capturedEnd()).trimmed();
    // Exactly one call: no other ";" in code.
    for (const Segment& s : scan(body))
        if (s.kind == Kind::Code && body.mid(s.start, s.length).contains(QLatin1Char(';'))) return sql;
    if (body.isEmpty()) return sql;
    // begin p; end; gives CALL p(), and begin pkg.p(1); end gives CALL pkg.p(1).
    if (!body.endsWith(QLatin1Char(')'))) body += QStringLiteral("()");
    if (isBlock) *isBlock = true;
    return QStringLiteral("CALL ") + body;
}

QString sendableText(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Drops NUL characters and surrogates not in a pair; a high surrogate followed by a low one is
    // kept as two.
    auto unsendable = [&](qsizetype at, qsizetype* width) {
        const QChar c = text[at];
        *width = 1;
        if (c.isHighSurrogate() && at + 1 < n && text[at + 1].isLowSurrogate()) {
            *width = 2;
            return false;
        }
        return c.unicode() == 0 || c.isSurrogate();
    };
    qsizetype w = 1;
    while (i < n && !unsendable(i, &w)) i += w;
    // With nothing to drop the text itself comes back; otherwise copying starts at the first
    // dropped character.
    if (i == n) return text;
    QString out = text.left(i);
    for (; i < n; i += w) {
        if (!unsendable(i, &w)) out += text.mid(i, w);
    }
    return out;
}

QString quoteLiteral(const QString& text) {
    const QString s = sendableText(text);
    // A backslash makes it an escape string (E'...'), each backslash doubled;
    // a quote is doubled either way.
    const bool escapes = s.contains(QLatin1Char('\\'));
    QString out;
    out.reserve(s.size() + 4);
    out += escapes ? QLatin1String("E'") : QLatin1String("'");
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c != QLatin1Char('\'') && !(escapes && c == QLatin1Char('\\'))) continue;
        out += QStringView(s).mid(from, i + 1 - from);
        out += c; // doubled
        from = i + 1;
    }
    out += QStringView(s).mid(from);
    out += QLatin1Char('\'');
    return out;
}

QString withValues(const QString& sql, const QList<QVariant>& params) {
    if (params.isEmpty()) return sql;
    // One pass: each $n takes all its digits ($10 is not $1 and a 0), a
    // value put in is not read again, and a number no value has stays.
    QString out;
    out.reserve(sql.size() + 16 * params.size());
    const qsizetype n = sql.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (sql[i] != QLatin1Char('$')) continue;
        qsizetype j = i + 1;
        qsizetype number = 0;
        // Digits stop adding up once the number passes the value count, so a long run cannot
        // overflow; the next loop skips the rest. With three values, $12 stops at 12 and stays as
        // written.
        while (j < n && sql[j] >= QLatin1Char('0') && sql[j] <= QLatin1Char('9') && number <= params.size())
            number = number * 10 + (sql[j++].unicode() - u'0');
        while (j < n && sql[j] >= QLatin1Char('0') && sql[j] <= QLatin1Char('9')) ++j; // a number past the values
        if (j == i + 1 || number < 1 || number > params.size()) continue;
        const QVariant& v = params.at(number - 1);
        out += QStringView(sql).mid(from, i - from);
        // A null value or an empty text goes in as NULL, unquoted; any other goes in as a quoted
        // literal: $1,$2 with x and an empty text gives 'x',NULL.
        const QString text = v.isNull() ? QString() : v.toString();
        out += text.isEmpty() ? QStringLiteral("NULL") : quoteLiteral(text);
        from = j;
        // Scanning goes on in sql after the digits, never in out, so a value holding $1 is not
        // filled in again.
        i = j - 1;
    }
    // from stays 0 only when no $n was filled in, and out then holds nothing, so the text is
    // returned as it is.
    if (from == 0) return sql;
    out += QStringView(sql).mid(from);
    return out;
}

} // namespace oradb::sqltext
