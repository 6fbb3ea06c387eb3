// Where the sound server is asked, what a real socket answers, and what of
// libVLC's log reaches standard error.
#include "dziennik_vlc.h"
#include "serwer_dzwieku.h"
#include "wiersze.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

namespace {

struct Sciezka {
    const char* nazwa;
    const char* pulse_server;
    const char* runtime_dir;
    const char* gniazdo;
};

using wiersze::PrintTo;

class SciezkaTest : public testing::TestWithParam<Sciezka> {};

TEST_P(SciezkaTest, GniazdoZeZmiennych) {
    const Sciezka& s = GetParam();
    EXPECT_EQ(gniazdo_serwera_dzwieku(QString::fromUtf8(s.pulse_server), QString::fromUtf8(s.runtime_dir)),
              QString::fromUtf8(s.gniazdo));
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, SciezkaTest,
    testing::Values(Sciezka{"domyslne", "", "/run/user/1000", "/run/user/1000/pulse/native"},
                    Sciezka{"bez_niczego", "", "", ""},
                    Sciezka{"unix", "unix:/tmp/p/native", "/run/user/1000", "/tmp/p/native"},
                    Sciezka{"sama_sciezka", "/tmp/p/native", "", "/tmp/p/native"},
                    Sciezka{"z_id_maszyny", "{0123abcd}unix:/tmp/p/native", "", "/tmp/p/native"},
                    Sciezka{"tcp_potem_unix", "tcp:host:4713 unix:/tmp/p/native", "", "/tmp/p/native"},
                    Sciezka{"tylko_tcp", "tcp:host:4713", "/run/user/1000", ""}),
    wiersze::nazwa);

// A real socket in a folder of the test's own, named the way the
// environment names it, and a server behind it that answers, or not.
class SerwerDzwiekuTest : public testing::Test {
protected:
    // What is behind the socket.
    enum class Serwer {
        Odpowiada,  // reads the request and answers, as PulseAudio and pipewire-pulse do
        Zamyka,     // takes the connection and closes it: a server that refuses us
        Trzymane,   // nobody takes it: systemd holding the socket of a server that is away
    };

    void SetUp() override {
        ASSERT_TRUE(katalog_.isValid());
        stare_pulse_ = qgetenv("PULSE_SERVER");
        stary_runtime_ = qgetenv("XDG_RUNTIME_DIR");
        gniazdo_ = katalog_.path() + QStringLiteral("/pulse/native");
        ASSERT_TRUE(QDir().mkpath(katalog_.path() + QStringLiteral("/pulse")));
    }
    void TearDown() override {
        zabij();
        qputenv("PULSE_SERVER", stare_pulse_);
        qputenv("XDG_RUNTIME_DIR", stary_runtime_);
    }

