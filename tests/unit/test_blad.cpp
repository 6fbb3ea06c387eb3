/*
 * Checks what Blad writes to its log and keeps in its state, first for codes set directly, then
 * for the picture check, then for the connectivity probe. Each test hands Blad a string stream as
 * its log, and most compare the whole text, so an extra or missing line fails as surely as a wrong
 * word. The probe tests point url_test at a FakeIcyServer, a closed port or a malformed address,
 * call czy_internet and read back the result, the code and the number of connections. The server
 * must be running before the configuration is built, because its port is part of the address.
 */
#include "blad.h"
#include "fake_icy_server.h"
#include "wiersze.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Only the probe address differs from a default configuration.
Konfiguracja konfiguracja_z_sonda(const QString& url) {
    Konfiguracja k;
    k.url_test = url;
    return k;
}

struct Kod {
    int kod;
    // Without the line end and, for code 2, without the address that follows the text.
    const char* linia;
};

class LiniaLoguTest : public testing::TestWithParam<Kod> {};

TEST_P(LiniaLoguTest, DokladneBajty) {
    const Konfiguracja k;
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    b.aktualizuj(GetParam().kod);
    // Code 2 alone has www10 appended, which is why its row ends in a space: "(VLC)! " + www10 +
    // newline.
    const std::string oczekiwana = std::string(GetParam().linia) + (GetParam().kod == 2 ? k.www10.toStdString() : "") + "\n";
    EXPECT_EQ(log.str(), oczekiwana);
    EXPECT_EQ(b.aktualny, GetParam().kod);
}

// Codes 3, 8 and 100 share one text, so only the number tells their lines apart.
INSTANTIATE_TEST_SUITE_P(Kody, LiniaLoguTest,
                         testing::Values(Kod{0, "Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!"},
                                         Kod{1, "Nowy błąd: 1 Brak Internetu!"},
                                         Kod{2, "Nowy błąd: 2 Brak programu VideoLAN (VLC)! "},
                                         Kod{3, "Nowy błąd: 3 Nie połączony!"},
                                         Kod{4, "Nowy błąd: 4 Serwer Radia nie działa!"},
                                         Kod{5, "Nowy błąd: 5 Błąd programu!"},
                                         Kod{6, "Nowy błąd: 6 Brak informacji!"},
                                         Kod{7, "Nowy błąd: 7 Brak pliku graficznego!"},
                                         Kod{8, "Nowy błąd: 8 Nie połączony!"},
                                         Kod{100, "Nowy błąd: 100 Nie połączony!"}));

TEST(Blad, KazdyZapisToJednaLiniaTakzeTenSamKod) {
    const Konfiguracja k;
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    EXPECT_EQ(log.str(), "");  // no check asked for: nothing written
    b.aktualizuj(0);
    b.aktualizuj(0);
    EXPECT_EQ(log.str(), "Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!\n"
                         "Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!\n");
    EXPECT_TRUE(b.czy_ok());
}

// The picture check, run from a scratch working directory.
class SprawdzPlikiTest : public testing::TestWithParam<std::tuple<bool, bool>> {
protected:
    // The old directory is saved before the change, so TearDown can go back to it. A failed ASSERT
    // here skips the test body, and no picture is then created outside the scratch directory.
    // TearDown runs before katalog_ is destroyed, so the process has left the directory by the
    // time it is removed.
    void SetUp() override { stary_ = QDir::currentPath(); ASSERT_TRUE(QDir::setCurrent(katalog_.path())); }
    void TearDown() override { QDir::setCurrent(stary_); }
    QTemporaryDir katalog_;
    QString stary_;
};

