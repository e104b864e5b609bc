#include "infocenter/LocalBrowser.h"

#include "platform/text/RegularFile.h"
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

void LocalBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    pageBytes_ = 0;
    pictures_.reset();
    QTextBrowser::doSetSource(name, type);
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
    const QString file = insideRoot(name);
    if (file.isEmpty()) return refused;
    if (picture) return pictureOf(file);
    QByteArray bytes;
    if (!readWithinPage(file, bytes)) return refused;
    return bytes;
}

QVariant LocalBrowser::pictureOf(const QString& file) {
    // Decoded here, within the page's bounds: given the bytes, the document
    // would decode any picture whole. A refusal is remembered with the
    // pictures: a picture the page names again costs nothing more.
    const QPixmap* known = pictures_.known(file);
    QPixmap decoded = known ? *known : QPixmap();
    if (!known) {
        QByteArray bytes;
        if (readWithinPage(file, bytes))
            decoded = pictures_.decode(file, bytes);
        else
            pictures_.refuse(file);
    }
    return decoded.isNull() ? QVariant(missingPicture()) : QVariant(decoded);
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
