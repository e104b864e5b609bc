#pragma once
// A browser of local pages: it loads nothing from the network and runs no
// scripts. A click on an http or https link opens the address in the
// desktop's browser (a message says so when none takes it); a link to a
// local page inside the root folder (when one is set) opens here; any other
// link does nothing.
//
// A page and what it shows (pictures, style sheets) are read only from
// regular files inside the root folder (links resolved first; below the
// program folder none is followed, platform/text/SharedFolder.h): never from
// another folder, a device or a pipe, and with no root set from nowhere. One
// file is read only up to kMaxFileBytes and one page, with everything it
// shows, up to kMaxPageBytes; what goes beyond is not shown. A page beyond
// the bounds of text::PageBounds (its nesting, its start tags, its tables
// nested in tables, its style rules) is not shown either: the browser shows
// why, and the daily log names it. A style sheet that brings the page's
// rules beyond the bound is not used; the daily log names it.
//
// Pictures are decoded by one bounded decoder per page (ui::PictureDecoder):
// one picture may decode to at most kMaxPictureBytes (4096 x 4096 pixels),
// the distinct pictures of one page together to kMaxPagePictureBytes
// (pictures are taken in the order the page shows them), whatever size their
// header announces, and no picture may cost more work than the decoder's
// bounds allow. A picture beyond either, one that does not decode, and every
// picture refused above shows as missing (missingPicture()); the daily log
// says why, once for each picture file. A picture is decoded or refused once
// per page, however often and under whatever name the page shows it.
//
// The page shows at once: its pictures are decoded one after another off the
// window's thread, each showing as missing until it is decided, and the page
// is laid out again as each arrives.

#include "platform/ui/PictureDecoder.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QTextBrowser>

class LocalBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit LocalBrowser(QWidget* parent = nullptr);

    static constexpr qint64 kMaxFileBytes = ui::PictureDecoder::kMaxFileBytes;
    static constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxPictureBytes = ui::PictureDecoder::kMaxPictureBytes;
    static constexpr qint64 kMaxPagePictureBytes = ui::PictureDecoder::kMaxTotalBytes;

    // Pages, their resources and followed links only from below this folder
    // ("" none).
    void setRoot(const QString& folder) { root_ = folder; }
    QString root() const { return root_; }

    static bool isWebAddress(const QUrl& url);
    // What a picture that is not shown shows instead.
    static const QPixmap& missingPicture();
    QVariant loadResource(int type, const QUrl& name) override;
    // The bytes read for the page shown now.
    qint64 pageBytes() const { return pageBytes_; }
    // What the pictures of the page shown now decoded to.
    qint64 pagePictureBytes() const { return pictures_.usedBytes(); }
    // Lower bounds for pictures than the ones above (for tests of the bounds
    // without pictures of that size).
    void setPictureLimits(qint64 picture, qint64 page);
    // Whether pictures of the page shown now are still being decoded.
    bool picturesPending() const { return decoding_ || !waiting_.isEmpty(); }

private:
    // A page is loaded: its bytes and pictures are counted from nothing.
    void newPage();
    void follow(const QUrl& link);
    // The path of a regular file inside the root (its canonical one outside
    // the program folder), or "".
    QString insideRoot(const QUrl& url) const;
    // The file's bytes within what is left of the page's room; false when
    // it does not fit or cannot be read.
    bool readWithinPage(const QString& file, QByteArray& bytes);
    // The picture of the file, decoded (or refused) once per page; asked for
    // under `name`.
    QVariant pictureOf(const QString& file, const QUrl& name);
    // Decodes the next waiting picture, when none is being decoded.
    void decodeNext();
    // Gives the page the picture decided for `file`.
    void showDecided(const QString& file);
    void logRefusal(const QString& file);
    QString root_;
    qint64 pageBytes_ = 0;
    int pageRules_ = 0;           // "{" in the page and the style sheets it loaded
    ui::PictureDecoder pictures_; // of the page shown now, by canonical path
    struct Waiting {
        QString file;
        QByteArray bytes;
    };
    QList<Waiting> waiting_;            // the page's pictures to decode, in the order it asked
    QHash<QString, QList<QUrl>> asked_; // the names the page asked each undecided picture by
    bool decoding_ = false;
    quint64 page_ = 0;     // counts the pages shown
    QSet<QString> logged_; // the picture files the daily log has named
};
