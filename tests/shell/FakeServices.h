/*
 * Implements the shell's service interfaces with structs that record each call as a short text, so
 * a test can compare the sequence the shell produced. The desk, manage and reader structs keep
 * their own `calls` list. The add-in structs write into one log list reached by pointer.
 * FakeExtend ties the add-in and theme parts together: createAddins hands each new FakeAddins a
 * pointer to FakeExtend's own `log`, and createThemes builds one FakeTheme per entry of
 * `themeIds`. FakeExtend keeps ownership of those themes while the returned collection only points
 * at them. Every provides() answers true, so the shell finds each window it asks about available.
 */
#pragma once
// Recording stand-ins for the windows of later subsystems.

#include "shell/ShellServices.h"

#include <QStringList>

struct FakeDesk : shell::ConsignDeskService {
    bool provides() const override { return true; }
    // The key follows the "desk:" prefix, so showDesk(area, "K1") records "desk:K1"; the area
    // pointer is not recorded.
    void showDesk(QMdiArea*, const QString& key) override { calls << QStringLiteral("desk:") + key; }
    QString strRetRedr() const override { return retRedr; }
    QStringList calls;
    QString retRedr;
};

struct FakeManage : shell::ConsignManageService {
    bool provides(Window) const override { return true; }
    void showFind(QMdiArea*, const QString& key) override { calls << QStringLiteral("find:") + key; }
    void showReturnManage(QMdiArea*, const QString& key) override { calls << QStringLiteral("return:") + key; }
    void showApplyManage(QMdiArea*) override { calls << QStringLiteral("applyManage"); }
    void showFindManage(QMdiArea*) override { calls << QStringLiteral("findManage"); }
    void showEmailOption(QWidget*) override { calls << QStringLiteral("emailOption"); }
    QStringList calls;
};

struct FakeReader : shell::ReaderService {
    bool provides(Window) const override { return true; }
    void showRedrInfo(QWidget*, const QString& id, const QString& barcode) override
    {
        // Both values go into one text, so id "7" with barcode "B1" records "redrInfo:7:B1"; an
        // empty barcode leaves a trailing colon.
        calls << QStringLiteral("redrInfo:%1:%2").arg(id, barcode);
    }
    void showBarReadRule(QWidget*) override { calls << QStringLiteral("barReadRule"); }
    QStringList calls;
};

struct FakeTheme : shell::Theme {
    explicit FakeTheme(QString id) : id_(std::move(id)) {}
    QString ID() const override { return id_; }
    // The counters let a test check how many times each theme was loaded and applied; both calls
    // always report success.
    bool LoadTheme() override { ++loads; return true; }
    bool ApplyTheme() override { ++applies; return true; }
    QString id_;
    int loads = 0;
    int applies = 0;
};

struct FakeThemes : shell::ThemesCollection {
    int count() const override { return int(themes.size()); }
    shell::Theme* theme(const QString& id) const override
    {
        // Linear search by ID: with duplicate ids the first theme in the list wins, and an unknown
        // id gives nullptr.
        for (FakeTheme* t : themes)
            if (t->ID() == id)
                return t;
        return nullptr;
    }
    // QList::value returns nullptr for an index outside the list, so a bad index yields no theme
    // rather than a crash.
    shell::Theme* themeAt(int i) const override { return themes.value(i); }
    QList<FakeTheme*> themes;
};

struct FakeAssembly : shell::AddinAssembly {
    explicit FakeAssembly(QStringList* log) : log_(log) {}
    void Release() override { *log_ << QStringLiteral("release"); }
    bool UnRegisteLibrary() override { *log_ << QStringLiteral("unregister"); return true; }
    QStringList* log_;
};

// One add-in, marked for removal, with one library.
struct FakeAddin : shell::Addin {
    explicit FakeAddin(QStringList* log) : assembly(log) {}
    QList<shell::AddinShortCut> AddinInitProcess() const override { return {}; }
    // The list holds a pointer to this add-in's own member, so it stays valid only while the
    // add-in lives; const_cast is needed because the method is const.
    QList<shell::AddinAssembly*> Assemblys() const override { return {const_cast<FakeAssembly*>(&assembly)}; }
    int Status() const override { return status; }
    void setStatus(int s) override { status = s; }
    QString AddinPath() const override { return {}; }
    QString AddinID() const override { return {}; }
    FakeAssembly assembly;
    int status = 2;
};

struct FakeAddins : shell::AddinsCollection {
    explicit FakeAddins(QStringList* log) : log_(log), addin_(log) {}
    // Only the last path segment is logged, so "/a/b/addins" records "load:addins"; a folder
    // ending in '/' records "load:".
    void LoadAddins(const QString& folder) override { *log_ << QStringLiteral("load:") + folder.section('/', -1); }
    // Once removeAddin has run, count drops from 1 to 0, so a loop over count no longer sees the
    // add-in.
    int count() const override { return removed_ ? 0 : 1; }
    shell::Addin* addin(int) const override { return const_cast<FakeAddin*>(&addin_); }
    // Any index removes the single add-in; the comma operator sets the flag first and then logs.
    void removeAddin(int) override { removed_ = true, *log_ << QStringLiteral("removed"); }
    // Logs the path and leaves the output list untouched, so the caller always receives no
    // extensions.
    void GetExtensByPath(const QString& path, QList<shell::Extension*>&) const override
    {
        *log_ << QStringLiteral("extensions:") + path;
    }
    QStringList* log_;
    FakeAddin addin_;
    bool removed_ = false;
};

struct FakeExtend : shell::ExtendService {
    bool provides(Window) const override { return true; }
    // Each call builds a new collection that writes into this object's `log`, so the order of
    // entries spans every collection created.
    std::unique_ptr<shell::AddinsCollection> createAddins() override { return std::make_unique<FakeAddins>(&log); }
    std::unique_ptr<shell::ThemesCollection> createThemes() override
    {
        auto t = std::make_unique<FakeThemes>();
        for (const QString& id : themeIds) {
            // FakeExtend owns each theme (its destructor deletes them) and the returned collection
            // only points at them, so that collection must not outlive this object; a second call
            // appends a second set.
            themes << new FakeTheme(id);
            t->themes << themes.last();
        }
        return t;
    }
    ~FakeExtend() override { qDeleteAll(themes); }
    QStringList themeIds;
    QList<FakeTheme*> themes;
    QStringList log;
};
