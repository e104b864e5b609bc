#pragma once
// Reading zip archives (packages of add-ins and themes) over libzip.
//
// An archive is listed whole when it is opened. Extraction writes regular
// files only, below one folder, and only after every entry has passed the
// checks of safeEntryName() and the caps: one unsafe entry refuses the whole
// archive and nothing is written. An extraction that fails on the way (a full
// disk, an entry that does not unpack) takes away what it wrote.
//
// A package in the program folder is read, and an extraction into it (or
// from such a package) is made, as one call of its file server
// (platform/text/FileServer.h): given up when the server stays silent past
// its bound, what it wrote is taken away once the server answers.

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace zipfile {

struct ZipEntry {
    QString name;          // as stored ("a/b/c.txt"; a folder ends in "/")
    qint64 size = 0;       // unpacked
    qint64 packedSize = 0; // compressed
    QDateTime modified;
    quint32 crc = 0;
    QString method; // "Stored", "Deflated", ...
    bool encrypted = false;
    bool folder = false;
    bool link = false; // a symbolic link, device or other special entry
    // Permission bits stored for the entry (Unix-made archives); 0 when none.
    quint32 mode = 0;
};

// The permissions an extracted file gets from its entry's stored mode: rw-r--r--,
// plus the execute bits the entry carries (the owner's whenever any is set).
// Set-user-ID, set-group-ID, sticky and write bits for others never pass.
quint32 extractedMode(quint32 stored);

struct ZipLimits {
    int maxEntries = 10000;
    qint64 maxUnpackedBytes = 256LL * 1024 * 1024;
};

// The entry's path below the extraction folder, with "/" separators and
// backslashes taken as separators too; "" when the name is absolute, holds a
// drive ("C:"), a ".." part, or nothing after normalising.
QString safeEntryName(const QString& stored);

class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // False (with the reason in error()) when the file is missing, empty or
    // no zip archive, or could not be read (diskFailed()).
    bool open(const QString& path);
    void close();
    const QList<ZipEntry>& entries() const { return entries_; }
    QString error() const { return error_; }

    // Why the archive may not be extracted ("" when it may), in words for the
    // user: an absolute name, a ".." part, a link or special entry, an
    // encrypted entry, too many entries, or more unpacked bytes than allowed.
    QString refusal(const ZipLimits& limits = {}) const;
    // Extracts every file entry below `folder` (created when missing), keeping
    // the entries' folders, or every file directly in `folder` when
    // `keepFolders` is false. False when refused or when writing fails; the
    // files and folders it made are then removed again, and diskFailed()
    // tells whether the disk refused a write or a folder on the way was refused
    // (a link; error() names its reason), not the archive.
    // `only` (optional) names the indexes of entries() to extract. A file
    // keeps the execute bits of its entry (see extractedMode).
    bool extractAll(const QString& folder, bool keepFolders = true, const ZipLimits& limits = {},
                    const QList<int>* only = nullptr);

    bool diskFailed() const { return diskFailed_; }
    // The system's error of a failure of the disk, 0 when none (ETIMEDOUT:
    // the file server did not answer, and the extraction takes away what it
    // made once it does).
    int diskError() const { return diskError_; }

private:
    std::shared_ptr<void> archive_; // zip_t, shared with a call still on its way
    bool shared_ = false;           // the package lies in the program folder
    bool diskFailed_ = false;
    int diskError_ = 0;
    QList<ZipEntry> entries_;
    QString error_;
};

} // namespace zipfile
