/*
 * Reads a theme description XML into root attributes and per-window entries, then applies those
 * entries to the loaded windows by mapping a fixed set of property and method names onto Qt
 * widgets. Initialize or InitializeTrusted must run first, because they set ConfigFile and
 * ThemePath, which LoadTheme and themePicture rely on. Entries accumulate in entries_, and
 * ApplyTheme walks them, finding each form and control by object name and passing each parameter
 * through blnApplyParam. There strRefusedProperty filters out anything that would change behaviour
 * or content. All pictures share the pictures_ decoder, and refusals go to the log instead of
 * being raised.
 */
#include "extend/cTheme.h"

#include "common/basEnv.h"
#include "common/basFile.h"
#include "extend/basXml.h"
#include "shell/basForms.h"

#include "platform/ui/Units.h"

#include <QAbstractButton>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QWidget>

#include <utility>

namespace extend {

namespace {

// Only the first list element with this name is read; inside it, Property and Method children are
// kept in file order and anything else is skipped.
QList<ThemeParam> readList(const QDomElement& owner, const char* name) {
    QList<ThemeParam> out;
    const QList<QDomElement> lists = childElements(owner, name);
    if (lists.isEmpty()) return out;
    for (QDomNode n = lists.first().firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement()) continue;
        const QString kind = strLocalName(n);
        if (!blnSameText(kind, QStringLiteral("Property")) && !blnSameText(kind, QStringLiteral("Method")))
            continue;
        ThemeParam p;
        p.kind = blnSameText(kind, QStringLiteral("Property")) ? 1 : 2;
        // Name and Type keep the last element found, while every Value element is appended in
        // order, so a Method can carry several arguments.
        for (const QDomElement& e : childElements(n.toElement(), "Name"))
            p.name = e.text();
        for (const QDomElement& e : childElements(n.toElement(), "Type"))
            p.type = cTheme::intValueType(e.text());
        for (const QDomElement& e : childElements(n.toElement(), "Value"))
            p.values << e.text();
        out << p;
    }
    return out;
}

ThemeEntry readEntry(const QDomElement& e, const QString& form, const QString& control, int index) {
    // The control name stays empty and the index stays -1 for a FormTheme entry, which makes
    // ApplyTheme target the form itself.
    ThemeEntry t{form, control, index, {}, {}, {}};
    t.before = readList(e, "BeforeParam");
    t.apply = readList(e, "ApplyParam");
    t.after = readList(e, "AfterParam");
    return t;
}

// "True"/"False" as the old runtime reads them, or a number (not 0 is true).
std::optional<bool> toBool(const QString& text) {
    // Comparison ignores case, and any number counts: "2" gives true, "0.0" gives false, and "yes"
    // gives nullopt, which makes the caller reject the value.
    const QString t = text.trimmed();
    if (blnSameText(t, QStringLiteral("True"))) return true;
    if (blnSameText(t, QStringLiteral("False"))) return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<bool>(v != 0) : std::nullopt;
}

std::optional<double> toNumber(const QVariant& v) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

bool setColor(QWidget* w, const QVariant& v, bool background) {
    const std::optional<double> n = toNumber(v);
    if (!n) return false;
    // The number is truncated to long before conversion, so a text such as "255.9" gives the same
    // colour as "255".
    const QColor c = ui::units::colorFromNumber(long(*n));
    QPalette pal = w->palette();
    if (background) {
        pal.setColor(QPalette::Window, c);
        pal.setColor(QPalette::Base, c);
        pal.setColor(QPalette::Button, c);
        // Without auto-fill the widget would not paint the Window role, so a background colour
        // would not show.
        w->setAutoFillBackground(true);
    } else {
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::ButtonText, c);
    }
    w->setPalette(pal);
    return true;
}

bool setCaption(QWidget* w, const QString& text) {
    // Windows are checked first, so a top-level label gets a window title rather than label text;
    // any other widget type reports no effect.
    if (w->isWindow())
        w->setWindowTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else
        return false;
    return true;
}

bool setPicture(QWidget* w, const QPixmap& picture) {
    // Labels and buttons are checked before windows, so a top-level label shows the picture as its
    // pixmap, not as a window icon.
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setPixmap(picture);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setIcon(QIcon(picture));
    else if (w->isWindow())
        w->setWindowIcon(QIcon(picture));
    else
        return false;
    return true;
}

