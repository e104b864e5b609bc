/*
 * Fills the shared report array and its row and column counts: a title row first, then `records`
 * generated data rows whose values repeat with the row number.
 */
#pragma once
// A report as the request list hands it to the report window: `records` rows
// of ten columns (Chinese and ASCII texts) in the report array.

#include "report/ReportArray.h"

#include <QString>

namespace reportfill {

constexpr int kColumns = 10;

inline void fillReport(int records) {
    const char16_t* titles[kColumns] = {u"索书号", u"题名", u"责任者", u"出版社",   u"委托馆藏地",
                                        u"证件号", u"姓名", u"馆藏地", u"可借数量", u"在馆数量"};
    g_varPrtData.resize(records, kColumns);
    // Titles go into row 0 at columns 1 to 10, so column 0 of the title row is left unwritten.
    for (int c = 0; c < kColumns; ++c)
        g_varPrtData.setCell(0, c + 1, QString::fromUtf16(titles[c]));
    // Data rows run from 1 to `records`. For r = 7 the row reads 100007, TP7.7/W7, 88000007 in
    // column 6, 2 in column 9 and 1 in column 10.
    for (int r = 1; r <= records; ++r) {
        g_varPrtData.setCell(r, 0, QString::number(100000 + r));
        g_varPrtData.setCell(r, 1, QStringLiteral("TP%1.%2/W%3").arg(r % 400).arg(r % 17).arg(r % 90));
        g_varPrtData.setCell(r, 2, QStringLiteral("计算机网络与数据库系统原理第%1版").arg(r % 9 + 1));
        g_varPrtData.setCell(r, 3, QStringLiteral("作者%1").arg(r % 300));
        g_varPrtData.setCell(r, 4, QStringLiteral("高等教育出版社"));
        g_varPrtData.setCell(r, 5, QStringLiteral("总馆流通部"));
        g_varPrtData.setCell(r, 6, QStringLiteral("88%1").arg(r, 6, 10, QChar(u'0')));
        g_varPrtData.setCell(r, 7, QStringLiteral("读者%1").arg(r));
        g_varPrtData.setCell(r, 8, QStringLiteral("分馆二楼"));
        g_varPrtData.setCell(r, 9, QString::number(r % 5));
        g_varPrtData.setCell(r, 10, QString::number(r % 3));
    }
    // Both counts leave out the title row and column 0.
    g_lngPrtRows = records;
    g_lngPrtCols = kColumns;
}

} // namespace reportfill
