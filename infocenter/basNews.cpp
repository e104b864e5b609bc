#include "infocenter/basNews.h"

#include "common/basEnv.h"
#include "common/basFile.h"
#include "common/cProfile.h"
#include "infocenter/cHttpDownload.h"
#include "platform/text/BoundedXml.h"
#include "platform/text/FileSet.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"

#include <QDate>
#include <QDateTime>
#include <QDomDocument>
#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

DBResultSet g_varNewsChannels;

namespace {

const QString kSection = QStringLiteral("NewsChannel");

QString nameOf(const QDomNode& n) {
    return n.localName().isEmpty() ? n.nodeName() : n.localName();
}

bool named(const QDomNode& n, const char* name) {
    return n.isElement() && nameOf(n).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A stored item or a channel reply: as large as a reply may be, nested no
// deeper than the bounds of XML from outside.
text::XmlBounds newsBounds() {
    text::XmlBounds b;
    b.maxBytes = cHttpDownload::kMaxBytes;
    return b;
}

// A stored item's file, read within the bounds before its document is
// built; false when it does not parse, or with *why when it is beyond them.
bool loadXml(const QString& path, QDomDocument& doc, QString* why) {
    QByteArray bytes;
    return text::blnReadBoundedXml(path, newsBounds(), &bytes, why) && doc.setContent(bytes, true);
}

// A 32-bit number as the settings hold it: blanks around it, a fraction
// rounded to the nearest (a half to the even one).
bool parseLong(const QString& text, int* out) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    const double r = std::nearbyint(v);
    if (r < -2147483648.0 || r > 2147483647.0) return false;
    *out = int(r);
    return true;
}

// Fills the fields of `item` from the children of `parent` by the element
// names given in field order: ID, Subject, Content, LinkUrl, NewsType,
// IssueTime, IssueOrgName.
void fillItem(const QDomElement& parent, const char* const names[7], NewsItem& item) {
    QString* fields[7] = {&item.NewsID,   &item.Subject,   &item.Content,     &item.LinkUrl,
                          &item.NewsType, &item.IssueTime, &item.IssueOrgName};
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        for (int i = 0; i < 7; ++i) {
            if (named(n, names[i])) {
                *fields[i] = n.toElement().text();
                break;
            }
        }
    }
    item.NewsID = item.NewsID.trimmed();
    item.IssueTime = item.IssueTime.trimmed();
}

const char* const kFileNames[7] = {"NewsID",   "Subject",   "Content",     "LinkUrl",
                                   "NewsType", "IssueTime", "IssueOrgName"};
const char* const kReplyNames[7] = {"NEWS_ID",   "SUBJECT",    "CONTENT",      "LINKURL",
                                    "NEWS_TYPE", "ISSUE_TIME", "ISSUE_ORGNAME"};

} // namespace

QString strInfoCenterFolder() {
    return g_strPath[0] + QStringLiteral("InfoCenter/");
}

QString strNewsFolder() {
    return strInfoCenterFolder() + QStringLiteral("News/");
}

