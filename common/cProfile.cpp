/*
 * Wraps one bound INI path and forwards each read and write to the text profile functions, so
 * nothing is kept between calls. An empty path makes every read return the caller's default and
 * SetValue return 0 without touching any file.
 */
#include "common/cProfile.h"

#include "platform/text/IniFile.h"
#include "platform/text/SharedFolder.h"

#include <cmath>

int cProfile::SetValue(const QString& KeyName, const QString& ValueName, const QString& Value,
                       bool)
{
    if (file_.isEmpty())
        return 0;
    return text::writePrivateProfileString(KeyName, ValueName, Value, file_) ? 1 : 0;
}

bool cProfile::ReadFile(const QString& path)
{
    file_ = path;
    return Read();
}

bool cProfile::Read() const
{
    // Only an entry of kind File counts; a folder or any other entry at the path counts as absent.
    return !file_.isEmpty() && text::entryKind(file_) == text::EntryKind::File;
}

QString cProfile::GetValueS(const QString& KeyName, const QString& ValueName,
                            const QString& DefaultValue) const
{
    if (file_.isEmpty())
        return DefaultValue;
    const QString v = text::getPrivateProfileString(KeyName, ValueName, QString(), file_);
    return v.isEmpty() ? DefaultValue : v;
}

int cProfile::GetValueI(const QString& KeyName, const QString& ValueName, int DefaultValue) const
{
    if (file_.isEmpty())
        return DefaultValue;
    const QString v = text::getPrivateProfileString(KeyName, ValueName, QString(), file_);
    if (v.isEmpty())
        return DefaultValue;
    bool ok = false;
    // Trimmed before parsing. For example, " 2.5 " rounds to 2 and "3.5" to 4, while "40000" and
    // "abc" both give 0.
    const double d = v.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return 0;
    const double r = std::nearbyint(d); // to nearest, halves to even
    if (r < -32768 || r > 32767)
        return 0;
    return static_cast<int>(r);
}
