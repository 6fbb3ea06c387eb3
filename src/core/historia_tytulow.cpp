#include "historia_tytulow.h"

HistoriaTytulow::HistoriaTytulow(QStringList statusy) : statusy_(std::move(statusy)) {}

void HistoriaTytulow::pokazany(const QString& tekst, const QString& kiedy) {
    if (tekst.isEmpty() || statusy_.contains(tekst)) return;
    // A title that went away for a refresh or two and came back is the
    // same song still: only another title between makes it a new entry.
    if (!wpisy_.empty() && wpisy_.front().tytul == tekst) return;
    wpisy_.push_front({kiedy, tekst});
    if (wpisy_.size() > kNajwiecej) wpisy_.pop_back();
}
