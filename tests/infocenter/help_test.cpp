// The help window and the feedback window offscreen.
#include "NewsFixture.h"

#include "infocenter/frmFeedbackManager.h"
#include "infocenter/frmHelp.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Units.h"
#include "platform/ui/UrlOpener.h"
#include "tests/support/LocalPrintServer.h"
#include "tests/support/PdfText.h"
#include "tests/support/SilentPrintServer.h"

#include <QPrinter>
#include <QTextBrowser>
#include <QTreeWidget>

using testsupport::writeBytes;

namespace {

// Uses ProgramFolder's temporary program folder. module() is the LT4 help folder inside it, and
// each book is a subfolder there with its own help_toc.xml.
class HelpTest : public newstest::ProgramFolder {
protected:
    QString module() const { return dir.path() + "/help/qnhelp.qorlan.lt4/"; }
    // The table of contents is written as given, so a book may deliberately hold XML that does not
    // parse.
    void book(const QString& name, const QString& toc) {
        QDir().mkpath(module() + name);
        writeBytes(module() + name + "/help_toc.xml", toc.toUtf8());
    }
    // Overwrites setting.ini with a single [Server] key each time, so a second call drops the key
    // set before.
    void configure(const QString& key, const QString& url) {
        writeBytes(setting(), QStringLiteral("[Server]\r\n%1=%2\r\n").arg(key, url).toUtf8());
    }
    // The tree as text: "title[child,child[...]]".
    static QString outline(QTreeWidgetItem* n) {
        // A chapter "A" holding pages p1 and p2 inside book "B", followed by page p3, gives
        // "B[A[p1,p2],p3]"; a leaf shows its bare title.
        QString s = n->text(0);
        if (n->childCount() == 0) return s;
        QStringList kids;
        for (int i = 0; i < n->childCount(); ++i)
            kids << outline(n->child(i));
        return s + "[" + kids.join(",") + "]";
    }
    // Top-level books are joined with single spaces, in tree order.
    QString tree(frmHelp& f) const {
        QStringList books;
        for (int i = 0; i < f.tvHelp->topLevelItemCount(); ++i)
            books << outline(f.tvHelp->topLevelItem(i));
        return books.join(" ");
    }
    // Tests read shown, lastText and opened from these two to see what the windows said and which
    // URLs they opened.
    ui::ScriptedDialogService dialogs;
    ui::RecordingUrlOpener opener;
};

// Module IDs match regardless of case ("LT4", "Bm", "sys"), and an unknown one such as "lt5" gets
// only the base caption. A module help folder must have the full three-part name ending exactly in
// the module id, so a ".old" suffix, another module or a missing middle part fails.
TEST_F(HelpTest, CaptionsAndModuleFolders) {
    EXPECT_EQ(frmHelp::strHelpTitle("LT4"), u"翰澜帮助【流通委托】"_qs);
    EXPECT_EQ(frmHelp::strHelpTitle("Bm"), u"翰澜帮助【编目】"_qs);
    EXPECT_EQ(frmHelp::strHelpTitle("sys"), u"翰澜帮助【系统管理】"_qs);
    EXPECT_EQ(frmHelp::strHelpTitle("lt5"), u"翰澜帮助"_qs);
    EXPECT_TRUE(frmHelp::blnIsModuleHelpFolder("QNHELP.Qorlan.LT4", "lt4"));
    EXPECT_FALSE(frmHelp::blnIsModuleHelpFolder("qnhelp.qorlan.lt4.old", "lt4"));
    EXPECT_FALSE(frmHelp::blnIsModuleHelpFolder("qnhelp.qorlan.lt3", "lt4"));
    EXPECT_FALSE(frmHelp::blnIsModuleHelpFolder("qnhelp.lt4", "lt4"));
}

TEST_F(HelpTest, DepthSequences) {
    // In the fourth case, the TOPIC3 after TOPIC1 'C' hangs under 'B', because the parent kept for
    // depth 2 is still set. An entry whose href is written "HREF" still becomes a node, but with
    // no page.
    const struct {
        const char* entries;
        const char* tree;
        bool ok;
    } cases[] = {
        // chapter, page, page, then a page directly under the book
        {"<TOPIC1 name='A'/><TOPIC2 name='p1' href='1.htm'/><TOPIC2 name='p2' href='2.htm'/>"
         "<TOPIC1 name='p3' href='3.htm'/>",
         "B[A[p1,p2],p3]", true},
        // a page followed by a deeper entry: it has no parent
        {"<TOPIC1 name='p1' href='1.htm'/><TOPIC2 name='x' href='x.htm'/><TOPIC1 name='after'/>", "B[p1]",
         false},
        // a jump from 1 to 3
        {"<TOPIC1 name='A'/><TOPIC3 name='p' href='p.htm'/>", "B[A]", false},
        // parent keys are not cleared when the depth falls back
        {"<TOPIC1 name='A'/><TOPIC2 name='B'/><TOPIC1 name='C'/><TOPIC3 name='p' href='p.htm'/>",
         "B[A[B[p]],C]", true},
        // comments are no entries; "HREF" makes no page
        {"<!-- note --><TOPIC1 name='p' href='p.htm'/><!-- x --><TOPIC1 name='H' HREF='h.htm'/>", "B[p,H]",
         true},
        // a name without depth digits
        {"<TOPIC1 name='p' href='p.htm'/><TOPICx name='bad'/>", "B[p]", false},
    };
    // A fresh window per case and cleared dialogs make the tree and the dialog count this case's
    // alone. Each failing case shows exactly one dialog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        frmHelp f;
        dialogs.clear();
        writeBytes(news() + "toc.xml", QStringLiteral("<toc title='B'>%1</toc>").arg(c.entries).toUtf8());
        // A false result keeps the entries read before the bad one: case two keeps "B[p1]" and
        // drops both "x" and "after".
        EXPECT_EQ(f.blnLoadHelpToc(news() + "toc.xml", "/books/b"), c.ok);
        EXPECT_EQ(tree(f), c.tree);
        EXPECT_EQ(dialogs.shown.size(), c.ok ? 0 : 1);
    }
    // A page's tag is the base path joined with its href, "/books/b" + "sub/p.htm", and the book
    // node carries the "List" image.
    frmHelp f;
    writeBytes(news() + "toc.xml", "<toc title='B'><TOPIC1 name='p' href='sub/p.htm'/></toc>");
    ASSERT_TRUE(f.blnLoadHelpToc(news() + "toc.xml", "/books/b"));
    EXPECT_EQ(f.tvHelp->topLevelItem(0)->child(0)->data(0, frmHelp::TagRole).toString(),
              "/books/b/sub/p.htm");
    EXPECT_EQ(f.tvHelp->topLevelItem(0)->data(0, frmHelp::ImageRole).toString(), "List");
}

