#include "report/ReportExport.h"

#include "common/basEnv.h"
#include "platform/text/CodePage.h"
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <QXmlStreamWriter>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <thread>
#include <xlsxwriter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

QStringList rowTexts(const ReportGrid& grd, int row, const QList<int>& cols) {
    QStringList out;
    for (int c : cols)
        out << grd.textMatrix(row, c);
    return out;
}

// Columns 1.. that the grid shows.
QList<int> exportedCols(const ReportGrid& grd) {
    QList<int> out;
    for (int c = 1; c < grd.cols(); ++c)
        if (!grd.colHidden(c)) out << c;
    return out;
}

// XML 1.0 holds neither most control characters, nor lone surrogates, nor
// U+FFFE and U+FFFF: each becomes U+FFFD, and `replaced` is set. Without
// `controls` the control characters stay (for a writer that escapes them).
QString xmlSafe(const QString& text, bool* replaced, bool controls = true) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += ch;
            out += text[++i];
            continue;
        }
        const char16_t u = ch.unicode();
        const bool bad = (controls && u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || ch.isSurrogate() ||
                         u == 0xFFFE || u == 0xFFFF;
        out += bad ? QChar(0xFFFD) : ch;
        if (bad) *replaced = true;
    }
    return out;
}

// Character data with every carriage return as a character reference: a
// reader turns a raw CR LF (or a lone CR) into LF.
void writeText(QXmlStreamWriter& w, const QString& text) {
    qsizetype from = 0;
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
        w.writeCharacters(text.mid(from, cr - from));
        w.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    w.writeCharacters(text.mid(from));
}

QString sqlName(const QString& name) {
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// The engine's error: a full disk or a failed write said as any file's,
// naming the file it writes (the desk's copy of a file of the program
// folder, or the file chosen).
QString sqliteError(sqlite3* db) {
    if (!db) return text::diskErrorText(ENOMEM);
    const int code = sqlite3_errcode(db) & 0xff;
    if (code != SQLITE_FULL && code != SQLITE_IOERR) return QString::fromUtf8(sqlite3_errmsg(db));
    const int system = sqlite3_system_errno(db);
    const char* file = sqlite3_db_filename(db, "main");
    return QStringLiteral("文件 %1 不能写入：%2")
        .arg(QDir::toNativeSeparators(QFile::decodeName(file ? file : "")),
             text::diskErrorText(code == SQLITE_FULL || system == 0 ? ENOSPC : system));
}

// Rows between two calls of a writer's progress.
constexpr int kRowsPerTell = 256;

// Whether a writer goes on after `done` rows: the progress is asked every
// kRowsPerTell rows.
bool goOn(const RowProgress& progress, int done, int total) {
    return !progress || done % kRowsPerTell != 0 || progress(done, total);
}

// GB18030 text made a part at a time, whole texts only: the file is never
// held as text as well.
class Gb18030Text {
public:
    void add(const QString& text) {
        part_ += text;
        if (part_.size() >= (1 << 16)) flush();
    }
    QByteArray take() {
        flush();
        return std::move(bytes_);
    }

private:
    void flush() {
        bytes_ += text::toGb18030(part_);
        part_.clear();
    }
    QString part_;
    QByteArray bytes_;
};
} // namespace

QString ReportTexts::infoText() const {
    QStringList five;
    for (int i = 0; i < 5; ++i)
        five << info.value(i);
    return five.join(u' ');
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    return text::saveWholeFile(path, bytes, error);
}

bool putInPlace(QFile& from, const QString& path, QString* error) {
    text::ReplacingFile to(path);
    bool ok = from.seek(0) && to.open();
    while (ok && !from.atEnd()) {
        const QByteArray block = from.read(1 << 20);
        ok = !block.isEmpty() && to.write(block);
    }
    if (ok && to.commit()) return true;
    // Else the file made aside could not be read back.
    if (error)
        *error = !to.error().isEmpty()
                     ? to.error()
                     : QStringLiteral("文件 %1 不能读取：%2")
                           .arg(QDir::toNativeSeparators(from.fileName()), text::diskErrorText(EIO));
    return false;
}

