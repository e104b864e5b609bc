/*
 * Redirects the program's folder globals to a temporary directory for one test and builds the XML
 * that news tests feed in. newsXml makes a stored News item, and replyRow and reply make a
 * channel's NewDataSet answer. ProgramFolder's SetUp saves g_strPath[0], g_strPath[4] and the text
 * layer's program folder, then points them at the temporary directory and its LOG folder. TearDown
 * puts the saved values back, so the redirection holds only while one test runs. store, news,
 * setting, dailyLog and allFiles all work below that directory.
 */
#pragma once
// A program folder of the test's own with InfoCenter/News/, and writers for
// stored items and channel replies.

#include "common/basEnv.h"
#include "infocenter/basNews.h"
#include "platform/text/CodePage.h"
#include "platform/text/SharedFolder.h"
#include "tests/support/FileBytes.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace newstest {

// Only the content is HTML-escaped; id, subject, type and issue time go into the XML verbatim.
inline QByteArray newsXml(const QString& id, const QString& subject, const QString& type,
                          const QString& content = {},
                          const QString& issueTime = QStringLiteral("2024-01-01 08:00")) {
    // The multi-argument arg fills %1 to %5 in one pass, so a '%' inside an argument is never
    // substituted again.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><News><NewsID>%1</NewsID>"
               "<Subject>%2</Subject><Content>%3</Content><LinkUrl></LinkUrl><NewsType>%4</NewsType>"
               "<IssueTime>%5</IssueTime><IssueOrgName>图书馆</IssueOrgName></News>")
        .arg(id, subject, content.toHtmlEscaped(), type, issueTime)
        .toUtf8();
}

// One reply row; elements in the case given.
inline QString replyRow(const QString& id, const QString& subject, const QString& type,
                        const QString& issueTime, const QString& link = {}) {
    // The subject fills both SUBJECT and CONTENT, where it follows a fixed prefix, and the id is
    // padded with spaces inside NEWS_ID. Only the link is escaped, and it fills %5 although
    // LINKURL comes before NEWS_TYPE.
    return QStringLiteral("<Table><NEWS_ID> %1 </NEWS_ID><SUBJECT>%2</SUBJECT><CONTENT>正文%2</CONTENT>"
                          "<LINKURL>%5</LINKURL><NEWS_TYPE>%3</NEWS_TYPE><ISSUE_TIME>%4</ISSUE_TIME>"
                          "<ISSUE_ORGNAME>总馆</ISSUE_ORGNAME></Table>")
        .arg(id, subject, type, issueTime, link.toHtmlEscaped());
}

// Rows are joined with no separator inside NewDataSet; an empty list gives an empty dataset.
inline QByteArray reply(const QStringList& rows) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NewDataSet>") + rows.join(QString()) +
            QStringLiteral("</NewDataSet>"))
        .toUtf8();
}

class ProgramFolder : public ::testing::Test {
protected:
    // dir is a member constructed before SetUp, so its path already exists here; the old values
    // are saved first so that TearDown can restore them.
    void SetUp() override {
        saved_ = g_strPath[0];
        savedLog_ = g_strPath[4];
        savedRoot_ = text::programFolder();
        g_strPath[0] = dir.path() + QStringLiteral("/");
        g_strPath[4] = dir.path() + QStringLiteral("/LOG/");
        text::setProgramFolder(g_strPath[0]); // its folders walked to as the program's are
        // Both folders are made up front, so tests can store items and the program can log without
        // creating them.
        QDir().mkpath(news());
        QDir().mkpath(g_strPath[4]);
    }
    // The temporary directory goes away with the fixture, so globals left pointing at it would
    // send later tests to a missing folder.
    void TearDown() override {
        g_strPath[0] = saved_;
        g_strPath[4] = savedLog_;
        text::setProgramFolder(savedRoot_);
    }
    // The day's log of the test's folder.
    QString dailyLog() const {
        // The file name comes from today's date, for example "2024-01-01_Log.log", and its bytes
        // are decoded as GB18030.
        return text::fromGb18030(testsupport::readBytes(dir.path() + QStringLiteral("/LOG/") +
                                                        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                                        QStringLiteral("_Log.log")));
    }

    QString news() const { return dir.path() + QStringLiteral("/InfoCenter/News/"); }
    QString setting() const { return dir.path() + QStringLiteral("/InfoCenter/setting.ini"); }
    // Writes folder/news.xml under News, creating the folder (which may be nested) first.
    void store(const QString& folder, const QByteArray& xml) {
        QDir().mkpath(news() + folder);
        testsupport::writeBytes(news() + folder + QStringLiteral("/news.xml"), xml);
    }
    // Every file below the test's folder, relative to it.
    QStringList allFiles() const {
        // Lists only files, not folders, sorted by name within each folder, as paths relative to
        // dir. std::function lets the lambda call itself for each subfolder.
        QStringList out;
        const QString root = dir.path() + QStringLiteral("/");
        std::function<void(const QString&)> walk = [&](const QString& p) {
            for (const QFileInfo& fi :
                 QDir(p).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
                if (fi.isDir())
                    walk(fi.filePath());
                else
                    out.append(fi.filePath().mid(root.size()));
            }
        };
        walk(dir.path());
        return out;
    }

    // Removed together with its contents when the fixture is destroyed.
    QTemporaryDir dir;

private:
    QString saved_, savedLog_, savedRoot_;
};

} // namespace newstest
