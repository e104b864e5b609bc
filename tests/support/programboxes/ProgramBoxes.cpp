// Loaded into the program under test (LD_PRELOAD): every message box the
// program shows is written to the file named by PROGRAM_BOXES_RECORD, one
// JSON object per line (its title, its text, and the bytes of the files of
// the folder PROGRAM_BOXES_LOG as they stood when the box showed, base64),
// then answered with its default button. A test runs the program itself to
// its end this way and reads what it said and when.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// The files of the log folder, each name with its bytes.
QJsonObject logFiles() {
    QJsonObject files;
    const QString folder = qEnvironmentVariable("PROGRAM_BOXES_LOG");
    if (folder.isEmpty()) return files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) files.insert(name, QString::fromLatin1(f.readAll().toBase64()));
    }
    return files;
}

void record(const QMessageBox* box) {
    QFile out(qEnvironmentVariable("PROGRAM_BOXES_RECORD"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QJsonObject line{{"title", box->windowTitle()}, {"text", box->text()}, {"log", logFiles()}};
    out.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

class BoxAnswerer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = event->type() == QEvent::Show ? qobject_cast<QMessageBox*>(watched) : nullptr;
        if (box && !answering_.contains(box)) {
            answering_ << box;
            record(box);
            QPointer<QMessageBox> shown(box);
            QTimer::singleShot(0, box, [this, shown] {
                if (!shown) return;
                answering_.removeAll(shown);
                if (QAbstractButton* button = shown->defaultButton()) button->click();
                else shown->accept();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QPointer<QMessageBox>> answering_;
};

void install() {
    if (qEnvironmentVariableIsEmpty("PROGRAM_BOXES_RECORD")) return;
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new BoxAnswerer(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
