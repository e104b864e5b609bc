/*
 * Runs the news window: it lists the stored news items, shows the selected one in a text box or a
 * local browser, deletes ticked items, and checks the news channels through two download queues.
 * The channel queue (m_CheckNews) writes each channel's reply to tmp<key>.tmp. When it reports
 * state 8, subReadNewsReplies reads those files on a worker thread, and storeNextBatch saves and
 * lists the rows a batch at a time, queuing web pages on m_HttpDownload, which afterReplies
 * starts. Loading, reading replies and deleting each go through runOnWorker, with task_ naming the
 * one that runs. entries_ finds an entry by key, and each entry's IndexRole points into
 * m_NewsItems.
 */
#include "infocenter/frmNewsManager.h"

#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basFile.h"
#include "infocenter/LocalBrowser.h"
#include "infocenter/cHttpDownload.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DialogService.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSet>
#include <QSignalBlocker>
#include <QSizeGrip>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// Set by the constructor and returned by instance(); as a QPointer it turns null once the window
// is destroyed.
QPointer<frmNewsManager> g_instance;

// Paints a 16 by 16 envelope: a rectangle with two lines meeting inside it as the flap, light grey
// for read and yellow for unread.
QIcon drawEnvelope(bool read) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(80, 80, 80));
    p.setBrush(read ? QColor(235, 235, 235) : QColor(255, 214, 90));
    p.drawRect(1, 3, 13, 10);
    p.drawLine(1, 3, 8, 9);
    p.drawLine(14, 3, 8, 9);
    return QIcon(pm);
}

QIcon envelope(bool read) {
    // Both icons are painted once, on first use, and shared by every entry; index 1 is the read
    // one.
    static const QIcon icons[2] = {drawEnvelope(false), drawEnvelope(true)};
    return icons[read ? 1 : 0];
}

// A question with OK and Cancel; true for OK.
bool askOk(const QString& title, const QString& text) {
    ui::BoxRequest box;
    box.icon = ui::BoxIcon::Question;
    box.buttons = ui::BoxButtons::OkCancel;
    box.defaultAnswer = ui::BoxAnswer::Ok;
    box.title = title;
    box.text = text;
    return ui::DialogService::current().showBox(box) == ui::BoxAnswer::Ok;
}

// Sets the library's run error, shows it through intShowDBError, then clears it so the next report
// starts empty.
void reportRunError(long number, const QString& text) {
    LIB_SetRunError(number, text);
    intShowDBError();
    LIB_ClearRunError();
}

} // namespace

