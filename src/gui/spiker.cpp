/*
 * Turns the player's signals into spoken sentences. A change of play state or of title reaches a
 * lambda connected in the constructor, which words it and hands it to powiedz.
 */
#include "spiker.h"

#include "marquee.h"
#include "odtwarzanie.h"
#include "powiadomienie.h"

Spiker::Spiker(Odtwarzanie& odtwarzanie, QWidget* powierzchnia, QWidget* przelacznik)
    : QObject(powierzchnia), powiadomienie_(new Powiadomienie(powierzchnia)) {
    // The notification already exists here, so powiedz works even with nothing connected.
    if (!przelacznik) return;
    connect(&odtwarzanie, &Odtwarzanie::gra_zmienione, this, [this](bool gra) {
        powiedz(gra ? QStringLiteral("Radio włączone") : QStringLiteral("Radio wyłączone"));
    });
    connect(&odtwarzanie, &Odtwarzanie::tytul_zmieniony, this,
            [this, &odtwarzanie, przelacznik](const QString& tekst) {
                const QString zdanie =
                    QStringLiteral("Na antenie: ") +
                    (odtwarzanie.czy_jest_tytul() ? marquee::jedna_linia(tekst) : QStringLiteral("brak informacji"));
                // Set apart from the speech: the description stays current even while the window
                // is inactive and powiedz says nothing.
                przelacznik->setAccessibleDescription(zdanie);
                powiedz(zdanie);
            });
}

void Spiker::powiedz(const QString& tekst) { powiadomienie_->powiedz(tekst); }
