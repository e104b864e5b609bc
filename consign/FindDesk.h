#pragma once
// The find desk without its window: the scan of a copy taken from the shelf
// and its lending to the first fit requester, the found copies of the
// session, the batch hand-over, the pick list and the found list with their
// prints. The window (frmFind) gathers input, calls these routines and shows
// what they leave here.

#include "consign/DayLists.h"
#include "consign/basConsign.h"
#include "desk/FindLending.h"

#include <QDate>
#include <QVector>

namespace consign {

// The eleven boxes of a copy display.
struct CopyDisplay {
    QString bookName, propNo, barCode, location, state, callNo, author, publ, price, inDate, attach;
};
// Fills a copy display from a copy, the scanned code and the title,
// responsibility and publisher of the copy's record.
CopyDisplay copyDisplay(const desk::LendCopy& copy, const QString& scanned, const QStringList& texts);

// A found copy as the Find page's grid and the found list show it.
struct FoundRow {
    QString callNo, location, propNo, title, pickUp, certId, name, arriDate, keepEndDate, marcRecNo;
    QStringList cells() const {
        return {callNo, location, propNo, title, pickUp, certId, name, arriDate, keepEndDate};
    }
};

// A waiting request of the pick list.
struct ApplyRow {
    QString callNo, title, author, publisher, pickUp, certId, name, location, marcRecNo;
    int lendable = 0, inLibrary = 0;
};

} // namespace consign

// Rows of texts and numbers move in memory as bytes: a list of a million rows
// grows without copying them one by one.
Q_DECLARE_TYPEINFO(consign::FoundRow, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(consign::ApplyRow, Q_RELOCATABLE_TYPE);

namespace consign {

// What a list search was made with: its print carries the same.
struct ListSearch {
    QString begin, end, team, location;
    bool allLocations = true;
    int option = 0;
};

class FindDesk {
public:
    FindDesk();
    // The lists go a slice at a time (a window closing over a long list).
    ~FindDesk();
    FindDesk(const FindDesk&) = delete;
    FindDesk& operator=(const FindDesk&) = delete;
    // Every date of the lists' ranges to `today` (the window reads the server's date).
    void defaultDates(const QDate& today);

    // The attachment dialog of a lending (frmAttachment over the lending).
    std::function<void(desk::LendingWindow&)>& showAttachment() { return m_lending.showAttachment; }
    // The copy display as soon as a scan's copy is read, before any question
    // or message of its lending (the window shows it at once).
    std::function<void(const CopyDisplay&)> displayChanged;
    // The found grid shows the new first row of spdFind(): called once a
    // scanned copy is lent and listed, before any box about it.
    std::function<void()> foundListed;
    // The requester the lending in progress is for: "证件号 姓名".
    QString requester() const;

    // ---- choosers -------------------------------------------------------------
    Chooser cmbApplyTeam, cmbApplyTeamII, cmbApplyLocation, cmbFindTeam, cmbFindTeamII;
    // The four group choosers; then the location chooser of the chosen holding group.
    int subInitTeam();
    int subInitLocation(const QString& group);
    // A choice in the holding-group chooser lists its locations again.
    int cmbApplyTeamII_Click(int index);
    // Column "馆藏地" of the pick list shows while all locations are chosen.
    bool applyLocationShown() const { return cmbApplyLocation.onAll(); }

    // ---- Find page --------------------------------------------------------------
    // Enter in the scan box: the text trimmed and upper-cased (left in *text);
    // a blank scan stops there. 0 lent, -1 otherwise.
    int txtFindBook_Enter(QString* text);
    int subFindBook(const QString& code);
    void subClearBook() { m_display = CopyDisplay(); }
    const CopyDisplay& display() const { return m_display; }
    // The copies found since the desk opened, newest (highlighted) first.
    const QVector<FoundRow>& spdFind() const { return m_found; }

    // ---- hand-over ----------------------------------------------------------------
    // The rows still found ('1') of a grid become handed over ('2') in one
    // transaction; 0 done, -1 empty grid or failure.
    int subConnectFind() { return subConnect(m_found, true); }
    int subConnectFindList() { return subConnect(m_findList, false); }
    int subPrintFind();

    // ---- pick list ----------------------------------------------------------------
    // The lists are read a page at a time (DayLists.h); between two pages
    // this, when set, is told the rows read so far, and false stops the
    // search: the list stays as it was and the search answers 1.
    std::function<bool(int rowsRead)> listProgress;
    QDate dtpApplyBegin, dtpApplyEnd;
    // 0 listed; -1 failed (said; the list unchanged) or nothing found (the
    // list emptied, said); 1 stopped.
    int cmdApplySearch();
    int cmdApplyPrint();
    const DayListRows<ApplyRow>& spdApplyList() const { return m_applyList; }

    // ---- found list ---------------------------------------------------------------
    QDate dtpFindBegin, dtpFindEnd;
    int optType = 0; // 0 all, 1 handed over, 2 not yet handed over
    // As cmdApplySearch.
    int cmdFindSearch();
    int cmdFindPrint();
    const QVector<FoundRow>& spdFindList() const { return m_findList; }

private:
    int subConnect(const QVector<FoundRow>& rows, bool findPage);

    desk::Applicant m_requester; // of the lending in progress, or the last one tried
    desk::FindLending m_lending;
    CopyDisplay m_display;
    QString m_scanned;
    QStringList m_scannedTexts; // of the scanned copy's record, read with its queue
    QVector<FoundRow> m_found;
    DayListRows<ApplyRow> m_applyList;
    ListSearch m_applySearch;
    QVector<FoundRow> m_findList;
    ListSearch m_findSearch;
};

} // namespace consign