frmNewsManager::frmNewsManager(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("frmNewsManager"));
    setWindowTitle(QStringLiteral("消息管理器"));
    resize(640, 440);
    g_instance = this;

    lvTree = new QTreeWidget(this);
    lvTree->setObjectName(QStringLiteral("lvTree"));
    lvTree->setColumnCount(1);
    lvTree->setHeaderLabels({QStringLiteral("消息列表")});
    lvTree->setRootIsDecorated(false);
    lvTree->setUniformRowHeights(true); // one line each: no entry is measured to lay out the list
    lvTree->header()->setSectionsClickable(true);
    lvTree->header()->setStretchLastSection(true);

    auto* picInfo = new QWidget(this);
    picInfo->setObjectName(QStringLiteral("picInfo"));
    auto* info = new QGridLayout(picInfo);
    lblTime = new QLabel(picInfo);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblIssue = new QLabel(picInfo);
    lblIssue->setObjectName(QStringLiteral("lblIssue"));
    lblSubject = new QLabel(picInfo);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    lblSubject->setWordWrap(true);
    const QString captions[] = {QStringLiteral("时间："), QStringLiteral("发布："), QStringLiteral("主题：")};
    QLabel* values[] = {lblTime, lblIssue, lblSubject};
    // Row i of the grid holds its caption in column 0 and its value label in column 1, which takes
    // the spare width.
    for (int i = 0; i < 3; ++i) {
        values[i]->setTextFormat(Qt::PlainText); // the news server's words, never markup
        info->addWidget(new QLabel(captions[i], picInfo), i, 0, Qt::AlignTop);
        info->addWidget(values[i], i, 1);
    }
    info->setColumnStretch(1, 1);

    txtNews = new QTextEdit(this);
    txtNews->setObjectName(QStringLiteral("txtNews"));
    txtNews->setReadOnly(true);
    wbNews = new LocalBrowser(this);
    wbNews->setObjectName(QStringLiteral("wbNews"));
    // Page 0 is the text box for T items, page 1 the browser for L and W items; subShowEntry picks
    // one.
    picStack = new QStackedWidget(this);
    picStack->addWidget(txtNews);
    picStack->addWidget(wbNews);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(picInfo);
    rightLayout->addWidget(picStack, 1);
    auto* split = new QSplitter(this);
    split->addWidget(lvTree);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    // The list starts 200 wide and the detail side 440, the window's 640 in all; the detail side
    // takes any growth.
    split->setSizes({200, 440});

    tbStandard = new ui::CommandBar(ui::CommandBar::Kind::ToolBar, QStringLiteral("tbStandard"), this);
    ui::CommandMenu* standard = tbStandard->addMenu(QStringLiteral("Standard"), QStringLiteral("工具栏"));
    standard->append(tbStandard->addItem(QStringLiteral("Delete"), {}, QStringLiteral("删除消息")));
    standard->append(tbStandard->addItem(QStringLiteral("Check"), {}, QStringLiteral("检查更新")));
    standard->append(tbStandard->addItem(QStringLiteral("Option"), {}, QStringLiteral("消息选项")));
    tbStandard->setActiveMenu(standard);
    // Each button's key string (Delete, Check, Option) reaches tbStandard_ButtonClick, which picks
    // the action by it.
    connect(tbStandard, &ui::CommandBar::keyClicked, this, &frmNewsManager::tbStandard_ButtonClick);

    picProcess = new QProgressBar(this);
    picProcess->setObjectName(QStringLiteral("picProcess"));
    picProcess->setRange(0, 0); // moves by itself while shown
    picProcess->setTextVisible(false);
    picProcess->setMaximumWidth(160);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(tbStandard);
    bottom->addWidget(picProcess);
    bottom->addStretch(1);
    bottom->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    tmReaded = new QTimer(this);
    tmReaded->setObjectName(QStringLiteral("tmReaded"));
    // Two seconds after an unread entry is shown, markRead flags whichever entry is current then;
    // each new show restarts the wait.
    tmReaded->setInterval(2000);
    tmReaded->setSingleShot(true);
    connect(tmReaded, &QTimer::timeout, this, &frmNewsManager::markRead);

    // A click shows the entry even when it is already current, where currentItemChanged does not
    // fire.
    connect(lvTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { subShowEntry(it); });
    // adding_ is true while this class selects an entry itself, so those selections are not shown
    // here; the caller shows the item or leaves the detail as it was.
    connect(lvTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
        if (!adding_ && it) subShowEntry(it);
    });
    connect(lvTree->header(), &QHeaderView::sectionClicked, this, [this] { lvTree_ColumnClick(); });

    // Opening.
    m_CheckNews = new cHttpDownload(this);
    m_HttpDownload = new cHttpDownload(this);
    // Only state 8 acts, in onCheckState and onPageState; the other arguments are dropped.
    connect(m_CheckNews, &cHttpDownload::StateChanged, this,
            [this](const QString& key, int state, int, int) { onCheckState(key, state); });
    connect(m_HttpDownload, &cHttpDownload::StateChanged, this,
            [this](const QString&, int state, int, int) { onPageState(state); });
    // The strip starts hidden and the detail empty; subLoadNewsList then shows the strip while the
    // stored items are read.
    picProcess->hide();
    clearDetail();
    subLoadNewsList();
}

frmNewsManager::~frmNewsManager() {
    // The worker is stopped and waited for before the queues stop, so no work outlives the window.
    stopWorker();
    m_CheckNews->StopDownload();
    m_HttpDownload->StopDownload();
}

frmNewsManager* frmNewsManager::instance() {
    return g_instance.data();
}

