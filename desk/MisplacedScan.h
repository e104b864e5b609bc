#pragma once
// A code scanned into the field of the other kind: a reader's card into a
// copy field, a copy's bar code into the card field. Once the code was
// refused (no copy, or no card, bears it) the desk asks what it is, in one
// read, and says so by name instead of "no such copy" or "no such card".

#include <QString>

#include <optional>

namespace desk {

// Whether a reader's card bears `code`, as scanned or through the
// card-reading rule; nullopt when the read failed (its error pending).
std::optional<bool> blnIsReaderCard(const QString& code);
// Whether a copy bears `code` as its bar code; nullopt as above.
std::optional<bool> blnIsCopyCode(const QString& code);

// The words for each.
QString strCardNotCopy(const QString& code);
QString strCopyNotCard(const QString& code);

// The refusal of a code no copy bears: `noCopy` (a message code or text for
// intShowMsg), or the card's words when it is a reader's card; nullopt when
// the read failed (its error pending).
std::optional<QString> strNoCopyRefusal(const QString& code, const QString& noCopy);
// The refusal of a card no reader holds, the same way ("ELT101" else).
std::optional<QString> strNoCardRefusal(const QString& code);

} // namespace desk