bool setFont(QWidget* w, const QString& name, const QVariant& v) {
    QFont f = w->font();
    // The caller's name list limits this function to five names, so the final else is reached only
    // for FontUnderline.
    if (blnSameText(name, QStringLiteral("FontName"))) {
        f.setFamily(v.toString());
    } else if (blnSameText(name, QStringLiteral("FontSize"))) {
        const std::optional<double> n = toNumber(v);
        // A size of zero or below is rejected rather than passed to setPointSizeF.
        if (!n || *n <= 0) return false;
        f.setPointSizeF(*n);
    } else {
        const std::optional<bool> b = toBool(v.toString());
        if (!b) return false;
        if (blnSameText(name, QStringLiteral("FontBold")))
            f.setBold(*b);
        else if (blnSameText(name, QStringLiteral("FontItalic")))
            f.setItalic(*b);
        else
            f.setUnderline(*b);
    }
    w->setFont(f);
    return true;
}

bool setGeometryPart(QWidget* w, const QString& name, const QVariant& v) {
    const std::optional<double> n = toNumber(v);
    if (!n) return false;
    // Values are twips converted to pixels; a negative Width or Height falls through to return
    // false and leaves the geometry unchanged.
    const int px = ui::units::twipsToPixels(int(*n));
    QRect g = w->geometry();
    if (blnSameText(name, QStringLiteral("Left")))
        g.moveLeft(px);
    else if (blnSameText(name, QStringLiteral("Top")))
        g.moveTop(px);
    else if (blnSameText(name, QStringLiteral("Width")) && px >= 0)
        g.setWidth(px);
    else if (blnSameText(name, QStringLiteral("Height")) && px >= 0)
        g.setHeight(px);
    else
        return false;
    w->setGeometry(g);
    return true;
}

// Properties a theme may set beyond the named ones: they change how a control
// looks, never what it does or what it shows of its content.
bool lookOnly(const QString& name) {
    static const QStringList names = {
        "toolTip",   "statusTip",     "whatsThis",          "placeholderText", "alignment",  "flat",
        "frame",     "frameShape",    "frameShadow",        "lineWidth",       "midLineWidth", "margin",
        "indent",    "wordWrap",      "scaledContents",     "autoFillBackground", "iconSize", "toolButtonStyle",
        "layoutDirection", "windowOpacity"};
    // Matching ignores case, so "TOOLTIP" is accepted as toolTip.
    return names.contains(name, Qt::CaseInsensitive);
}

// A writable property the widget's class declares, found without regard to case.
const QMetaProperty* declaredProperty(const QWidget* w, const QString& name, QMetaProperty* out) {
    // The first writable property whose name matches without regard to case is copied into out,
    // and out is returned as the found flag.
    const QMetaObject* mo = w->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (blnSameText(QLatin1String(p.name()), name) && p.isWritable()) {
            *out = p;
            return out;
        }
    }
    return nullptr;
}

bool setDeclared(QWidget* w, const QString& name, const QVariant& v) {
    // Only look-only names get this far; any other declared property is never written here.
    if (!lookOnly(name)) return false;
    const QMetaObject* mo = w->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (blnSameText(QLatin1String(p.name()), name) && p.isWritable()) {
            QVariant value = v;
            // Bool properties go through toBool so that "True" or "1" works; other types are
            // written from the value as given.
            if (p.metaType().id() == QMetaType::Bool) {
                const std::optional<bool> b = toBool(v.toString());
                if (!b) return false;
                value = *b;
            }
            return p.write(w, value);
        }
    }
    return false;
}

bool setProperty(QWidget* w, const QString& name, const QVariant& v) {
    if (blnSameText(name, QStringLiteral("BackColor")) || blnSameText(name, QStringLiteral("ForeColor")))
        return setColor(w, v, blnSameText(name, QStringLiteral("BackColor")));
    if (blnSameText(name, QStringLiteral("Caption"))) return setCaption(w, v.toString());
    if (blnSameText(name, QStringLiteral("Picture")))
        return v.typeId() == QMetaType::QPixmap && setPicture(w, v.value<QPixmap>());
    static const QStringList fontNames = {"FontName", "FontSize", "FontBold", "FontItalic", "FontUnderline"};
    if (fontNames.contains(name, Qt::CaseInsensitive)) return setFont(w, name, v);
    if (blnSameText(name, QStringLiteral("Visible"))) {
        const std::optional<bool> b = toBool(v.toString());
        if (!b) return false;
        w->setVisible(*b);
        return true;
    }
    static const QStringList geometry = {"Left", "Top", "Width", "Height"};
    // A name matching none of the branches falls to setDeclared, which writes only look-only
    // properties.
    if (geometry.contains(name, Qt::CaseInsensitive)) return setGeometryPart(w, name, v);
    return setDeclared(w, name, v);
}

