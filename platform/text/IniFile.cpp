#include "platform/text/IniFile.h"

#include "platform/text/AnsiFile.h"
#include "platform/text/CodePage.h"
#include "platform/text/FileSet.h"
#include "platform/text/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace text {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Section name of a header line, or nothing for any other line.
std::optional<QStringView> sectionOf(QStringView line)
{
    const QStringView t = trimBlanks(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    qsizetype end = t.indexOf(u']');
    if (end < 0)
        end = t.size();
    return trimBlanks(t.sliced(1, end - 1));
}

struct Entry {
    QStringView name;
    std::optional<QStringView> value;
};

// Key line (not a header, comment or blank line): its name and raw value.
std::optional<Entry> entryOf(QStringView line)
{
    const QStringView t = trimBlanks(line);
    if (t.isEmpty() || t.startsWith(u'[') || t.startsWith(u';'))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return Entry{t, std::nullopt};
    return Entry{trimBlanks(t.first(eq)), trimBlanks(t.sliced(eq + 1))};
}

QString unquote(QStringView v)
{
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.sliced(1, v.size() - 2).toString();
    return v.toString();
}

// Index range [first, end) of the first section with that name: first is the
// header line; nothing when the section is absent.
std::optional<std::pair<qsizetype, qsizetype>> findSection(const QStringList& lines,
                                                           QStringView section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionOf(lines[i]);
        if (!name || !sameName(*name, section))
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !sectionOf(lines[end]))
            ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

// A section or key name that would change the shape of the file: a line
// break, "=" or "]" in it, or a key that would read as a header or a comment.
bool unwritableName(QStringView name, bool key)
{
    for (const QChar c : name) {
        if (c == u'\r' || c == u'\n' || c == u'=' || c == u']')
            return true;
    }
    const QStringView t = trimBlanks(name);
    return key && (t.startsWith(u'[') || t.startsWith(u';'));
}

// A value must stay on its own line.
QString oneLine(const QString& v)
{
    QString out = v;
    out.replace(u'\r', u' ').replace(u'\n', u' ');
    return out;
}

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

bool saveDocument(const QString& path, const IniDocument& doc, IniEncoding encoding,
                  FileEncoding ansiEncoding, bool privateFile, QString* error = nullptr)
{
    const QByteArray bytes =
        encodeTextFile(toCrlf(doc.text()), encoding == IniEncoding::Utf8 ? FileEncoding::Utf8 : ansiEncoding);
    return saveWholeFile(path, bytes, error, privateFile);
}

// The encoding of file bytes whose text, as read, does not encode back to
// them (so that writing one key would change others), in words; "" when
// it does.
QString strayIniEncoding(const QByteArray& bytes, const QString& text, IniEncoding encoding,
                         FileEncoding ansiEncoding)
{
    if (encoding == IniEncoding::Utf8)
        ansiEncoding = bytes.startsWith(kUtf8Mark) ? FileEncoding::Utf8Bom : FileEncoding::Utf8;
    return strayEncoding(bytes, text, ansiEncoding);
}

// A file as read: its text and encoding, and what stops writing it back.
struct LoadedFile {
    FileEncoding ansiEncoding = FileEncoding::Gb18030;
    QString stray; // strayIniEncoding()
};

// Loads the file; its fault when there is none or it cannot be read (a
// link, a pipe, a file too large).
FileFault loadDocument(const QString& path, IniDocument* doc, IniEncoding encoding, LoadedFile* loaded)
{
    QByteArray bytes;
    const FileFault fault = readRegularFile(path, kMaxTextFileBytes, &bytes);
    if (!fault.ok())
        return fault;
    QString text;
    FileEncoding ansiEncoding = FileEncoding::Gb18030;
    if (encoding == IniEncoding::Utf8) {
        QByteArrayView v(bytes);
        if (v.startsWith(kUtf8Mark))
            v = v.sliced(kUtf8Mark.size());
        text = QString::fromUtf8(v);
    } else {
        text = decodeAnsi(bytes, &ansiEncoding);
    }
    doc->setText(text);
    if (loaded) {
        loaded->ansiEncoding = ansiEncoding;
        loaded->stray = strayIniEncoding(bytes, text, encoding, ansiEncoding);
    }
    return FileFault();
}

// Loads the file for a change written back whole: false, with what to say,
// when it is no regular file or its text would not be written back as the
// bytes it came from. No file at all is an empty document.
bool loadForChange(const QString& path, IniDocument* doc, IniEncoding encoding, LoadedFile* loaded,
                   QString* error)
{
    const FileFault fault = loadDocument(path, doc, encoding, loaded);
    if (fault.missing())
        return true; // no file: it is made
    if (!fault.ok()) {
        const QString message = reportUnwritten(path, fault);
        if (error)
            *error = message;
        return false;
    }
    if (loaded->stray.isEmpty())
        return true;
    const QString message = QStringLiteral("文件 %1 是%2的文本，写回会改变其中其他的值，没有写入")
                                .arg(QDir::toNativeSeparators(path), loaded->stray);
    reportFileFault(message);
    if (error)
        *error = message;
    return false;
}

} // namespace

void IniDocument::setText(const QString& text)
{
    lines_ = text.split(u'\n');
    if (!lines_.isEmpty() && lines_.last().isEmpty())
        lines_.removeLast();
    for (QString& l : lines_) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }
}