bool frmNewsManager::blnReadNewsSetting() {
    // The current values go in as defaults, and the fields are copied back from s whether or not
    // the read succeeds; a failure is reported as run error 13 with the reader's text.
    NewsSetting s{m_lngCheckCycle, m_lngTimeout, m_strLastNewsTime};
    QString error;
    const bool ok = blnReadNewsSettingFile(strInfoCenterFolder() + QStringLiteral("setting.ini"), s, &error);
    m_lngCheckCycle = s.CheckCycle;
    m_lngTimeout = s.Timeout;
    m_strLastNewsTime = s.LastNewsTime;
    if (!ok) reportRunError(13, error);
    return ok;
}

void frmNewsManager::subSaveNewsSetting() {
    // Only the last-news time is passed to the writer.
    blnSaveNewsSettingFile(strInfoCenterFolder() + QStringLiteral("setting.ini"), m_strLastNewsTime);
}

void frmNewsManager::clearDetail() {
    lblTime->clear();
    lblIssue->clear();
    lblSubject->clear();
    txtNews->clear();
}

void frmNewsManager::subLoadNewsList() {
    // A new list starts with no ticks, so the header's next click ticks all.
    m_strHeaderState = QStringLiteral("UnChecked");
    beginTask(Task::Loading);
    // Shared so the worker fills them and the finishing lambda on the window's thread reads them
    // after the thread has ended.
    auto items = std::make_shared<QList<NewsItem>>();
    auto refused = std::make_shared<QStringList>();
    runOnWorker([items, refused, news = strNewsFolder()](const std::atomic_bool& stop) {
        *items = listStoredNews(news, &stop, refused.get());
    },
                [this, items, refused] {
                    // An item whose file was refused is listed as one that does
                    // not parse; the daily log says which and why, once a run
                    // (the list is read again at every opening and reload).
                    static QSet<QString> logged;
                    // Only lines not logged before in this run go out, in one call.
                    QStringList fresh;
                    for (const QString& line : std::as_const(*refused))
                        if (!logged.contains(line)) {
                            logged.insert(line);
                            fresh << line;
                        }
                    if (!fresh.isEmpty()) LIB_WriteLogLines(fresh);
                    listStored(items, 0);
                });
}

void frmNewsManager::listStored(const std::shared_ptr<const QList<NewsItem>>& items, qsizetype from) {
    // Worked: 4500 items are listed as 0 to 1999, 2000 to 3999, then 4000 to 4499, each batch on
    // its own event-loop turn.
    const qsizetype end = std::min(items->size(), from + kEntriesPerTurn);
    QList<QTreeWidgetItem*> added;
    added.reserve(end - from);
    for (qsizetype i = from; i < end; ++i) {
        m_NewsItems.append(items->at(i));
        // An entry's IndexRole is its item's position in m_NewsItems.
        added.append(newEntry(int(m_NewsItems.size()) - 1));
    }
    lvTree->addTopLevelItems(added); // one insertion for the batch
    if (end < items->size()) {
        QTimer::singleShot(0, this, [this, items, end] {
            if (task_ == Task::Loading) listStored(items, end); // not when closed meanwhile
        });
        return;
    }
    // After the last batch the task ends and the first entry is shown; an empty list shows
    // nothing.
    endTask();
    showFirst();
}

void frmNewsManager::subAddNewsItem(int index) {
    subAddNewsItem(index, true);
}

QTreeWidgetItem* frmNewsManager::newEntry(int index) {
    const NewsItem& item = m_NewsItems.at(index);
    // Filled before it joins the list: each change of a listed entry would
    // lay the whole list out again.
    auto* e = new QTreeWidgetItem(QStringList{item.Subject});
    e->setFlags(e->flags() | Qt::ItemIsUserCheckable);
    e->setCheckState(0, Qt::Unchecked);
    e->setData(0, KeyRole, strNewsKey(item));
    // entries_ holds one entry per key, the last inserted.
    entries_.insert(strNewsKey(item), e);
    e->setData(0, IndexRole, index);
    // IconKeyRole carries Readed or UnReaded as text; subShowEntry tests it to start the read
    // timer, and markRead sets it.
    const QString icon = item.Readed ? QStringLiteral("Readed") : QStringLiteral("UnReaded");
    e->setData(0, IconKeyRole, icon);
    e->setIcon(0, envelope(item.Readed));
    return e;
}

