// What a theme at the bounds of a description costs, and what one far beyond
// them costs before it is refused: the install's read of a description
// (cTheme::Initialize), the start's load (cTheme::LoadTheme: judged, read
// and its entries listed) and its application to a window of many controls
// (cTheme::ApplyTheme); then the refusal of a description of 200,000
// controls. Times and the process's peak memory (VmHWM) after each step.
//
//   cmake --build <build dir> --target theme_bounds
//   <build dir>/bench/theme_bounds [controls on the window] [runs]

#include "PeakMemory.h"

#include "common/basEnv.h"
#include "extend/basXml.h"
#include "extend/cTheme.h"
#include "shell/basForms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A control's entry of four colour and font properties: 18 elements.
QByteArray controlEntry(int i) {
    QByteArray e = "<Control id=\"c" + QByteArray::number(i) + "\"><ApplyParam>";
    for (const char* name : {"BackColor", "ForeColor"})
        e += QByteArray("<Property><Name>") + name + "</Name><Type>RGBColor</Type><Value>10,20,30</Value></Property>";
    e += "<Property><Name>FontBold</Name><Type>CBool</Type><Value>True</Value></Property>";
    e += "<Property><Name>Caption</Name><Type>String</Type><Value>标签</Value></Property>";
    return e + "</ApplyParam></Control>\n";
}

QByteArray themeOf(int controls) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<theme id=\"Bench\" name=\"bench\">\n"
                     "<Form id=\"frmBench\"><Controls>\n";
    for (int i = 0; i < controls; ++i)
        xml += controlEntry(i);
    return xml + "</Controls></Form></theme>\n";
}

QString write(const QString& folder, const QByteArray& xml) {
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/theme.xml"));
    f.open(QIODevice::WriteOnly);
    f.write(xml);
    return f.fileName();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int onWindow = argc > 1 ? std::atoi(argv[1]) : 500;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/theme-bounds-XXXXXX"));
    g_strPath[0] = dir.path() + QStringLiteral("/");
    g_strPath[4] = g_strPath[0] + QStringLiteral("LOG/");
    QDir().mkpath(g_strPath[4]);

    QWidget form;
    form.setObjectName(QStringLiteral("frmBench"));
    for (int i = 0; i < onWindow; ++i)
        (new QLabel(QStringLiteral("x"), &form))->setObjectName(QStringLiteral("c%1").arg(i));
    shell::subRegisterForm(&form);

    const QString atBound = write(dir.path() + QStringLiteral("/themes/qnui.qorlan.lt4.bound.1"),
                                  themeOf(extend::kMaxThemeControls));
    std::printf("theme at the bounds: %d controls, %lld bytes; window of %d controls\n", extend::kMaxThemeControls,
                qint64(QFileInfo(atBound).size()), onWindow);
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        extend::cTheme installRead;
        const bool read = installRead.Initialize(atBound);
        const qint64 installMs = t.restart();
        extend::cTheme theme;
        theme.InitializeTrusted(atBound);
        theme.LoadTheme();
        const qint64 loadMs = t.restart();
        theme.ApplyTheme();
        const qint64 applyMs = t.elapsed();
        std::printf("run %d: install read %lld ms (%s), load %lld ms (%lld entries), apply %lld ms, peak %ld kB\n", r + 1,
                    installMs, read ? "read" : "refused", loadMs, qint64(theme.entries().size()), applyMs, benchmem::peakKb());
    }

    const QString beyond =
        write(dir.path() + QStringLiteral("/themes/qnui.qorlan.lt4.beyond.1"), themeOf(200000));
    QElapsedTimer t;
    t.start();
    extend::cTheme refused;
    const bool read = refused.Initialize(beyond);
    std::printf("200,000 controls (%lld bytes): %s in %lld ms, peak %ld kB\n", qint64(QFileInfo(beyond).size()),
                read ? "read" : "refused", t.elapsed(), benchmem::peakKb());
    return 0;
}
