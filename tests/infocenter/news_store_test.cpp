// Stored news items, the news settings and channel replies, without a window.
#include "NewsFixture.h"

#include "platform/text/CodePage.h"
#include "tests/support/NameSwapper.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TreeSnapshot.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using newstest::newsXml;
using newstest::ProgramFolder;
using testsupport::writeBytes;

class NewsStoreTest : public ProgramFolder {};

TEST_F(NewsStoreTest, SettingsFile) {
    NewsSetting s{7, 8, "kept"};
    QString error;
    EXPECT_TRUE(blnReadNewsSettingFile(setting(), s, &error)); // no file: nothing read
    EXPECT_EQ(s.CheckCycle, 7);
    EXPECT_EQ(s.LastNewsTime, "kept");

    const struct {
        QString ini;
        bool ok;
        int cycle, timeout;
        QString last; // "now": the current time
    } cases[] = {
        {u"[NewsChannel]\r\nCheckCycle=3\r\nTimeout= 20 \r\nLastNewsTime=2024-05-01 上午\r\n"_qs, true, 3, 20,
         u"2024-05-01 上午"_qs},
        {"[newschannel]\r\ncheckcycle=1\r\nTIMEOUT=0\r\n", true, 1, 0, "now"},
        {"[NewsChannel]\r\nTimeout=5\r\n", false, 0, 0, ""},                   // CheckCycle missing
        {"[NewsChannel]\r\nCheckCycle=4\r\nTimeout=abc\r\n", false, 4, 0, ""}, // read up to the bad key
        {"[NewsChannel]\r\nCheckCycle=4\r\nTimeout=\r\n", false, 4, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        writeBytes(setting(), text::toGb18030(c.ini));
        NewsSetting r;
        error.clear();
        EXPECT_EQ(blnReadNewsSettingFile(setting(), r, &error), c.ok);
        EXPECT_EQ(r.CheckCycle, c.cycle);
        EXPECT_EQ(r.Timeout, c.timeout);
        if (c.last == "now")
            EXPECT_EQ(r.LastNewsTime, QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm"));
        else
            EXPECT_EQ(r.LastNewsTime, c.last);
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    writeBytes(setting(), "[NewsChannel]\r\nCheckCycle=1\r\nTimeout=0\r\n");
    ASSERT_TRUE(blnSaveNewsSettingFile(setting(), u"2025-02-03 时间"_qs));
    NewsSetting r;
    ASSERT_TRUE(blnReadNewsSettingFile(setting(), r, &error));
    EXPECT_EQ(r.LastNewsTime, u"2025-02-03 时间"_qs);
    EXPECT_TRUE(testsupport::readBytes(setting()).contains(text::toGb18030(u"时间"_qs)));
}

TEST_F(NewsStoreTest, StoredItemsAreListedByFolderName) {
    store("b2", "<NEWS><newsid> b2 </newsid><SUBJECT>second</SUBJECT><newstype>T</newstype>"
                "<issuetime> 2024-01-02 </issuetime><Other>x</Other></NEWS>");
    store("A1", newsXml("A1", u"第一"_qs, "W"));
    store("c3", "<News><NewsID>c3</NewsID><Subject>no org</Subject></News>");
    store("broken", "<News><NewsID>broken");
    store("dup", newsXml("A1", "same id", "T"));
    QDir().mkpath(news() + "empty"); // no news.xml: skipped

    const QList<NewsItem> items = listStoredNews(news());
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].NewsID, "A1");
    EXPECT_EQ(items[0].Subject, u"第一"_qs);
    EXPECT_EQ(items[0].IssueOrgName, u"图书馆"_qs);
    EXPECT_EQ(items[1].NewsID, "b2");
    EXPECT_EQ(items[1].Subject, "second");
    EXPECT_EQ(items[1].IssueTime, "2024-01-02");
    EXPECT_EQ(items[2].Folder, "broken"); // unreadable: an empty item keyed by its folder
    EXPECT_EQ(items[2].Subject, "");
    EXPECT_EQ(strNewsKey(items[2]), "K/broken");
    EXPECT_EQ(items[3].NewsID, "c3");
    EXPECT_EQ(items[3].IssueOrgName, ""); // nothing carried over from the item before
    for (const NewsItem& i : items)
        EXPECT_TRUE(i.Readed);
}

TEST_F(NewsStoreTest, SavingWritesTheWholeFileInsideTheNewsFolderOnly) {
    NewsItem item;
    item.NewsID = "N1";
    item.Subject = u"标题 <&>"_qs;
    item.Content = "  spaced\r\nlines ";
    item.NewsType = "T";
    item.IssueTime = "2024-02-02 10:00";
    QDir().mkpath(news() + "N1");
    writeBytes(news() + "N1/news.xml", QByteArray(5000, 'z')); // older and longer
    ASSERT_TRUE(blnSaveNewsFile(news(), item));
    EXPECT_EQ(item.Folder, "N1");
    const QByteArray saved = testsupport::readBytes(news() + "N1/news.xml");
    EXPECT_FALSE(saved.contains('z'));
    EXPECT_LT(saved.indexOf("<NewsID>"), saved.indexOf("<Subject>"));
    EXPECT_LT(saved.indexOf("<IssueTime>"), saved.indexOf("<IssueOrgName"));
    NewsItem back;
    bool parsed = false;
    ASSERT_TRUE(blnReadNewsFile(news() + "N1/news.xml", back, &parsed));
    EXPECT_TRUE(parsed);
    EXPECT_EQ(back.Subject, item.Subject);
    EXPECT_EQ(back.Content, item.Content);

    const QStringList before = allFiles();
    for (const char* bad : {"", ".", "..", "../x", "a/b", "..\\..\\x", "x\\y"}) {
        NewsItem b;
        b.NewsID = bad;
        EXPECT_FALSE(blnSaveNewsFile(news(), b)) << bad;
        EXPECT_FALSE(blnDeleteNewsFolder(news(), bad)) << bad;
    }
    EXPECT_EQ(allFiles(), before);
    EXPECT_TRUE(blnDeleteNewsFolder(news(), "N1"));
    EXPECT_FALSE(QFile::exists(news() + "N1"));
    EXPECT_TRUE(QDir(news()).exists());
}

// Markup nested `depth` levels deep in a row's subject (the reply's set and
// the row are two levels more, the subject one).
QByteArray nestedReply(int depth) {
    return "<?xml version=\"1.0\"?><NewDataSet><Table><NEWS_ID>1</NEWS_ID><SUBJECT>" +
           QByteArray("<b>").repeated(depth - 3) + "x" + QByteArray("</b>").repeated(depth - 3) +
           "</SUBJECT></Table></NewDataSet>";
}

// A reply is checked within the bounds of XML from outside before it is
// parsed: nesting, attributes and namespaces cost the parser more than their
// bytes, and a reply nested hundreds of thousands of levels deep is refused,
// never read level by level on the stack.
TEST_F(NewsStoreTest, AReplyBeyondTheBoundsOfXmlIsRefusedAndSaysWhy) {
    const QString path = news() + "tmpD.tmp";
    const QString refused = u"应答不是可以接受的 XML：第 1 行"_qs;
    QByteArray attributes = "<NewDataSet><Table", declarations = "<NewDataSet><Table>";
    for (int i = 0; i < 65; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    // Five elements of thirteen declarations each: 65 in scope at the last.
    for (int level = 0; level < 5; ++level) {
        declarations += "<d";
        for (int i = 0; i < 13; ++i)
            declarations += " xmlns:p" + QByteArray::number(level * 13 + i) + "=\"u\"";
        declarations += ">";
    }
    const struct {
        QByteArray xml;
        QString error; // "" taken, with its one row
    } cases[] = {
        {nestedReply(32), ""},
        {nestedReply(33), refused + u"元素嵌套超过 32 层"_qs},
        {nestedReply(200000), refused + u"元素嵌套超过 32 层"_qs},
        // Markup in comments, sections and values is no element.
        {"<NewDataSet><!-- <a><a><a> --><Table x=\"a>b\"><NEWS_ID><![CDATA[<a><a>]]>1</NEWS_ID></Table>"
         "</NewDataSet>",
         ""},
        {attributes + "><NEWS_ID>1</NEWS_ID></Table></NewDataSet>", refused + u"一个元素的属性超过 64 个"_qs},
        {declarations, refused + u"声明的命名空间超过 64 个"_qs},
        {"<!DOCTYPE d [<!ATTLIST Table a CDATA \"1\">]><NewDataSet><Table><NEWS_ID>1</NEWS_ID></Table>"
         "</NewDataSet>",
         refused + u"含有文档类型声明"_qs},
        {"<?xml version=\"1.0\" encoding=\"x-none\"?><NewDataSet/>",
         u"应答不是可以接受的 XML：不能识别的编码 x-none"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml.left(120).toStdString());
        writeBytes(path, c.xml);
        const NewsReply r = readNewsReply(path);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.rows.size(), c.error.isEmpty() ? 1 : 0);
        if (c.error.isEmpty() && !r.rows.isEmpty()) {
            EXPECT_EQ(r.rows[0].NewsID, c.xml.contains("CDATA") ? "<a><a>1" : "1");
        }
    }
}

// A stored item's file beyond the bounds is listed as one that does not
// parse, and named for the daily log.
TEST_F(NewsStoreTest, AStoredItemBeyondTheBoundsIsListedUnreadAndNamed) {
    store("deep", "<News><NewsID>deep</NewsID><Subject>" + QByteArray("<b>").repeated(40) + "x" +
                      QByteArray("</b>").repeated(40) + "</Subject></News>");
    store("good", newsXml("good", "fine", "T"));
    // A link planted as an item's file is not followed.
    QDir().mkpath(news() + "link");
    ASSERT_TRUE(QFile::link(news() + "good/news.xml", news() + "link/news.xml"));
    QStringList refused;
    const QList<NewsItem> items = listStoredNews(news(), nullptr, &refused);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(strNewsKey(items[0]), "K/deep"); // not read: no NewsID
    EXPECT_EQ(items[0].Subject, "");
    EXPECT_EQ(items[1].Subject, "fine");
    EXPECT_EQ(strNewsKey(items[2]), "K/link");
    EXPECT_EQ(refused, (QStringList{u"消息 %1deep 的 news.xml 没有读取：第 1 行元素嵌套超过 32 层"_qs.arg(news()),
                                    u"消息 %1link 的 news.xml 没有读取：是一个链接"_qs.arg(news())}));
}

TEST_F(NewsStoreTest, ABatchIsSavedWholeAndTheLastRowOfAnIdWins) {
    QDir().mkpath(news() + "N2");
    writeBytes(news() + "N2/news.xml", QByteArray(5000, 'z')); // older and longer
    writeBytes(news() + "F", "a file where the folder would be");
    const auto row = [](const char* id, const char* subject) {
        NewsItem item;
        item.NewsID = id;
        item.Subject = subject;
        item.NewsType = "T";
        return item;
    };
    QList<NewsItem> rows{row("N1", "first"),    row("N2", "second"),   row("N1", "again"),
                         row("../x", "unsafe"), row("F", "no folder"), row("N3", "third")};
    const QList<bool> stored = listSaveNewsFiles(news(), rows);
    EXPECT_EQ(stored, (QList<bool>{true, true, true, false, false, true}));
    const QStringList folders = {"N1", "N2", "N1", "", "", "N3"};
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].Folder, folders[i]) << i;
    const QList<NewsItem> listed = listStoredNews(news());
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].Subject, "again");
    EXPECT_EQ(listed[1].Subject, "second");
    EXPECT_EQ(listed[2].Subject, "third");
    // Nothing left beside the files put in place.
    const QString at = "InfoCenter/News/";
    EXPECT_EQ(allFiles(),
              (QStringList{at + "F", at + "N1/news.xml", at + "N2/news.xml", at + "N3/news.xml"}));
}

