/*
 * Shows the program's help: a toolbar, a tab widget, and inside it a contents tree beside a local
 * help browser that a draggable splitter divides. Form_Load titles the window from m_strModuleID,
 * then subLoadHelpContents finds the module's help folder and fills the tree from each book's
 * help_toc.xml through blnLoadHelpToc and strAddHelpNode, which share keys_ to map book and
 * chapter keys to tree items. Clicking a page item opens its file in wbHelp. Every layout goes
 * through subArrangeHelp, which works in twips and keeps the clamped contents width in width_;
 * resizing, showing or hiding the contents, and finishing a splitter drag all pass through it.
 */
#include "infocenter/frmHelp.h"

#include "common/PrintDialogNote.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basFile.h"
#include "common/basPrint.h"
#include "infocenter/LocalBrowser.h"
#include "infocenter/basInfoServers.h"
#include "platform/print/PrintJob.h"
#include "platform/text/BoundedXml.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Units.h"

#include <QApplication>
#include <QDomDocument>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

using ui::units::pixelsToTwips;
using ui::units::twipsToPixels;

// Heights and widths here and in subArrangeHelp are twips; place converts them to pixels only when
// a widget is positioned.
constexpr int kHeadHeight = 300;
constexpr int kSplitterWidth = 60;

// Negative widths or heights, which a small window yields in subArrangeHelp, become zero rather
// than reaching setGeometry.
void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(qMax(0, width)),
                   twipsToPixels(qMax(0, height)));
}

// The number a name carries from its sixth character on (leading digits; 0
// when there are none).
int depthOf(const QString& name) {
    // The first five characters are skipped, so a tag such as level2 gives 2 and level12 gives 12.
    const QString rest = name.mid(5);
    int n = 0;
    for (QChar ch : rest) {
        // isDigit also accepts digits from other scripts; only ASCII 0 to 9 are counted here.
        if (!ch.isDigit() || ch.unicode() > '9') break;
        n = n * 10 + (ch.unicode() - '0');
        // Stops collecting once the value passes 1000, so a long run of digits cannot overflow;
        // the value at that point is returned.
        if (n > 1000) break;
    }
    return n;
}

// List is a closed folder, ListOpen an open one, Index a page; any other key falls back to the
// closed folder.
QIcon imageOf(const QString& key) {
    QStyle* s = QApplication::style();
    if (key == QLatin1String("ListOpen")) return s->standardIcon(QStyle::SP_DirOpenIcon);
    if (key == QLatin1String("Index")) return s->standardIcon(QStyle::SP_FileIcon);
    return s->standardIcon(QStyle::SP_DirClosedIcon);
}

// The key goes into ImageRole as well as the icon, so the expand and collapse handlers can tell
// chapters from pages and swap only chapter icons.
void setImage(QTreeWidgetItem* n, const QString& key) {
    n->setData(0, frmHelp::ImageRole, key);
    n->setIcon(0, imageOf(key));
}

} // namespace

