#include "infocenter/LocalBrowser.h"

#include "platform/ui/DialogService.h"
#include "platform/ui/UrlOpener.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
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
    maxPictureBytes_ = picture;
    maxPagePictureBytes_ = page;
}

void LocalBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    pageBytes_ = 0;
    pictureBytes_ = 0;
    pictures_.clear();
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
    if (picture) {
        const auto known = pictures_.constFind(file);
        if (known != pictures_.cend()) return *known;
    }
    QByteArray bytes;
    if (!readWithinPage(file, bytes)) return refused;
    if (!picture) return bytes;
    // Decoded here, within the page's bounds: given the bytes, the document
    // would decode any picture whole.
    const QPixmap decoded = decodeWithinPage(bytes);
    if (decoded.isNull()) return refused;
    pictures_.insert(file, decoded);
    return decoded;
}

bool LocalBrowser::readWithinPage(const QString& file, QByteArray& bytes) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 room = std::min(kMaxFileBytes, kMaxPageBytes - pageBytes_);
    if (f.size() > room) return false;
    // Read one byte more than allowed: a file that grew is not shown either.
    bytes = f.read(room + 1);
    if (bytes.size() > room) return false;
    pageBytes_ += bytes.size();
    return true;
}

QPixmap LocalBrowser::decodeWithinPage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size, read without decoding.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    const QImage::Format format = reader.imageFormat();
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 room = std::min(maxPictureBytes_, maxPagePictureBytes_ - pictureBytes_);
    const qint64 announced = qint64(size.width()) * size.height() * std::max(4, depth / 8);
    if (announced > room) return {};
    QImage image = reader.read();
    // A decoder may make more of a file than its header said (an icon's
    // entries, say): what it made counts, and beyond the room it is dropped.
    const qint64 decoded = std::max(announced, qint64(image.sizeInBytes()));
    if (image.isNull() || decoded > room) return {};
    pictureBytes_ += decoded;
    return QPixmap::fromImage(std::move(image));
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