TEST_P(SprawdzPlikiTest, BrakujacyObrazekToKodSiedem) {
    const auto [logo, gif] = GetParam();
    const Konfiguracja k;
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. An empty file is enough: with both present the log must stay empty.
    if (logo) QFile(k.plik_logo).open(QIODevice::WriteOnly);
    if (gif) QFile(k.plik1).open(QIODevice::WriteOnly);
    std::ostringstream log;
    // The fourth argument asks for the picture check. It runs in the constructor, so the files
    // must be in place, or absent, before this line.
    Blad b(k, 0, 0, 1, log);
    if (logo && gif) {
        EXPECT_EQ(log.str(), "");
        EXPECT_TRUE(b.czy_ok());
    } else {
        EXPECT_EQ(log.str(), "Nowy błąd: 7 Brak pliku graficznego!\n");  // once, even with both missing
        EXPECT_FALSE(b.czy_ok());
        EXPECT_EQ(b.opis(), QStringLiteral("Brak pliku graficznego!"));
    }
}

// Four cases: only true/true passes the check, the other three give code 7.
INSTANTIATE_TEST_SUITE_P(Obrazki, SprawdzPlikiTest, testing::Combine(testing::Bool(), testing::Bool()));

// The connectivity probe against servers made here.
struct Sonda {
    const char* nazwa;
    // The whole status line, sent as it stands; it need not be HTTP.
    const char* status;
    bool wynik;
    int kod;
};

using wiersze::PrintTo;

class SondaTest : public testing::TestWithParam<Sonda> {};

