// The note of a print's news without its window: the jobs it lists, and what
// a key pressed at it does.

#include "common/PrintNews.h"
#include "platform/print/JobNews.h"

#include <QKeySequence>

#include <gtest/gtest.h>

namespace {

print::JobNews news(const char* server, int id, const QString& text) {
    print::JobNews n;
    n.server = QString::fromLatin1(server);
    n.id = id;
    n.text = text;
    return n;
}

// Each job once with its latest news, newest last: job 7 said waiting and
// later printed shows that it printed; the same number on another server is
// another job; past the most listed the oldest go.
TEST(PrintNewsList, EachJobOnceWithItsLatestNewsNewestLast) {
    printnews::JobList jobs;
    jobs.add(news("a", 7, QStringLiteral("7 等待")));
    jobs.add(news("b", 7, QStringLiteral("b 7 等待")));
    jobs.add(news("a", 8, QStringLiteral("8 没有打印")));
    jobs.add(news("a", 7, QStringLiteral("7 已经打印")));
    EXPECT_EQ(jobs.text(), QStringLiteral("b 7 等待\n\n8 没有打印\n\n7 已经打印"));

    for (int id = 100; id < 100 + printnews::kJobsListed; ++id)
        jobs.add(news("a", id, QString::number(id)));
    const QStringList listed = jobs.text().split(QStringLiteral("\n\n"));
    ASSERT_EQ(listed.size(), printnews::kJobsListed);
    EXPECT_EQ(listed.first(), QStringLiteral("100"));
    EXPECT_EQ(listed.last(), QString::number(99 + printnews::kJobsListed));
}

// Called forward, the note closes on Esc, Enter or Space, lets the worker go
// back with Tab, and hands a typed key (a scan's) on to where the focus was;
// a key that reaches it uncalled is never its own.
TEST(PrintNewsKeys, WhatAKeyAtTheNoteDoes) {
    using printnews::NoteKey;
    const struct {
        bool called;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        NoteKey does;
    } cases[] = {
        {true, Qt::Key_Escape, Qt::NoModifier, "\x1b", NoteKey::Close},
        {true, Qt::Key_Return, Qt::NoModifier, "\r", NoteKey::Close},
        {true, Qt::Key_Enter, Qt::KeypadModifier, "\r", NoteKey::Close},
        {true, Qt::Key_Space, Qt::NoModifier, " ", NoteKey::Close},
        {true, Qt::Key_Tab, Qt::NoModifier, "\t", NoteKey::GoBack},
        {true, Qt::Key_Backtab, Qt::ShiftModifier, "", NoteKey::GoBack},
        {true, Qt::Key_B, Qt::ShiftModifier, "B", NoteKey::PassOn},
        {true, Qt::Key_5, Qt::KeypadModifier, "5", NoteKey::PassOn},
        {true, Qt::Key_W, Qt::AltModifier, "w", NoteKey::Own},
        {true, Qt::Key_C, Qt::ControlModifier, "\x03", NoteKey::Own},
        {true, Qt::Key_F4, Qt::AltModifier, "", NoteKey::Own},
        {true, Qt::Key_Down, Qt::NoModifier, "", NoteKey::Own},
        {false, Qt::Key_Return, Qt::NoModifier, "\r", NoteKey::PassOn},
        {false, Qt::Key_Escape, Qt::NoModifier, "\x1b", NoteKey::PassOn},
        {false, Qt::Key_Space, Qt::NoModifier, " ", NoteKey::PassOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.called << " "
                     << QKeySequence(QKeyCombination(c.mods, Qt::Key(c.key))).toString().toStdString());
        EXPECT_EQ(printnews::keyAtNote(c.called, c.key, c.mods, QString::fromLatin1(c.text)), c.does);
    }
}

} // namespace