namespace {
QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether the folder `folder` is `root` or lies below it (both clean and
// absolute; "" is nowhere).
bool isBelow(const QString& folder, const QString& root) {
    if (folder.isEmpty() || root.isEmpty()) return false;
    return folder == root || folder.startsWith(root.endsWith(u'/') ? root : root + u'/');
}
} // namespace

bool blnInProgramFolder(const QString& path) {
    if (path.trimmed().isEmpty()) return false;
    const QString root = cleanAbsolute(g_strPath[0].isEmpty() ? strProgramFolder() : g_strPath[0]);
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString folder = QFileInfo(cleanAbsolute(path)).path();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    return isBelow(folder, root) || isBelow(folder, realRoot) || isBelow(realFolder, realRoot);
}

QByteArray textExport(const ReportGrid& grd, const ReportTexts& texts, const RowProgress& progress) {
    const QString rule(81, u'=');
    const QList<int> cols = exportedCols(grd);
    Gb18030Text out;
    QStringList head{texts.title, rule};
    for (int i = 0; i < 5; ++i)
        head << texts.info.value(i);
    head << rule << rowTexts(grd, 0, cols).join(u'|');
    for (const QString& line : head)
        out.add(line + kCrLf);
    const int total = std::max(0, grd.rows() - grd.fixedRows());
    for (int r = grd.fixedRows(); r < grd.rows(); ++r) {
        out.add(rowTexts(grd, r, cols).join(u'|') + kCrLf);
        if (!goOn(progress, r - grd.fixedRows() + 1, total)) return {};
    }
    return out.take();
}

QString htmlEscape(const QString& text) {
    QString out = text.toHtmlEscaped();
    out.replace(u'\'', QStringLiteral("&#39;"));
    return out;
}

QByteArray htmlExport(const ReportGrid& grd, const ReportTexts& texts, const RowProgress& progress) {
    static const char* const head[] = {
        "<html><head>",
        " <meta http-equiv=Content-Type content='text/html; charset=gb18030'>",
        " <link href='style.css' rel='stylesheet' type='text/css'><STYLE>",
        " a,a:link  { font-family: 'Tahoma', 'Verdana', 'Arial'; color: gray; text-decoration: none; }",
        " a:visited { font-family: 'Tahoma', 'Verdana', 'Arial'; color: gray; text-decoration: none; }",
        " a:active  { font-family: 'Tahoma', 'Verdana', 'Arial'; color: black; text-decoration: none; }",
        " a:hover   { font-family: 'Tahoma', 'Verdana', 'Arial'; color: black; text-decoration: none; }",
        " body,td,select,input,div,form,textarea,center,option,pre,br {",
        " Font -family: 'Tahoma', 'Verdana', 'Arial'; font-size: ",
        "9pt",
        "; color: black; }",
        " body      { margin-top: 2px; margin-right: 2px; margin-bottom: 2px; margin-left: 2px;",
        " scrollbar-face-color: white;scrollbar-shadow-color: gainsboro;",
        " scrollbar-darkshadow-color: whitesmoke;scrollbar-highlight-color: gainsboro;",
        " scrollbar-3dlight-color: whitesmoke;scrollbar-track-color: white;",
        " scrollbar-arrow-color: gainsboro;overflow: auto; }",
        " .button   { font-family: 'Tahoma', 'Verdana', 'Arial'; background-color: white; height: 20px;",
        " border-width: 1px; border-style: solid; border-color: black; }",
        " .input    { font-family: 'Tahoma', 'Verdana', 'Arial'; background-color: white;",
        " border-width: 1px; border-style: solid; border-color: black; }  }",
        " .c1 {background: #e8f0ff;}",
        " .c2 {background: #e8f0ff;}",
        " .c3 {background: #e8f0ff;}",
        " </STYLE><title></title></head><body>",
    };
    Gb18030Text doc;
    for (const char* piece : head)
        doc.add(QLatin1String(piece));
    doc.add(QStringLiteral("<div align='center'><p><width='20' height='23'> <strong><font size='5'>") +
            htmlEscape(texts.title) + QStringLiteral("</font></strong></p></div>"));
    doc.add(QStringLiteral("<div align='center'><p><width='20' height='23'> <font size='3.5'>") +
            htmlEscape(texts.infoText()) + QStringLiteral("</font></p></div>"));
    doc.add(QStringLiteral("<table width='100%' border='1' cellpadding='0' cellspacing='2'>"));
    const QList<int> cols = exportedCols(grd);
    const auto row = [&](int r) {
        QString line = QStringLiteral(" <tr> ");
        for (int c : cols)
            line += QStringLiteral("<td class='c2'>") + htmlEscape(grd.textMatrix(r, c)) + QStringLiteral("</td>");
        doc.add(line + QStringLiteral("</tr>"));
    };
    row(0);
    const int total = std::max(0, grd.rows() - grd.fixedRows());
    for (int r = grd.fixedRows(); r < grd.rows(); ++r) {
        row(r);
        if (!goOn(progress, r - grd.fixedRows() + 1, total)) return {};
    }
    doc.add(QStringLiteral("</table><br></body></html>") + kCrLf);
    return doc.take();
}

QByteArray xmlExport(const ReportGrid& grd, QList<int>* replacedRows, const RowProgress& progress) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("aa"));
    const QList<int> cols = exportedCols(grd);
    bool titleReplaced = false;
    QStringList titles;
    for (int c : cols)
        titles << xmlSafe(grd.textMatrix(0, c), &titleReplaced);
    QList<int> replaced;
    if (titleReplaced) replaced << 0;
    for (int r = grd.fixedRows(); r < grd.rows(); ++r) {
        bool rowReplaced = false;
        w.writeStartElement(QStringLiteral("bb"));
        for (int i = 0; i < cols.size(); ++i) {
            w.writeStartElement(QStringLiteral("col"));
            w.writeAttribute(QStringLiteral("title"), titles[i]);
            writeText(w, xmlSafe(grd.textMatrix(r, cols[i]), &rowReplaced));
            w.writeEndElement();
        }
        w.writeEndElement();
        if (rowReplaced) replaced << r;
        if (!goOn(progress, r - grd.fixedRows() + 1, std::max(0, grd.rows() - grd.fixedRows()))) return {};
    }
    if (replacedRows) *replacedRows = replaced;
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// ---- columns ---------------------------------------------------------------

