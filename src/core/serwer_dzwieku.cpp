#include "serwer_dzwieku.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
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

void dopisz_u32(QByteArray& ciag, quint32 v) {
    for (int przesuniecie = 24; przesuniecie >= 0; przesuniecie -= 8)
        ciag.append(static_cast<char>((v >> przesuniecie) & 0xff));
}

// The native protocol's first request, AUTH: a frame header (payload
// length, channel 0xffffffff for commands, two offset words, flags), then a
// tag structure of command 8, sequence 0, protocol version 13 and a cookie
// of 256 zero bytes, every integer big-endian and tagged 'L', the cookie
// tagged 'x' with its length. A server answers it with a reply, or with an
// error when it refuses the cookie; either is an answer.
QByteArray prosba_auth() {
    constexpr quint32 kAuth = 8, kWersja = 13, kCiastko = 256;
    QByteArray tresc;
    for (const quint32 v : {kAuth, 0u, kWersja}) {
        tresc.append('L');
        dopisz_u32(tresc, v);
    }
    tresc.append('x');
    dopisz_u32(tresc, kCiastko);
    tresc.append(QByteArray(kCiastko, '\0'));
    QByteArray ramka;
    for (const quint32 v : {static_cast<quint32>(tresc.size()), 0xffffffffu, 0u, 0u, 0u}) dopisz_u32(ramka, v);
    return ramka + tresc;
}

// A socket closed on every way out.
struct Gniazdo {
    int fd;
    ~Gniazdo() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

SerwerDzwieku zapytaj_serwer_dzwieku(const QByteArray& sciezka, int czekaj_ms) {
    sockaddr_un adres{};
    if (sciezka.size() >= static_cast<qsizetype>(sizeof adres.sun_path)) return SerwerDzwieku::Niedostepny;
    adres.sun_family = AF_UNIX;
    std::memcpy(adres.sun_path, sciezka.constData(), static_cast<size_t>(sciezka.size()));
    // Non-blocking: a server that is there but too busy to take us answers
    // EAGAIN instead of holding the caller.
    const Gniazdo s{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (s.fd < 0) return SerwerDzwieku::Niedostepny;
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) != 0)
        return SerwerDzwieku::Niedostepny;
    const QByteArray prosba = prosba_auth();
    if (::send(s.fd, prosba.constData(), static_cast<size_t>(prosba.size()), MSG_NOSIGNAL) != prosba.size()) {
        // A server that took the connection and closed it before the request
        // went out has answered too; a held socket never closes.
        return errno == EPIPE || errno == ECONNRESET ? SerwerDzwieku::Dostepny : SerwerDzwieku::Niedostepny;
    }
    // Any answer counts, also the server closing on us: only a server reads
    // what was sent. A held socket with nobody behind it stays silent.
    pollfd czekanie{s.fd, POLLIN, 0};
    int gotowe;
    do gotowe = ::poll(&czekanie, 1, czekaj_ms);
    while (gotowe < 0 && errno == EINTR);
    return gotowe > 0 ? SerwerDzwieku::Dostepny : SerwerDzwieku::Niedostepny;
}

SerwerDzwieku stan_serwera_dzwieku() {
    const QString pulse_server = qEnvironmentVariable("PULSE_SERVER");
    const QString sciezka = gniazdo_serwera_dzwieku(pulse_server, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (sciezka.isEmpty()) return SerwerDzwieku::Nieznany;
    // No default socket: no PulseAudio here, or one that ended cleanly and
    // took its socket with it. Either way there is nothing to ask.
    if (pulse_server.isEmpty() && !QFileInfo::exists(sciezka)) return SerwerDzwieku::Nieznany;
    return zapytaj_serwer_dzwieku(QFile::encodeName(sciezka));
}
