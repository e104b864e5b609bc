/*
 * Sets up the fine-slip window with one fixed slip: the slip sources return a set library name and
 * server date, g_varPrtData holds a single row, and the form's fields are set before Form_Load
 * runs.
 */
#pragma once
// The slip window loaded with one overdue-fine slip of a made-up reader.

#include "report/ReportArray.h"
#include "report/SlipText.h"
#include "report/frmPrtABF.h"

inline frmPrtABF* loadOneFineSlip() {
    // Fixed lambdas in place of the real sources keep the slip's texts the same on every run.
    report::slipSources().library = [] { return QStringLiteral("测试图书馆"); };
    report::slipSources().serverDate = [] { return QStringLiteral("2024-05-06"); };
    g_varPrtData.clear();
    g_varPrtData.resize(1, 16);
    g_varPrtData.setRow(1, {QString(), "P01", "B", "书", "2024-01-01", "2024-03-01", "5天", "0.50", "总馆",
                            "2024-02-25", "明细", "0.50", "张三", "88000002", "BILL1", "WK01", "ExceedFine"});
    frmPrtABF* f = frmPrtABF::form();
    f->m_iAddOrder = 1;
    f->m_Cols = 1;
    f->m_strApp = QStringLiteral("超期罚款单");
    f->resize(1000, 700);
    f->Form_Load();
    return f;
}