void frmNewsManager::subAddNewsItem(int index, bool select) {
    QTreeWidgetItem* e = newEntry(index);
    lvTree->addTopLevelItem(e);
    // Without select the entry is only appended; with it, it becomes current but is not shown,
    // because adding_ is true during the change.
    if (!select) return;
    adding_ = true;
    lvTree->setCurrentItem(e);
    adding_ = false;
}

QTreeWidgetItem* frmNewsManager::entry(const QString& key) const {
    return entries_.value(key, nullptr);
}

void frmNewsManager::showFirst() {
    // An empty list: nothing is selected or shown.
    if (lvTree->topLevelItemCount() == 0) return;
    QTreeWidgetItem* first = lvTree->topLevelItem(0);
    // Selected with adding_ set so the change signal does not show it, then shown once directly.
    adding_ = true;
    lvTree->setCurrentItem(first);
    adding_ = false;
    subShowEntry(first);
    lvTree->setFocus();
}

void frmNewsManager::subShowEntry(QTreeWidgetItem* e) {
    if (!e) return;
    // Only an unread entry starts the timer.
    if (e->data(0, IconKeyRole).toString() == QLatin1String("UnReaded")) tmReaded->start();
    const int index = e->data(0, IndexRole).toInt();
    // An index outside m_NewsItems leaves the detail as it was.
    if (index < 0 || index >= m_NewsItems.size()) return;
    const NewsItem& item = m_NewsItems.at(index);
    lblIssue->setText(item.IssueOrgName);
    lblTime->setText(item.IssueTime);
    lblSubject->setText(item.Subject);
    // A type other than T, L or W fills the labels but leaves the stack on its current page.
    if (item.NewsType == QLatin1String("T")) {
        txtNews->setPlainText(item.Content);
        picStack->setCurrentWidget(txtNews);
    } else if (item.NewsType == QLatin1String("L")) {
        const QUrl url(item.Content.trimmed());
        // An L item gives the browser no folder root.
        static_cast<LocalBrowser*>(wbNews)->setRoot(QString());
        // Only an address LocalBrowser takes as a web address becomes a link: its href is fully
        // encoded and escaped, and its text is the trimmed content, escaped.
        if (LocalBrowser::isWebAddress(url))
            wbNews->setHtml(QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                                .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                     item.Content.trimmed().toHtmlEscaped()));
        else // an address no browser here opens: shown, and said so
            wbNews->setPlainText(
                item.Content + QStringLiteral("\n\n（此链接不是 http 或 https 网址，无法在浏览器中打开。）"));
        picStack->setCurrentWidget(wbNews);
    } else if (item.NewsType == QLatin1String("W")) {
        // The page shows only files of its own item folder.
        const QString folder = strNewsFolder() + item.Folder;
        const QString page = folder + QStringLiteral("/index.htm");
        // An empty Folder gives no root, and the page is cleared rather than read from the news
        // folder itself.
        static_cast<LocalBrowser*>(wbNews)->setRoot(item.Folder.isEmpty() ? QString() : folder);
        const QUrl url = QUrl::fromLocalFile(page);
        // The page is loaded only when index.htm exists as a file; otherwise the browser is
        // cleared.
        if (item.Folder.isEmpty() || text::entryKind(page) != text::EntryKind::File)
            wbNews->clear();
        else if (wbNews->source() == url)
            wbNews->reload(); // read again: the box may show another item's text meanwhile
        else
            wbNews->setSource(url);
        picStack->setCurrentWidget(wbNews);
    }
}

void frmNewsManager::markRead() {
    // Flags the entry that is current when the timer fires; only its role and icon change.
    if (QTreeWidgetItem* e = lvTree->currentItem()) {
        e->setData(0, IconKeyRole, QStringLiteral("Readed"));
        e->setIcon(0, envelope(true));
    }
}

