#pragma once
// The statements a benchmark's connection sends, read from the client
// library's protocol trace: what EXPLAIN checks afterwards.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <cstdio>

namespace benchstats {

// The statements sent on the connection, read from the client library's
// protocol trace.
class WireLog {
public:
    explicit WireLog(pg_conn* conn) : conn_(conn) {
        file_ = open_memstream(&buf_, &len_);
        start();
    }
    // The trace costs the client time for every field of every row: a
    // measured run goes without it (stop), a run for the statements with it.
    void start() {
        PQtrace(conn_, file_);
        PQsetTraceFlags(conn_, PQTRACE_SUPPRESS_TIMESTAMPS);
    }
    void stop() { PQuntrace(conn_); }
    void mark() {
        std::fflush(file_);
        from_ = len_;
    }
    // The query texts sent since mark(); `parsedToo`: also those sent to be
    // parsed (the statements of a batch), named or not.
    QStringList sent(bool parsedToo = false) {
        std::fflush(file_);
        const QByteArray trace(buf_ + from_, static_cast<qsizetype>(len_ - from_));
        QStringList out;
        for (const QByteArray& line : trace.split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() < 4 || f[0] != "F") continue;
            QByteArray text;
            if (f[2] == "Query") {
                text = line.mid(line.indexOf("Query\t") + 6).trimmed();
                if (text.startsWith('"') && text.endsWith('"')) text = text.mid(1, text.size() - 2);
            } else if (parsedToo && f[2] == "Parse") {
                // ' "name" "text" parameter types': the text runs from the
                // second quoted string's opening to the line's last quote.
                const QByteArray rest = line.mid(line.indexOf("Parse\t") + 6);
                const qsizetype open = rest.indexOf("\" \"");
                if (open < 0) continue;
                text = rest.mid(open + 3, rest.lastIndexOf('"') - open - 3);
            } else {
                continue;
            }
            out << QString::fromUtf8(unescape(text));
        }
        return out;
    }

private:
    // The trace writes bytes that are not printable as \xNN.
    static QByteArray unescape(const QByteArray& t) {
        QByteArray out;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == '\\' && i + 3 < t.size() && t[i + 1] == 'x') {
                out += static_cast<char>(t.mid(i + 2, 2).toInt(nullptr, 16));
                i += 3;
            } else {
                out += t[i];
            }
        }
        return out;
    }
    pg_conn* conn_;
    char* buf_ = nullptr;
    size_t len_ = 0;
    size_t from_ = 0;
    FILE* file_ = nullptr;
};

} // namespace benchstats
