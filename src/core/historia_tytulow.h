#pragma once

#include <QString>
#include <QStringList>

#include <deque>

// The titles shown lately, newest first, for "what was that song?": each
// with the time it was first shown. The status texts of no title are never
// listed, and the same title again is no new entry until another one came
// between. Held in memory only.
class HistoriaTytulow {
public:
    static constexpr int kNajwiecej = 20;

    struct Wpis {
        QString kiedy;  // as the footer's clock showed it
        QString tytul;  // the whole title text
        bool operator==(const Wpis&) const = default;
    };

    // `statusy`: the texts that stand in the title's place when there is none.
    explicit HistoriaTytulow(QStringList statusy);

    // The text now shown in the title's place, from `kiedy` on.
    void pokazany(const QString& tekst, const QString& kiedy);

    const std::deque<Wpis>& wpisy() const { return wpisy_; }

private:
    const QStringList statusy_;
    std::deque<Wpis> wpisy_;
};