TEST_F(HelpTest, TheWindowOnAModulesBooks) {
    book("a",
         "<toc title='使用说明'><TOPIC1 name='入门' href='p1.htm'/><TOPIC1 name='二' href='p2.htm'/></toc>");
    writeBytes(module() + "a/p1.htm",
               u"<html><body><p>第一页</p><a href='p2.htm'>下一页</a></body></html>"_qs.toUtf8());
    writeBytes(module() + "a/p2.htm", u"<html><body><p>第二页</p></body></html>"_qs.toUtf8());
    // Book b repeats book a's title, so it is left out of the tree and one dialog names that
    // title.
    book("b", "<toc title='使用说明'><TOPIC1 name='dup' href='d.htm'/></toc>"); // same title
    // Book c's truncated XML is passed over without a dialog, since the count stays at 1.
    book("c", "<toc title='坏的'><TOPIC1");                                     // not XML: skipped
    book("d", "<toc title='其他'><TOPIC1 name='ch'/><TOPIC2 name='p' href='x.htm'/></toc>");
    // A folder whose name only begins with the module folder's name is never read.
    QDir().mkpath(dir.path() + "/help/qnhelp.qorlan.lt4.old/z");

    frmHelp f;
    // The upper-case id "LT4" still finds the lower-case module folder.
    f.m_strModuleID = "LT4";
    f.Form_Load();
    f.show();
    EXPECT_EQ(f.windowTitle(), u"翰澜帮助【流通委托】"_qs);
    EXPECT_EQ(tree(f), u"使用说明[入门,二] 其他[ch[p]]"_qs);
    ASSERT_EQ(dialogs.shown.size(), 1); // the repeated title
    EXPECT_TRUE(dialogs.lastText().contains(u"使用说明"_qs));
    // With no HelpUrl configured, the browser stays empty until a page is clicked.
    EXPECT_TRUE(f.wbHelp->toPlainText().isEmpty()); // no help server configured

    // Pages, and Prev / Next by the browser's history.
    EXPECT_FALSE(f.tbStandard->isItemEnabled("Prev"));
    f.tvHelp_NodeClick(f.tvHelp->topLevelItem(0)->child(0));
    EXPECT_TRUE(f.wbHelp->toPlainText().contains(u"第一页"_qs));
    // A book node has no page, so clicking it leaves the current page showing.
    f.tvHelp_NodeClick(f.tvHelp->topLevelItem(0)); // a book: nothing
    EXPECT_TRUE(f.wbHelp->toPlainText().contains(u"第一页"_qs));
    // The relative link in p1.htm loads p2.htm from the same folder and enables Prev.
    emit f.wbHelp->anchorClicked(QUrl("p2.htm"));
    EXPECT_TRUE(f.wbHelp->toPlainText().contains(u"第二页"_qs));
    EXPECT_TRUE(f.tbStandard->isItemEnabled("Prev"));
    f.tbStandard->clickItem("Prev");
    EXPECT_TRUE(f.wbHelp->toPlainText().contains(u"第一页"_qs));
    EXPECT_TRUE(f.tbStandard->isItemEnabled("Next"));
    f.tbStandard->clickItem("Next");
    EXPECT_TRUE(f.wbHelp->toPlainText().contains(u"第二页"_qs));
    // A local file outside the help folder is not shown; the page stays where it was.
    emit f.wbHelp->anchorClicked(QUrl::fromLocalFile(dir.path() + "/InfoCenter/setting.ini")); // outside help
    EXPECT_TRUE(f.wbHelp->toPlainText().contains(u"第二页"_qs));

    // Printing the page.
    QPrinter printer(QPrinter::HighResolution);
    // PDF output lets pdfPages read back the printed text, which is the page now showing, p2.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + "/page.pdf");
    f.subPrintPage(&printer);
    const QStringList pages = testsupport::pdfPages(dir.path() + "/page.pdf");
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages[0].contains(u"第二页"_qs));
    // A link another account planted at the file's name is refused, never
    // written through.
    writeBytes(dir.path() + "/mine.pdf", "the worker's own file");
    // planted.pdf is a symbolic link to mine.pdf. Printing to it must report the path as a link
    // and leave mine.pdf's bytes unchanged.
    ASSERT_TRUE(QFile::link(dir.path() + "/mine.pdf", dir.path() + "/planted.pdf"));
    printer.setOutputFileName(dir.path() + "/planted.pdf");
    dialogs.clear();
    f.subPrintPage(&printer);
    EXPECT_TRUE(dialogs.lastText().contains(dir.path() + "/planted.pdf") && dialogs.lastText().contains(u"是一个链接"_qs))
        << dialogs.lastText().toStdString();
    EXPECT_EQ(testsupport::readBytes(dir.path() + "/mine.pdf"), "the worker's own file");

    // Expanding changes the image.
    f.tvHelp->expandItem(f.node(u"T"
                                u"TOPIC1"
                                u"ch"_qs));
    EXPECT_EQ(f.node(u"TTOPIC1ch"_qs)->data(0, frmHelp::ImageRole).toString(), "ListOpen");
}