// What others plant in the news folder is not written through: an item's
// folder that is a link (news.xml would land wherever it points), a news.xml
// that is a link; and the settings file, saved by some editor as UTF-8
// without its mark, is not written back in another encoding.
TEST_F(NewsStoreTest, NothingIsWrittenThroughWhatOthersPlantedInTheNewsFolder) {
    const QString outside = dir.path() + "/outside";
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, news() + "L"));
    QDir().mkpath(news() + "M");
    ASSERT_TRUE(testsupport::plant(testsupport::Planted::LinkToFile, news() + "M/news.xml",
                                   dir.path() + "/outside.xml", "mine"));
    QList<NewsItem> rows(3);
    rows[0].NewsID = "L";
    rows[1].NewsID = "M";
    rows[2].NewsID = "N4";
    EXPECT_EQ(listSaveNewsFiles(news(), rows), (QList<bool>{false, false, true}));
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_EQ(testsupport::readBytes(dir.path() + "/outside.xml"), "mine");
    EXPECT_TRUE(QFileInfo(news() + "M/news.xml").isSymLink());

    const QByteArray utf8 = u"[NewsChannel]\r\nCheckCycle=1\r\nTimeout=0\r\nName=中文值\r\n"_qs.toUtf8();
    writeBytes(setting(), utf8);
    EXPECT_FALSE(blnSaveNewsSettingFile(setting(), "2025-02-03 10:00"));
    EXPECT_EQ(testsupport::readBytes(setting()), utf8);
}

