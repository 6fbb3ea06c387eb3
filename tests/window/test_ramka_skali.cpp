// The volume scale's border: flat, 3 pixels in the frame's colour, whether
// the scale has the focus or not; dotted black only while a keyboard user
// has brought the focus to it. The scale is built alone, in a small window
// beside a button that stands for the logo button (or without it, as in the
// window without its pictures, where the scale is the only control).

#include "skala.h"
#include "wiersze.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

const QColor kTlo(QStringLiteral("turquoise"));
const QColor kPodswietlenie(QStringLiteral("aqua"));
constexpr int kRamka = 3;

// The colours of the scale's border ring as it is drawn now.
QSet<QRgb> kolory_ramki(QWidget* skala) {
    const QImage obraz = skala->grab().toImage();
    QSet<QRgb> kolory;
    for (int y = 0; y < obraz.height(); ++y)
        for (int x = 0; x < obraz.width(); ++x)
            if (x < kRamka || y < kRamka || x >= obraz.width() - kRamka || y >= obraz.height() - kRamka)
                kolory.insert(obraz.pixelColor(x, y).rgb());
    return kolory;
}

struct Okienko {
    QWidget okno;
    QPushButton* przycisk = nullptr;
    QSlider* skala = nullptr;

    explicit Okienko(bool z_przyciskiem) {
        okno.setFixedSize(400, 140);
        okno.setStyleSheet(QStringLiteral("background: %1;").arg(kTlo.name()));
        skala = nowa_skala_glosnosci(&okno, QPoint(330, 10), kTlo, kPodswietlenie);
        if (z_przyciskiem) {
            przycisk = new QPushButton(QStringLiteral("logo"), &okno);
            przycisk->setGeometry(2, 10, 320, 120);
            QWidget::setTabOrder(przycisk, skala);
            przycisk->setFocus();
        }
        okno.show();
        okno.activateWindow();
    }

    void klawisz(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(okno.windowHandle(), k, m);
    }
    // A click on the trough below the slider, which starts at 100 at the top.
    void klik() { QTest::mouseClick(skala, Qt::LeftButton, {}, QPoint(skala->width() / 2, skala->height() - 10)); }
    // The title's menu opened and closed: the focus goes to it and comes back.
    void menu() {
        QMenu menu(&okno);
        menu.addAction(QStringLiteral("Kopiuj tytuł"));
        menu.popup(okno.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }, 5000));
        menu.close();
    }
};

struct Przypadek {
    const char* nazwa;
    bool z_przyciskiem;
    std::function<void(Okienko&)> kroki;
    bool kropki;  // the dotted keyboard frame is expected
};

using wiersze::PrintTo;

class RamkaSkali : public testing::TestWithParam<Przypadek> {};

TEST_P(RamkaSkali, PlaskaChybaZeFokusPrzyszedlZKlawiatury) {
    const Przypadek& p = GetParam();
    Okienko o(p.z_przyciskiem);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&o.okno));
    if (o.przycisk) {
        // Before anything happens: the button has the focus, the scale is flat.
        ASSERT_EQ(QApplication::focusWidget(), o.przycisk);
        EXPECT_EQ(kolory_ramki(o.skala), QSet<QRgb>{kTlo.rgb()});
    }
    p.kroki(o);
    ASSERT_EQ(QApplication::focusWidget(), o.skala);
    const QSet<QRgb> kolory = kolory_ramki(o.skala);
    if (p.kropki) {
        EXPECT_TRUE(kolory.contains(QColor(Qt::black).rgb()));
    } else {
        EXPECT_EQ(kolory, QSet<QRgb>{kTlo.rgb()});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fokus, RamkaSkali,
    testing::Values(
        // The only control gets the focus as the window opens: not by a key.
        Przypadek{"JedynaKontrolkaOdPierwszejKlatki", false, [](Okienko&) {}, false},
        Przypadek{"PoKliknieciu", true, [](Okienko& o) { o.klik(); }, false},
        Przypadek{"PoKliknieciuJedynejKontrolki", false, [](Okienko& o) { o.klik(); }, false},
        Przypadek{"PoTab", true, [](Okienko& o) { o.klawisz(Qt::Key_Tab); }, true},
        Przypadek{"PoShiftTab", true, [](Okienko& o) { o.klawisz(Qt::Key_Tab, Qt::ShiftModifier); }, true},
        Przypadek{"PoBacktab", true, [](Okienko& o) { o.klawisz(Qt::Key_Backtab); }, true},
        Przypadek{"KlikniecieGasiRamkePoTab", true,
                  [](Okienko& o) {
                      o.klawisz(Qt::Key_Tab);
                      o.klik();
                  },
                  false},
        // Once the keyboard is used on the scale, the frame shows.
        Przypadek{"KlawiszPoKliknieciu", true,
                  [](Okienko& o) {
                      o.klik();
                      o.klawisz(Qt::Key_Up);
                  },
                  true},
        Przypadek{"KlawiszNaJedynejKontrolce", false, [](Okienko& o) { o.klawisz(Qt::Key_Down); }, true},
        // Back from a menu the frame is as it was.
        Przypadek{"PoMenuPoTab", true,
                  [](Okienko& o) {
                      o.klawisz(Qt::Key_Tab);
                      o.menu();
                  },
                  true},
        Przypadek{"PoMenuPoKliknieciu", true,
                  [](Okienko& o) {
                      o.klik();
                      o.menu();
                  },
                  false}),
    wiersze::nazwa);

}  // namespace