TEST_F(HelpTest, ContentsPaneSplitterAndWidth) {
    book("a", "<toc title='t'><TOPIC1 name='p' href='p.htm'/></toc>");
    frmHelp f;
    f.m_strModuleID = "lt4";
    f.Form_Load();
    f.show();
    // The contents pane starts 2460 wide, with Cata checked.
    EXPECT_EQ(f.contentsWidth(), 2460);
    EXPECT_TRUE(f.tbStandard->isItemChecked("Cata"));

    // Unchecking Cata hides the tree, sets the width to 0 and changes the button's description.
    f.tbStandard->clickItem("Cata"); // released: hidden
    EXPECT_FALSE(f.tvHelp->isVisible());
    EXPECT_EQ(f.contentsWidth(), 0);
    // Both sides are divided by 15 in integers, so any browseLeft from 30 to 44 passes.
    EXPECT_EQ(f.browseLeft() / 15, 30 / 15);
    EXPECT_EQ(f.tbStandard->item("Cata")->description(), u"显示目录"_qs);
    f.tbStandard->clickItem("Cata");
    EXPECT_TRUE(f.tvHelp->isVisible());
    // Shown again, the pane is 2500 wide, not the 2460 it started at.
    EXPECT_EQ(f.contentsWidth(), 2500);
    EXPECT_EQ(f.tbStandard->item("Cata")->description(), u"隐藏目录"_qs);
    // imgClose unchecks Cata and hides picHead; Cata is clicked again so the splitter checks below
    // have a visible pane.
    f.imgClose_Click();
    EXPECT_FALSE(f.tbStandard->isItemChecked("Cata"));
    EXPECT_FALSE(f.picHead->isVisible());
    f.tbStandard->clickItem("Cata");

    // The window width in twips, the unit barLeft uses.
    const int windowWidth = ui::units::pixelsToTwips(f.width());
    f.imgSplitter_MouseDown();
    EXPECT_TRUE(f.m_blnSplitterDrag);
    // Dragging holds barLeft at least 500 from the left edge and at least 500 from the right one.
    f.imgSplitter_MouseMove(-5000);
    EXPECT_EQ(f.barLeft(), 500);
    f.imgSplitter_MouseMove(100000);
    EXPECT_EQ(f.barLeft(), windowWidth - 500);
    f.imgSplitter_MouseUp();
    EXPECT_FALSE(f.m_blnSplitterDrag);
    // On release the contents width is set to backWidth minus 1500.
    EXPECT_EQ(f.contentsWidth(), f.backWidth() - 1500);

    f.resize(10, f.height());
    // Asked for 10 pixels, the form keeps at least 3000 twips, less 15 for rounding.
    EXPECT_GE(ui::units::pixelsToTwips(f.width()), 3000 - 15);
}

