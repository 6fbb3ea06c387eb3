/*
 * Fills from build macros the settings left without in-class defaults.
 */
#include "konfiguracja.h"

#include "build_settings.h"

// QStringLiteral needs each macro to expand to a string literal.
Konfiguracja::Konfiguracja()
    : wersja(QStringLiteral(RADIO_VERSION)),
      www(QStringLiteral(RADIO_WWW)),
      www10(QStringLiteral(RADIO_WWW10)),
      url(QStringLiteral(RADIO_STREAM_URL)),
      url_test(QStringLiteral(RADIO_TEST_URL)) {}
