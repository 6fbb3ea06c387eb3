#pragma once

#include <QString>

// The marquee over a title longer than the display. Positions and lengths
// count code points.
namespace marquee {

// Code points in `tekst`.
int dlugosc(const QString& tekst);

// The slice shown at offset `o` of `tekst` on a display `w` characters wide:
// w - 1 characters while the title's end is still beyond the display,
// otherwise its tail, one blank and the head, w + 1 characters in all.
QString wycinek(const QString& tekst, int o, int w);

// The offset after the step at `o` for a title of `n` characters.
inline int nastepny(int o, int n) { return o < n - 1 ? o + 1 : 0; }

}  // namespace marquee