TEST_F(NewsStoreTest, ChannelReplies) {
    const QString path = news() + "tmpC.tmp";
    writeBytes(path, "<?xml version=\"1.0\"?><root><table><news_id> 1 </news_id><Subject>a</Subject>"
                     "<Content>c1</Content><Issue_Time>2024-05-01 09:00 </Issue_Time></table>"
                     "<Table><NEWS_ID>2</NEWS_ID><SUBJECT>b</SUBJECT><NEWS_TYPE>W</NEWS_TYPE>"
                     "<LINKURL>http://h/p</LINKURL></Table><Other/>"
                     "<y><TABLE><NEWS_ID>3</NEWS_ID></TABLE></y></root>");
    const QList<NewsItem> rows = parseNewsReply(path);
    ASSERT_EQ(rows.size(), 2); // rows nested deeper do not count
    EXPECT_EQ(rows[0].NewsID, "1");
    EXPECT_EQ(rows[0].IssueTime, "2024-05-01 09:00");
    EXPECT_EQ(rows[1].Content, ""); // never the row before's
    EXPECT_EQ(rows[1].LinkUrl, "http://h/p");
    EXPECT_FALSE(rows[0].Readed);

    writeBytes(path, "not xml at all");
    EXPECT_TRUE(parseNewsReply(path).isEmpty());
    EXPECT_TRUE(parseNewsReply(news() + "missing.tmp").isEmpty());

    EXPECT_EQ(strCheckNewsUrl("http://h/n/", "2024-03-05 10:20"),
              "http://h/n/CheckLastNews.aspx?lasttime=2024-03-05");
    EXPECT_EQ(strCheckNewsUrl("http://h/n/", "2024-3-5"),
              "http://h/n/CheckLastNews.aspx?lasttime=2024-03-05");
    EXPECT_EQ(strCheckNewsUrl("b/", "garbage"),
              "b/CheckLastNews.aspx?lasttime=" + QDate::currentDate().toString("yyyy-MM-dd"));

    QString last = "2024-03-05 10:20";
    for (const char* t : {"2024-03-06", "2024-01-01 00:00", "", "2024-03-06 07:00"})
        subRaiseLastNewsTime(last, t);
    EXPECT_EQ(last, "2024-03-06 07:00");
}