void frmNewsManager::lvTree_ColumnClick() {
    // The stored state flips on every click, even when the list is empty.
    const bool tick = m_strHeaderState == QLatin1String("UnChecked");
    m_strHeaderState = tick ? QStringLiteral("Checked") : QStringLiteral("UnChecked");
    const int count = lvTree->topLevelItemCount();
    if (count == 0) return;
    QAbstractItemModel* model = lvTree->model();
    {
        // One notice for the whole column: a notice per entry has the view
        // look up each entry's place.
        const QSignalBlocker quiet(model);
        for (int i = 0; i < count; ++i)
            lvTree->topLevelItem(i)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    }
    // This single dataChanged over rows 0 to count-1, for the check role, stands for every change
    // blocked above.
    emit model->dataChanged(model->index(0, 0), model->index(count - 1, 0), {Qt::CheckStateRole});
}

void frmNewsManager::tbStandard_ButtonClick(const QString& key) {
    if (key == QLatin1String("Delete"))
        subDeleteNews();
    else if (key == QLatin1String("Check"))
        subCheckNews();
    else if (key == QLatin1String("Option"))
        ShowOption();
}

void frmNewsManager::subDeleteNews() {
    if (busy()) return; // the list is still being filled or deleted from
    if (!askOk(QStringLiteral("删除消息"), QStringLiteral("是否确定删除您所选择的消息？"))) return;
    // The ticked entries leave the list before their folders are deleted; then the first remaining
    // entry is shown, or the detail is emptied.
    const QStringList folders = takeTicked();
    if (lvTree->topLevelItemCount() == 0) {
        clearDetail();
        picStack->setCurrentWidget(txtNews);
    } else {
        showFirst();
    }
    if (folders.isEmpty()) return;
    // A folder that cannot be deleted is passed over; its entry goes all the same.
    beginTask(Task::Deleting);
    // The folder list is captured by value for the worker; on finish, endTask hides the strip
    // unless something else still runs.
    runOnWorker([folders, news = strNewsFolder()](
                    const std::atomic_bool& stop) { intDeleteNewsFolders(news, folders, &stop); },
                [this] { endTask(); });
}

QStringList frmNewsManager::takeTicked() {
    QStringList folders;
    bool any = false;
    // The first pass stops at the first ticked entry; with none, the list is left untouched and no
    // folder is returned.
    for (int i = 0; i < lvTree->topLevelItemCount() && !any; ++i)
        any = lvTree->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (!any) return folders;
    // Taken out and put back whole: removing entries one by one moves the
    // rest of the list each time.
    const QList<QTreeWidgetItem*> all = lvTree->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> kept;
    for (QTreeWidgetItem* e : all) {
        if (e->checkState(0) != Qt::Checked) {
            kept.append(e);
            continue;
        }
        const int index = e->data(0, IndexRole).toInt();
        // An entry whose index is out of range, or whose item has no Folder, is dropped with no
        // folder to delete.
        if (index >= 0 && index < m_NewsItems.size() && !m_NewsItems.at(index).Folder.isEmpty())
            folders.append(m_NewsItems.at(index).Folder);
        // Removed from entries_ before delete, so no key points at a freed entry.
        entries_.remove(e->data(0, KeyRole).toString());
        delete e;
    }
    // Kept entries go back in their old order; their IndexRole values still point into
    // m_NewsItems.
    lvTree->addTopLevelItems(kept);
    return folders;
}

// ---------------------------------------------------------------- channel check

