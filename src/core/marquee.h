#pragma once

#include <QString>

// A title on the one-line display, and the marquee over a title longer than
// the display. Positions and lengths count code points.
namespace marquee {

// Code points in `tekst`.
int dlugosc(const QString& tekst);

// At most `ile` characters of `tekst` from position `od` on, clamped to the
// text. Cut in UTF-16 units, so every character (a leading U+FEFF too)
// survives.
QString fragment(const QString& tekst, int od, int ile);

// The slice shown at offset `o` of `tekst` on a display `w` characters wide:
// w - 1 characters while the title's end is still beyond the display,
// otherwise its tail, one blank and the head, w + 1 characters in all.
QString wycinek(const QString& tekst, int o, int w);

// The offset after the step at `o` for a title of `n` characters.
inline int nastepny(int o, int n) { return o < n - 1 ? o + 1 : 0; }

// `tekst` for a one-line label: every control character (C0 and C1, NUL
// and DEL included, so also line breaks) and the line and paragraph
// separators U+2028 and U+2029 become one space each. Everything else, and
// so the length in code points, stays as it is.
QString jedna_linia(const QString& tekst);

}  // namespace marquee
