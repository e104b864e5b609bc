// The news window storing a channel reply of many rows: the reply file is in
// place as the check leaves it, and the window reads, stores and lists its
// rows (subReadNewsReplies) while a zero-interval timer of the event loop
// notes each turn. The longest gap between two turns is the longest time the
// window did not answer. Each run starts in a new program folder of its own
// below the given folder (default: the system's temporary folder; the store
// syncs to disk, so it should lie on the disk the program folder would).
//
//   cmake --build <build dir> --target news_store
//   <build dir>/bench/news_store [rows] [runs] [folder]

#include "NewsBench.h"

#include "common/basEnv.h"
#include "infocenter/basNews.h"
#include "infocenter/frmNewsManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

struct Run {
    qint64 totalMs = 0;
    qint64 longestMs = 0;
    int turns = 0;
    int listed = 0;
    int stored = 0;
};

Run storeOnce(const QString& base, int rows) {
    QTemporaryDir dir(base + QStringLiteral("/news-store-XXXXXX"));
    g_strPath[0] = dir.path() + QStringLiteral("/");
    QDir().mkpath(strNewsFolder());
    QFile reply(strNewsFolder() + QStringLiteral("tmpa.tmp"));
    if (!reply.open(QIODevice::WriteOnly) || reply.write(newsbench::replyOf(rows)) < 0) return {};
    reply.close();
    DBResultSet channels(1, 3);
    channels.setCell(0, 2, QStringLiteral("a"));
    channels.setCell(2, 2, QStringLiteral("http://127.0.0.1:1/"));
    g_varNewsChannels = channels;

    Run run;
    {
        frmNewsManager form;
        form.show();
        newsbench::measure([] {}, [&] { return !form.busy(); }); // the (empty) list is read
        const newsbench::Figures f =
            newsbench::measure([&] { form.subReadNewsReplies(); }, [&] { return !form.readingReplies(); });
        run.totalMs = f.totalMs;
        run.longestMs = f.longestMs;
        run.turns = f.turns;
        run.listed = form.lvTree->topLevelItemCount();
    }
    run.stored = int(listStoredNews(strNewsFolder()).size());
    g_varNewsChannels = DBResultSet();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 8000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString base = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath();
    std::printf("%d rows a run, %d rows a batch, program folders below %s\n", rows,
                frmNewsManager::kRowsPerTurn, qPrintable(base));
    for (int i = 1; i <= runs; ++i) {
        const Run r = storeOnce(base, rows);
        std::printf(
            "run %d: read, stored and listed in %lld ms; longest freeze %lld ms; %d turns of the event "
            "loop; %d listed, %d on disk\n",
            i, static_cast<long long>(r.totalMs), static_cast<long long>(r.longestMs), r.turns, r.listed,
            r.stored);
    }
    return 0;
}