void frmNewsManager::subCheckNews() {
    if (busy()) return; // the list is still being filled, or the last check's rows listed
    // The channel queue is emptied and readied before any request is added.
    m_CheckNews->Clear();
    m_CheckNews->Init();
    // With no channels the user is warned with a beep and nothing is queued.
    if (g_varNewsChannels.rowCount() == 0) {
        ui::BoxRequest box;
        box.icon = ui::BoxIcon::Warning;
        box.title = QStringLiteral("提示");
        box.text = QStringLiteral("没有设定消息频道！");
        box.beep = true;
        ui::DialogService::current().showBox(box);
        return;
    }
    const QString news = strNewsFolder();
    // The news folder is made first, since each reply is written into it.
    intMakePath(news);
    m_CheckNews->setDefaultTimeout(m_lngTimeout);
    for (int i = 0; i < g_varNewsChannels.rowCount(); ++i) {
        const QString key = g_varNewsChannels.text(i, 0);
        if (!blnIsSafeNewsId(key)) continue; // the key names the reply file
        // The request URL comes from column 2 and the last-news time, the reply goes to
        // tmp<key>.tmp, and the fifth argument is true only for a nonzero timeout; a refused
        // request is reported and the loop goes on.
        if (!m_CheckNews->AddHttpDownload(
                key, strCheckNewsUrl(g_varNewsChannels.text(i, 2), m_strLastNewsTime),
                news + QStringLiteral("tmp") + key + QStringLiteral(".tmp"), 80, m_lngTimeout != 0, 0))
            reportRunError(m_CheckNews->lastErrorNumber(),
                           QStringLiteral("消息频道 %1：%2").arg(key, m_CheckNews->lastErrorText()));
    }
    // With nothing queued there is no strip and no download.
    if (m_CheckNews->DownloadListCount() == 0) return;
    subShowProcess();
    m_CheckNews->StartDownload();
}

QHash<QString, QString> frmNewsManager::queueFailures() const {
    QHash<QString, QString> failed;
    // Queue items are numbered from 1 to DownloadListCount.
    for (int i = 1; i <= m_CheckNews->DownloadListCount(); ++i) {
        const HttpDownloadItem& item = m_CheckNews->item(i);
        if (!item.Failure.isEmpty()) failed.insert(item.Key, item.Failure);
    }
    return failed;
}

void frmNewsManager::noteFailures(const QStringList& keys, const QHash<QString, QString>& failed,
                                  const QHash<QString, QString>& malformed) {
    checkFailures_.clear();
    QSet<QString> said;
    for (const QString& key : keys) {
        // A request failure wins over a parse error for the same key. For example, if channel A
        // failed to download and its file also did not parse, only the download's reason is
        // listed, once, in channel order.
        const QString why = failed.value(key, malformed.value(key));
        if (why.isEmpty() || said.contains(key)) continue;
        said.insert(key);
        checkFailures_.append(QStringLiteral("消息频道 %1：%2").arg(key, why));
    }
}

void frmNewsManager::reportCheckFailures() {
    if (checkFailures_.isEmpty()) return;
    ui::BoxRequest box;
    box.icon = ui::BoxIcon::Warning;
    box.title = QStringLiteral("提示");
    box.text = checkFailures_.join(QLatin1Char('\n'));
    // Cleared before the box shows, so each set of failures is reported once.
    checkFailures_.clear();
    ui::DialogService::current().showBox(box);
}

void frmNewsManager::onCheckState(const QString&, int state) {
    if (state == 8) subReadNewsReplies();
}

void frmNewsManager::onPageState(int state) {
    if (state == 8) hideProcessWhenIdle();
}

void frmNewsManager::subReadNewsReplies() {
    // The page queue is emptied so the rows listed now fill it afresh; any running work is stopped
    // and the pending rows reset.
    m_HttpDownload->Clear();
    stopWorker();
    pendingRows_.clear();
    pendingAt_ = 0;
    QStringList keys;
    // Keys are taken from the channel table again, with the same check used when queuing, so each
    // one names the file its request wrote.
    for (int i = 0; i < g_varNewsChannels.rowCount(); ++i) {
        const QString key = g_varNewsChannels.text(i, 0);
        if (blnIsSafeNewsId(key)) keys.append(key);
    }
    // A long reply is read off the window's thread too.
    auto rows = std::make_shared<QList<NewsItem>>();
    auto malformed = std::make_shared<QHash<QString, QString>>();
    beginTask(Task::Replies);
    runOnWorker(
        [keys, rows, malformed, news = strNewsFolder()](const std::atomic_bool& stop) {
            for (const QString& key : keys) {
                const QString path = news + QStringLiteral("tmp") + key + QStringLiteral(".tmp");
                // Each reply file is deleted once read; the stop flag lets the read end early when
                // the window closes.
                const NewsReply reply = readNewsReply(path, &stop);
                subKillFile(path);
                *rows += reply.rows;
                if (!reply.error.isEmpty()) malformed->insert(key, reply.error);
            }
        },
        [this, keys, rows, malformed, failed = queueFailures()] {
            noteFailures(keys, failed, *malformed);
            // The rows move into pendingRows_, and storeNextBatch stores and lists them from
            // pendingAt_ 0 on.
            pendingRows_ = std::move(*rows);
            storeNextBatch();
        });
}

