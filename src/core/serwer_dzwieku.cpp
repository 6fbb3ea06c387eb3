#include "serwer_dzwieku.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

QString gniazdo_serwera_dzwieku(const QString& pulse_server, const QString& runtime_dir) {
    if (pulse_server.isEmpty()) return runtime_dir.isEmpty() ? QString() : runtime_dir + QStringLiteral("/pulse/native");
    static const QRegularExpression odstepy(QStringLiteral("\\s+"));
    for (QString wpis : pulse_server.split(odstepy, Qt::SkipEmptyParts)) {
        if (wpis.startsWith(QLatin1Char('{'))) wpis = wpis.mid(wpis.indexOf(QLatin1Char('}')) + 1);
        if (wpis.startsWith(QStringLiteral("unix:"))) wpis = wpis.mid(5);
        if (wpis.startsWith(QLatin1Char('/'))) return wpis;
    }
    return {};
}

namespace {

bool przyjmuje(const QByteArray& sciezka) {
    sockaddr_un adres{};
    if (sciezka.size() >= static_cast<qsizetype>(sizeof adres.sun_path)) return false;
    adres.sun_family = AF_UNIX;
    std::memcpy(adres.sun_path, sciezka.constData(), static_cast<size_t>(sciezka.size()));
    // Non-blocking: a server that is there but too busy to take us answers
    // EAGAIN instead of holding the caller.
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) == 0;
    ::close(s);
    return ok;
}

}  // namespace

SerwerDzwieku stan_serwera_dzwieku() {
    const QString pulse_server = qEnvironmentVariable("PULSE_SERVER");
    const QString sciezka = gniazdo_serwera_dzwieku(pulse_server, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (sciezka.isEmpty()) return SerwerDzwieku::Nieznany;
    // No default socket: no PulseAudio here, or one that ended cleanly and
    // took its socket with it. Either way there is nothing to ask.
    if (pulse_server.isEmpty() && !QFileInfo::exists(sciezka)) return SerwerDzwieku::Nieznany;
    return przyjmuje(QFile::encodeName(sciezka)) ? SerwerDzwieku::Dostepny : SerwerDzwieku::Niedostepny;
}