TEST_F(NewsStoreTest, AReplyGivesAllItsRowsOrNoneAndSaysWhy) {
    const QString path = news() + "tmpC.tmp";
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NewDataSet>";
    const struct {
        QByteArray xml;
        int rows;
        QString subject; // of the last row
        QString error;
    } cases[] = {
        {head + "<Table><NEWS_ID>1</NEWS_ID><SUBJECT><![CDATA[a < b]]></SUBJECT></Table>"
                "<Table><NEWS_ID>2</NEWS_ID><SUBJECT>x<b>y</b>z</SUBJECT><SUBJECT>last wins</SUBJECT>"
                "<Other><SUBJECT>not a field</SUBJECT></Other></Table></NewDataSet>",
         2, "last wins", ""},
        {head + "<Table><NEWS_ID>1</NEWS_ID><SUBJECT>x<b>y</b>z</SUBJECT></Table></NewDataSet>", 1, "xyz",
         ""},
        // Cut short in its second row: not even the first is taken.
        {head + "<Table><NEWS_ID>1</NEWS_ID></Table>\n<Table><NEWS_ID>2</NEWS", 0, "",
         u"应答不是完整的 XML（第 2 行第 23 列出错）"_qs},
        {"", 0, "", u"应答不是完整的 XML（第 1 行第 0 列出错）"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        writeBytes(path, c.xml);
        const NewsReply r = readNewsReply(path);
        EXPECT_EQ(r.rows.size(), c.rows);
        if (!r.rows.isEmpty()) {
            EXPECT_EQ(r.rows.last().Subject, c.subject);
        }
        EXPECT_EQ(r.error, c.error);
    }
    // A missing reply is no malformed one (its download says why it is missing).
    EXPECT_EQ(readNewsReply(news() + "missing.tmp").error, "");

    // A raised stop ends the reading at once, with nothing.
    writeBytes(path, head + "<Table><NEWS_ID>1</NEWS_ID></Table></NewDataSet>");
    const std::atomic_bool stop{true};
    const NewsReply stopped = readNewsReply(path, &stop);
    EXPECT_TRUE(stopped.rows.isEmpty());
    EXPECT_EQ(stopped.error, "");
}


// InfoCenter/News exchanged for a link to a folder of the desk's own account
// that holds items of the same names, planted once or swapped back and forth
// by another account while items are saved and deleted (删除消息): no item is
// written there and nothing there is deleted, over hundreds of tries.
TEST_F(NewsStoreTest, ANewsFolderExchangedForALinkSendsNoSaveOrDeletionOutside) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString away = home.path() + "/News";
    for (const QString& folder : {news(), away + "/"}) {
        QDir().mkpath(folder + "N1");
        writeBytes(folder + "N1/news.xml", newsXml("N1", "mine", "T"));
    }
    const QString swapped = dir.path() + "/InfoCenter/News.swap";
    ASSERT_TRUE(QFile::link(away, swapped));
    const auto before = testsupport::snapshot(home.path());
    const QString newsFolder = strNewsFolder();
    const auto saveAndDelete = [&](int i) {
        QList<NewsItem> rows(1);
        rows[0].NewsID = i % 2 ? "N1" : "N2";
        rows[0].Subject = QString::number(i);
        const bool saved = listSaveNewsFiles(newsFolder, rows).value(0);
        const int deleted = intDeleteNewsFolders(newsFolder, {"N1", "N2"});
        return saved || deleted > 0;
    };

    // Planted once: nothing goes through it.
    ASSERT_TRUE(QDir(news()).removeRecursively());
    ASSERT_TRUE(QFile::rename(swapped, dir.path() + "/InfoCenter/News"));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(saveAndDelete(i));
    EXPECT_TRUE(listStoredNews(newsFolder).isEmpty());
    EXPECT_EQ(testsupport::snapshot(home.path()), before);

    // Swapped back and forth meanwhile.
    ASSERT_TRUE(QFile::rename(dir.path() + "/InfoCenter/News", swapped));
    QDir().mkpath(news() + "N1");
    testsupport::NameSwapper swapper(dir.path() + "/InfoCenter/News", swapped);
    if (!swapper.supported()) GTEST_SKIP() << swapper.why().toStdString();
    int done = 0;
    // Tries while the other account swaps, and until one met the real folder.
    const testsupport::Meanwhile run = swapper.tryMeanwhile(
        300, [&](int i) { done += saveAndDelete(i) ? 1 : 0; }, [&] { return done > 0; });
    swapper.stop();
    EXPECT_TRUE(run.met) << run.said() << ", " << done << " done";
    EXPECT_EQ(testsupport::snapshot(home.path()), before);
}
