/*
 * Measures text widths for a font scaled to one pixel per twip, and caches one TwipMetrics per
 * font in a list kept most recently used first, so a repeated lookup skips resolving the font.
 * of() finds or builds the entry. widestLine sums per-character advances read through character(),
 * which allocates a 256-entry block the first time any character of that block is met, and records
 * whether the raw font itself holds the character. A character that is shaped with its neighbours,
 * or whose width depends on its place, makes the result -1, so the caller has to measure the text
 * some other way.
 */
#include "report/TwipMetrics.h"

#include "report/ReportGrid.h"

#include <QList>

#include <algorithm>

namespace report {

namespace {

// Upper bound on cached fonts. Once it is reached, the entry at the tail of the list (the least
// recently used) is dropped before a new one goes in front.
constexpr int kKeptFonts = 64;

// Characters whose advance stands alone: no neighbour changes their shape,
// and no place on the line their width (a tab goes to the next tab stop).
bool standsAlone(QChar c) {
    if (c.isSurrogate() || c.isMark() || c.category() == QChar::Other_Control) return false;
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return false;
    default:
        break;
    }
    switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Hangul:
        return true;
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<const TwipMetrics> TwipMetrics::of(const QFont& font) {
    // A function-local static shared by every caller. A hit moves to the front, so the tail is
    // always the entry unused for longest.
    static QList<std::shared_ptr<const TwipMetrics>> kept;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept[i]->font() == font) {
            if (i > 0) kept.move(i, 0);
            return kept.first();
        }
    }
    // Eviction drops only the list's reference. A caller still holding the shared_ptr keeps those
    // metrics alive.
    if (kept.size() >= kKeptFonts) kept.removeLast();
    kept.prepend(std::make_shared<const TwipMetrics>(font));
    return kept.first();
}

TwipMetrics::TwipMetrics(const QFont& font)
    : font_(font), twips_(twipFont(font)), fm_(twips_), raw_(QRawFont::fromFont(twips_)) {}

const TwipMetrics::Char& TwipMetrics::character(char16_t c) const {
    // The high byte picks the block and the low byte the slot. For example, U+4E2D goes to block
    // 0x4E, slot 0x2D.
    std::unique_ptr<Char[]>& block = blocks_[c >> 8];
    if (!block) block = std::make_unique<Char[]>(256);
    Char& ch = block[c & 0xFF];
    if (ch.advance == -1) {
        const QChar q(c);
        // A character that does not stand alone gets -2, so it is not looked up again and
        // widestLine still rejects it, since any negative advance counts.
        ch.advance = standsAlone(q) ? float(fm_.horizontalAdvance(q)) : -2.0f;
        ch.inFont = raw_.supportsCharacter(q);
    }
    return ch;
}

double TwipMetrics::widestLine(QStringView text, bool* inFont) const {
    double widest = 0, line = 0;
    bool own = true;
    for (const QChar c : text) {
        // A CR LF pair just closes an empty line of width 0, which never beats the widest line.
        if (c == u'\n' || c == u'\r') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        const Char& ch = character(c.unicode());
        // Stops at the first such character, and inFont is then left unwritten.
        if (ch.advance < 0) return -1;
        own = own && ch.inFont;
        line += ch.advance;
    }
    if (inFont) *inFont = own;
    return std::max(widest, line);
}

} // namespace report
