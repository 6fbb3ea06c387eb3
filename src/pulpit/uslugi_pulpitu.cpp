#include "uslugi_pulpitu.h"

#include "odtwarzanie.h"
#include "szyna_sesji.h"

#include <QGuiApplication>
#include <QWidget>

UslugiPulpitu::UslugiPulpitu(const QWidget& okno, Odtwarzanie& odtwarzanie, bool ok)
    : czuwanie(
          odtwarzanie, ok,
          [&okno] { return QGuiApplication::platformName() == QLatin1String("xcb") ? quint64(okno.winId()) : 0; },
          QGuiApplication::desktopFileName(), szyna_sesji()),
      mpris(odtwarzanie, ok) {
    if (!ok) return;
    // Woken from sleep, the stream's connection is dead: it is opened anew
    // at once instead of when the watch finds it stalled.
    QObject::connect(&wybudzenie, &Wybudzenie::wybudzony, &odtwarzanie, &Odtwarzanie::po_wybudzeniu);
    wybudzenie.sluchaj();
}
