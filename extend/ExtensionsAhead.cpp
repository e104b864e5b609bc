#include "extend/ExtensionsAhead.h"

#include "common/FileTrust.h"
#include "common/basFile.h"
#include "extend/basXml.h"
#include "extend/cAddin.h"
#include "extend/cAddinsCollection.h"
#include "extend/cTheme.h"
#include "extend/cThemesCollection.h"
#include "platform/text/BoundedXml.h"
#include "platform/ui/PictureDecoder.h"

#include <QDomDocument>

namespace extend {

namespace {

// A folder as the collections hold it.
QString folderAsHeld(const QString& folder) {
    return strFixBackslash(QString(folder).replace(u'\\', u'/'), false);
}

} // namespace

ExtensionsAhead::ExtensionsAhead(const QString& addinsFolder, const QString& addinFile,
                                 const QString& themesFolder, int module, const QString& themeFile) {
    // Named as the collections name them when they read them.
    for (const auto& found : cAddinsCollection::descriptions(folderAsHeld(addinsFolder), addinFile))
        addins_ << QString(found.second).replace(u'\\', u'/');
    for (const QString& file : cThemesCollection::descriptions(folderAsHeld(themesFolder), module, themeFile))
        themes_ << QString(file).replace(u'\\', u'/');
    if (!addins_.isEmpty() || !themes_.isEmpty())
        descriptions_.emplace(addins_ + themes_, descriptionBounds().maxBytes);
}

void ExtensionsAhead::readNamed() {
    if (named_ || !descriptions_) return;
    named_ = true;
    // What each description names, once it is in (a description refused,
    // or that does not parse, names nothing; after a server silent past its
    // bound nothing more is waited for here).
    QStringList pictures, libraries;
    bool silent = false;
    const auto named = [&](const QString& file, auto&& then) {
        if (silent) return;
        QDomDocument doc;
        if (blnParseDescription(descriptions_->bytes(file, &silent), &doc)) then(doc);
    };
    for (const QString& file : addins_)
        named(file, [&](const QDomDocument& doc) { cAddin::namedFiles(file, doc, &pictures, &libraries); });
    if (!libraries.isEmpty()) libraries_.emplace(libraries, kMaxLibraryBytes, true);
    for (const QString& file : themes_)
        named(file, [&](const QDomDocument& doc) { pictures << cTheme::namedPictures(file, doc); });
    if (!pictures.isEmpty()) pictures_.emplace(pictures, ui::PictureDecoder::kMaxFileBytes);
}

} // namespace extend