TEST_P(SondaTest, DowolnaOdpowiedzToSukces) {
    Odpowiedz odpowiedz;
    odpowiedz.status = GetParam().status;
    // An HTTP answer declares its empty body; the garbage row gets no headers.
    if (odpowiedz.status.startsWith("HTTP/")) odpowiedz.naglowki = {"Content-Length: 0"};
    FakeIcyServer serwer(odpowiedz);
    const Konfiguracja k = konfiguracja_z_sonda(serwer.url("/"));
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    EXPECT_EQ(b.czy_internet(), GetParam().wynik);
    EXPECT_EQ(b.aktualny, GetParam().kod);
    EXPECT_EQ(b.internet, GetParam().wynik ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Odpowiedzi, SondaTest,
    testing::Values(Sonda{"ok", "HTTP/1.1 200 OK", true, 0}, Sonda{"nie_ma", "HTTP/1.1 404 Not Found", true, 0},
                    Sonda{"blad_serwera", "HTTP/1.1 500 Internal Server Error", true, 0},
                    Sonda{"smieci", "garbage", false, 1}),
    wiersze::nazwa);

TEST(SondaTest, ZamknietyPortToBrakInternetu) {
    // A refused connection gives code 1, unlike a server that accepts and stays silent, which
    // gives 4.
    const Konfiguracja k = konfiguracja_z_sonda(QStringLiteral("http://127.0.0.1:%1/").arg(wolny_port()));
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    EXPECT_FALSE(b.czy_internet());
    EXPECT_EQ(log.str(), "Nowy błąd: 1 Brak Internetu!\n");
}

TEST(SondaTest, SerwerKtoryMilczyToKodCzteryPoTrzechSekundach) {
    Odpowiedz milczy;
    milczy.tryb = Odpowiedz::Tryb::Milczy;
    FakeIcyServer serwer(milczy);
    const Konfiguracja k = konfiguracja_z_sonda(serwer.url("/"));
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    QElapsedTimer zegar;
    zegar.start();
    EXPECT_FALSE(b.czy_internet());
    EXPECT_EQ(log.str(), "Nowy błąd: 4 Serwer Radia nie działa!\n");
    // Three tries of one second each: each try is cut at its own limit.
    EXPECT_EQ(serwer.polaczenia(), Blad::PROBY_SONDY);
    // Two limits of one second would end near 2000 ms and fail here; the bound leaves 100 ms of
    // slack below 3 x 1000.
    EXPECT_GE(zegar.elapsed(), 2900);
    EXPECT_LT(zegar.elapsed(), 6000);  // generous: three limits of one second
}

// Connections answered in the order they come, one step per connection;
// those past the steps are answered.
enum class Krok {
    Odpowiada,  // "HTTP/1.1 200 OK" with an empty body
    Zrywa,      // reads the request, then resets the connection
    Milczy,     // reads the request, then holds the connection, silent
};

FakeIcyServer::Skrypt po_kolei(std::vector<Krok> kroki) {
    // std::function needs a copyable callable and an atomic cannot be copied, so the counter sits
    // behind a shared_ptr; copies of the script then go on with one count.
    auto numer = std::make_shared<std::atomic<size_t>>(0);
    return [kroki = std::move(kroki), numer](const Zadanie&) {
        // Counts requests, which match connections because each connection carries just one. With
        // {Zrywa, Odpowiada}, request 0 is reset and request 1 answered.
        const size_t i = (*numer)++;
        Odpowiedz o;
        o.status = "HTTP/1.1 200 OK";
        o.naglowki = {"Content-Length: 0", "Connection: close"};
        // Odpowiada needs no branch, as a new Odpowiedz already answers normally. The size check
        // comes first, so a request past the steps never indexes the vector.
        if (i < kroki.size() && kroki[i] == Krok::Zrywa) o.tryb = Odpowiedz::Tryb::Zrywa;
        if (i < kroki.size() && kroki[i] == Krok::Milczy) o.tryb = Odpowiedz::Tryb::Milczy;
        return o;
    };
}

struct Proby {
    const char* nazwa;
    std::vector<Krok> kroki;
    bool wynik;
    const char* linia;  // the one log line of the probe
};

class ProbySondyTest : public testing::TestWithParam<Proby> {};

TEST_P(ProbySondyTest, LiczySieOstatniaProba) {
    FakeIcyServer serwer(po_kolei(GetParam().kroki));
    const Konfiguracja k = konfiguracja_z_sonda(serwer.url("/"));
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    EXPECT_EQ(b.czy_internet(), GetParam().wynik);
    // The whole log is compared, so tries that failed before the last one must leave no line of
    // their own.
    EXPECT_EQ(log.str(), std::string(GetParam().linia) + "\n");
    EXPECT_EQ(b.internet, GetParam().wynik ? 1 : 0);
    // A success ends the tries; failures go on up to the third, no further.
    const int proby = GetParam().wynik ? static_cast<int>(std::find(GetParam().kroki.begin(), GetParam().kroki.end(),
                                                                    Krok::Odpowiada) -
                                                          GetParam().kroki.begin()) +
                                             1
                                       : Blad::PROBY_SONDY;
    // For {Zrywa, Zrywa, Odpowiada} the first answer is at index 2, so 3 connections are expected.
    EXPECT_EQ(serwer.polaczenia(), proby);
}

using K = Krok;
constexpr const char* kOk = "Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!";
constexpr const char* kBrak = "Nowy błąd: 1 Brak Internetu!";
constexpr const char* kCzas = "Nowy błąd: 4 Serwer Radia nie działa!";

// The row trzy_zerwania has an answer waiting as its fourth step: a fourth try would succeed and
// fail the case.
INSTANTIATE_TEST_SUITE_P(
    Tabela, ProbySondyTest,
    testing::Values(Proby{"od_razu", {K::Odpowiada}, true, kOk},
                    Proby{"za_drugim_razem", {K::Zrywa, K::Odpowiada}, true, kOk},
                    Proby{"za_trzecim_razem", {K::Zrywa, K::Zrywa, K::Odpowiada}, true, kOk},
                    Proby{"po_ciszy_za_drugim", {K::Milczy, K::Odpowiada}, true, kOk},
                    Proby{"trzy_zerwania", {K::Zrywa, K::Zrywa, K::Zrywa, K::Odpowiada}, false, kBrak},
                    // Only the class of the last failure is recorded.
                    Proby{"cisza_potem_zerwanie", {K::Milczy, K::Milczy, K::Zrywa}, false, kBrak},
                    Proby{"zerwania_potem_cisza", {K::Zrywa, K::Zrywa, K::Milczy}, false, kCzas}),
    wiersze::nazwa);

TEST(SondaTest, ZlyAdresToInnaPorazka) {
    // The bracket of the IPv6 host is never closed, so the address is malformed and the failure is
    // neither a refusal (1) nor a silence (4).
    const Konfiguracja k = konfiguracja_z_sonda(QStringLiteral("http://[::1/"));
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    EXPECT_FALSE(b.czy_internet());
    EXPECT_EQ(log.str(), "Nowy błąd: 100 Nie połączony!\n");
}

}  // namespace
