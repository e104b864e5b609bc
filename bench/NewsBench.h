#pragma once
// Shared by the news benchmarks: a channel reply of many rows, and the
// measuring of an action by the turns of the window's event loop.

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace newsbench {

// A channel reply of `rows` text items, about 300 bytes each.
inline QByteArray replyOf(int rows) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NewDataSet>";
    for (int i = 0; i < rows; ++i)
        xml += QStringLiteral(
                   "<Table><NEWS_ID>n%1</NEWS_ID><SUBJECT>通知第%1号</SUBJECT>"
                   "<CONTENT>本馆将于下周调整开放时间，请读者留意。第%1号</CONTENT><LINKURL></LINKURL>"
                   "<NEWS_TYPE>T</NEWS_TYPE><ISSUE_TIME>2026-12-01 %2</ISSUE_TIME>"
                   "<ISSUE_ORGNAME>总馆</ISSUE_ORGNAME></Table>")
                   .arg(i)
                   .arg(i, 5, 10, QLatin1Char('0'))
                   .toUtf8();
    return xml + "</NewDataSet>";
}

struct Figures {
    qint64 totalMs = 0;
    qint64 longestMs = 0; // the longest gap between two turns of the event loop
    int turns = 0;
};

// Runs `start` from the event loop and turns the loop until `done` holds.
inline Figures measure(const std::function<void()>& start, const std::function<bool()>& done) {
    Figures f;
    QElapsedTimer total;
    QElapsedTimer sinceTurn;
    QTimer turn;
    QEventLoop loop;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        f.longestMs = std::max(f.longestMs, sinceTurn.restart());
        ++f.turns;
        if (done()) loop.quit();
    });
    QTimer::singleShot(0, [&] {
        total.start();
        sinceTurn.start();
        turn.start(0);
        start();
    });
    loop.exec();
    f.totalMs = total.elapsed();
    return f;
}

} // namespace newsbench
