/*
 * Tells apart a refused scan by asking the database whether the code belongs to the other kind: a
 * reader's card, or a copy's bar code. Each check runs one query through anyRow. The refusal
 * builders turn the answer into a message prefixed with "E", the caller's own refusal, or nullopt
 * when the query failed.
 */
#include "desk/MisplacedScan.h"

#include "common/basDBBatch.h"
#include "common/basLTFunc.h"
#include "platform/oradb/SqlText.h"

namespace desk {

namespace {

// Runs one prepared statement in its own batch and reports whether it returned any row. A nonzero
// run result counts as failure, so the caller gets nullopt rather than false.
std::optional<bool> anyRow(const QString& name, const QString& sql, const QList<QVariant>& values) {
    LIB_DB_Batch b;
    const LIB_DB_Stmt rows = b.prepared(name, sql, values);
    if (b.run() != 0) return std::nullopt;
    return rows.rows().rowCount() > 0;
}

} // namespace

std::optional<bool> blnIsReaderCard(const QString& code) {
    const QString scanned = oradb::sqltext::sendableText(code);
    // The code as scanned and the code after the bar-reading rule go into one IN list, so a card
    // matches whichever of the two forms it is stored under.
    const QString ruled = oradb::sqltext::sendableText(strApplyBarReadRule(code));
    return anyRow(QStringLiteral("desk_code_is_card"),
                  QStringLiteral("SELECT 1 FROM reader_cert WHERE redr_cert_id IN ($1, $2) LIMIT 1"),
                  {scanned, ruled});
}

std::optional<bool> blnIsCopyCode(const QString& code) {
    return anyRow(QStringLiteral("desk_code_is_copy"),
                  QStringLiteral("SELECT 1 FROM item WHERE bar_code = $1 LIMIT 1"),
                  {oradb::sqltext::sendableText(code)});
}

QString strCardNotCopy(const QString& code) {
    return QStringLiteral("%1 是读者证条码，不是书刊条码：请扫描书刊条码。").arg(code);
}

QString strCopyNotCard(const QString& code) {
    return QStringLiteral("%1 是书刊条码，不是读者证条码：请先扫描读者证。").arg(code);
}

std::optional<QString> strNoCopyRefusal(const QString& code, const QString& noCopy) {
    const std::optional<bool> card = blnIsReaderCard(code);
    if (!card) return std::nullopt;
    // A reader's card gets the card-not-copy words behind a leading "E". Any other code keeps the
    // caller's noCopy refusal unchanged.
    return *card ? QStringLiteral("E") + strCardNotCopy(code) : noCopy;
}

std::optional<QString> strNoCardRefusal(const QString& code) {
    const std::optional<bool> copy = blnIsCopyCode(code);
    if (!copy) return std::nullopt;
    // A copy's bar code gets the copy-not-card words behind "E". Any other code gets the fixed
    // message code "ELT101".
    return *copy ? QStringLiteral("E") + strCopyNotCard(code) : QStringLiteral("ELT101");
}

} // namespace desk
