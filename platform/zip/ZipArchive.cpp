#include "platform/zip/ZipArchive.h"

#include "platform/text/CodePage.h"
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace zipfile {

namespace {

zip_t* handle(void* p) {
    return static_cast<zip_t*>(p);
}

QString methodText(zip_uint16_t m) {
    switch (m) {
    case ZIP_CM_STORE:
        return QStringLiteral("Stored");
    case ZIP_CM_DEFLATE:
        return QStringLiteral("Deflated");
    case ZIP_CM_DEFLATE64:
        return QStringLiteral("Deflate64");
    case ZIP_CM_BZIP2:
        return QStringLiteral("BZip2");
    default:
        return QStringLiteral("Method%1").arg(m);
    }
}

// The Unix mode stored for the entry (type and permission bits), 0 when the
// archive was made elsewhere.
mode_t storedMode(zip_t* z, zip_uint64_t i) {
    zip_uint8_t os = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &os, &attributes) != 0 || os != ZIP_OPSYS_UNIX) return 0;
    return mode_t(attributes >> 16);
}

bool specialEntry(mode_t mode) {
    return (mode & S_IFMT) != 0 && !S_ISREG(mode) && !S_ISDIR(mode);
}

QString quoted(const QString& name) {
    return QStringLiteral("[") + name + QStringLiteral("]");
}

// The errno the close of the file written at `path` failed with: a file
// server's EIO asked of its folder's room (steps::writeError).
int closeError(const QString& path, int error) {
    if (error != EIO) return error;
    QString name;
    const text::Folder folder = text::folderOf(path, &name);
    return folder.ok() ? text::steps::writeError(folder.descriptor(), error) : error;
}

// Names stored without the UTF-8 mark come from the system code page (GBK);
// libzip would read them as the old DOS code page.
QString entryName(zip_t* z, zip_uint64_t i, const char* converted) {
    const char* raw = zip_get_name(z, i, ZIP_FL_ENC_RAW);
    if (!raw) return QString::fromUtf8(converted);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8(QByteArrayView(raw));
    return utf8.hasError() ? text::fromGb18030(QByteArrayView(raw)) : name;
}

} // namespace

quint32 extractedMode(quint32 stored) {
    const quint32 execute = stored & 0111;
    return 0644 | (execute ? (execute | 0100) : 0);
}

QString safeEntryName(const QString& stored) {
    QString name = stored;
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/') || name.contains(u':')) return {};
    QStringList parts;
    for (const QString& p : name.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) return {};
        if (p != QLatin1String(".")) parts << p;
    }
    return parts.join(u'/');
}

ZipArchive::~ZipArchive() {
    close();
}

void ZipArchive::close() {
    archive_.reset();
    entries_.clear();
}

namespace {

// An archive opened and listed, or why not.
struct Opened {
    std::shared_ptr<void> archive;
    QList<ZipEntry> entries;
    int code = 0;    // libzip's error
    QString refused; // the file's fault, naming it
    int error = 0;   // the system's error reading it
};

Opened openArchive(const QString& path, bool shared) {
    Opened o;
    zip_t* z = nullptr;
    if (shared) {
        // Below the program folder the package is opened by the walk (never
        // through a link) and read from what was opened.
        QString name;
        text::FileFault fault;
        const int fd = text::folderOf(path, &name).openFile(name, O_RDONLY, &fault);
        if (fd < 0) {
            o.refused = text::fileFaultMessage(path, fault);
            o.error = fault.kind == text::FileFault::Failed ? fault.error : 0;
            return o;
        }
        if (const int e = text::faults::beforeFileStep(text::faults::FileStep::Read)) {
            ::close(fd);
            o.refused = text::fileFaultMessage(path, text::FileFault::of(text::FileFault::Failed, e));
            o.error = e;
            return o;
        }
        z = zip_fdopen(fd, 0, &o.code); // takes the descriptor when it opens
        if (!z) ::close(fd);
    } else {
        z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &o.code);
    }
    if (!z) return o;
    text::aside::answered();
    o.archive = std::shared_ptr<void>(z, [](void* p) { zip_discard(handle(p)); });
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0) continue;
        ZipEntry e;
        e.name = entryName(z, zip_uint64_t(i), st.name);
        e.size = qint64(st.size);
        e.packedSize = qint64(st.comp_size);
        e.modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
        e.crc = st.crc;
        e.method = methodText(st.comp_method);
        e.encrypted = st.encryption_method != ZIP_EM_NONE;
        e.folder = e.name.endsWith(u'/');
        const mode_t mode = storedMode(z, zip_uint64_t(i));
        e.link = specialEntry(mode);
        e.mode = quint32(mode & 07777);
        o.entries.append(e);
    }
    return o;
}

} // namespace

