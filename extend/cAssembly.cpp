/*
 * Wraps one add-in entry: either an object created from a registered type library and driven by
 * method name through its call table, or an external program started with arguments.
 * LoadAssemblyLibrary must succeed before CallProcessByName does anything, and the object then
 * stays in object_ until Release, which the destructor also calls. RunExecute resolves the program
 * path, requires it to lie under OwnFolder and to pass openTrusted, then starts the judged file
 * through its folder. Failures reach the user either as a dialog or as a RunError that is reported
 * or thrown.
 */
#include "extend/cAssembly.h"

#include "common/basEnv.h"
#include "common/basFile.h"
#include "common/FileTrust.h"
#include "extend/RunError.h"
#include "extend/mRegisterTypeLib.h"

#include "platform/sys/Process.h"
#include "platform/ui/DialogService.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace extend {

namespace {

// A beeping error box with only an OK button, used for failures that are shown rather than raised.
void showError(const QString& text) {
    ui::BoxRequest box;
    box.icon = ui::BoxIcon::Error;
    box.buttons = ui::BoxButtons::Ok;
    box.title = QStringLiteral("错误提示");
    box.text = text;
    box.beep = true;
    ui::DialogService::current().showBox(box);
}

} // namespace

cAssembly::~cAssembly() {
    Release();
}

bool cAssembly::LoadAssemblyLibrary(const TypeLibInfo& lib) {
    // A running object is never found: every object is created here.
    object_ = objCreateObject(ClassName, &lib);
    if (object_) return true;
    // Registering the library (true here, false in UnRegisteLibrary) and retrying once covers a
    // library not yet registered; a second failure falls through to the message.
    if (blnRegisterTypeLib(lib, true)) {
        object_ = objCreateObject(ClassName, &lib);
        if (object_) return true;
    }
    showError(QStringLiteral("装载") + ClassName + QStringLiteral("对象失败！"));
    return false;
}

bool cAssembly::UnRegisteLibrary() {
    return blnRegisterTypeLib(AssemblyFile, false);
}

void cAssembly::Release() {
    if (!object_) return;
    AddinObject* o = object_;
    // object_ is cleared before release runs, so a repeated Release, or the destructor after an
    // explicit one, never releases the same object twice.
    object_ = nullptr;
    if (o->calls && o->calls->release) o->calls->release(o);
}

void cAssembly::CallProcessByName(const QString& ProcName, const QList<QVariant>& Argv) {
    if (!object_ || !object_->calls || !object_->calls->invoke) return;
    // Position 0 is skipped, so n counts the real arguments; an empty Argv gives -1, which sizes
    // both vectors to zero and is passed as 0.
    const int n = int(Argv.size()) - 1;
    if (n > 5) return;
    // texts owns the UTF-8 bytes that each text AddinValue points into, keeping them alive until
    // invoke returns.
    std::vector<QByteArray> texts(std::max(n, 0));
    std::vector<AddinValue> values(std::max(n, 0));
    for (int i = 0; i < n; ++i) {
        const QVariant& v = Argv.at(i + 1);
        AddinValue& a = values[i];
        a = AddinValue{ADDIN_VALUE_EMPTY, nullptr, 0};
        if (!v.isValid() || v.isNull()) continue;
        // Only Int and LongLong travel as numbers; every other valid value, a double or bool
        // included, travels as its string form.
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            a.kind = ADDIN_VALUE_INT64;
            a.number = v.toLongLong();
        } else {
            texts[i] = v.toString().toUtf8();
            a.kind = ADDIN_VALUE_TEXT;
            a.text = texts[i].constData();
        }
    }
    char error[512] = {0};
    const QByteArray method = ProcName.toUtf8();
    const int rc = object_->calls->invoke(object_, method.constData(), n < 0 ? 0 : n, values.data(), error,
                                          sizeof error);
    if (rc == 0) return;
    // The last byte is forced to zero in case the add-in filled the whole buffer.
    error[sizeof error - 1] = 0;
    QString text = QString::fromUtf8(error);
    // Without a message from the add-in, one is built from rc: the missing-method text for
    // ADDIN_ERROR_NO_SUCH_METHOD, otherwise a text naming the method and the number.
    if (text.isEmpty())
        text = rc == ADDIN_ERROR_NO_SUCH_METHOD
                   ? QStringLiteral("对象不支持该属性或方法：") + ProcName
                   : QStringLiteral("插件方法 %1 出错（错误号 %2）").arg(ProcName).arg(rc);
    reportRunError(RunError(rc, text, ClassName));
}

QString cAssembly::strProgramFile() const {
    const QString name = QString(ProgName).replace(u'\\', u'/');
    // Backslashes become slashes first; a relative name such as tools/x resolves against
    // g_strPath[0], while a full path or an empty name is returned as it stands.
    if (name.isEmpty() || blnIsFullPath(name)) return name;
    return strResolvePath(g_strPath[0], name);
}

void cAssembly::RunExecute(const QList<QVariant>& Argv) {
    const QString program = strProgramFile();
    if (!QFileInfo(program).isFile())
        throw RunError(kErrFileNotFound, QStringLiteral("文件未找到：") + ProgName, ProgName);
    // Comparing cleaned paths with a trailing slash keeps a sibling folder such as /p/own2 from
    // passing as lying inside /p/own.
    const QString own = OwnFolder.isEmpty() ? QString() : QDir::cleanPath(OwnFolder);
    if (!own.isEmpty() && !QDir::cleanPath(program).startsWith(own + u'/'))
        throw RunError(kErrPermissionDenied,
                       QStringLiteral("程序 %1 没有启动：它不在插件自己的文件夹 %2 中").arg(ProgName, own), ProgName);
    // What starts is the file judged, by way of its folder judged.
    const TrustedFile file = openTrusted(program);
    // Either a refusal reason or a non-empty strReplaced text stops the start.
    const QString why = file.ok() ? file.strReplaced() : file.why();
    if (!why.isEmpty())
        throw RunError(kErrPermissionDenied, QStringLiteral("程序 %1 没有启动：%2").arg(ProgName, why), ProgName);
    QStringList arguments;
    const int n = int(Argv.size()) - 1;
    // Every argument but the last gets a trailing comma: Argv {x, "a", 5} gives "a," and "5".
    for (int i = 1; i <= n; ++i)
        arguments << Argv.at(i).toString() + (i < n ? QStringLiteral(",") : QString());
    QStringList environment;
    for (auto it = ProgEnvironment.cbegin(); it != ProgEnvironment.cend(); ++it)
        environment << it.key() + u'=' + it.value();
    // The judged folder's path and descriptor go with the program, so the start is tied to the
    // file openTrusted checked; false is passed for the last argument.
    if (!sys::startProgram(file.folderPath(), file.folderDescriptor(), program, arguments, environment, false)
             .started)
        showError(QStringLiteral("外部调用执行失败！"));
}

} // namespace extend
