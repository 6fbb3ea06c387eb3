#include "menu_tytulu.h"

#include "marquee.h"
#include "odtwarzanie.h"
#include "spiker.h"
#include "zegar_scienny.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>

#include <memory>

namespace {

const QString kSkopiowano = QStringLiteral("Skopiowano tytuł");

QString wylaczy_sie_o(const Odtwarzanie& odtwarzanie) {
    return QStringLiteral("Radio wyłączy się o ") + na_zegarze(*odtwarzanie.kiedy_wylaczy());
}

// A title as a menu entry shows it: on one line, and a '&' as itself rather
// than the mark of a shortcut letter.
QString jako_pozycja(const QString& tytul) {
    return marquee::jedna_linia(tytul).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The keys reach a disabled entry too, so that a screen reader reads every
// entry there is. The toolkit's styles pass over them, and a menu of
// disabled entries only (no title, none shown lately, the radio silent)
// would say nothing at all.
class DoKazdejPozycji : public QProxyStyle {
public:
    int styleHint(StyleHint wskazowka, const QStyleOption* opcja, const QWidget* widget,
                  QStyleHintReturn* zwrot) const override {
        if (wskazowka == SH_Menu_AllowActiveAndDisabled) return 1;
        return QProxyStyle::styleHint(wskazowka, opcja, widget, zwrot);
    }
};

}  // namespace

MenuTytulu::MenuTytulu(Odtwarzanie& odtwarzanie, Spiker& spiker, QWidget* okno)
    : QObject(okno), odtwarzanie_(odtwarzanie), spiker_(spiker), okno_(okno), styl_(new DoKazdejPozycji) {
    styl_->setParent(this);
}

void MenuTytulu::pokaz(const QPoint& gdzie, bool z_klawiatury) {
    if (menu_) return;
    auto* menu = new QMenu(okno_);
    menu_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyle(styl_);
    // What is said once the menu has closed.
    auto komunikat = std::make_shared<QString>();
    if (odtwarzanie_.czy_jest_tytul()) {
        // The title at the moment the menu opened is the one the listener saw.
        menu->addAction(QStringLiteral("Kopiuj tytuł"), this, [tytul = odtwarzanie_.tytul(), komunikat] {
            QGuiApplication::clipboard()->setText(tytul);
            *komunikat = kSkopiowano;
        });
    }
    dodaj_historie(menu, komunikat);
    dodaj_wylacznik(menu, komunikat);
    // Once the menu has closed, a screen reader is told where the focus is
    // again (the toolkit gives it back to the same control, but without a
    // word to assistive technology) and what was done. A menu still open
    // when the window goes is deleted after the announcer, which ends the
    // connection.
    connect(menu, &QObject::destroyed, &spiker_,
            [s = &spiker_, fokus = QPointer<QWidget>(QApplication::focusWidget()), komunikat] {
                if (fokus) {
                    fokus->setFocus(Qt::PopupFocusReason);
                    QAccessibleEvent zdarzenie(fokus.data(), QAccessible::Focus);
                    QAccessible::updateAccessibility(&zdarzenie);
                }
                if (!komunikat->isEmpty()) s->powiedz(*komunikat);
            });
    menu->popup(gdzie);
    // From the keyboard the first entry is selected as the Down key selects
    // it: a submenu there stays closed until the listener opens it.
    if (z_klawiatury) {
        QKeyEvent dol(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(menu, &dol);
    }
}

// "Ostatnio grane": the time each title was first shown and the title.
void MenuTytulu::dodaj_historie(QMenu* menu, const std::shared_ptr<QString>& komunikat) {
    QMenu* grane = menu->addMenu(QStringLiteral("Ostatnio grane"));
    const auto& wpisy = odtwarzanie_.historia().wpisy();
    grane->setEnabled(!wpisy.empty());
    for (const HistoriaTytulow::Wpis& wpis : wpisy) {
        grane->addAction(wpis.kiedy + QLatin1Char(' ') + jako_pozycja(wpis.tytul), this,
                         [tytul = wpis.tytul, komunikat] {
                             QGuiApplication::clipboard()->setText(tytul);
                             *komunikat = kSkopiowano;
                         });
    }
}

// "Wyłącz radio za": the times to choose from while the radio plays; while
// a timer runs, first when it stops, and last a way to keep playing.
void MenuTytulu::dodaj_wylacznik(QMenu* menu, const std::shared_ptr<QString>& komunikat) {
    QMenu* wylacz = menu->addMenu(QStringLiteral("Wyłącz radio za"));
    wylacz->setEnabled(odtwarzanie_.czy_gra());
    const bool nastawiony = odtwarzanie_.kiedy_wylaczy().has_value();
    if (nastawiony) {
        // An entry the keyboard reaches, so that a screen reader reads it
        // too (the toolkit's keys pass over a disabled one); choosing it
        // says it again.
        wylacz->addAction(wylaczy_sie_o(odtwarzanie_), this, [this, komunikat] {
            if (odtwarzanie_.kiedy_wylaczy()) *komunikat = wylaczy_sie_o(odtwarzanie_);
        });
        wylacz->addSeparator();
    }
    for (const int minuty : {15, 30, 60, 90}) {
        wylacz->addAction(QStringLiteral("%1 minut").arg(minuty), this, [this, minuty, komunikat] {
            odtwarzanie_.wylacz_za(std::chrono::minutes(minuty));
            if (odtwarzanie_.kiedy_wylaczy()) *komunikat = wylaczy_sie_o(odtwarzanie_);
        });
    }
    if (nastawiony) wylacz->addAction(QStringLiteral("Nie wyłączaj"), this, [this] { odtwarzanie_.nie_wylaczaj(); });
}