frmHelp::frmHelp(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("frmHelp"));
    setMinimumWidth(twipsToPixels(3000));
    resize(twipsToPixels(10500), twipsToPixels(7200));

    tbStandard = new ui::CommandBar(ui::CommandBar::Kind::ToolBar, QStringLiteral("tbStandard"), this);
    ui::CommandMenu* bar = tbStandard->addMenu(QStringLiteral("Standard"), QStringLiteral("工具栏"));
    // Only Cata is a check item; the rest are plain commands whose keys reach
    // tbStandard_ButtonClick.
    const struct {
        const char* key;
        const char* tip;
        bool check;
    } buttons[] = {{"Prev", "历史记录回退", false}, {"Next", "历史记录前进", false},
                   {"Cata", "目录", true},          {"Search", "查找", false},
                   {"Print", "打印", false},        {"Upgrade", "检查更新", false}};
    for (const auto& b : buttons)
        bar->append(tbStandard->addItem(QLatin1String(b.key), QLatin1String(b.key), QString::fromUtf8(b.tip),
                                        b.check ? ui::ItemStyle::Check : ui::ItemStyle::Command,
                                        QString::fromUtf8(b.tip)));
    tbStandard->setActiveMenu(bar);
    // The contents pane starts shown, so Cata starts checked to match.
    tbStandard->setItemChecked(QStringLiteral("Cata"), true);
    // Prev and Next stay disabled until the browser reports history through backwardAvailable and
    // forwardAvailable.
    tbStandard->setItemEnabled(QStringLiteral("Prev"), false);
    tbStandard->setItemEnabled(QStringLiteral("Next"), false);
    connect(tbStandard, &ui::CommandBar::keyClicked, this, &frmHelp::tbStandard_ButtonClick);

    tbsHelp = new QTabWidget(this);
    tbsHelp->setObjectName(QStringLiteral("tbsHelp"));
    tbsHelp->addTab(new QWidget, QStringLiteral("帮助   "));
    tbsHelp->addTab(new QWidget, QStringLiteral("如何..."));

    picBack = new QWidget(this);
    picBack->setObjectName(QStringLiteral("picBack"));
    picHead = new QWidget(picBack);
    picHead->setObjectName(QStringLiteral("picHead"));
    picHead->setAutoFillBackground(true);
    auto* title = new QLabel(QStringLiteral("目录"), picHead);
    title->move(4, 2);
    imgClose = new QLabel(QStringLiteral("×"), picHead);
    imgClose->setObjectName(QStringLiteral("imgClose"));
    imgClose->setCursor(Qt::PointingHandCursor);
    imgClose->resize(twipsToPixels(240), twipsToPixels(kHeadHeight - 30));
    // Clicks on the close glyph and drags on the splitter are handled in eventFilter instead of in
    // widget subclasses.
    imgClose->installEventFilter(this);
    tvHelp = new QTreeWidget(picBack);
    tvHelp->setObjectName(QStringLiteral("tvHelp"));
    tvHelp->setHeaderHidden(true);
    imgSplitter = new QWidget(picBack);
    imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    imgSplitter->setCursor(Qt::SplitHCursor);
    imgSplitter->installEventFilter(this);
    picBrowse = new QWidget(picBack);
    picBrowse->setObjectName(QStringLiteral("picBrowse"));
    auto* browser = new LocalBrowser(picBrowse);
    // The browser resolves pages under the same help folder that subLoadHelpContents searches.
    browser->setRoot(g_strPath[0] + QStringLiteral("help"));
    wbHelp = browser;
    wbHelp->setObjectName(QStringLiteral("wbHelp"));
    // picSplitter is the grey bar that follows the mouse during a drag; it stays hidden otherwise.
    picSplitter = new QWidget(picBack);
    picSplitter->setObjectName(QStringLiteral("picSplitter"));
    picSplitter->setStyleSheet(QStringLiteral("background: #808080;"));
    picSplitter->hide();

    connect(wbHelp, &QTextBrowser::backwardAvailable, this,
            [this](bool on) { tbStandard->setItemEnabled(QStringLiteral("Prev"), on); });
    connect(wbHelp, &QTextBrowser::forwardAvailable, this,
            [this](bool on) { tbStandard->setItemEnabled(QStringLiteral("Next"), on); });
    connect(tvHelp, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) { tvHelp_NodeClick(n); });
    // Pages carry the Index image and are never swapped; only a closed chapter opens and only an
    // open one closes.
    connect(tvHelp, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* n) {
        if (n->data(0, ImageRole).toString() == QLatin1String("List"))
            setImage(n, QStringLiteral("ListOpen"));
    });
    connect(tvHelp, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* n) {
        if (n->data(0, ImageRole).toString() == QLatin1String("ListOpen"))
            setImage(n, QStringLiteral("List"));
    });
}

// ---------------------------------------------------------------- loading