bool blnReadNewsSettingFile(const QString& file, NewsSetting& s, QString* error) {
    cProfile ini;
    if (!ini.ReadFile(file)) return true;
    for (const char* key : {"CheckCycle", "Timeout"}) {
        int value = 0;
        const QString text = ini.GetValueS(kSection, QLatin1String(key), QString());
        if (!parseLong(text, &value)) {
            if (error)
                *error = QStringLiteral("消息设置 %1 的值不是数字：\"%2\"").arg(QLatin1String(key), text);
            return false;
        }
        (key[0] == 'C' ? s.CheckCycle : s.Timeout) = value;
    }
    s.LastNewsTime = ini.GetValueS(kSection, QStringLiteral("LastNewsTime"),
                                   QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    return true;
}

bool blnSaveNewsSettingFile(const QString& file, const QString& lastNewsTime) {
    cProfile ini;
    if (!ini.ReadFile(file)) return false;
    return ini.SetValue(kSection, QStringLiteral("LastNewsTime"), lastNewsTime) != 0;
}

bool blnIsSafeNewsId(const QString& id) {
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") &&
           !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

QString strNewsKey(const NewsItem& item) {
    if (blnIsSafeNewsId(item.NewsID)) return QStringLiteral("K") + item.NewsID;
    return QStringLiteral("K/") + item.Folder;
}

bool blnReadNewsFile(const QString& path, NewsItem& item, bool* parsed, QString* why) {
    QDomDocument doc;
    QString reason;
    const bool ok = loadXml(path, doc, &reason);
    if (parsed) *parsed = ok;
    if (why) *why = reason;
    if (!ok) return true;
    NewsItem read;
    fillItem(doc.documentElement(), kFileNames, read);
    // Only the elements present replace the item's values.
    const QDomElement root = doc.documentElement();
    QString* target[7] = {&item.NewsID,   &item.Subject,   &item.Content,     &item.LinkUrl,
                          &item.NewsType, &item.IssueTime, &item.IssueOrgName};
    const QString* source[7] = {&read.NewsID,   &read.Subject,   &read.Content,     &read.LinkUrl,
                                &read.NewsType, &read.IssueTime, &read.IssueOrgName};
    for (int i = 0; i < 7; ++i) {
        for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (named(n, kFileNames[i])) {
                *target[i] = *source[i];
                break;
            }
        }
    }
    return true;
}

namespace {

QByteArray newsFileBytes(const NewsItem& item) {
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("News"));
    doc.appendChild(root);
    const QString* values[7] = {&item.NewsID,   &item.Subject,   &item.Content,     &item.LinkUrl,
                                &item.NewsType, &item.IssueTime, &item.IssueOrgName};
    for (int i = 0; i < 7; ++i) {
        QDomElement e = doc.createElement(QLatin1String(kFileNames[i]));
        e.appendChild(doc.createTextNode(*values[i]));
        root.appendChild(e);
    }
    return doc.toByteArray(1);
}

// One news.xml to put in place.
struct NewsFileJob {
    QString id;
    QString path;
    QByteArray bytes;
    bool saved = false;
};

// Written aside, synced and renamed into place, only over a regular file (a
// link at its name is not written through) and only in the item's own
// folder (one planted as a link, or swapped for one, would have news.xml
// written wherever it points).
void commitNewsFile(NewsFileJob& job) {
    text::ReplacingFile file(job.path, false, true);
    job.saved = file.open() && file.write(job.bytes) && file.commit();
}

// How many files are synced, read or deleted at once. Each file's sync (or
// deletion) waits for the file system's journal; waits side by side share
// one commit of it, so a batch costs about what one file does.
constexpr int kFilesAtOnce = 16;

// Runs job(0) .. job(count - 1) side by side and waits for them all.
void runSideBySide(qsizetype count, const std::function<void(qsizetype)>& job) {
    if (count == 1) {
        job(0);
        return;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(kFilesAtOnce);
    for (qsizetype i = 0; i < count; ++i)
        pool.start([&job, i] { job(i); });
    pool.waitForDone();
}

bool stopped(const std::atomic_bool* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

} // namespace

bool blnSaveNewsFile(const QString& newsFolder, NewsItem& item) {
    QList<NewsItem> one{item};
    if (!listSaveNewsFiles(newsFolder, one).value(0)) return false;
    item.Folder = one[0].Folder;
    return true;
}

QList<bool> listSaveNewsFiles(const QString& newsFolder, QList<NewsItem>& items) {
    // Of several rows with one NewsID the last is written.
    QHash<QString, qsizetype> lastRow;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (blnIsSafeNewsId(items[i].NewsID)) lastRow.insert(items[i].NewsID, i);
    std::vector<NewsFileJob> jobs;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& id = items[i].NewsID;
        if (lastRow.value(id, -1) != i) continue;
        const QString folder = newsFolder + id;
        if (intMakePath(folder) != 0) continue;
        jobs.push_back({id, folder + QStringLiteral("/news.xml"), newsFileBytes(items[i])});
    }
    runSideBySide(qsizetype(jobs.size()), [&jobs](qsizetype i) { commitNewsFile(jobs[i]); });
    QSet<QString> saved;
    for (const NewsFileJob& job : jobs)
        if (job.saved) saved.insert(job.id);
    QList<bool> out(items.size(), false);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!blnIsSafeNewsId(items[i].NewsID) || !saved.contains(items[i].NewsID)) continue;
        items[i].Folder = items[i].NewsID;
        out[i] = true;
    }
    return out;
}

bool blnDeleteNewsFolder(const QString& newsFolder, const QString& folder) {
    if (!blnIsSafeNewsId(folder)) return false;
    return blnDeleteFolder(newsFolder + folder, true);
}

int intDeleteNewsFolders(const QString& newsFolder, const QStringList& folders,
                         const std::atomic_bool* stop) {
    std::atomic_int deleted{0};
    runSideBySide(folders.size(), [&](qsizetype i) {
        if (!stopped(stop) && blnDeleteNewsFolder(newsFolder, folders.at(i))) ++deleted;
    });
    return deleted;
}

