#pragma once
// frmNewsManager, the news window: the stored news items in a list with check
// boxes, the selected item's text, page or link, deleting ticked items, and
// the check of the news channels (two download queues: the channel replies
// and the pages of web-page items).
//
// "T" items show their Content in the text box; "W" items their index.htm in
// a browser that loads nothing remote and runs no scripts; "L" items their
// address as a link that opens in the desktop's browser (http and https only).
//
// The stored items are read, replies read and stored, and ticked items'
// folders deleted on a thread of the window's own, one task at a time, with
// the progress strip shown; closing stops the task after the file at hand.

#include "infocenter/basNews.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTextBrowser;
class QTextEdit;
class QThread;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class cHttpDownload;
namespace ui {
class CommandBar;
}

class frmNewsManager : public QWidget {
    Q_OBJECT
public:
    // Roles of the list entries.
    enum { KeyRole = Qt::UserRole + 1, IndexRole, IconKeyRole };

    explicit frmNewsManager(QWidget* owner = nullptr);
    ~frmNewsManager() override;

    // The open window, or nullptr.
    static frmNewsManager* instance();

    bool blnReadNewsSetting();
    void subSaveNewsSetting();
    void ShowOption() {}
    // Reads the stored items off the window's thread; once read, they are
    // listed kEntriesPerTurn a turn of the event loop.
    void subLoadNewsList();
    static constexpr int kEntriesPerTurn = 2000;
    // Appends the list entry of m_NewsItems[index] and selects it.
    void subAddNewsItem(int index);

    void subCheckNews();
    // Reads every channel's reply and then stores and lists its rows a batch
    // of kRowsPerTurn at a time. The replies are read, and each batch is
    // stored in one save, off the window's thread; a batch is listed when it
    // is on disk. So the window answers while a long reply fills it; the
    // progress strip stays until the last row.
    void subReadNewsReplies();
    // Stores (in one save) and lists every row of one reply at once.
    bool blnParseNewsReply(const QString& path);
    static constexpr int kRowsPerTurn = 200;
    bool readingReplies() const { return task_ == Task::Replies; }
    // Loading the list, reading replies or deleting: Check and Delete wait.
    bool busy() const { return task_ != Task::None; }

    void tbStandard_ButtonClick(const QString& key);
    // Shows the entry's item (as a click on it does).
    void subShowEntry(QTreeWidgetItem* entry);
    // The column header's click: tick every entry, or clear every tick.
    void lvTree_ColumnClick();
    // Takes the ticked entries out of the list at once and deletes their
    // folders off the window's thread.
    void subDeleteNews();

    void subShowProcess();
    void subHideProcess();

    // The entry keyed "K" & NewsID (or "K/" & folder), or nullptr.
    QTreeWidgetItem* entry(const QString& key) const;
    QString headerState() const { return m_strHeaderState; }

    int m_lngCheckCycle = 0;
    int m_lngTimeout = 0;
    QString m_strLastNewsTime;
    QList<NewsItem> m_NewsItems;
    cHttpDownload* m_CheckNews = nullptr;
    cHttpDownload* m_HttpDownload = nullptr;

    QTreeWidget* lvTree = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblIssue = nullptr;
    QLabel* lblSubject = nullptr;
    QStackedWidget* picStack = nullptr;
    QTextEdit* txtNews = nullptr;
    QTextBrowser* wbNews = nullptr;
    ui::CommandBar* tbStandard = nullptr;
    QProgressBar* picProcess = nullptr;
    QTimer* tmReaded = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Task { None, Loading, Replies, Deleting };
    void beginTask(Task task);
    void endTask();
    // Hides the progress strip unless a queue or a task still runs.
    void hideProcessWhenIdle();
    QTreeWidgetItem* newEntry(int index);
    // Lists items from `from` on, a batch now and the next on the next turn.
    void listStored(const std::shared_ptr<const QList<NewsItem>>& items, qsizetype from);
    // Takes the ticked entries out of the list; the folders of their items.
    QStringList takeTicked();
    // Why each channel's request failed, by key.
    QHash<QString, QString> queueFailures() const;
    // One line per failed channel, in the channels' order: why its request
    // failed, or else why its reply does not parse.
    void noteFailures(const QStringList& keys, const QHash<QString, QString>& failed,
                      const QHash<QString, QString>& malformed);
    void reportCheckFailures();
    void clearDetail();
    void showFirst();
    void markRead();
    void onCheckState(const QString& key, int state);
    void onPageState(int state);
    // True for a row that can be stored; the last-news time is raised by it.
    bool admitRow(const NewsItem& row);
    // The next rows to store, at most `count` of the pending ones.
    QList<NewsItem> takeRows(qsizetype count);
    // Lists a stored row (and queues its page).
    void listReplyRow(const NewsItem& row, bool select);
    void subAddNewsItem(int index, bool select);
    void storeNextBatch();
    void listBatch(const QList<NewsItem>& rows, const QList<bool>& stored);
    // Runs `work` on a thread of its own, then `then` on the window's thread
    // (unless stopped before). The work watches its stop flag.
    void runOnWorker(std::function<void(const std::atomic_bool& stop)> work, std::function<void()> then);
    // Raises the running work's stop flag and waits for it (its `then` is
    // not run).
    void stopWorker();
    void afterReplies();

    QString m_strHeaderState = QStringLiteral("UnChecked");
    bool adding_ = false;
    QHash<QString, QTreeWidgetItem*> entries_; // by key
    QList<NewsItem> pendingRows_;
    qsizetype pendingAt_ = 0;
    QThread* worker_ = nullptr; // the task's work, while it runs
    std::shared_ptr<std::atomic_bool> stop_;
    quint64 workerRuns_ = 0; // runs started or stopped, to know a late answer
    Task task_ = Task::None;
    QStringList checkFailures_; // "消息频道 <key>：<why>"
};
