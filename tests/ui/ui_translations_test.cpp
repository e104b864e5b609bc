// Qt's own dialogs in Chinese: the catalogue the program installs at start
// translates the standard buttons and the texts of the file, print and page
// set-up dialogs.
#include "platform/ui/Translations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString buttonText(const QDialogButtonBox& box, QDialogButtonBox::StandardButton which) {
    const QAbstractButton* b = box.button(which);
    return b ? b->text() : QString();
}

} // namespace

TEST(QtTranslations, StandardDialogsSpeakChinese) {
    const auto buttons = QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                         QDialogButtonBox::Open | QDialogButtonBox::Close;
    {
        QDialogButtonBox english(buttons);
        EXPECT_EQ(buttonText(english, QDialogButtonBox::Cancel), "Cancel");
    }
    // A folder without the catalogue installs nothing.
    QTemporaryDir empty;
    EXPECT_FALSE(ui::installQtTranslations(empty.path()));

    ASSERT_TRUE(ui::installQtTranslations());
    EXPECT_TRUE(ui::installQtTranslations()); // once is enough; a second call changes nothing

    QDialogButtonBox box(buttons);
    EXPECT_EQ(buttonText(box, QDialogButtonBox::Ok), u"确定");
    EXPECT_EQ(buttonText(box, QDialogButtonBox::Cancel), u"取消");
    EXPECT_EQ(buttonText(box, QDialogButtonBox::Save), u"保存");
    EXPECT_EQ(buttonText(box, QDialogButtonBox::Open), u"打开");
    EXPECT_EQ(buttonText(box, QDialogButtonBox::Close), u"关闭");

    // Qt's own file dialog (the program never asks for the desktop's).
    QFileDialog files(nullptr, QString(), empty.path());
    files.setOption(QFileDialog::DontUseNativeDialog);
    const auto* nameLabel = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    ASSERT_NE(nameLabel, nullptr);
    EXPECT_FALSE(nameLabel->text().contains(QStringLiteral("File name"), Qt::CaseInsensitive))
        << nameLabel->text().toStdString();
    EXPECT_TRUE(nameLabel->text().contains(u"文件名")) << nameLabel->text().toStdString();
    // A folder's type, which the catalogue leaves in English.
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(empty.path())), u"文件夹");

    QPrinter printer;
    QPageSetupDialog page(&printer);
    EXPECT_EQ(page.windowTitle(), u"页面设置");
    QPrintDialog print(&printer);
    EXPECT_EQ(print.windowTitle(), u"打印");
}

// The program's default locale is Chinese: what Qt names by it (a file's type
// in the file dialog) is Chinese, and numbers keep the program's plain form.
TEST(ChineseLocale, QtNamesInChineseAndNumbersStayPlain) {
    ui::useChineseLocale();
    const QLocale locale;
    EXPECT_EQ(locale.language(), QLocale::Chinese);
    EXPECT_EQ(QMimeDatabase().mimeTypeForName(QStringLiteral("application/zip")).comment(), u"Zip 归档文件");
    EXPECT_EQ(locale.toString(1234567), "1234567");
    EXPECT_EQ(locale.toString(12345.5, 'f', 2), "12345.50");
}

// Where the environment leaves the system locale at C, Qt's system locale
// (the file dialog's dates) becomes Chinese; a locale the worker chose stays.
TEST(ChineseLocale, OnlyACLocaleOfTheSystemIsReplaced) {
    const QByteArray savedAll = qgetenv("LC_ALL");
    const QByteArray savedLang = qgetenv("LANG");
    const struct {
        const char* all;
        const char* lang; // nullptr: unset
        const char* after;
    } cases[] = {
        {"", nullptr, "zh_CN.UTF-8"}, {"", "C", "zh_CN.UTF-8"},           {"", "C.UTF-8", "zh_CN.UTF-8"},
        {"", "POSIX", "zh_CN.UTF-8"}, {"", "en_US.UTF-8", "en_US.UTF-8"}, {"C", "C", "C"},
    };
    for (const auto& c : cases) {
        qputenv("LC_ALL", c.all);
        if (c.lang)
            qputenv("LANG", c.lang);
        else
            qunsetenv("LANG");
        ui::preferChineseSystemLocale();
        EXPECT_EQ(qgetenv("LANG"), QByteArray(c.after)) << c.all << "/" << (c.lang ? c.lang : "unset");
    }
    qputenv("LC_ALL", savedAll);
    qputenv("LANG", savedLang);
}