QString IniDocument::text() const
{
    if (lines_.isEmpty())
        return {};
    return lines_.join(u'\n') + u'\n';
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    if (unwritableName(section, false) || unwritableName(key, true))
        return std::nullopt;
    const QStringView wantSection = trimBlanks(section);
    const QStringView wantKey = trimBlanks(key);
    const auto range = findSection(lines_, wantSection);
    if (!range)
        return std::nullopt;
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        const auto e = entryOf(lines_[i]);
        if (!e || !sameName(e->name, wantKey))
            continue;
        if (!e->value)
            return std::nullopt;
        return unquote(*e->value);
    }
    return std::nullopt;
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    if (unwritableName(section, false) || unwritableName(key, true))
        return false;
    const QString wantSection = trimBlanks(section).toString();
    const QString wantKey = trimBlanks(key).toString();
    const QString v = oneLine(value);
    const auto range = findSection(lines_, wantSection);
    if (!range) {
        if (!lines_.isEmpty() && !trimBlanks(lines_.last()).isEmpty())
            lines_.append(QString());
        lines_.append(u'[' + wantSection + u']');
        lines_.append(wantKey + u'=' + v);
        return true;
    }
    qsizetype last = range->first; // last non-blank line of the section
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        if (!trimBlanks(lines_[i]).isEmpty())
            last = i;
        const auto e = entryOf(lines_[i]);
        if (e && sameName(e->name, wantKey)) {
            lines_[i] = e->name.toString() + u'=' + v;
            return true;
        }
    }
    lines_.insert(last + 1, wantKey + u'=' + v);
    return true;
}

bool loadIniFile(const QString& path, IniDocument* doc, IniEncoding encoding)
{
    const FileFault fault = loadDocument(path, doc, encoding, nullptr);
    if (!fault.ok() && !fault.missing())
        reportUnread(path, fault);
    return fault.ok();
}

QString profileString(const IniDocument& doc, const QString& section, const QString& key,
                      const QString& defaultValue) {
    if (const std::optional<QString> v = doc.value(section, key)) return *v;
    QString result = defaultValue;
    while (!result.isEmpty() && result.back() == u' ')
        result.chop(1);
    return result;
}

QString getPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                const QString& path) {
    // A file that cannot be read gives every key's default.
    IniDocument doc;
    if (!loadIniFile(path, &doc))
        doc = IniDocument();
    return profileString(doc, section, key, defaultValue);
}

bool writePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& path, QString* error)
{
    const auto refused = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Read, change and write back under the file's lock: a key that another
    // program writes meanwhile is not lost.
    const FileLock lock(lockFileFor(path));
    if (!lock.locked())
        return refused(lock.busy() ? QStringLiteral("另一程序正在写入这个文件")
                                   : QStringLiteral("无法建立锁文件 %1：%2")
                                         .arg(QDir::toNativeSeparators(lockFileFor(path)), lock.failure()));
    const SaveBegun begun(path, false, lock.onFileServer());
    IniDocument doc;
    LoadedFile loaded;
    if (!loadForChange(path, &doc, IniEncoding::Ansi, &loaded, error))
        return false;
    if (!doc.setValue(section, key, value))
        return refused(QStringLiteral("设置名称无效：[%1] %2").arg(section, key));
    return saveDocument(path, doc, IniEncoding::Ansi, loaded.ansiEncoding, false, error);
}

QString settingsFolder()
{
    const QString env = qEnvironmentVariable("CONSIGN_SETTINGS_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/consign-desk");
}

QString settingsFile(const QString& appName)
{
    QString name = appName.trimmed().toLower();
    name.replace(u'/', u'_').replace(u'\\', u'_');
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(u'_');
    return settingsFolder() + u'/' + name + QStringLiteral(".ini");
}

QString getSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue)
{
    IniDocument doc;
    if (!loadIniFile(settingsFile(appName), &doc, IniEncoding::Utf8))
        return defaultValue;
    return doc.value(section, key).value_or(defaultValue);
}

bool saveSetting(const QString& appName, const QString& section, const QString& key,
                 const QString& value, QString* error)
{
    return saveSettings(appName, section, {{key, value}}, error);
}

bool saveSettings(const QString& appName, const QString& section,
                  const QList<std::pair<QString, QString>>& values, QString* error)
{
    const auto refused = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString folder = settingsFolder();
    if (!QDir().mkpath(folder))
        return refused(QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
    const QString path = settingsFile(appName);
    const FileLock lock(lockFileFor(path));
    if (!lock.locked())
        return refused(lock.busy() ? QStringLiteral("另一程序正在写入这个文件")
                                   : QStringLiteral("无法建立锁文件 %1：%2")
                                         .arg(QDir::toNativeSeparators(lockFileFor(path)), lock.failure()));
    const SaveBegun begun(path, true, lock.onFileServer());
    IniDocument doc;
    LoadedFile loaded;
    if (!loadForChange(path, &doc, IniEncoding::Utf8, &loaded, error))
        return false;
    for (const auto& [key, value] : values) {
        // The store gives back exactly what was saved: a value that reading
        // would trim or unquote travels inside a pair of double quotes.
        QString stored = value;
        const bool trimmed = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()));
        const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
                            && value.back() == value.front();
        if (trimmed || quoted)
            stored = u'"' + value + u'"';
        if (!doc.setValue(section, key, stored))
            return refused(QStringLiteral("设置名称无效：[%1] %2").arg(section, key));
    }
    return saveDocument(path, doc, IniEncoding::Utf8, FileEncoding::Gb18030, true, error);
}

bool parseSettingBool(const QString& text, bool* value)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        *value = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        *value = false;
        return true;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok)
        *value = d != 0;
    return ok;
}

} // namespace text
