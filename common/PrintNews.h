#pragma once
// What becomes of a print after its window was let go (print::JobNews,
// platform/print/JobNews.h: a job that waits, one that ended without
// printing, one that prints nothing for long, and one of those that printed
// after all), said to the worker as it comes and written to the daily log.
//
// It is said in a note of its own, "打印" (frmPrintNews), at the bottom right
// of the screen over the other windows: it never takes the focus nor the
// keys, so a box the worker types or scans into keeps them and no Enter of
// a scan answers it. The note lists each job once with its latest news (a
// job said waiting and later printed shows that it printed), the newest
// last, and stays until the worker closes it (关闭, a click: it takes no
// keys); news that come later bring it back.
//
//   subWatchPrintNews();   // at every print to a queue: the news are said from then on

#include <QString>

void subWatchPrintNews();
// What the note says now ("" when it is not shown).
QString strPrintNewsShown();