TEST_F(HelpTest, NoHelpAndARemoteStartPage) {
    // With no local books, the start page comes from HelpUrl with "index.php" appended, after one
    // notice dialog.
    configure("HelpUrl", "http://help.example.org/lt4/");
    frmHelp f;
    f.m_strModuleID = "lt4";
    f.Form_Load();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.lastText(), u"没有找到相关帮助文档！"_qs);
    EXPECT_EQ(dialogs.shown[0].title, u"提示"_qs);
    EXPECT_TRUE(f.wbHelp->toHtml().contains("http://help.example.org/lt4/index.php"));
    // An http link goes to the desktop URL opener, not to the embedded browser.
    emit f.wbHelp->anchorClicked(QUrl("http://help.example.org/lt4/index.php"));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].toString(), "http://help.example.org/lt4/index.php");
}

// To a printer queue the page goes as a PDF the program hands over itself;
// what the queue made of it is said.
TEST_F(HelpTest, PrintingToAPrinterQueue) {
    if (testsupport::LocalPrintServer::builtWithout())
        GTEST_SKIP() << "built without the print system's client library";
    testsupport::LocalPrintServer server;
    ASSERT_TRUE(server.notRunning().isEmpty()) << server.notRunning().toStdString();
    frmHelp f;
    f.m_strModuleID = "lt4";
    f.Form_Load();
    f.wbHelp->setHtml("<p>The page to print</p>");
    // "take" accepts jobs and "refuse" rejects them. A rejection is reported with the queue's
    // name, while an accepted job gets no dialog and reaches the server as one page named after
    // the window.
    for (const QString queue : {"take", "refuse"}) {
        SCOPED_TRACE(queue.toStdString());
        dialogs.clear();
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue);
        f.subPrintPage(&printer);
        if (queue == "refuse") {
            EXPECT_TRUE(dialogs.lastText().startsWith(u"打印失败：打印机“refuse”没有接受打印任务："_qs))
                << dialogs.lastText().toStdString();
            continue;
        }
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
        // An id of 0 means no job arrived, so the server's log is printed.
        const int id = server.newestJob(queue).value("job-id").toInt();
        ASSERT_GT(id, 0) << server.log().toStdString();
        // Named by the window.
        EXPECT_EQ(server.newestJob(queue).value("job-name"), f.windowTitle());
        const QStringList pages = testsupport::pdfPages(server.document(id));
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(pages[0].contains("The page to print")) << pages[0].toStdString();
    }
}