QString frmHelp::strHelpTitle(const QString& module) {
    // Module codes are matched ignoring case; a code not in the table gives the plain title with
    // no module part.
    static const char* const captions[][2] = {
        {"bm", "编目"}, {"cf", "采访"},      {"dc", "典藏"},      {"qk", "期刊"},      {"sys", "系统管理"},
        {"tj", "统计"}, {"lt1", "流通借还"}, {"lt2", "流通管理"}, {"lt3", "流通阅览"}, {"lt4", "流通委托"},
    };
    for (const auto& c : captions)
        if (module.compare(QLatin1String(c[0]), Qt::CaseInsensitive) == 0)
            return QStringLiteral("翰澜帮助【%1】").arg(QString::fromUtf8(c[1]));
    return QStringLiteral("翰澜帮助");
}

// The name must have exactly three dot-separated parts, each compared ignoring case: with module
// bm, qnhelp.qorlan.BM matches and qnhelp.qorlan.bm.old does not.
bool frmHelp::blnIsModuleHelpFolder(const QString& name, const QString& module) {
    const QStringList parts = name.split(QLatin1Char('.'));
    return parts.size() == 3 && parts[0].compare(QLatin1String("qnhelp"), Qt::CaseInsensitive) == 0 &&
           parts[1].compare(QLatin1String("qorlan"), Qt::CaseInsensitive) == 0 &&
           parts[2].compare(module, Qt::CaseInsensitive) == 0;
}

void frmHelp::Form_Load() {
    setWindowTitle(strHelpTitle(m_strModuleID));
    subLoadHelpContents(m_strModuleID);
    // With a help server configured, the browser starts on a link to that server's index.php; the
    // link text and target are HTML-escaped before they go into the markup.
    const QString server = strHelpServerUrl();
    if (!server.isEmpty()) {
        const QUrl start(server + QStringLiteral("/index.php"));
        wbHelp->setHtml(
            QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                .arg(start.toString(QUrl::FullyEncoded).toHtmlEscaped(), start.toString().toHtmlEscaped()));
    }
    // width_ goes through a copy because subArrangeHelp clamps its argument in place.
    int w = width_;
    subArrangeHelp(w);
}

void frmHelp::subLoadHelpContents(const QString& module) {
    // The first folder, in case-insensitive name order, that blnIsModuleHelpFolder accepts is the
    // module's folder; each folder below it is one book.
    const QString help = g_strPath[0] + QStringLiteral("help");
    // Listed as the walk from the program folder finds them (a link below it is no folder).
    const auto folders = [](const QString& folder) {
        QStringList names = text::folderEntries(folder, text::EntryKind::Folder);
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return names;
    };
    QString moduleFolder;
    for (const QString& name : folders(help)) {
        if (blnIsModuleHelpFolder(name, module)) {
            moduleFolder = help + QLatin1Char('/') + name;
            break;
        }
    }
    bool loaded = false;
    if (!moduleFolder.isEmpty()) {
        // Every book is tried even after one fails; the tree is usable when at least one table of
        // contents loads.
        for (const QString& book : folders(moduleFolder)) {
            const QString folder = moduleFolder + QLatin1Char('/') + book;
            const QString toc = strResolvePath(folder + QLatin1Char('/'), QStringLiteral("help_toc.xml"));
            // A missing help_toc.xml or one that is not a regular file skips that book without an
            // error.
            if (text::entryKind(toc) == text::EntryKind::File && blnLoadHelpToc(toc, folder)) loaded = true;
        }
    }
    // One information box covers both no module folder and no book that loaded.
    if (!loaded) {
        ui::BoxRequest box;
        box.icon = ui::BoxIcon::Information;
        box.title = QStringLiteral("提示");
        box.text = QStringLiteral("没有找到相关帮助文档！");
        ui::DialogService::current().showBox(box);
    }
}