bool gatherExportColumns(const ReportGrid& grd, QList<ExportColumn>* out) {
    out->clear();
    for (int c : exportedCols(grd)) {
        if (out->size() >= kMaxExportColumns) return false;
        ExportColumn e;
        e.strName = grd.textMatrix(0, c);
        e.intCol = c;
        out->append(e);
    }
    return true;
}

QStringList distinctFieldNames(const QList<ExportColumn>& cols) {
    QStringList names;
    QSet<QString> taken;
    for (int i = 0; i < cols.size(); ++i) {
        QString base = cols[i].strName.trimmed();
        if (base.isEmpty()) base = QStringLiteral("COL%1").arg(i + 1);
        QString name = base;
        for (int k = 2; taken.contains(name.toUpper()); ++k)
            name = QStringLiteral("%1_%2").arg(base).arg(k);
        taken.insert(name.toUpper());
        names << name;
    }
    return names;
}

QString normalTableName(const QString& typed) {
    return typed.trimmed().toUpper();
}

QString tableNameProblem(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name[i];
        if (ch.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == 0x7F || ch.isSurrogate() || ch.isNonCharacter())
            return QStringLiteral("表名含有数据库文件不能接受的字符（控制字符或无效字符），请重新输入。");
    }
    if (name.startsWith(QLatin1String("SQLITE_"), Qt::CaseInsensitive))
        return QStringLiteral("以“SQLITE_”开头的表名由数据库文件保留，请重新输入。");
    return QString();
}

QString replaceProblem(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.exists()) return QString();
    if (fi.isDir()) return QStringLiteral("同名的文件夹已经存在");
    // The owner's write permission is the file's read-only mark (it holds for
    // the administrator too, whom the system lets write anyway).
    if (!fi.isWritable() || !(fi.permissions() & QFileDevice::WriteOwner))
        return QStringLiteral("文件为只读");
    return QString();
}

// ---- SQLite ----------------------------------------------------------------

