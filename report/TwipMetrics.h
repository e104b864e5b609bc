#pragma once
// Font measures at one pixel per twip, kept per font: resolving a font and its
// metrics is the costly part of measuring a short text, and a report uses a
// handful of fonts over many thousands of cells.

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QStringView>

#include <array>
#include <memory>

namespace report {

class TwipMetrics {
public:
    // The measures of `font` (made on first use; the last 64 fonts are kept).
    static std::shared_ptr<const TwipMetrics> of(const QFont& font);

    explicit TwipMetrics(const QFont& font);
    const QFont& font() const { return font_; }   // the font asked for
    const QFont& twips() const { return twips_; } // the same at a pixel per twip
    const QFontMetricsF& metrics() const { return fm_; }

    // The width of the widest line of a text (lines end at CR or LF) as the
    // sum of its characters' advances, without shaping: the shaped width or
    // a little more (kerning narrows a few pairs). -1 for a text holding a
    // character whose shape depends on its neighbours (a surrogate pair, a
    // mark, a right-to-left or another complex script) or whose width
    // depends on its place (a tab, another control character).
    // `inFont`, when given, tells whether the font itself holds every
    // character (no other font's glyph shapes the line's height).
    double widestLine(QStringView text, bool* inFont = nullptr) const;

private:
    struct Char {
        float advance = -1; // -1 not yet known; -2 its shape depends on its neighbours
        bool inFont = false;
    };
    const Char& character(char16_t c) const;

    QFont font_, twips_;
    QFontMetricsF fm_;
    QRawFont raw_; // the font itself, without the fonts that stand in for it
    // By character, a block of 256 characters made when first met.
    mutable std::array<std::unique_ptr<Char[]>, 256> blocks_;
};

} // namespace report