bool frmNewsManager::admitRow(const NewsItem& row) {
    if (!blnIsSafeNewsId(row.NewsID)) return false;
    // Each admitted row's IssueTime goes to subRaiseLastNewsTime with m_strLastNewsTime, which the
    // next check sends.
    subRaiseLastNewsTime(m_strLastNewsTime, row.IssueTime);
    return true;
}

QList<NewsItem> frmNewsManager::takeRows(qsizetype count) {
    QList<NewsItem> rows;
    // Worked: with 450 pending rows and pendingAt_ at 400, a count of 200 takes rows 400 to 449.
    // Refused rows still move pendingAt_, so a batch may hold fewer than count.
    const qsizetype end = std::min(pendingRows_.size(), pendingAt_ + count);
    for (; pendingAt_ < end; ++pendingAt_)
        if (admitRow(pendingRows_.at(pendingAt_))) rows.append(pendingRows_.at(pendingAt_));
    return rows;
}

void frmNewsManager::storeNextBatch() {
    // Every pending row is handled: reset, then start the page queue or hide the strip, and report
    // the failures.
    if (pendingAt_ >= pendingRows_.size()) {
        pendingRows_.clear();
        pendingAt_ = 0;
        afterReplies();
        return;
    }
    // Rows are admitted on the window's thread, saved on the worker in one call, and listed when
    // the save returns; stored[i] tells whether rows[i] was saved.
    auto rows = std::make_shared<QList<NewsItem>>(takeRows(kRowsPerTurn));
    auto stored = std::make_shared<QList<bool>>();
    runOnWorker([rows, stored, news = strNewsFolder()](
                    const std::atomic_bool&) { *stored = listSaveNewsFiles(news, *rows); },
                [this, rows, stored] {
                    listBatch(*rows, *stored);
                    storeNextBatch();
                });
}

void frmNewsManager::runOnWorker(std::function<void(const std::atomic_bool&)> work,
                                 std::function<void()> then) {
    // Each run gets a fresh stop flag, held by the thread's lambda as well, so the flag lives as
    // long as the work does.
    stop_ = std::make_shared<std::atomic_bool>(false);
    worker_ = QThread::create([stop = stop_, work = std::move(work)] { work(*stop); });
    // run tags this start; stopWorker and later starts raise workerRuns_, so a finished signal
    // from an older run is ignored.
    const quint64 run = ++workerRuns_;
    connect(worker_, &QThread::finished, this, [this, run, then = std::move(then)] {
        if (run != workerRuns_ || !worker_) return; // stopped meanwhile
        // stopWorker deletes the finished thread and clears worker_ before then() runs, since
        // then() may start the next run.
        stopWorker();
        then();
    });
    worker_->start();
}

void frmNewsManager::stopWorker() {
    if (!worker_) return;
    ++workerRuns_;
    // Disconnected first, so the thread's finished signal can no longer run then().
    disconnect(worker_, nullptr, this, nullptr);
    stop_->store(true);
    worker_->wait(); // the file at hand, or one batch's save
    delete worker_;
    worker_ = nullptr;
}

void frmNewsManager::listBatch(const QList<NewsItem>& rows, const QList<bool>& stored) {
    // listed counts the items before this batch; any growth means new entries were added.
    const qsizetype listed = m_NewsItems.size();
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (stored.value(i)) listReplyRow(rows.at(i), false);
    // The last entry added becomes the selected one, once a batch.
    if (m_NewsItems.size() > listed) {
        adding_ = true;
        // The last item in m_NewsItems is the newest appended, and its entry is found by key.
        lvTree->setCurrentItem(entry(strNewsKey(m_NewsItems.last())));
        adding_ = false;
    }
}