bool frmHelp::blnLoadHelpToc(const QString& file, const QString& folder) {
    // Within the bounds of XML from outside before its document is built;
    // contents beyond them are contents that do not load.
    QByteArray bytes;
    QDomDocument doc;
    if (!text::blnReadBoundedXml(file, {}, &bytes) || !doc.setContent(bytes)) return true;
    const QDomElement root = doc.documentElement();
    const QString title = root.attribute(QStringLiteral("title"));
    // Book keys are K plus the title, so two books with the same title collide and the second is
    // reported as a duplicate.
    const QString bookKey = QStringLiteral("K") + title;
    QString error;
    if (keys_.contains(bookKey)) {
        error = QStringLiteral("帮助目录的键值重复：%1").arg(bookKey);
    } else {
        auto* book = new QTreeWidgetItem(tvHelp, {title});
        book->setData(0, KeyRole, bookKey);
        setImage(book, QStringLiteral("List"));
        keys_.insert(bookKey, book);
        // parents[d] holds the key of the latest entry at depth d, with the book at depth 0; an
        // entry at depth d hangs below parents[d - 1].
        QStringList parents = {bookKey};
        // Comments and other nodes that are no elements are no entries.
        for (QDomElement e = root.firstChildElement(); !e.isNull() && error.isEmpty();
             e = e.nextSiblingElement()) {
            const int d = depthOf(e.tagName());
            // An entry at depth 1 hangs under the book; one at depth 3 needs a depth-2 chapter
            // before it, and a page leaves an empty key, so nothing can hang under a page.
            const QString parent = d >= 1 && d - 1 < parents.size() ? parents.at(d - 1) : QString();
            if (d < 1 || parent.isEmpty()) {
                error = QStringLiteral("帮助目录 %1 的条目 %2 没有上级条目").arg(title, e.tagName());
                break;
            }
            const QString key = strAddHelpNode(e, parent, folder);
            // strAddHelpNode returns a null text only for a taken chapter key; the empty text it
            // returns for a page is not null and passes.
            if (key.isNull()) {
                error = QStringLiteral("帮助目录的键值重复：T%1%2")
                            .arg(e.tagName(), e.attribute(QStringLiteral("name")));
                break;
            }
            // Grows the list so that a depth seen for the first time has a slot.
            while (parents.size() < d + 1)
                parents.append(QString());
            parents[d] = key;
        }
    }
    if (error.isEmpty()) return true;
    // The first error stops the walk; it is raised as a run error, shown through intShowDBError
    // and cleared, and the book counts as not loaded.
    LIB_SetRunError(35602, error);
    intShowDBError();
    LIB_ClearRunError();
    return false;
}

// The new chapter's key, "" for a page, a null text when the key is taken.
QString frmHelp::strAddHelpNode(const QDomElement& e, const QString& parentKey, const QString& folder) {
    // The caller always passes a key already in keys_, so parent is an existing book or chapter
    // item.
    QTreeWidgetItem* parent = keys_.value(parentKey);
    const QString name = e.attribute(QStringLiteral("name"));
    // An element with href is a page: a leaf whose TagRole holds its file path in the book folder,
    // with no key registered.
    if (e.hasAttribute(QStringLiteral("href"))) {
        auto* page = new QTreeWidgetItem(parent, {name});
        setImage(page, QStringLiteral("Index"));
        page->setData(0, TagRole, folder + QLatin1Char('/') + e.attribute(QStringLiteral("href")));
        // Non-null but empty, so the caller can tell a page from a duplicate.
        return QStringLiteral("");
    }
    // Chapter keys are T plus tag plus name; the same tag and name anywhere, even in another book,
    // counts as a duplicate.
    const QString key = QStringLiteral("T") + e.tagName() + name;
    if (keys_.contains(key)) return QString();
    auto* chapter = new QTreeWidgetItem(parent, {name});
    chapter->setData(0, KeyRole, key);
    setImage(chapter, QStringLiteral("List"));
    keys_.insert(key, chapter);
    return key;
}

QTreeWidgetItem* frmHelp::node(const QString& key) const {
    return keys_.value(key);
}

