#include "okno_fixture.h"
#include "wiersze.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The captions of the top frame and of the footer, each at 100 % and at
// 200 %: every pixel of the caption's text in the window is the pixel that
// the frame alone draws there. The footer's weekday and clock reach up into
// the caption band, so the footer is tried with each weekday's name.
struct WierszNapisu {
    const char* nazwa;
    const char* ramka;  // object name
    qreal skala;
};

using wiersze::PrintTo;

// What `w` draws of `obszar` (its own coordinates), children included.
QImage obraz(QWidget& w, const QRect& obszar, qreal skala) {
    QImage img((QSizeF(obszar.size()) * skala).toSize(), QImage::Format_RGB32);
    img.setDevicePixelRatio(skala);
    img.fill(Qt::magenta);
    w.render(&img, QPoint(), QRegion(obszar));
    return img;
}

class NapisRamkiTest : public OknoTest, public testing::WithParamInterface<WierszNapisu> {};

TEST_P(NapisRamkiTest, NapisWidacWCalosci) {
    const WierszNapisu& w = GetParam();
    Okno& o = zbuduj(Tryb::normalny);
    RamkaOpisana* ramka = ::ramka(o, w.ramka);

    const QColor tlo = ramka->palette().color(QPalette::Window);
    RamkaOpisana sama(ramka->napis(), ramka->font(), tlo, nullptr);
    sama.resize(ramka->size());
    const QImage wzor = obraz(sama, sama.rect(), w.skala);
    const QRect pole = sama.pole_napisu();
    const QRect piksele((QPointF(pole.topLeft()) * w.skala).toPoint(), (QSizeF(pole.size()) * w.skala).toSize());

    for (const QString& dzien : DataPL().dzien) {
        etykieta(o, "dzien")->setText(dzien.left(1).toUpper() + dzien.mid(1));
        const QImage okno = obraz(o, QRect(ramka->mapTo(&o, QPoint()), ramka->size()), w.skala);
        int tusz = 0, zakryte = 0;
        QRect gdzie;
        for (int y = piksele.top(); y <= piksele.bottom(); ++y) {
            for (int x = piksele.left(); x <= piksele.right(); ++x) {
                if (wzor.pixel(x, y) == tlo.rgb()) continue;
                ++tusz;
                if (okno.pixel(x, y) != wzor.pixel(x, y)) {
                    ++zakryte;
                    gdzie |= QRect(x, y, 1, 1);
                }
            }
        }
        EXPECT_GT(tusz, 200) << "the caption draws no text";
        EXPECT_EQ(zakryte, 0) << dzien.toStdString() << ": of " << tusz << " caption pixels, hidden in x "
                              << gdzie.left() << ".." << gdzie.right() << ", y " << gdzie.top() << ".."
                              << gdzie.bottom() << " (device pixels of the frame)";
    }
}

INSTANTIATE_TEST_SUITE_P(Ramki, NapisRamkiTest,
                         testing::Values(WierszNapisu{"gorna_100", "frame1", 1.0},
                                         WierszNapisu{"gorna_200", "frame1", 2.0},
                                         WierszNapisu{"stopka_100", "frame3", 1.0},
                                         WierszNapisu{"stopka_200", "frame3", 2.0}),
                         wiersze::nazwa);

}  // namespace