    // Listens on the socket; a server that takes connections serves them
    // on a thread of its own until it is killed.
    void nasluchuj(Serwer serwer = Serwer::Odpowiada) {
        s_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adres{};
        adres.sun_family = AF_UNIX;
        const QByteArray sciezka = QFile::encodeName(gniazdo_);
        std::memcpy(adres.sun_path, sciezka.constData(), static_cast<size_t>(sciezka.size()));
        ASSERT_EQ(::bind(s_, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
        ASSERT_EQ(::listen(s_, 4), 0);
        if (serwer == Serwer::Trzymane) return;
        serwer_ = std::thread([s = s_, serwer] {
            for (int c; (c = ::accept(s, nullptr, nullptr)) >= 0; ::close(c)) {
                if (serwer == Serwer::Zamyka) continue;
                char bufor[512];
                if (::read(c, bufor, sizeof bufor) <= 0) continue;
                [[maybe_unused]] const ssize_t wyslane = ::write(c, "R", 1);
            }
        });
    }
    // The server is killed: its socket's file stays, nobody listens.
    void zabij() {
        if (s_ < 0) return;
        ::shutdown(s_, SHUT_RDWR);  // ends the server's accept
        if (serwer_.joinable()) serwer_.join();
        ::close(s_);
        s_ = -1;
    }

    QTemporaryDir katalog_;
    QString gniazdo_;
    QByteArray stare_pulse_, stary_runtime_;
    int s_ = -1;
    std::thread serwer_;
};

TEST_F(SerwerDzwiekuTest, DomyslneGniazdoSesji) {
    qunsetenv("PULSE_SERVER");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(katalog_.path()));
    EXPECT_EQ(stan_serwera_dzwieku(), SerwerDzwieku::Nieznany);  // never made: no PulseAudio here
    nasluchuj();
    EXPECT_EQ(stan_serwera_dzwieku(), SerwerDzwieku::Dostepny);
    zabij();
    EXPECT_EQ(stan_serwera_dzwieku(), SerwerDzwieku::Niedostepny);
}

TEST_F(SerwerDzwiekuTest, GniazdoZPulseServer) {
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(gniazdo_));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(stan_serwera_dzwieku(), SerwerDzwieku::Niedostepny);  // named, not there yet
    nasluchuj();
    EXPECT_EQ(stan_serwera_dzwieku(), SerwerDzwieku::Dostepny);
    zabij();
    EXPECT_EQ(stan_serwera_dzwieku(), SerwerDzwieku::Niedostepny);
}

// A socket that takes the connection is not yet a server: only one that
// answers (or hangs up on us) is there. libVLC's output would wait on a
// held socket until the server came back, and a stop would wait with it.
TEST_F(SerwerDzwiekuTest, GniazdoTrzymaneBezSerwera) {
    nasluchuj(Serwer::Trzymane);
    EXPECT_EQ(zapytaj_serwer_dzwieku(QFile::encodeName(gniazdo_)), SerwerDzwieku::Niedostepny);
}

TEST_F(SerwerDzwiekuTest, SerwerKtoryZamykaJestObecny) {
    nasluchuj(Serwer::Zamyka);
    EXPECT_EQ(zapytaj_serwer_dzwieku(QFile::encodeName(gniazdo_)), SerwerDzwieku::Dostepny);
}

// Warnings and errors reach standard error in libVLC's own form, a flood
// of one line is written once, the debug chatter never; the count of
// audio output failures grows with each.
TEST(DziennikVlc, StandardowyBladBezSzumu) {
    DziennikVlc dziennik;
    testing::internal::CaptureStderr();
    dziennik.wpis(LIBVLC_DEBUG, "main", "input", "Buffering 10%");
    dziennik.wpis(LIBVLC_NOTICE, "main", "input", "playing");
    for (int i = 0; i < 50; ++i) dziennik.wpis(LIBVLC_ERROR, "vlcpulse", "audio output", "cannot write: Bad state");
    dziennik.wpis(LIBVLC_WARNING, "main", "audio output", "playback too early");
    dziennik.wpis(LIBVLC_ERROR, "vlcpulse", "audio output", "cannot write: Bad state");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vlcpulse audio output error: cannot write: Bad state\n"
              "main audio output warning: playback too early\n"
              "vlcpulse audio output error: cannot write: Bad state\n");
    EXPECT_EQ(dziennik.awarie_dzwieku(), 51u);
}

// Standard error a pipe whose reader has gone: the output's failures go on
// being counted, and the write neither ends the process with SIGPIPE nor
// leaves the signal waiting.
TEST(DziennikVlc, StandardowyBladBezCzytelnika) {
    int rura[2];
    ASSERT_EQ(::pipe(rura), 0);
    ::close(rura[0]);
    const int stary = ::dup(STDERR_FILENO);
    ::dup2(rura[1], STDERR_FILENO);
    ::close(rura[1]);
    DziennikVlc dziennik;
    dziennik.wpis(LIBVLC_ERROR, "vlcpulse", "audio output", "cannot write: Connection terminated");
    dziennik.wpis(LIBVLC_ERROR, "vlcpulse", "audio output", "cannot write: Bad state");
    ::dup2(stary, STDERR_FILENO);
    ::close(stary);
    EXPECT_EQ(dziennik.awarie_dzwieku(), 2u);
    sigset_t oczekujace;
    sigpending(&oczekujace);
    EXPECT_EQ(sigismember(&oczekujace, SIGPIPE), 0);
}

}  // namespace
