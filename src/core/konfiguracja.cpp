/*
 * Turns the build's macros into the settings' text fields.
 */
#include "konfiguracja.h"

#include "build_settings.h"

// Fields initialise in declaration order: `aplikacja` and `radio` must stay declared before
// `program` and `nazwa`, whose defaults read them.
Konfiguracja::Konfiguracja()
    : wersja(QStringLiteral(RADIO_VERSION)),
      radio(QStringLiteral(RADIO_STATION)),
      aplikacja(QStringLiteral(RADIO_PROGRAM_NAME)),
      id_pulpitu(QStringLiteral(RADIO_DESKTOP_ID)),
      agent(QStringLiteral(RADIO_AGENT)),
      www(QStringLiteral(RADIO_WWW)),
      www10(QStringLiteral(RADIO_WWW10)),
      url(QStringLiteral(RADIO_STREAM_URL)),
      url_test(QStringLiteral(RADIO_TEST_URL)) {}
