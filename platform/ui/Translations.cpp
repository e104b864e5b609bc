/*
 * Sets the program up to speak Chinese. At start it installs Qt's zh_CN catalogue, once, and adds
 * a small translator for two file-dialog texts that catalogue leaves out. It also makes Chinese
 * (China) the default locale, with no group separators. Before the application object exists, it
 * can point LANG at zh_CN.UTF-8 when the environment names no locale.
 */
#include "platform/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <locale.h>

namespace ui {

namespace {

// Texts of Qt's file dialog that its Chinese catalogue leaves in English.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        // An empty string answers "no translation here", so the other installed translators and
        // the source text still apply.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !source) return QString();
        if (qstrcmp(source, "Folder") == 0) return QStringLiteral("文件夹");
        if (qstrcmp(source, "Drive") == 0) return QStringLiteral("驱动器");
        return QString();
    }
    // Claims to be non-empty, since it loads no file yet has texts to give.
    bool isEmpty() const override { return false; }
};

} // namespace

bool installQtTranslations(const QString& folder) {
    // One catalogue for the program's lifetime, owned by the application.
    static QPointer<QTranslator> installed;
    // A QPointer turns null if the application deletes the translator, so a later call installs it
    // again.
    if (installed) return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), dir) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    // Installed only after the catalogue succeeded. Qt consults the latest translator first, and
    // this one answers only its two texts.
    QCoreApplication::installTranslator(new MissingQtTexts(app));
    return true;
}

void useChineseLocale() {
    QLocale chinese(QLocale::Chinese, QLocale::China);
    chinese.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(chinese);
}

bool preferChineseSystemLocale() {
    if (!qEnvironmentVariableIsEmpty("LC_ALL")) return false;
    const QByteArray lang = qgetenv("LANG");
    if (!lang.isEmpty() && lang != "C" && lang != "POSIX" && !lang.startsWith("C.")) return false;
    static const char kChinese[] = "zh_CN.UTF-8";
    // Only probes whether the C library has the locale; the handle is freed at once.
    const locale_t known = newlocale(LC_ALL_MASK, kChinese, locale_t(nullptr));
    if (!known) return false;
    freelocale(known);
    return qputenv("LANG", kChinese);
}

} // namespace ui
