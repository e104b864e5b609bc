#include "infocenter/LocalBrowser.h"

#include "common/basEnv.h"
#include "platform/text/BoundedXml.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UrlOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>

#include <sys/stat.h>

LocalBrowser::LocalBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &LocalBrowser::follow);
}

bool LocalBrowser::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString LocalBrowser::insideRoot(const QUrl& url) const {
    if (root_.isEmpty()) return {};
    QUrl target = url;
    if (target.isRelative() && source().isValid()) target = source().resolved(target);
    QString path;
    if (target.isLocalFile())
        path = target.toLocalFile();
    else if (target.scheme().isEmpty())
        path = target.path();
    else
        return {};
    if (path.isEmpty()) return {};
    if (text::inProgramFolder(root_)) {
        // Below the program folder the path is taken as spelt (".." taken
        // away) and walked to: a link on the way leads nowhere.
        const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        const QString root = QDir::cleanPath(QFileInfo(root_).absoluteFilePath());
        if (!file.startsWith(root + QLatin1Char('/')) || text::entryKind(file) != text::EntryKind::File) return {};
        return file;
    }
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(root_).canonicalFilePath();
    if (file.isEmpty() || root.isEmpty() || !file.startsWith(root + QLatin1Char('/'))) return {};
    struct stat st {};
    if (stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return file;
}

void LocalBrowser::setPictureLimits(qint64 picture, qint64 page) {
    pictures_.setLimits(picture, page);
}

void LocalBrowser::newPage() {
    pageBytes_ = 0;
    pageRules_ = 0;
    pictures_.reset();
    // What the page before still waited for is not decoded; what is being
    // decoded now is dropped when it comes back.
    waiting_.clear();
    asked_.clear();
    ++page_;
}

const QPixmap& LocalBrowser::missingPicture() {
    static const QPixmap missing = [] {
        // The picture the document itself shows for one it cannot read.
        QPixmap pm(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        if (!pm.isNull()) return pm;
        pm = QPixmap(16, 16);
        pm.fill(Qt::lightGray);
        QPainter p(&pm);
        p.setPen(Qt::darkGray);
        p.drawRect(0, 0, 15, 15);
        return pm;
    }();
    return missing;
}

QVariant LocalBrowser::loadResource(int type, const QUrl& name) {
    // A refused resource is never a null value, on which the document would
    // read the file itself; nor a picture that does not decode, which the
    // document would then decode from the file of that name, wherever it is
    // and however large. A refused picture is the picture of a missing one.
    const bool picture = type == QTextDocument::ImageResource;
    const QVariant refused = picture ? QVariant(missingPicture()) : QVariant::fromValue(QByteArray());
    // The browser asks for a page only when it loads one (showing the page
    // shown already loads nothing): what the page shows is counted afresh.
    const bool page = type == QTextDocument::HtmlResource || type == QTextDocument::UnknownResource;
    if (page || type == QTextDocument::MarkdownResource) newPage();
    const QString file = insideRoot(name);
    if (file.isEmpty()) return refused;
    if (picture) return pictureOf(file, name);
    QByteArray bytes;
    if (!readWithinPage(file, bytes)) return refused;
    if (page) {
        // The page's parser costs more than the square of its nesting and
        // its tags: a page beyond the bounds is not given to it; it says why.
        const QString why = text::strHtmlBeyondBounds(bytes);
        if (!why.isEmpty()) {
            LIB_WriteLogKeepingError(QStringLiteral("页面"),
                                     QStringLiteral("页面 %1 没有显示：%2").arg(file, why));
            return QStringLiteral("<p>此页面没有显示：%1</p>").arg(why.toHtmlEscaped()).toUtf8();
        }
        pageRules_ = int(bytes.count('{'));
    } else if (type == QTextDocument::StyleSheetResource) {
        // Every element of the page is matched against every rule: the
        // page's style sheets count with the page.
        pageRules_ += int(bytes.count('{'));
        const int most = text::PageBounds().maxRules;
        if (pageRules_ > most) {
            LIB_WriteLogKeepingError(
                QStringLiteral("页面"),
                QStringLiteral("样式表 %1 没有使用：页面和它的样式表中样式规则超过 %2 条")
                    .arg(file)
                    .arg(most));
            return refused;
        }
    }
    return bytes;
}

QVariant LocalBrowser::pictureOf(const QString& file, const QUrl& name) {
    // Decoded off the window's thread, within the page's bounds: given the
    // bytes, the document would decode any picture whole, here. A refusal
    // is remembered with the pictures: a picture the page names again costs
    // nothing more. Until it is decided a picture shows as missing.
    if (const QPixmap* known = pictures_.known(file))
        return known->isNull() ? QVariant(missingPicture()) : QVariant(*known);
    const bool asked = asked_.contains(file);
    asked_[file].append(name);
    if (asked) return missingPicture();
    QByteArray bytes;
    if (!readWithinPage(file, bytes)) {
        pictures_.refuse(file, QStringLiteral("文件无法读取，或超出了一个文件 %1 字节、一页 %2 字节的限度")
                                   .arg(kMaxFileBytes)
                                   .arg(kMaxPageBytes));
        logRefusal(file);
        asked_.remove(file);
        return missingPicture();
    }
    waiting_.append({file, bytes});
    decodeNext();
    return missingPicture();
}

void LocalBrowser::decodeNext() {
    if (decoding_ || waiting_.isEmpty()) return;
    decoding_ = true;
    const Waiting next = waiting_.takeFirst();
    ui::decodeLater(next.bytes, pictures_.room(), this,
                    [this, file = next.file, page = page_](const ui::DecodedPicture& decoded) {
                        decoding_ = false;
                        if (page == page_) {
                            if (pictures_.keep(file, decoded).isNull()) logRefusal(file);
                            showDecided(file);
                        }
                        decodeNext();
                    });
}

void LocalBrowser::showDecided(const QString& file) {
    const QPixmap* known = pictures_.known(file);
    const QVariant shown = known && !known->isNull() ? QVariant(*known) : QVariant(missingPicture());
    for (const QUrl& name : asked_.take(file))
        document()->addResource(QTextDocument::ImageResource, name, shown);
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

void LocalBrowser::logRefusal(const QString& file) {
    if (logged_.contains(file)) return;
    logged_.insert(file);
    LIB_WriteLogKeepingError(QStringLiteral("页面图片"),
                             QStringLiteral("页面 %1 的图片 %2 不能显示：%3")
                                 .arg(source().toLocalFile(), file, pictures_.why(file)));
}

bool LocalBrowser::readWithinPage(const QString& file, QByteArray& bytes) {
    // A regular file, opened without following a link or waiting on a pipe
    // (what insideRoot() found may have been replaced since).
    const qint64 room = std::min(kMaxFileBytes, kMaxPageBytes - pageBytes_);
    if (room < 0 || !text::readRegularFile(file, room, &bytes).ok()) return false;
    pageBytes_ += bytes.size();
    return true;
}

void LocalBrowser::follow(const QUrl& link) {
    if (isWebAddress(link)) {
        if (!ui::UrlOpener::current().open(link)) {
            // No browser took the address: say so rather than nothing.
            ui::BoxRequest box;
            box.icon = ui::BoxIcon::Warning;
            box.title = QStringLiteral("提示");
            box.text = QStringLiteral("无法打开链接：%1\n本机没有可以打开它的浏览器。")
                           .arg(link.toString(QUrl::FullyEncoded));
            box.beep = true;
            ui::DialogService::current().showBox(box);
        }
        return;
    }
    if (!link.scheme().isEmpty() && !link.isLocalFile()) return;
    const QString file = insideRoot(link);
    if (!file.isEmpty()) setSource(QUrl::fromLocalFile(file));
}