bool ZipArchive::open(const QString& path) {
    close();
    error_.clear();
    diskFailed_ = false;
    diskError_ = 0;
    shared_ = text::inProgramFolder(path);
    auto opened =
        text::onServer<Opened>(shared_, [path, shared = shared_] { return openArchive(path, shared); });
    if (opened.givenUp) {
        opened.value.refused =
            text::fileFaultMessage(path, text::FileFault::of(text::FileFault::Failed, opened.givenUp));
        opened.value.error = opened.givenUp;
    }
    Opened& o = opened.value;
    if (!o.refused.isEmpty()) {
        error_ = o.refused;
        diskFailed_ = o.error != 0;
        diskError_ = o.error;
        return false;
    }
    if (!o.archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, o.code);
        error_ = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    archive_ = std::move(o.archive);
    entries_ = std::move(o.entries);
    return true;
}

QString ZipArchive::refusal(const ZipLimits& limits) const {
    if (entries_.size() > limits.maxEntries)
        return QStringLiteral("包中的条目超过 %1 个").arg(limits.maxEntries);
    qint64 total = 0;
    for (const ZipEntry& e : entries_) {
        if (safeEntryName(e.name).isEmpty()) {
            const QString name = QString(e.name).replace(u'\\', u'/');
            if (name.startsWith(u'/') || name.contains(u':'))
                return QStringLiteral("条目 %1 是绝对路径").arg(quoted(e.name));
            if (name.split(u'/').contains(QLatin1String("..")))
                return QStringLiteral("条目 %1 指向包外的文件夹（含有“..”）").arg(quoted(e.name));
            return QStringLiteral("条目 %1 的名称无效").arg(quoted(e.name));
        }
        if (e.link) return QStringLiteral("条目 %1 是链接或特殊文件").arg(quoted(e.name));
        if (e.encrypted) return QStringLiteral("条目 %1 已加密").arg(quoted(e.name));
        total += e.size;
        if (e.size < 0 || total > limits.maxUnpackedBytes)
            return QStringLiteral("条目 %1 过大：解压后共超过 %2 字节").arg(quoted(e.name)).arg(limits.maxUnpackedBytes);
    }
    return {};
}

namespace {

// What one extraction made, taken away again when it fails. Below the
// program folder every folder is made and reached from the program folder's
// descriptor, and what was made is removed the same way (SharedFolder.h).
class Made {
public:
    // Makes the folder and the missing folders above it, noting each one
    // made; the fault when it cannot be made.
    text::FileFault folder(const QString& path) {
        QStringList made;
        const text::Folder f = text::Folder::make(path, &made, 0755);
        for (const QString& p : made)
            folders_.prepend(p);
        return f.fault();
    }
    void file(const QString& path) { files_ << path; }
    void undo() const {
        for (const QString& f : files_)
            text::removeFile(f);
        for (const QString& d : folders_) { // the deepest first
            QString name;
            text::folderOf(d, &name).removeFolder(name);
        }
    }

private:
    QStringList files_;
    QStringList folders_;
};

// What an extraction gives its archive.
struct Extracted {
    bool ok = false;
    QString error;
    bool diskFailed = false;
    int diskError = 0;
};

// One extraction of the entries (those `only` names, when it is set) below
// `root`. Run on a line of the file server it holds only copies; a call
// given up stops and takes away what it made.
class Extraction {
public:
    Extraction(zip_t* archive, const QList<ZipEntry>& entries) : archive_(archive), entries_(entries) {}
    Extracted run(const QString& root, bool keepFolders, const ZipLimits& limits,
                  const std::optional<QList<int>>& only);

private:
    bool makeFolder(const QString& path);
    bool extractEntry(qsizetype i, const QString& target, const ZipLimits& limits);
    // Adds the system's reason to the error and marks the failure as the disk's.
    void failOnDisk(int error) {
        out_.error += QStringLiteral("：") + text::diskErrorText(error);
        out_.diskFailed = true;
        out_.diskError = error;
    }

