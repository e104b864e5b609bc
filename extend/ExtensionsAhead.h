#pragma once
// The files a loading of the add-ins and the themes reads, read side by side
// ahead of it, in two waves instead of one file after another: every
// description (each judged as FileTrust.h says, TrustedReadAhead), and then
// what these name: the add-ins' libraries (judged likewise; one loaded
// already is not read) and the pictures of the add-ins and of the themes'
// previews (text::ReadAhead). Each is taken by the step that reads it
// (blnLoadTrustedXml, pLoadTrustedLibrary, PictureDecoder::file), with the
// outcome that step would have had reading it then: the same refusals and
// words in the day's log. The names are found as cAddinsCollection::LoadAddins
// and cThemesCollection::LoadThemes find them; what they do not take is
// waited for at the end of the object's life.

#include "common/TrustedReadAhead.h"
#include "platform/text/ReadAhead.h"
#include "shell/ShellServices.h"

#include <optional>

namespace extend {

class ExtensionsAhead : public shell::FilesAhead {
public:
    // Begins reading the descriptions of the add-ins of `addinsFolder`
    // (`addinFile`) and of the themes of the module `module` in
    // `themesFolder` (`themeFile`).
    ExtensionsAhead(const QString& addinsFolder, const QString& addinFile, const QString& themesFolder,
                    int module, const QString& themeFile);
    // The second wave: waits until the descriptions are read and begins
    // reading what they name (once).
    void readNamed() override;

private:
    QStringList addins_, themes_; // the descriptions, as named when read
    bool named_ = false;
    // Ended in the reverse order: each takes its files while it lives.
    std::optional<TrustedReadAhead> descriptions_;
    std::optional<TrustedReadAhead> libraries_;
    std::optional<text::ReadAhead> pictures_;
};

} // namespace extend
