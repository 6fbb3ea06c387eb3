#include "tytul_na_antenie.h"

#include "marquee.h"
#include "ramka.h"
#include "styl.h"

TytulNaAntenie::TytulNaAntenie(RamkaOpisana* ramka, const QColor& tlo)
    : QObject(ramka), etykieta_(new EtykietaTytulu(ramka)) {
    etykieta_->setObjectName(QStringLiteral("tytul"));
    styl::wyglad_etykiety(etykieta_, styl::courier(8), 54, tlo, Qt::black);
    etykieta_->setAccessibleDescription(QStringLiteral("Aktualnie na antenie"));
    ramka->umiesc(etykieta_, 5, 2);
    etykieta_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(etykieta_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { emit menu_zadane(etykieta_->mapToGlobal(p)); });
}

QString TytulNaAntenie::pokaz(const QString& pokazane, const QString& calosc) {
    // The label has one line: a line break or another control character in
    // a title shows as a space, and the rest of the title stays in view.
    const QString linia = marquee::jedna_linia(pokazane);
    etykieta_->pokaz(linia, marquee::jedna_linia(calosc));
    return linia;
}

QPoint TytulNaAntenie::pod_etykieta() const { return etykieta_->mapToGlobal(etykieta_->rect().bottomLeft()); }