bool callMethod(QWidget* w, const QString& name, const QStringList& args) {
    if (blnSameText(name, QStringLiteral("Refresh")) && args.isEmpty()) {
        w->update();
        return true;
    }
    if (blnSameText(name, QStringLiteral("SetFocus")) && args.isEmpty()) {
        w->setFocus();
        return true;
    }
    if (blnSameText(name, QStringLiteral("ZOrder")) && args.size() <= 1) {
        // No argument or "0" raises the widget; any other single argument lowers it.
        if (args.isEmpty() || args.first().trimmed() == QLatin1String("0"))
            w->raise();
        else
            w->lower();
        return true;
    }
    if (blnSameText(name, QStringLiteral("Move")) && !args.isEmpty()) {
        static const char* const parts[] = {"Left", "Top", "Width", "Height"};
        bool ok = true;
        // The call comes before "&& ok" so every part is applied even after an earlier one fails;
        // blnApplyParam passes at most three values, which keeps i inside parts.
        for (int i = 0; i < args.size(); ++i)
            ok = setGeometryPart(w, QLatin1String(parts[i]), args.at(i)) && ok;
        return ok;
    }
    return false;
}

QWidget* findForm(const QString& name) {
    // The first loaded form whose object name matches without regard to case wins; a form not
    // loaded yields null and its entry is skipped.
    for (QWidget* f : shell::loadedForms())
        if (blnSameText(f->objectName(), name)) return f;
    return nullptr;
}

QWidget* findControl(QWidget* form, const QString& name, int index) {
    // An array element is looked up by suffix: name "cmdOk" with index 2 becomes "cmdOk_2", while
    // index -1 uses the bare name.
    const QString wanted = index < 0 ? name : name + u'_' + QString::number(index);
    for (QWidget* c : form->findChildren<QWidget*>())
        if (blnSameText(c->objectName(), wanted)) return c;
    return nullptr;
}

} // namespace

QString cTheme::strRefusedProperty(const QWidget* target, const QString& name) {
    // Checks run in order: behaviour names are refused, Caption is refused on a line edit because
    // there it would be the content, the named and look-only properties pass, and any other
    // writable property the widget declares is refused.
    static const QStringList behaviour = {"Enabled",   "Locked",      "PasswordChar", "MaxLength",  "TabStop",
                                          "TabIndex",  "Text",        "EchoMode",     "ReadOnly",   "InputMask",
                                          "Validator", "WindowFlags", "WindowModality", "Modal"};
    if (behaviour.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("它改变控件的行为或内容");
    if (blnSameText(name, QStringLiteral("Caption")) && qobject_cast<const QLineEdit*>(target))
        return QStringLiteral("它会改写文本框的内容");
    static const QStringList named = {"BackColor", "ForeColor", "Caption",  "Picture",    "FontName",
                                      "FontSize",  "FontBold",  "FontItalic", "FontUnderline", "Visible",
                                      "Left",      "Top",       "Width",    "Height"};
    if (named.contains(name, Qt::CaseInsensitive) || lookOnly(name)) return {};
    QMetaProperty p;
    // A name the widget does not declare returns "" here; setProperty then reports no effect
    // instead of logging a refusal.
    if (declaredProperty(target, name, &p)) return QStringLiteral("它改变控件的行为或内容");
    return {};
}

int cTheme::intValueType(const QString& word) {
    // The position in this list gives the type number, matching ThemeValueType: "Long" gives 3 and
    // an unknown word gives tvtNone.
    static const char* const words[] = {"CBool",   "Integer",  "Long",     "String",   "Double",
                                        "Picture", "RGBColor", "StrColor", "LongColor"};
    for (int i = 0; i < 9; ++i)
        if (blnSameText(word, QLatin1String(words[i]))) return i + 1;
    return tvtNone;
}

long cTheme::lngRGBColor(const QString& text) {
    const QStringList parts = text.split(u',');
    // Extra parts after the third are ignored; "255,0,0" gives 255, and "0,128,0" gives 128*256 =
    // 32768.
    if (parts.size() < 3) return 0;
    long rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int v = parts.at(i).trimmed().toInt(&ok);
        if (!ok || v < 0 || v > 255) return 0;
        rgb[i] = v;
    }
    return rgb[0] + 256 * rgb[1] + 65536 * rgb[2];
}