void frmNewsManager::afterReplies() {
    // task_ is cleared before the page queue starts, so busy() is false while pages download.
    task_ = Task::None;
    if (m_HttpDownload->DownloadListCount() > 0) {
        m_HttpDownload->Init();
        m_HttpDownload->setDefaultTimeout(m_lngTimeout);
        m_HttpDownload->StartDownload();
    } else {
        hideProcessWhenIdle();
    }
    reportCheckFailures();
}

void frmNewsManager::beginTask(Task task) {
    task_ = task;
    subShowProcess();
}

void frmNewsManager::endTask() {
    task_ = Task::None;
    hideProcessWhenIdle();
}

void frmNewsManager::hideProcessWhenIdle() {
    // Hidden only when no task runs and neither queue is executing; otherwise whichever finishes
    // last hides it.
    if (!busy() && !m_CheckNews->StillExecuting() && !m_HttpDownload->StillExecuting()) subHideProcess();
}

// Unlike subReadNewsReplies, this parses, admits, saves and lists on the caller's thread in one
// go, selecting each new entry; it returns true in every case.
bool frmNewsManager::blnParseNewsReply(const QString& path) {
    QList<NewsItem> rows;
    for (const NewsItem& row : parseNewsReply(path))
        if (admitRow(row)) rows.append(row);
    const QList<bool> stored = listSaveNewsFiles(strNewsFolder(), rows);
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (stored.at(i)) listReplyRow(rows.at(i), true);
    return true;
}

void frmNewsManager::listReplyRow(const NewsItem& row, bool select) {
    const QString key = strNewsKey(row);
    // A known key updates its record in place and marks the entry unread again; a new key is
    // appended and, with select, becomes current.
    if (QTreeWidgetItem* e = entry(key)) {
        // Known already: the stored record and its entry take the new text.
        const int index = e->data(0, IndexRole).toInt();
        m_NewsItems[index] = row;
        e->setText(0, row.Subject);
        e->setData(0, IconKeyRole, QStringLiteral("UnReaded"));
        e->setIcon(0, envelope(false));
    } else {
        m_NewsItems.append(row);
        subAddNewsItem(int(m_NewsItems.size()) - 1, select);
    }
    // A W row whose trimmed LinkUrl is a web address queues its page, saved to <news
    // folder><NewsID>/index.htm, on the page queue that afterReplies starts.
    if (row.NewsType == QLatin1String("W") && LocalBrowser::isWebAddress(QUrl(row.LinkUrl.trimmed()))) {
        m_HttpDownload->AddHttpDownload(row.NewsID, row.LinkUrl.trimmed(),
                                        strNewsFolder() + row.NewsID + QStringLiteral("/index.htm"), 80,
                                        false, 0);
    }
}

void frmNewsManager::subShowProcess() {
    picProcess->show();
}

void frmNewsManager::subHideProcess() {
    picProcess->hide();
}

void frmNewsManager::closeEvent(QCloseEvent* event) {
    // Asks first only while a queue runs or folders are being deleted; loading and reading replies
    // stop without asking.
    if (m_CheckNews->StillExecuting() || m_HttpDownload->StillExecuting() || task_ == Task::Deleting) {
        if (!askOk(QStringLiteral("提示"),
                   QStringLiteral("关闭此窗体将中止正在进行的操作，您是否确定关闭此窗口？"))) {
            event->ignore();
            return;
        }
    }
    m_CheckNews->StopDownload();
    m_HttpDownload->StopDownload();
    stopWorker(); // a batch being saved is stored, not listed
    task_ = Task::None;
    pendingRows_.clear();
    pendingAt_ = 0;
    checkFailures_.clear();
    // The records, the key map and the entries are all emptied together, so no key points at a
    // deleted entry.
    m_NewsItems.clear();
    entries_.clear();
    lvTree->clear();
    event->accept();
}