    zip_t* archive_;
    const QList<ZipEntry>& entries_;
    Made made_;
    qint64 written_ = 0;
    Extracted out_;
};

Extracted Extraction::run(const QString& root, bool keepFolders, const ZipLimits& limits,
                          const std::optional<QList<int>>& only) {
    bool ok = makeFolder(root);
    for (qsizetype i = 0; ok && i < entries_.size(); ++i) {
        if (only && !only->contains(int(i))) continue;
        const ZipEntry& e = entries_.at(i);
        const QString name = safeEntryName(e.name);
        if (e.folder) {
            if (keepFolders && !name.isEmpty()) ok = makeFolder(root + u'/' + name);
            continue;
        }
        const QString target = root + u'/' + (keepFolders ? name : name.section(u'/', -1));
        ok = makeFolder(QFileInfo(target).absolutePath()) && extractEntry(i, target, limits);
    }
    if (!ok) made_.undo();
    out_.ok = ok;
    return out_;
}

bool Extraction::makeFolder(const QString& path) {
    const text::FileFault fault = made_.folder(path);
    if (fault.ok()) return true;
    out_.error = QStringLiteral("不能建立文件夹 %1").arg(quoted(path));
    if (fault.kind == text::FileFault::FolderRefused) {
        out_.error += QStringLiteral("：") + text::folderFaultMessage(path, fault);
        out_.diskFailed = true; // the folder's fault, not the archive's
    } else {
        failOnDisk(fault.kind == text::FileFault::Missing ? ENOENT : fault.error);
    }
    return false;
}

bool Extraction::extractEntry(qsizetype i, const QString& target, const ZipLimits& limits) {
    const ZipEntry& e = entries_.at(i);
    zip_file_t* in = zip_fopen_index(archive_, zip_uint64_t(i), 0);
    // Written straight to the file, every write checked: a full disk shows
    // at the write it cuts short, not in a flush nobody reads. A link in the
    // entry's place is never followed, a pipe never waited on.
    text::FileFault fault;
    int fd = in ? text::openRegularForWrite(target, O_CREAT, &fault, 0600) : -1;
    if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
        fault.kind = text::FileFault::Failed;
        fault.error = errno;
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (in) zip_fclose(in);
        out_.error = QStringLiteral("不能写入文件 %1").arg(quoted(target));
        if (in && fault.kind == text::FileFault::Failed)
            failOnDisk(fault.error);
        else if (in)
            out_.error += QStringLiteral("：") + fault.text();
        return false;
    }
    made_.file(target);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 entryBytes = 0;
    zip_int64_t got = 0;
    int diskError = text::faults::beforeFileStep(text::faults::FileStep::Write);
    while (!diskError && (got = zip_fread(in, buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
        // A call given up writes nothing more.
        if (text::aside::givenUp()) {
            diskError = ETIMEDOUT;
            break;
        }
        entryBytes += got;
        written_ += got;
        // An entry that unpacks to more than it declares is refused.
        if (entryBytes > e.size || written_ > limits.maxUnpackedBytes) {
            got = -1;
            break;
        }
        if (!text::steps::writeAll(fd, buffer.constData(), got))
            diskError = text::steps::writeError(fd, errno);
    }
    zip_fclose(in);
    // The permissions go on the open file, never through a name.
    const bool modeSet = got < 0 || diskError || fchmod(fd, mode_t(extractedMode(e.mode))) == 0;
    // The close reports a write the system could not finish after all (a
    // file server that says EIO for a full disk: asked of the folder).
    if (::close(fd) != 0 && !diskError && errno != EINTR) diskError = closeError(target, errno);
    if (diskError) {
        out_.error = QStringLiteral("文件 %1 不能写入").arg(quoted(target));
        failOnDisk(diskError);
        return false;
    }
    if (got < 0 || entryBytes != e.size) {
        out_.error = entryBytes > e.size || written_ > limits.maxUnpackedBytes
                         ? QStringLiteral("条目 %1 过大：解压后超过记录的大小").arg(quoted(e.name))
                         : QStringLiteral("条目 %1 不能解压").arg(quoted(e.name));
        return false;
    }
    if (!modeSet) {
        out_.error = QStringLiteral("不能设定文件 %1 的权限").arg(quoted(target));
        return false;
    }
    return true;
}

} // namespace

bool ZipArchive::extractAll(const QString& folder, bool keepFolders, const ZipLimits& limits,
                            const QList<int>* only) {
    diskFailed_ = false;
    diskError_ = 0;
    error_ = archive_ ? refusal(limits) : QStringLiteral("文件不是可读的压缩包");
    if (!error_.isEmpty()) return false;
    const QString root = QDir::cleanPath(folder);
    std::optional<QList<int>> chosen;
    if (only) chosen = *only;
    // One call of the file server when the package or the folder lies in
    // the program folder.
    const auto done = text::onServer<Extracted>(
        shared_ || text::inProgramFolder(root),
        [archive = archive_, entries = entries_, root, keepFolders, limits, chosen] {
            return Extraction(handle(archive.get()), entries).run(root, keepFolders, limits, chosen);
        });
    Extracted out = done.value;
    if (done.givenUp) {
        // The call may still read the archive: it is left to the call.
        archive_.reset();
        out.error =
            QStringLiteral("不能解压到文件夹 %1：%2").arg(quoted(root), text::diskErrorText(done.givenUp));
        out.diskFailed = true;
        out.diskError = done.givenUp;
    }
    error_ = out.error;
    diskFailed_ = out.diskFailed;
    diskError_ = out.diskError;
    return out.ok;
}

} // namespace zipfile