// A print server that takes the connection and never answers: 打印 says so
// within the program's bound, in the day's log too, and opens no print dialog.
TEST_F(HelpTest, PrintingWhileThePrintServerDoesNotAnswer) {
    testsupport::SilentPrintServer silent;
    ASSERT_TRUE(silent.notListening().isEmpty()) << silent.notListening().toStdString();
    // takeOver fails when the print client library is not built in, and the test then skips.
    if (!silent.takeOver()) GTEST_SKIP() << "built without the print system's client library";
    frmHelp f;
    f.m_strModuleID = "lt4";
    f.Form_Load();
    dialogs.clear();
    int opened = 0;
    // Counts every dialog the service would run; a count of 0 shows that no print dialog was
    // opened.
    dialogs.dialogHandler = [&](QDialog*) {
        ++opened;
        return 0;
    };
    f.subPrintPage();
    ASSERT_EQ(dialogs.shown.size(), 1);
    const QString said = dialogs.lastText();
    EXPECT_TRUE(said.startsWith(u"打印失败：打印服务器没有回答（"_qs + silent.path() + u"，"_qs)) << said.toStdString();
    // mid(5) drops the five characters of the "打印失败：" prefix; the log must hold the rest of the
    // message.
    EXPECT_TRUE(dailyLog().contains(said.mid(5))) << dailyLog().toStdString();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(silent.asked());
}

// Where the print server has no printer set up, 打印 says so (the print
// dialog answered as it opens), in the day's log too.
TEST_F(HelpTest, PrintingWithNoPrinterSetUp) {
    if (testsupport::LocalPrintServer::builtWithout())
        GTEST_SKIP() << "built without the print system's client library";
    testsupport::LocalPrintServer none(testsupport::LocalPrintServer::Queues::None);
    ASSERT_TRUE(none.notRunning().isEmpty()) << none.notRunning().toStdString();
    frmHelp f;
    f.m_strModuleID = "lt4";
    f.Form_Load();
    dialogs.clear();
    // Returning 1 accepts the print dialog as soon as it opens.
    dialogs.dialogHandler = [](QDialog*) { return 1; };
    f.subPrintPage();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.lastText(), u"打印失败：没有设置打印机。"_qs);
    EXPECT_TRUE(dailyLog().contains(u"没有设置打印机"_qs)) << dailyLog().toStdString();
}

TEST_F(HelpTest, FeedbackPagesOpenInTheDesktopsBrowser) {
    frmFeedbackManager f;
    EXPECT_EQ(f.windowTitle(), u"反馈信息管理"_qs);
    // Without FeedbackUrl, Send shows one dialog and opens nothing.
    f.tbToolbar->clickItem("Send"); // no server configured
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(opener.opened.isEmpty());

    // Send opens ReportFeedback.aspx and View opens FeedbackList.aspx, both below the base URL
    // with the fixed query mode=1&uid=SYS&uname=SYS. "Other" opens nothing, so two URLs in all.
    configure("FeedbackUrl", "https://fb.example.org/");
    f.tbToolbar->clickItem("Send");
    f.tbToolbar->clickItem("View");
    f.tbToolbar_ButtonClick("Other");
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0].toString(),
              "https://fb.example.org/Pelmarin/ReportFeedback.aspx?mode=1&uid=SYS&uname=SYS");
    EXPECT_EQ(opener.opened[1].toString(),
              "https://fb.example.org/Pelmarin/FeedbackList.aspx?mode=1&uid=SYS&uname=SYS");
    EXPECT_TRUE(f.wbBrowse->toPlainText().contains("FeedbackList.aspx"));

    // A javascript: URL makes View show a second dialog and open nothing.
    configure("FeedbackUrl", "javascript:alert(1)");
    f.tbToolbar->clickItem("View");
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(dialogs.shown.size(), 2);
}

} // namespace