namespace {
// The copy of a database file of the program folder, in a folder of its own.
const QString kCopyName = QStringLiteral("export.sqlite");
// The largest database file of the program folder that is copied.
constexpr qint64 kMaxSharedDatabaseBytes = qint64(1) << 30;

// One copy of the file open on `from` (a regular file judged) to the new
// file open on `to`: the bytes it held when opened, at most
// kMaxSharedDatabaseBytes. A copy its caller gave up goes no further.
struct Copied {
    text::FileFault fault; // of the file read
    int writeError = 0;    // of the copy
};

Copied copyOpenFile(int from, int to) {
    Copied c;
    struct stat st {};
    if (const int e = text::faults::beforeFileStep(text::faults::FileStep::Read)) {
        c.fault = text::FileFault::of(text::FileFault::Failed, e);
        return c;
    }
    if (::fstat(from, &st) != 0) {
        c.fault = text::FileFault::of(text::FileFault::Failed, errno);
        return c;
    }
    if (st.st_size > kMaxSharedDatabaseBytes) {
        c.fault = text::FileFault::of(text::FileFault::TooLarge);
        c.fault.limit = kMaxSharedDatabaseBytes;
        return c;
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = st.st_size; left > 0 && !text::aside::givenUp();) {
        const ssize_t n = ::read(from, block.data(), size_t(std::min<qint64>(left, block.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) c.fault = text::FileFault::of(text::FileFault::Failed, errno);
        if (n <= 0) break; // shorter now: what it holds
        text::aside::answered();
        if (!text::steps::writeAll(to, block.constData(), n)) {
            c.writeError = errno;
            break;
        }
        left -= n;
    }
    return c;
}

// Copies the file at `path` to the new file `to`: opened once, never through
// a link and never waiting on a pipe, and judged on what was opened (a
// regular file of at most kMaxSharedDatabaseBytes); the bytes it held when
// opened, read as one call of its file server (FileServer.h). A missing file
// copies to nothing (no file made). False with the reason, naming the file;
// a copy given up goes on into `to`, which its caller removes with its
// folder, only until the server answers.
bool copyRegularFile(const QString& path, const QString& to, QString* error) {
    // Its folder is walked to from the program folder, never through a link.
    QString name;
    const text::Folder folder = text::folderOf(path, &name);
    text::FileFault fault;
    const int fd = folder.openFile(name, O_RDONLY, &fault);
    if (fd < 0 && fault.missing()) return true;
    Copied c;
    c.fault = fault;
    const int out =
        fd < 0 ? -1
               : ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 && out < 0) {
        c.writeError = errno;
        ::close(fd);
    } else if (fd >= 0) {
        const auto copied = text::onServer<Copied>(
            folder.shared(), [fds = text::Handed{fd, out}] { return copyOpenFile(fds[0], fds[1]); });
        c = copied.value;
        if (copied.givenUp) c.fault = text::FileFault::of(text::FileFault::Failed, copied.givenUp);
    }
    // A server that did not answer is said, not told to the log on it.
    if (c.fault.kind == text::FileFault::Failed && c.fault.error == ETIMEDOUT)
        *error = text::fileFaultMessage(path, c.fault) + QStringLiteral("，没有读取");
    else if (!c.fault.ok())
        *error = text::reportUnread(path, c.fault);
    else if (c.writeError)
        *error = QStringLiteral("文件 %1 不能写入：%2")
                     .arg(QDir::toNativeSeparators(to), text::diskErrorText(c.writeError));
    return c.fault.ok() && c.writeError == 0;
}
} // namespace

SqliteFile::SqliteFile() = default;

SqliteFile::~SqliteFile() {
    close();
}

void SqliteFile::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    aside_.reset();
    lock_.reset();
}

bool SqliteFile::exec(const QString& sql, QString* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
    const int code = sqlite3_errcode(db_) & 0xff;
    if (error)
        *error =
            msg && code != SQLITE_FULL && code != SQLITE_IOERR ? QString::fromUtf8(msg) : sqliteError(db_);
    sqlite3_free(msg);
    return false;
}