long cTheme::lngStrColor(const QString& text) {
    bool ok = false;
    // The first two characters are skipped and the rest is read as hexadecimal: "0x00FF00" gives
    // 65280, and "0xFFFFFFFF" wraps through qint32 to -1.
    const qlonglong v = text.mid(2).trimmed().toLongLong(&ok, 16);
    return ok && v >= 0 && v <= 0xFFFFFFFFLL ? long(qint32(quint32(v))) : 0;
}

QString cTheme::strDescriptionID(const QString& strConfigFile) {
    QDomDocument doc;
    if (!blnLoadXml(strConfigFile, &doc)) return {};
    return strAttribute(doc.documentElement(), "id");
}

bool cTheme::Initialize(const QString& strConfigFile) {
    const QString file = QString(strConfigFile).replace(u'\\', u'/');
    QDomDocument doc;
    // A path that is not a regular file is rejected before any XML parsing.
    if (!QFileInfo(file).isFile() || !blnLoadXml(file, &doc)) return false;
    return initializeFrom(file, doc);
}

bool cTheme::InitializeTrusted(const QString& strConfigFile, QString* why) {
    const QString file = QString(strConfigFile).replace(u'\\', u'/');
    QDomDocument doc;
    if (!QFileInfo(file).isFile() || !loadTrusted(file, &doc, why)) return false;
    if (!initializeFrom(file, doc)) return false;
    // The entries are read from the document already judged and parsed, so LoadListedTheme does
    // not need to load the file again.
    listed_.emplace();
    listedRead_ = readEntries(doc, &*listed_);
    return true;
}

QStringList cTheme::namedPictures(const QString& strConfigFile, const QDomDocument& doc) {
    const QDomElement root = doc.documentElement();
    const QString folder = strFolderOfPath(QString(strConfigFile).replace(u'\\', u'/'));
    QStringList out;
    // Nothing is listed without an id, matching initializeFrom, which stops before reading any
    // picture; the order icon then pic is the order initializeFrom reads them.
    if (root.isNull() || strAttribute(root, "id").isEmpty()) return out;
    for (const char* attribute : {"icon", "pic"})
        if (const QString name = strAttribute(root, attribute); !name.isEmpty())
            out << strResolvePath(folder, name);
    return out;
}

bool cTheme::loadTrusted(const QString& file, QDomDocument* doc, QString* why) {
    QString reason;
    if (blnLoadTrustedXml(file, doc, &reason)) return true;
    // The log is written only when there is a reason, but why is set even when the reason is
    // empty.
    if (!reason.isEmpty())
        LIB_WriteLogKeepingError(
            QStringLiteral("界面主题"),
            QStringLiteral("界面主题 %1 没有使用：%2").arg(strFolderOfPath(file), reason));
    if (why) *why = reason;
    return false;
}

bool cTheme::initializeFrom(const QString& file, const QDomDocument& doc) {
    const QDomElement root = doc.documentElement();
    // The id, file and folder are stored before the empty-id check, so they stay set even when
    // false is returned.
    m_ID = strAttribute(root, "id");
    ConfigFile = file;
    ThemePath = strFolderOfPath(file);
    if (m_ID.isEmpty()) return false;
    Name = strAttribute(root, "name");
    Description = strAttribute(root, "description");
    Version = strAttribute(root, "version");
    const auto preview = [this](const QString& name) {
        if (name.isEmpty()) return QImage();
        const QString path = strResolvePath(ThemePath, name);
        const QImage picture = pictures_.file(path).toImage();
        // Only the last failing picture's reason is kept, so a failing pic overwrites a failing
        // icon's reason.
        if (picture.isNull())
            pictureRefusal_ = QStringLiteral("%1：%2").arg(name, pictures_.why(ui::PictureDecoder::fileKey(path)));
        return picture;
    };
    const QString icon = strAttribute(root, "icon");
    const QString pic = strAttribute(root, "pic");
    DemoIcon = preview(icon);
    DemoPic = preview(pic);
    UpgradeURL = strAttribute(root, "url");
    // A named preview that does not decode fails the whole initialisation; a missing attribute
    // does not.
    return (icon.isEmpty() || !DemoIcon.isNull()) && (pic.isEmpty() || !DemoPic.isNull());
}

bool cTheme::LoadTheme() {
    QDomDocument doc;
    // An untrusted file adds no entries but still returns true; loadTrusted has already logged
    // why.
    if (!loadTrusted(ConfigFile, &doc)) return true;
    return readEntries(doc, &entries_);
}

bool cTheme::LoadListedTheme() {
    if (!listed_) return LoadTheme();
    // std::exchange empties listed_, so a second call goes through LoadTheme and judges the file
    // again.
    entries_ << *std::exchange(listed_, std::nullopt);
    return listedRead_;
}