void frmHelp::tvHelp_NodeClick(QTreeWidgetItem* n) {
    // Chapters and books have no TagRole, so clicking them opens nothing.
    const QString tag = n ? n->data(0, TagRole).toString() : QString();
    if (!tag.isEmpty()) wbHelp->setSource(QUrl::fromLocalFile(tag));
}

// ---------------------------------------------------------------- layout

void frmHelp::subArrangeHelp(int& w) {
    // All values below are twips. The tab widget sits 75 twips in from each edge, and picBack sits
    // inside its client area with 60 twips taken from each side and 30 from top and bottom.
    const int innerW = pixelsToTwips(width());
    const int barH = pixelsToTwips(tbStandard->sizeHint().height());
    const int innerH = pixelsToTwips(height()) - barH;
    place(tbStandard, 0, 0, innerW, barH);
    place(tbsHelp, 75, barH + 75, innerW - 150, innerH - 150);
    const int tabH = pixelsToTwips(tbsHelp->tabBar()->sizeHint().height());
    const int clientLeft = 75, clientTop = barH + 75 + tabH;
    const int clientW = innerW - 150, clientH = innerH - 150 - tabH;
    const int backW = clientW - 120, backH = clientH - 120;
    place(picBack, clientLeft + 60, clientTop + 30, backW, backH);
    picBack->raise();
    // w is clamped to between 0 and backW - 1500, so the browser keeps at least 1500 twips: with
    // backW 10230, a w of 9000 becomes 8730.
    if (w < 0) w = 0;
    if (w > backW - 1500) w = qMax(0, backW - 1500);
    place(picHead, 0, 0, w, kHeadHeight);
    // The close glyph is right-aligned inside the head, 60 twips from its right edge.
    imgClose->move(twipsToPixels(w) - imgClose->width() - twipsToPixels(60), twipsToPixels(15));
    place(imgSplitter, w, 30, kSplitterWidth, backH);
    const int treeTop = kHeadHeight + 30;
    place(tvHelp, 0, treeTop, w, backH - kHeadHeight - 30);
    // The browser column starts 30 twips into the 60-twip splitter and fills what is left of
    // picBack.
    place(picBrowse, w + 30, treeTop, backW - (w + 60), backH - kHeadHeight - 30);
    // wbHelp is offset by -30 twips in both directions inside picBrowse.
    place(wbHelp, -30, -30, backW - (w + 60), backH - kHeadHeight - 30);
    // width_ is the only record of the contents width; the other layout members read it back.
    width_ = w;
}

int frmHelp::contentsWidth() const {
    return width_;
}

int frmHelp::splitterLeft() const {
    return width_;
}

int frmHelp::barLeft() const {
    return barLeft_;
}

int frmHelp::backWidth() const {
    // The three values below are read from the widgets as last placed, converted back to twips.
    return pixelsToTwips(picBack->width());
}

int frmHelp::browseLeft() const {
    return pixelsToTwips(picBrowse->x());
}

int frmHelp::browseWidth() const {
    return pixelsToTwips(picBrowse->width());
}

void frmHelp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize keeps the current contents width, clamped again to the new size.
    int w = width_;
    subArrangeHelp(w);
}

// ---------------------------------------------------------------- commands

void frmHelp::showContents(bool show) {
    picHead->setVisible(show);
    tvHelp->setVisible(show);
    imgSplitter->setVisible(show);
    // Showing restores a fixed 2500-twip contents width, not the width before hiding; hiding lays
    // out with width 0.
    int w = show ? 2500 : 0;
    subArrangeHelp(w);
    // The description names the action a click on Cata would now take.
    tbStandard->item(QStringLiteral("Cata"))
        ->setDescription(show ? QStringLiteral("隐藏目录") : QStringLiteral("显示目录"));
}

void frmHelp::tbStandard_ButtonClick(const QString& key) {
    if (key == QLatin1String("Prev"))
        wbHelp->backward();
    else if (key == QLatin1String("Next"))
        wbHelp->forward();
    else if (key == QLatin1String("Cata"))
        showContents(tbStandard->isItemChecked(QStringLiteral("Cata")));
    else if (key == QLatin1String("Print"))
        subPrintPage();
}