bool SqliteFile::openEngine(const QString& file, QString* error) {
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        if (error) *error = sqliteError(db_);
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // Reading the schema is what tells a database from any other file.
    if (!exec(QStringLiteral("select count(*) from sqlite_master"), error)) {
        close();
        return false;
    }
    return true;
}

bool SqliteFile::open(const QString& path, QString* error, Use use) {
    close();
    path_ = path;
    if (!blnInProgramFolder(path)) return openEngine(path, error);
    QString why;
    if (use == Use::Change) {
        lock_ = std::make_unique<text::FileLock>(text::lockFileFor(path));
        const QString busy = QStringLiteral("另一个工作站正在写入这个文件，请稍后再试");
        if (!lock_->locked())
            why = QStringLiteral("文件 %1 不能写入：%2")
                      .arg(QDir::toNativeSeparators(path), lock_->busy() ? busy : lock_->failure());
    }
    if (why.isEmpty()) {
        aside_ = std::make_unique<QTemporaryDir>();
        if (!aside_->isValid()) why = QStringLiteral("临时文件夹无法建立：") + aside_->errorString();
    }
    if (why.isEmpty() && copyRegularFile(path, aside_->filePath(kCopyName), &why))
        return openEngine(aside_->filePath(kCopyName), error);
    if (error) *error = why;
    close();
    return false;
}

bool SqliteFile::save(QString* error) {
    if (!aside_) {
        close();
        return true;
    }
    // Closed first: every write is in the copy.
    if (!db_ || sqlite3_close(db_) != SQLITE_OK) {
        if (error) *error = QStringLiteral("数据库文件未能关闭：") + sqliteError(db_);
        close();
        return false;
    }
    db_ = nullptr;
    // The lock found taken by another computer meanwhile: nothing is put
    // back (the put-back reads it again right before its rename too).
    if (const QString lost = lock_ ? lock_->lost() : QString(); !lost.isEmpty()) {
        if (error) *error = QStringLiteral("文件 %1 不能写入：%2").arg(QDir::toNativeSeparators(path_), lost);
        close();
        return false;
    }
    QFile copy(aside_->filePath(kCopyName));
    bool ok = copy.open(QIODevice::ReadOnly);
    if (!ok && error) *error = copy.errorString();
    ok = ok && putInPlace(copy, path_, error);
    close();
    return ok;
}

bool ensureDatabaseFile(const QString& path, QString* error) {
    const bool shared = blnInProgramFolder(path);
    if (shared) {
        text::FileFault fault;
        const int fd = text::openRegularForWrite(path, O_CREAT | O_EXCL, &fault);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (fault.kind != text::FileFault::Failed || fault.error != EEXIST) {
            if (error) *error = text::fileFaultMessage(path, fault);
            return false;
        }
    }
    SqliteFile file;
    if (!file.open(path, error, SqliteFile::Use::Read)) return false;
    file.close();
    if (shared || QFile::exists(path)) return true;
    QFile empty(path);
    if (empty.open(QIODevice::WriteOnly)) return true;
    if (error) *error = empty.errorString();
    return false;
}

