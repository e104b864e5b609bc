/*
 * Replaces the Chinese font family names that windows ask for with one installed CJK family. A
 * name is matched, trimmed and in any case, against a fixed list of Chinese and Latin family
 * names; cjkFamily picks the installed family once and keeps it. makeFont and mapFontFamily apply
 * the mapping to single fonts, and installFontSubstitutions registers the same mapping with QFont
 * for fonts named elsewhere. useProgramLook combines these with the translation and locale set-up.
 */
#include "platform/ui/Fonts.h"

#include "platform/ui/Translations.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace ui {

namespace {
// Chinese families the windows name, by their Chinese and Latin names.
const QStringList& chineseFamilies() {
    static const QStringList names = {
        QStringLiteral("宋体"),     QStringLiteral("新宋体"),   QStringLiteral("黑体"),
        QStringLiteral("楷体"),     QStringLiteral("楷体_GB2312"), QStringLiteral("仿宋"),
        QStringLiteral("仿宋_GB2312"), QStringLiteral("微软雅黑"), QStringLiteral("隶书"),
        QStringLiteral("幼圆"),     QStringLiteral("SimSun"),   QStringLiteral("NSimSun"),
        QStringLiteral("SimHei"),   QStringLiteral("KaiTi"),    QStringLiteral("KaiTi_GB2312"),
        QStringLiteral("FangSong"), QStringLiteral("FangSong_GB2312"),
        QStringLiteral("Microsoft YaHei"), QStringLiteral("LiSu"), QStringLiteral("YouYuan"),
    };
    return names;
}

bool isChineseFamily(const QString& name) {
    const QString n = name.trimmed();
    for (const QString& f : chineseFamilies())
        if (n.compare(f, Qt::CaseInsensitive) == 0) return true;
    return false;
}
} // namespace

// Chosen on the first call and kept: the first preferred family found among the installed ones,
// compared without case, with its installed spelling; when none is installed the first preferred
// name is returned anyway. The font database must be usable by that first call.
QString cjkFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* want : {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
                                 "Noto Serif CJK SC", "AR PL UMing CN"}) {
            const QString w = QString::fromLatin1(want);
            for (const QString& f : installed)
                if (f.compare(w, Qt::CaseInsensitive) == 0) return f;
        }
        return QStringLiteral("WenQuanYi Micro Hei");
    }();
    return family;
}

QString mapFontFamily(const QString& requested) {
    return isChineseFamily(requested) ? cjkFamily() : requested;
}

QFont makeFont(const QString& name, double pointSize, bool bold) {
    QFont f;
    // A blank or all-space name keeps the default family instead of setting an empty one.
    if (!name.trimmed().isEmpty()) f.setFamily(mapFontFamily(name));
    if (pointSize > 0) f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

void installFontSubstitutions() {
    const QString target = cjkFamily();
    for (const QString& f : chineseFamilies())
        if (!QFont::substitutes(f).contains(target, Qt::CaseInsensitive))
            QFont::insertSubstitution(f, target);
}

void useProgramLook() {
    installQtTranslations();
    useChineseLocale();
    installFontSubstitutions();
    // The substitutions go in before the application font changes, so names resolved from then on
    // already map.
    QFont font = QApplication::font();
    font.setFamily(cjkFamily());
    QApplication::setFont(font);
}

} // namespace ui