bool cTheme::readEntries(const QDomDocument& doc, QList<ThemeEntry>* entries) {
    for (const QDomElement& form : childElements(doc.documentElement(), "Form")) {
        const QString formName = strAttribute(form, "id");
        if (formName.isEmpty()) continue;
        for (QDomNode n = form.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (!n.isElement()) continue;
            const QDomElement e = n.toElement();
            // A FormTheme with no children yields no entry; a matching element that has children
            // targets the form itself.
            if (blnSameText(strLocalName(e), QStringLiteral("FormTheme")) && e.hasChildNodes()) {
                *entries << readEntry(e, formName, {}, -1);
                continue;
            }
            if (!blnSameText(strLocalName(e), QStringLiteral("Controls"))) continue;
            for (const QDomElement& c : childElements(e, "Control")) {
                const QString indexText = strAttribute(c, "index");
                bool ok = true;
                const int index = indexText.isEmpty() ? -1 : indexText.trimmed().toInt(&ok);
                // An index that is not a number, or lies outside -32768..32767, stops the whole
                // read and returns false; entries appended before it stay in the list.
                if (!ok || index < -32768 || index > 32767) return false;
                const QString id = strAttribute(c, "id");
                if (!id.isEmpty() && c.hasChildNodes()) *entries << readEntry(c, formName, id, index);
            }
        }
    }
    return true;
}

bool cTheme::blnApplyParam(QWidget* target, const ThemeParam& param) const {
    // More than three values is rejected for properties and methods alike.
    if (param.values.size() > 3) return false;
    // Methods skip the refusal check, because callMethod knows only four harmless names.
    if (param.kind == 2) return callMethod(target, param.name, param.values);
    const QString refused = strRefusedProperty(target, param.name);
    if (!refused.isEmpty()) {
        const QWidget* form = target->window();
        // A control is named as form.control in the log line; a form, or a widget that is its own
        // window, gets just its own name.
        const QString where = form && form != target ? form->objectName() + u'.' + target->objectName()
                                                     : target->objectName();
        LIB_WriteLogKeepingError(
            QStringLiteral("界面主题"),
            QStringLiteral("界面主题 [%1] 设置 %2 的属性 %3 被拒绝：%4（主题只改变窗口的外观）")
                .arg(m_ID, where, param.name, refused));
        return false;
    }
    // Only a single value can be assigned: no widget property takes index arguments.
    if (param.type == tvtNone || param.values.size() != 1) return false;
    QVariant value = param.values.first();
    if (param.type == tvtPicture) {
        // A Picture value is resolved and decoded into a pixmap; a refused picture means the
        // property has no effect.
        const QPixmap picture = themePicture(param.values.first());
        if (picture.isNull()) return false;
        value = picture;
    } else if (param.type == tvtRGBColor) {
        // Both colour forms become the same numeric colour that setColor reads; other types pass
        // their text, and setProperty parses it.
        value = qlonglong(lngRGBColor(param.values.first()));
    } else if (param.type == tvtStrColor) {
        value = qlonglong(lngStrColor(param.values.first()));
    }
    return setProperty(target, param.name, value);
}

QPixmap cTheme::themePicture(const QString& value) const {
    const QString name = QString(value).replace(u'\\', u'/');
    // A full path is used as it is; a relative one resolves against ThemePath.
    const QString path = blnIsFullPath(name) ? name : strResolvePath(ThemePath, name);
    bool first = false;
    const QPixmap picture = pictures_.file(path, &first);
    // first is set only on the decoder's first attempt at this path, so a picture used many times
    // is logged once.
    if (picture.isNull() && first)
        LIB_WriteLogKeepingError(QStringLiteral("界面主题"),
                                 QStringLiteral("界面主题 [%1] 的图片 %2 不能显示：%3")
                                     .arg(m_ID, path, pictures_.why(ui::PictureDecoder::fileKey(path))));
    return picture;
}

bool cTheme::ApplyTheme() {
    for (const ThemeEntry& e : entries_) {
        QWidget* form = findForm(e.formName);
        if (!form) continue;
        QWidget* target = e.controlName.isEmpty() ? form : findControl(form, e.controlName, e.controlIndex);
        if (!target) continue;
        // For each entry, the before, apply and after lists run in that order; parameter results
        // are ignored, and true is always returned.
        for (const QList<ThemeParam>* list : {&e.before, &e.apply, &e.after})
            for (const ThemeParam& p : *list)
                blnApplyParam(target, p);
    }
    return true;
}

} // namespace extend