QList<NewsItem> listStoredNews(const QString& newsFolder, const std::atomic_bool* stop, QStringList* refused) {
    // The store is listed as the walk from the program folder finds it: an
    // item folder that is a link is no item.
    QStringList folders = text::folderEntries(newsFolder, text::EntryKind::Folder);
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Read side by side, then kept in the folders' order.
    std::vector<NewsItem> read(folders.size());
    std::vector<char> found(folders.size(), 0);
    std::vector<QString> why(folders.size());
    runSideBySide(folders.size(), [&](qsizetype i) {
        const QString path = newsFolder + folders.at(i) + QStringLiteral("/news.xml");
        const text::EntryKind kind = stopped(stop) ? text::EntryKind::None : text::entryKind(path);
        // What is no file there is refused by the reading, which says why.
        if (kind == text::EntryKind::None || kind == text::EntryKind::Folder) return;
        blnReadNewsFile(path, read[i], nullptr, &why[i]);
        read[i].Readed = true;
        read[i].Folder = folders.at(i);
        found[i] = 1;
    });
    QList<NewsItem> out;
    QSet<QString> keys;
    for (qsizetype i = 0; i < folders.size() && !stopped(stop); ++i) {
        if (!found[i]) continue;
        if (refused && !why[i].isEmpty())
            refused->append(QStringLiteral("消息 %1 的 news.xml 没有读取：%2")
                                .arg(newsFolder + folders.at(i), why[i]));
        const QString key = strNewsKey(read[i]);
        if (keys.contains(key)) continue;
        keys.insert(key);
        out.append(std::move(read[i]));
    }
    return out;
}

namespace {

bool isNamed(const QXmlStreamReader& xml, const char* name) {
    return xml.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The text of the element whose start the reader is at, with the text of
// the elements inside it, up to its end; read level by level in one loop,
// never by a call per level.
QString elementText(QXmlStreamReader& xml) {
    QString text;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += xml.text();
            break;
        default:
            break;
        }
    }
    return text;
}

// Reads the row whose start the reader is at, up to its end; a field's
// element gives its whole text, the last of a name wins.
NewsItem readReplyRow(QXmlStreamReader& xml) {
    NewsItem item;
    QString* fields[7] = {&item.NewsID,   &item.Subject,   &item.Content,     &item.LinkUrl,
                          &item.NewsType, &item.IssueTime, &item.IssueOrgName};
    while (xml.readNextStartElement()) {
        const int field = int(std::find_if(std::begin(kReplyNames), std::end(kReplyNames),
                                           [&xml](const char* name) { return isNamed(xml, name); }) -
                              std::begin(kReplyNames));
        if (field < 7)
            *fields[field] = elementText(xml);
        else
            xml.skipCurrentElement();
    }
    item.NewsID = item.NewsID.trimmed();
    item.IssueTime = item.IssueTime.trimmed();
    return item;
}

} // namespace

NewsReply readNewsReply(const QString& path, const std::atomic_bool* stop) {
    NewsReply reply;
    if (text::entryKind(path) == text::EntryKind::None) return reply;
    // Within the bounds before the parser reads it: a reply nested deeper
    // than a news item could be is no reply of a channel.
    QByteArray bytes;
    QString why;
    if (!text::blnReadBoundedXml(path, newsBounds(), &bytes, &why)) {
        reply.error = QStringLiteral("应答不是可以接受的 XML：%1").arg(why);
        return reply;
    }
    QXmlStreamReader xml(bytes);
    int depth = 0; // 1 inside the document element
    while (!xml.atEnd()) {
        if (stop && stop->load(std::memory_order_relaxed)) return {};
        xml.readNext();
        if (xml.isEndElement()) {
            --depth;
        } else if (xml.isStartElement()) {
            if (++depth == 2 && isNamed(xml, "Table")) {
                reply.rows.append(readReplyRow(xml));
                --depth; // the row's end is read
            }
        }
    }
    if (xml.hasError()) {
        reply.rows.clear();
        reply.error = QStringLiteral("应答不是完整的 XML（第 %1 行第 %2 列出错）")
                          .arg(xml.lineNumber())
                          .arg(xml.columnNumber());
    }
    return reply;
}

QList<NewsItem> parseNewsReply(const QString& path) {
    return readNewsReply(path).rows;
}

QString strCheckNewsUrl(const QString& base, const QString& lastNewsTime) {
    const QString datePart = lastNewsTime.trimmed().section(QLatin1Char(' '), 0, 0);
    QDate date;
    for (const char* format : {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d"}) {
        date = QDate::fromString(datePart, QLatin1String(format));
        if (date.isValid()) break;
    }
    if (!date.isValid()) date = QDate::currentDate();
    return base + QStringLiteral("CheckLastNews.aspx?lasttime=") +
           date.toString(QStringLiteral("yyyy-MM-dd"));
}

void subRaiseLastNewsTime(QString& last, const QString& issueTime) {
    if (last < issueTime) last = issueTime;
}
