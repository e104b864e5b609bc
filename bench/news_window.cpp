// The news window over many stored items: opening it, ticking every entry,
// deleting every item, and closing it while a long channel reply is read.
// A zero-interval timer of the window's event loop notes each turn; the
// longest gap between two turns is the longest time the window did not
// answer. Each size runs in a new program folder of its own below the given
// folder (default: the system's temporary folder).
//
//   cmake --build <build dir> --target news_window
//   <build dir>/bench/news_window [sizes, e.g. 5000,50000] [folder]

#include "NewsBench.h"

#include "common/basEnv.h"
#include "infocenter/basNews.h"
#include "infocenter/frmNewsManager.h"
#include "platform/ui/DialogService.h"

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
#include <functional>

namespace {

using newsbench::Figures;
using newsbench::measure;
using newsbench::replyOf;

QByteArray storedItem(int i) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<News>\n <NewsID>n%1</NewsID>\n"
               " <Subject>通知第%1号</Subject>\n <Content>本馆将于下周调整开放时间。</Content>\n"
               " <LinkUrl></LinkUrl>\n <NewsType>T</NewsType>\n"
               " <IssueTime>2026-12-01 08:00</IssueTime>\n <IssueOrgName>总馆</IssueOrgName>\n</News>\n")
        .arg(i, 6, 10, QLatin1Char('0'))
        .toUtf8();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Nothing running in the window: no reading, storing, loading or deleting.
bool settled(const frmNewsManager& form) {
    return !form.busy();
}

void print(const char* what, int size, const Figures& f, const QString& extra) {
    std::printf("%-34s %6d: %7lld ms, longest freeze %6lld ms; %s\n", what, size,
                static_cast<long long>(f.totalMs), static_cast<long long>(f.longestMs), qPrintable(extra));
    std::fflush(stdout);
}

void runSize(const QString& base, int size) {
    QTemporaryDir dir(base + QStringLiteral("/news-window-XXXXXX"));
    g_strPath[0] = dir.path() + QStringLiteral("/");
    const QString news = strNewsFolder();
    for (int i = 0; i < size; ++i) {
        const QString folder = news + QStringLiteral("n%1").arg(i, 6, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/news.xml"), storedItem(i));
    }
    ui::ScriptedDialogService dialogs;

    frmNewsManager* form = nullptr;
    Figures f = measure(
        [&] {
            form = new frmNewsManager;
            form->show();
        },
        [&] { return form && settled(*form); });
    print("open", size, f, QStringLiteral("%1 listed").arg(form->lvTree->topLevelItemCount()));

    f = measure([&] { form->lvTree_ColumnClick(); }, [] { return true; });
    int ticked = 0;
    for (int i = 0; i < form->lvTree->topLevelItemCount(); ++i)
        ticked += form->lvTree->topLevelItem(i)->checkState(0) == Qt::Checked;
    print("tick all", size, f, QStringLiteral("%1 ticked").arg(ticked));

    dialogs.answers = {ui::BoxAnswer::Ok};
    f = measure([&] { form->subDeleteNews(); }, [&] { return settled(*form); });
    const int left = int(QDir(news).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    print("delete all ticked", size, f,
          QStringLiteral("%1 listed, %2 folders left").arg(form->lvTree->topLevelItemCount()).arg(left));
    delete form;

    // Closing while a reply of `size` rows is being read.
    DBResultSet channels(1, 3);
    channels.setCell(0, 2, QStringLiteral("a"));
    channels.setCell(2, 2, QStringLiteral("http://127.0.0.1:1/"));
    g_varNewsChannels = channels;
    const QByteArray reply = replyOf(size);
    writeFile(news + QStringLiteral("tmpa.tmp"), reply);
    form = new frmNewsManager;
    form->show();
    measure([] {}, [&] { return settled(*form); });
    QElapsedTimer closing;
    f = measure(
        [&] {
            form->subReadNewsReplies();
            QTimer::singleShot(50, [&] {
                closing.start();
                form->close();
                std::printf("%-34s %6d: close answered in %lld ms (reply of %lld bytes)\n",
                            "close 50 ms into reading a reply", size,
                            static_cast<long long>(closing.elapsed()), static_cast<long long>(reply.size()));
            });
        },
        [&] { return closing.isValid(); });
    print("  (the same, whole)", size, f, QString());
    delete form;
    g_varNewsChannels = DBResultSet();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes{5000, 50000};
    if (argc > 1) {
        sizes.clear();
        for (const QByteArray& s : QByteArray(argv[1]).split(','))
            sizes.append(std::max(1, s.toInt()));
    }
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    for (int size : sizes)
        runSize(base, size);
    return 0;
}
