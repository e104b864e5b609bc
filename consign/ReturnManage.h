#pragma once
// The return management without its window: the home group accepts its
// returned copies by bar code, lists the copies to send home and the
// acceptance state of the copies coming home, and prints them. The window
// (frmReturnManage) gathers input, calls these routines and shows what they
// leave here.

#include "consign/DayLists.h"
#include "consign/FindDesk.h"

namespace consign {

// A row of the acceptance grid and of the two lists.
struct HomeRow {
    QString callNo, propNo, title, author, publisher, location, marcRecNo;
};

} // namespace consign

Q_DECLARE_TYPEINFO(consign::HomeRow, Q_RELOCATABLE_TYPE);

namespace consign {

class ReturnManage {
public:
    ReturnManage() = default;
    // The lists go a slice at a time (a window closing over a long list).
    ~ReturnManage();
    ReturnManage(const ReturnManage&) = delete;
    ReturnManage& operator=(const ReturnManage&) = delete;
    // Every date of the pages' ranges to `today` (the window reads the server's date).
    void defaultDates(const QDate& today);

    // ---- choosers -------------------------------------------------------------
    Chooser cmbReturnTeam, cmbReturnLocation, cmbCheckTeam, cmbCheckLocation;
    // Both group choosers, the return page's locations of its first group and
    // the check page's locations of the desk's group.
    int subInitTeam();
    int cmbReturnTeam_Click(int index);
    int subInitReturnLocation();
    int subInitCheckLocation();
    // Column "馆藏地" of a list shows while all locations are chosen.
    bool returnLocationShown() const { return cmbReturnLocation.onAll(); }
    bool checkLocationShown() const { return cmbCheckLocation.onAll(); }

    // ---- Check page ---------------------------------------------------------------
    QDate dtpBegin, dtpEnd;
    // Enter in the bar code box (text trimmed, upper-cased); a blank scan stops.
    int txtCheckBook_Enter(QString* text);
    // Accepts one copy home: 0 accepted, -1 otherwise (its message shown).
    int subCheckBook(const QString& barCode);
    void subClearBook() { m_display = CopyDisplay(); }
    const CopyDisplay& display() const { return m_display; }
    // The copy display as soon as a scan's copy is read, before any message
    // about its acceptance (the window shows it at once).
    std::function<void(const CopyDisplay&)> displayChanged;
    // The copies accepted since the window opened, newest first.
    const QVector<HomeRow>& spdCheck() const { return m_checked; }
    // The accepted ('5') or not yet accepted ('4') copies of the desk's group.
    int cmdCheck_Click() { return subPrintChecked(QStringLiteral("5")); }
    int cmdUnCheck_Click() { return subPrintChecked(QStringLiteral("4")); }

    // ---- ReturnList page ------------------------------------------------------------
    // The lists and the Check page's prints are read a page at a time
    // (DayLists.h); between two pages this, when set, is told the rows read
    // so far, and false stops the reading: the list stays as it was, nothing
    // is printed, and the search or print answers 1.
    std::function<bool(int rowsRead)> listProgress;
    QDate dtpReturnBegin, dtpReturnEnd;
    // 0 listed; -1 failed (said; the list unchanged) or nothing found (the
    // list emptied, said); 1 stopped.
    int cmdReturnSearch();
    int cmdReturnPrint();
    const DayListRows<HomeRow>& spdReturnList() const { return m_returnList; }

    // ---- CheckList page ---------------------------------------------------------------
    QDate dtpCheckBegin, dtpCheckEnd;
    int optType = 0; // 0 all, 1 accepted, 2 not yet accepted
    int cmdCheckSearch();
    int cmdCheckPrint();
    const DayListRows<HomeRow>& spdCheckList() const { return m_checkList; }

private:
    int subPrintChecked(const QString& flag);
    int search(const DayListQuery& list, bool allLocations, DayListRows<HomeRow>& rows, const QString& none);
    int print(const DayListRows<HomeRow>& rows, const ListSearch& s, const QString& title,
              const QString& teamLabel, const QString& none);

    CopyDisplay m_display;
    QVector<HomeRow> m_checked;
    DayListRows<HomeRow> m_returnList, m_checkList;
    ListSearch m_returnSearch, m_checkSearch;
};

} // namespace consign
