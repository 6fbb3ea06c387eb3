#pragma once

#include "konfiguracja.h"

#include <QString>
#include <QStringList>

#include <iostream>

// The error register: the one current error code, the texts of the codes,
// the picture check, the connectivity probe and the log line.
class Blad {
public:
    explicit Blad(const Konfiguracja& konfiguracja, int aktualny = 0, int internet = 0, int sprawdzaj = 1,
                  std::ostream& log = std::cout);

    const Konfiguracja& k;
    int aktualny;
    int internet;
    QStringList pliki;
    QStringList blad_text1;

    bool czy_ok() const { return aktualny <= 0; }
    void aktualizuj(int numer);
    QString opis() const;
    bool sprawdz_pliki();
    // The connectivity probe: a HEAD request to `url_test` (http or https,
    // the certificate always verified against the system's trust store),
    // tried up to PROBY_SONDY times, each try limited to `czekaj` seconds
    // as a whole. Only the outcome of the last try is recorded.
    bool czy_internet(int czekaj = 1);
    static constexpr int PROBY_SONDY = 3;

    // Error code of a failed probe, by the libcurl result (0 never comes here).
    static int kod_sondy(int curl_wynik);

private:
    int jedna_proba(int czekaj) const;  // libcurl's result of one HEAD request

    std::ostream& log_;
};