void frmHelp::imgClose_Click() {
    // Clearing the check keeps Cata in step with the pane, so the next Cata click shows it again.
    tbStandard->setItemChecked(QStringLiteral("Cata"), false);
    showContents(false);
}

void frmHelp::subPrintPage(QPrinter* printer) {
    // The default printer is looked up as a printer is made and the print
    // dialog lists the print server's printers: each only once the print
    // server answered, under the note that says so. The page then goes to a
    // queue as the program's own PDF, handed over within its own bound, named
    // by the window.
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        // Without a given printer, nothing happens unless the print server is ready, and a
        // cancelled dialog prints nothing; a dialog result other than 1 counts as cancel.
        if (!blnPrintServerReady()) return;
        PrintDialogNote note;
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(own.get(), this);
        if (note.exec(dialog) != 1) return;
        printer = own.get();
    }
    if (!blnHasPrinter(*printer)) return;
    // Printing to a file needs no print server; every other printer checks it again before
    // printing.
    if (!print::printsToFile(*printer) && !blnPrintServerReady(true)) return;
    printer->setDocName(windowTitle());
    // For a queue the page is handed over by the program; what the print
    // system made of it is said as the report's prints say it.
    print::JobOutcome job;
    QString queue, why;
    // The lambda sets job and queue through its reference captures, so blnTellPrintJob can read
    // them once blnPrintIntoFile has run it.
    const auto page = [&] {
        print::PrintTarget out(*printer);
        wbHelp->print(&out.device());
        job = out.finish(awaitPrintJob);
        queue = out.queue();
        return true;
    };
    // On failure why holds the reason given to subTellPrintFailure, and no job report follows.
    if (!blnPrintIntoFile(*printer, page, &why)) {
        subTellPrintFailure(why);
        return;
    }
    blnTellPrintJob(job, queue);
}

void frmHelp::imgSplitter_MouseDown() {
    // The drag starts at the current splitter position; barLeft_ then follows the mouse until the
    // button is released.
    barLeft_ = width_;
    // The guide is half the splitter's width and 20 twips shorter than it.
    place(picSplitter, width_, 30, kSplitterWidth / 2, pixelsToTwips(imgSplitter->height()) - 20);
    picSplitter->show();
    picSplitter->raise();
    m_blnSplitterDrag = true;
}

void frmHelp::imgSplitter_MouseMove(int xTwips) {
    if (!m_blnSplitterDrag) return;
    // xTwips is the mouse position relative to the splitter, so with width_ 2500 and the mouse 700
    // twips to its left, p is 1800.
    const int p = width_ + xTwips;
    const int right = pixelsToTwips(width()) - 500;
    // Keeps the guide at least 500 twips from each side of the window; subArrangeHelp clamps it
    // again on release.
    barLeft_ = p < 500 ? 500 : (p > right ? right : p);
    picSplitter->move(twipsToPixels(barLeft_), picSplitter->y());
}

void frmHelp::imgSplitter_MouseUp() {
    // barLeft_ becomes the new contents width, which subArrangeHelp may still clamp to keep the
    // browser 1500 twips wide.
    int w = barLeft_;
    subArrangeHelp(w);
    picSplitter->hide();
    m_blnSplitterDrag = false;
}

bool frmHelp::eventFilter(QObject* watched, QEvent* event) {
    // Returning true stops the labels from handling these events themselves.
    if (watched == imgClose && event->type() == QEvent::MouseButtonRelease) {
        imgClose_Click();
        return true;
    }
    if (watched == imgSplitter) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            imgSplitter_MouseDown();
            return true;
        case QEvent::MouseMove:
            imgSplitter_MouseMove(pixelsToTwips(int(static_cast<QMouseEvent*>(event)->position().x())));
            return true;
        case QEvent::MouseButtonRelease:
            imgSplitter_MouseUp();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