QStringList SqliteFile::tables(QString* error) const {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            db_,
            "select name from sqlite_master where type = 'table' and name not like 'sqlite\\_%' "
            "escape '\\' order by rowid",
            -1, &st, nullptr) != SQLITE_OK) {
        if (error) *error = sqliteError(db_);
        return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

bool SqliteFile::hasTable(const QString& name) const {
    for (const QString& t : tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool SqliteFile::createTable(const QString& name, const QList<ExportColumn>& cols, QString* error) {
    if (cols.isEmpty()) {
        if (error) *error = QStringLiteral("没有可导出的列");
        return false;
    }
    QStringList fields;
    for (const QString& f : distinctFieldNames(cols))
        fields << sqlName(f) + QStringLiteral(" TEXT");
    return exec(QStringLiteral("create table %1 (%2)").arg(sqlName(name), fields.join(QStringLiteral(", "))),
                error);
}

bool SqliteFile::insertRows(const QString& table, const QList<ExportColumn>& cols, const ReportGrid& grd,
                            int firstRow, bool create, const RowProgress& progress, QString* error,
                            bool* stopped) {
    if (stopped) *stopped = false;
    const QStringList names = distinctFieldNames(cols);
    if (!exec(QStringLiteral("begin immediate"), error)) return false;
    const int total = std::max(0, grd.rows() - firstRow);
    bool ok = !create || createTable(table, cols, error);
    // One statement per set of non-empty fields, made once.
    QHash<QString, sqlite3_stmt*> statements;
    for (int r = firstRow; ok && r < grd.rows(); ++r) {
        QStringList fields, values;
        for (int i = 0; i < cols.size(); ++i) {
            const QString v = grd.textMatrix(r, cols[i].intCol);
            if (v.isEmpty()) continue;
            fields << sqlName(names[i]);
            values << v;
        }
        if (!fields.isEmpty()) {
            const QString key = fields.join(u',');
            sqlite3_stmt*& st = statements[key];
            if (!st) {
                const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                                        .arg(sqlName(table), key,
                                             QStringList(values.size(), QStringLiteral("?")).join(u','));
                ok = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
            }
            for (int i = 0; ok && i < values.size(); ++i) {
                const QByteArray v = values[i].toUtf8();
                ok =
                    sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
            }
            if (ok) ok = sqlite3_step(st) == SQLITE_DONE;
            if (!ok && error) *error = sqliteError(db_);
            if (st) sqlite3_reset(st);
        }
        if (ok && progress && !progress(r - firstRow + 1, total)) {
            ok = false;
            if (stopped) *stopped = true;
        }
    }
    for (sqlite3_stmt* st : std::as_const(statements))
        sqlite3_finalize(st);
    if (!ok) {
        exec(QStringLiteral("rollback"), nullptr);
        return false;
    }
    return exec(QStringLiteral("commit"), error);
}

// ---- Excel -----------------------------------------------------------------

namespace {
// Whether "_xHHHH_" (H a hexadecimal digit) starts at `at`: a reader of the
// workbook decodes that form to the character HHHH.
bool escapeLikeAt(const QString& text, qsizetype at) {
    if (at + 7 > text.size() || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_') return false;
    for (qsizetype i = at + 2; i < at + 6; ++i)
        if (!std::isxdigit(text[i].unicode() < 0x80 ? int(text[i].unicode()) : 0)) return false;
    return true;
}

// A text as a workbook cell holds it: at most kMaxCellText UTF-16 units as
// typed (a character pair is never split), then the underscore of every
// "_xHHHH_" escaped. The escapes take no room of the cell: a reader decodes
// them back. `cut` is set when the text was longer. A character the
// workbook's XML cannot hold becomes U+FFFD and sets `replaced` (the writer
// escapes control characters itself).
QString workbookText(const QString& text, bool* cut, bool* replaced) {
    QString kept = text;
    *cut = kept.size() > kMaxCellText;
    if (*cut) {
        qsizetype keep = kMaxCellText;
        if (kept[keep - 1].isHighSurrogate() && kept[keep].isLowSurrogate()) --keep;
        kept.truncate(keep);
    }
    kept = xmlSafe(kept, replaced, false);
    QString out;
    out.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (escapeLikeAt(kept, i)) out += QStringLiteral("_x005F");
        out += kept[i];
    }
    return out;
}

// Characters as the workbook writer counts them: UTF-8 sequences.
qsizetype utf8Characters(const QByteArray& utf8) {
    qsizetype n = 0;
    for (const char b : utf8)
        if ((static_cast<unsigned char>(b) & 0xC0) != 0x80) ++n;
    return n;
}

// The writer refuses a text of more than kMaxCellText characters counting
// the escaped underscores, though the cell holds no more than was typed.
// Such a cell is written as a stand-in text unique to the export; before the
// workbook is closed, the stand-in's shared string takes the real text.
class LongCells {
public:
    QByteArray standIn(const QByteArray& text) {
        const QByteArray key = prefix_ + QByteArray::number(texts_.size());
        texts_.insert(key, text);
        return key;
    }
    void swapIn(lxw_workbook* wb) {
        if (texts_.isEmpty() || !wb->sst) return;
        sst_element* e = nullptr;
        STAILQ_FOREACH(e, wb->sst->order_list, sst_order_pointers) {
            const auto it = texts_.constFind(QByteArray(e->string));
            if (it == texts_.constEnd()) continue;
            char* text = strdup(it->constData());
            if (!text) continue;
            free(e->string);
            e->string = text;
        }
    }

private:
    QByteArray prefix_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + ':';
    QHash<QByteArray, QByteArray> texts_;
};
} // namespace

namespace {
// Closes (packs and writes) the workbook; with `progress`, on a thread of its
// own while the progress is told every few tens of milliseconds. False when
// the progress asked to stop meanwhile (the workbook is closed all the same).
bool closeWorkbook(lxw_workbook* wb, lxw_error* closed, int total, const RowProgress& progress) {
    if (!progress) {
        *closed = workbook_close(wb);
        return true;
    }
    std::atomic<bool> done = false;
    std::thread packing([&] {
        *closed = workbook_close(wb);
        done = true;
    });
    bool goOnAfter = true;
    while (!done) {
        if (!progress(total, total)) goOnAfter = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    packing.join();
    return goOnAfter;
}
} // namespace

bool writeXlsx(const QString& path, const ReportGrid& grd, const ReportTexts& texts, QString* error,
               QList<int>* cutRows, QList<int>* replacedRows, const RowProgress& progress) {
    if (cutRows) cutRows->clear();
    if (replacedRows) replacedRows->clear();
    // The workbook is made aside and then saved over the target in one step.
    QTemporaryDir aside;
    if (!aside.isValid()) {
        if (error) *error = aside.errorString();
        return false;
    }
    const QString made = aside.filePath(QStringLiteral("export.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(made).constData());
    if (!wb) {
        if (error) *error = QStringLiteral("无法创建工作簿");
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, "ExportData");
    lxw_error failure = LXW_NO_ERROR;
    LongCells longCells;
    const auto put = [&](int row, int col, const QString& text, int gridRow) {
        if (text.isEmpty() || failure != LXW_NO_ERROR) return;
        bool cut = false, replaced = false;
        QByteArray cell = workbookText(text, &cut, &replaced).toUtf8();
        const auto note = [gridRow](QList<int>* rows) {
            if (rows && (rows->isEmpty() || rows->last() != gridRow)) rows->append(gridRow);
        };
        if (cut) note(cutRows);
        if (replaced) note(replacedRows);
        if (utf8Characters(cell) > kMaxCellText) cell = longCells.standIn(cell);
        failure = worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), cell.constData(), nullptr);
    };
    put(0, 0, texts.title, kTitleRow);
    put(1, 0, texts.infoText(), kInfoRow);
    const auto row = [&](int sheetRow, int gridRow) {
        for (int c = 1; c < grd.cols(); ++c)
            if (!grd.colHidden(c)) put(sheetRow, c - 1, grd.textMatrix(gridRow, c), gridRow);
    };
    row(2, 0);
    const int total = std::max(0, grd.rows() - grd.fixedRows());
    bool going = true;
    for (int r = grd.fixedRows(); r < grd.rows() && going; ++r) {
        row(r + 1, r);
        going = goOn(progress, r - grd.fixedRows() + 1, total);
    }
    longCells.swapIn(wb);
    lxw_error closed = LXW_NO_ERROR;
    going = closeWorkbook(wb, &closed, total, progress) && going;
    if (!going) {
        if (error) error->clear();
        return false;
    }
    if (failure == LXW_NO_ERROR) failure = closed;
    if (failure != LXW_NO_ERROR) {
        // A workbook not written for want of room is said as any file.
        const int folder =
            ::open(QFile::encodeName(aside.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool full = folder >= 0 && text::steps::noRoomOn(folder);
        if (folder >= 0) ::close(folder);
        if (error)
            *error = full ? QStringLiteral("文件 %1 不能写入：%2")
                                .arg(QDir::toNativeSeparators(made), text::diskErrorText(ENOSPC))
                          : QString::fromUtf8(lxw_strerror(failure));
        return false;
    }
    QFile book(made);
    if (!book.open(QIODevice::ReadOnly)) {
        if (error) *error = book.errorString();
        return false;
    }
    return putInPlace(book, path, error);
}

} // namespace report
