// The keep-awake request over a bus of the test's own: which service is
// asked, what each call carries, how the portal's Response signal decides,
// and that every request taken is withdrawn exactly once, whatever order
// play, stop, the answers and the passing of time come in. The playback is
// the real controller over the recording libVLC table.
#include "czuwanie.h"
#include "fake_vlc.h"
#include "odtwarzanie.h"
#include "radio_internet.h"

#include <QDBusObjectPath>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Usluga = Czuwanie::Usluga;

constexpr quint64 kIdOkna = 0x3a0000c;
const QString kAplikacja = QStringLiteral("tesmora-player");
// The player's unique name on the test's bus, and where the portal puts the
// requests of that name.
const QString kNadawca = QStringLiteral(":1.7");
const QString kZadania = QStringLiteral("/org/freedesktop/portal/desktop/request/1_7/");

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kSesja = QStringLiteral("org.gnome.SessionManager");
const QString kEnergia = QStringLiteral("org.freedesktop.PowerManagement");

Usluga usluga_celu(const QString& cel) {
    if (cel == kPortal) return Usluga::Portal;
    if (cel == kSesja) return Usluga::SesjaGnome;
    return Usluga::ZarzadzanieEnergia;
}

const QString& nazwa_uslugi(Usluga u) {
    static const QString kNazwy[] = {kPortal, kSesja, kEnergia};
    return kNazwy[static_cast<int>(u)];
}

constexpr std::optional<quint32> kCisza = std::nullopt;  // the portal never answers

// The desktop behind the fake bus: the services that are there, what they
// hold, every call seen, and what is on its way back to the player. A
// service takes each call as it is sent, in order, as the real ones get
// them; its reply, and the portal's Response after it, reach the player only
// when the test delivers them.
struct Pulpit {
    std::set<Usluga> obecne;
    // The code of the portal's Response to each request.
    std::optional<quint32> odpowiedz_portalu = 0;
    // "service handle": the cookies held, and the portal's requests that
    // hold or may still come to (granted, or not yet answered).
    std::set<QString> trzymane;
    std::vector<QDBusMessage> wyslane;   // every call, in order
    std::vector<QDBusMessage> ostatnie;  // those sent by wywolaj_i_czekaj
    std::deque<std::function<void()>> w_drodze;  // replies and signals for the player
    std::vector<std::function<void()>> zegar;    // what waits for time to pass
    // The player's subscription to Response, and its watch on a name.
    std::pair<QString, QString> sluchane;
    std::function<void(quint32)> odpowiedz;
    QString pilnowana;
    std::function<void()> odeszla;
    int numer = 0;

    static bool prosba(const QDBusMessage& m) { return m.member() == QLatin1String("Inhibit"); }

    // The service takes the call; its reply, and what it sends after it.
    std::pair<QDBusMessage, std::function<void()>> przyjmij(const QDBusMessage& m) {
        const Usluga u = usluga_celu(m.service());
        if (!obecne.count(u))
            return {m.createErrorReply(QDBusError::ServiceUnknown, QStringLiteral("The name is not activatable")), {}};
        if (prosba(m)) {
            ++numer;
            if (u != Usluga::Portal) {
                trzymane.insert(m.service() + ' ' + QString::number(numer));
                return {m.createReply(QVariant(quint32(numer))), {}};
            }
            const QString token = m.arguments().value(2).toMap().value(QStringLiteral("handle_token")).toString();
            const QString sciezka = kZadania + token;
            EXPECT_EQ(sluchane, std::make_pair(kPortal, sciezka)) << "not listening for the answer before the call";
            EXPECT_FALSE(trzymane.count(m.service() + ' ' + sciezka)) << "a path used twice";
            if (odpowiedz_portalu.value_or(0) == 0) trzymane.insert(m.service() + ' ' + sciezka);
            std::function<void()> potem;
            if (odpowiedz_portalu)
                potem = [this, sciezka, kod = *odpowiedz_portalu] {
                    // The bus hands the player only what it listens for.
                    if (sluchane != std::make_pair(kPortal, sciezka) || !odpowiedz) return;
                    auto co = odpowiedz;
                    co(kod);
                };
            return {m.createReply(QVariant::fromValue(QDBusObjectPath(sciezka))), potem};
        }
        if (u == Usluga::Portal) {
            EXPECT_EQ(m.interface(), QStringLiteral("org.freedesktop.portal.Request"));
            EXPECT_EQ(m.member(), QStringLiteral("Close"));
            if (!trzymane.erase(m.service() + ' ' + m.path()))
                return {m.createErrorReply(QDBusError::UnknownObject, QStringLiteral("Object does not exist")), {}};
            return {m.createReply(), {}};
        }
        const QString ciasteczko = QString::number(m.arguments().value(0).toUInt());
        EXPECT_EQ(trzymane.erase(m.service() + ' ' + ciasteczko), 1u)
            << "withdrawn twice or never taken: " << ciasteczko.toStdString();
        return {m.createReply(), {}};
    }

    void wyslij(const QDBusMessage& m, SzynaCzuwania::Odpowiedz zwrot) {
        wyslane.push_back(m);
        auto [odp, potem] = przyjmij(m);
        w_drodze.push_back([odp, zwrot = std::move(zwrot)] { zwrot(odp); });
        if (potem) w_drodze.push_back(std::move(potem));
    }

    // The service leaves the bus, and what it held with it.
    void odejdz(Usluga u) {
        obecne.erase(u);
        const QString nazwa = nazwa_uslugi(u);
        std::erase_if(trzymane, [&](const QString& t) { return t.startsWith(nazwa + ' '); });
        if (pilnowana == nazwa)
            w_drodze.push_back([this, nazwa] {
                if (pilnowana != nazwa || !odeszla) return;
                auto co = odeszla;
                co();
            });
    }

    // Delivers the oldest answer on its way; false when none is.
    bool dorecz_jedno() {
        if (w_drodze.empty()) return false;
        auto co = std::move(w_drodze.front());
        w_drodze.pop_front();
        co();
        return true;
    }
    void dorecz_wszystkie() {
        while (dorecz_jedno()) {
        }
    }
    // The time a service's answer is waited for passes.
    void uplyw_czasu() {
        for (auto& co : std::exchange(zegar, {})) co();
    }
    int zamkniecia() const {
        return static_cast<int>(std::count_if(wyslane.begin(), wyslane.end(),
                                              [](const auto& m) { return m.member() == QLatin1String("Close"); }));
    }
    std::vector<Usluga> pytane(size_t od = 0) const {
        std::vector<Usluga> w;
        for (size_t i = od; i < wyslane.size(); ++i)
            if (prosba(wyslane[i])) w.push_back(usluga_celu(wyslane[i].service()));
        return w;
    }
};

class FalszywaSzyna : public SzynaCzuwania {
public:
    explicit FalszywaSzyna(Pulpit& p) : p_(p) {}
    QString nazwa() const override { return kNadawca; }
    void wywolaj(const QDBusMessage& m, Odpowiedz odpowiedz) override { p_.wyslij(m, std::move(odpowiedz)); }
    void wywolaj_i_czekaj(const QDBusMessage& m) override {
        p_.ostatnie.push_back(m);
        p_.przyjmij(m);
    }
    void sluchaj(const QString& usluga, const QString& sciezka, std::function<void(quint32)> co) override {
        p_.sluchane = {usluga, sciezka};
        p_.odpowiedz = std::move(co);
    }
    void przestan_sluchac() override {
        p_.sluchane = {};
        p_.odpowiedz = nullptr;
    }
    void pilnuj(const QString& usluga, std::function<void()> co) override {
        p_.pilnowana = usluga;
        p_.odeszla = std::move(co);
    }
    void przestan_pilnowac() override {
        p_.pilnowana.clear();
        p_.odeszla = nullptr;
    }
    void pozniej(int ms, std::function<void()> co) override {
        EXPECT_EQ(ms, Czuwanie::kCzasOdpowiedzi);
        p_.zegar.push_back(std::move(co));
    }

private:
    Pulpit& p_;
};

class CzuwanieTest : public testing::Test {
protected:
    void SetUp() override {
        k_.url = QStringLiteral("http://127.0.0.1:9/stream");  // never asked here
        ASSERT_TRUE(kvlc_.inicjuj_vlc());
        odtwarzanie_.przygotuj();
    }

    void zbuduj(std::set<Usluga> obecne, bool wlaczone = true, quint64 id_okna = kIdOkna) {
        pulpit_.obecne = std::move(obecne);
        czuwanie_ = std::make_unique<Czuwanie>(
            odtwarzanie_, wlaczone, [id_okna] { return id_okna; }, kAplikacja, std::make_unique<FalszywaSzyna>(pulpit_));
    }

    // Built on a desktop of these services, the radio playing, every answer in.
    void gra_na(std::set<Usluga> obecne, std::optional<quint32> odpowiedz_portalu) {
        zbuduj(std::move(obecne));
        pulpit_.odpowiedz_portalu = odpowiedz_portalu;
        odtwarzanie_.wlacz();
        do_konca();
    }

    // Every answer delivered, the waiting time passed, and what that set off
    // answered too.
    void do_konca() {
        pulpit_.dorecz_wszystkie();
        pulpit_.uplyw_czasu();
        pulpit_.dorecz_wszystkie();
    }

    Konfiguracja k_;
    NagrywajacyVlc vlc_;
    kVLC kvlc_{k_, 100, vlc_.loader()};
    std::chrono::steady_clock::time_point teraz_{};
    Odtwarzanie odtwarzanie_{kvlc_, k_, [this] { return teraz_; }};
    Pulpit pulpit_;
    std::unique_ptr<Czuwanie> czuwanie_;
};

const std::set<Usluga> kWszystkie{Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia};

// ---- which service is asked ----------------------------------------------

struct Wybor {
    const char* nazwa;
    std::set<Usluga> obecne;
    std::optional<quint32> odpowiedz_portalu;
    std::vector<Usluga> pytane;    // in order
    std::optional<Usluga> trzyma;  // who holds the request in the end
};

void PrintTo(const Wybor& w, std::ostream* os) { *os << w.nazwa; }

class WyborTest : public CzuwanieTest, public testing::WithParamInterface<Wybor> {};

TEST_P(WyborTest, PierwszaUslugaKtoraTrzymaZostaje) {
    const Wybor& w = GetParam();
    gra_na(w.obecne, w.odpowiedz_portalu);
    EXPECT_EQ(pulpit_.pytane(), w.pytane);
    EXPECT_EQ(czuwanie_->trzyma(), w.trzyma);
    EXPECT_FALSE(czuwanie_->w_toku());
    // Only the holder holds: a portal request refused, or never answered
    // and then closed, holds nothing.
    EXPECT_EQ(pulpit_.trzymane.size(), w.trzyma ? 1u : 0u);
    EXPECT_TRUE(odtwarzanie_.czy_gra());  // no service at all: the radio plays as before

    odtwarzanie_.wylacz();
    do_konca();
    EXPECT_TRUE(pulpit_.trzymane.empty());
    EXPECT_EQ(czuwanie_->trzyma(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, WyborTest,
    testing::Values(
        Wybor{"wszystkie", kWszystkie, 0, {Usluga::Portal}, Usluga::Portal},
        Wybor{"sam_portal", {Usluga::Portal}, 0, {Usluga::Portal}, Usluga::Portal},
        Wybor{"bez_portalu", {Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, 0,
              {Usluga::Portal, Usluga::SesjaGnome}, Usluga::SesjaGnome},
        Wybor{"samo_zarzadzanie_energia", {Usluga::ZarzadzanieEnergia}, 0,
              {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, Usluga::ZarzadzanieEnergia},
        Wybor{"nic", {}, 0, {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, std::nullopt},
        // The portal's handle is no answer: its Response is.
        Wybor{"portal_anuluje", kWszystkie, 1, {Usluga::Portal, Usluga::SesjaGnome}, Usluga::SesjaGnome},
        Wybor{"portal_odmawia", kWszystkie, 2, {Usluga::Portal, Usluga::SesjaGnome}, Usluga::SesjaGnome},
        // XFCE, MATE: the GTK backend refuses, the power manager is there.
        Wybor{"portal_odmawia_zarzadzanie_energia", {Usluga::Portal, Usluga::ZarzadzanieEnergia}, 2,
              {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, Usluga::ZarzadzanieEnergia},
        Wybor{"portal_milczy", {Usluga::Portal, Usluga::ZarzadzanieEnergia}, kCisza,
              {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, Usluga::ZarzadzanieEnergia},
        Wybor{"portal_odmawia_i_nikogo_wiecej", {Usluga::Portal}, 2,
              {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, std::nullopt}),
    [](const auto& p) { return std::string(p.param.nazwa); });

// Until the waiting time has passed, a silent portal is waited for.
TEST_F(CzuwanieTest, CichyPortalCzekaNaUplywCzasu) {
    zbuduj(kWszystkie);
    pulpit_.odpowiedz_portalu = kCisza;
    odtwarzanie_.wlacz();
    pulpit_.dorecz_wszystkie();
    EXPECT_EQ(pulpit_.pytane(), std::vector<Usluga>{Usluga::Portal});
    EXPECT_TRUE(czuwanie_->w_toku());
    EXPECT_EQ(pulpit_.zamkniecia(), 0);

    pulpit_.uplyw_czasu();
    EXPECT_EQ(pulpit_.zamkniecia(), 1);  // closed, so that it cannot be granted later
    pulpit_.dorecz_wszystkie();
    EXPECT_EQ(czuwanie_->trzyma(), Usluga::SesjaGnome);
    EXPECT_EQ(pulpit_.trzymane.size(), 1u);
}

// ---- what each call carries ------------------------------------------------

struct Wiadomosc {
    const char* nazwa;
    Usluga usluga;
    quint64 id_okna;
    QString interfejs, sciezka;
    QVariantList argumenty;
    QString interfejs_wycofania, sciezka_wycofania, metoda_wycofania;
};

void PrintTo(const Wiadomosc& w, std::ostream* os) { *os << w.nazwa; }

class WiadomoscTest : public CzuwanieTest, public testing::WithParamInterface<Wiadomosc> {};

TEST_P(WiadomoscTest, ProsbaIWycofanie) {
    const Wiadomosc& w = GetParam();
    zbuduj({w.usluga}, true, w.id_okna);
    odtwarzanie_.wlacz();
    pulpit_.dorecz_wszystkie();
    ASSERT_EQ(czuwanie_->trzyma(), w.usluga);
    const QDBusMessage& prosba = pulpit_.wyslane.back();
    EXPECT_EQ(prosba.interface(), w.interfejs);
    EXPECT_EQ(prosba.path(), w.sciezka);
    EXPECT_EQ(prosba.member(), QStringLiteral("Inhibit"));
    ASSERT_EQ(prosba.arguments().size(), w.argumenty.size());
    for (qsizetype i = 0; i < w.argumenty.size(); ++i) {
        const QVariant& a = prosba.arguments()[i];
        EXPECT_EQ(a.metaType(), w.argumenty[i].metaType()) << i;
        EXPECT_EQ(a, w.argumenty[i]) << i;
    }

    odtwarzanie_.wylacz();
    const QDBusMessage wycofanie = pulpit_.wyslane.back();
    EXPECT_EQ(wycofanie.interface(), w.interfejs_wycofania);
    EXPECT_EQ(wycofanie.path(), w.sciezka_wycofania);
    EXPECT_EQ(wycofanie.member(), w.metoda_wycofania);
    pulpit_.dorecz_wszystkie();
    EXPECT_TRUE(pulpit_.trzymane.empty());
}

const QVariantMap kOpcje{{QStringLiteral("reason"), QStringLiteral("Odtwarzanie radia")},
                         {QStringLiteral("handle_token"), QStringLiteral("tesmora1")}};

INSTANTIATE_TEST_SUITE_P(
    Wiersze, WiadomoscTest,
    testing::Values(
        // The request is closed at the path its token and the player's
        // unique name give.
        Wiadomosc{"portal_x11", Usluga::Portal, kIdOkna, QStringLiteral("org.freedesktop.portal.Inhibit"),
                  QStringLiteral("/org/freedesktop/portal/desktop"),
                  {QStringLiteral("x11:3a0000c"), QVariant(quint32(4)), kOpcje},
                  QStringLiteral("org.freedesktop.portal.Request"), kZadania + QStringLiteral("tesmora1"),
                  QStringLiteral("Close")},
        // On Wayland the window goes unnamed.
        Wiadomosc{"portal_wayland", Usluga::Portal, 0, QStringLiteral("org.freedesktop.portal.Inhibit"),
                  QStringLiteral("/org/freedesktop/portal/desktop"), {QString(), QVariant(quint32(4)), kOpcje},
                  QStringLiteral("org.freedesktop.portal.Request"), kZadania + QStringLiteral("tesmora1"),
                  QStringLiteral("Close")},
        Wiadomosc{"sesja_gnome", Usluga::SesjaGnome, kIdOkna, QStringLiteral("org.gnome.SessionManager"),
                  QStringLiteral("/org/gnome/SessionManager"),
                  {kAplikacja, QVariant(quint32(kIdOkna)), QStringLiteral("Odtwarzanie radia"), QVariant(quint32(4))},
                  QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                  QStringLiteral("Uninhibit")},
        Wiadomosc{"zarzadzanie_energia", Usluga::ZarzadzanieEnergia, kIdOkna,
                  QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                  QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                  {kAplikacja, QStringLiteral("Odtwarzanie radia")},
                  QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                  QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"), QStringLiteral("UnInhibit")}),
    [](const auto& p) { return std::string(p.param.nazwa); });

// ---- take and withdraw, in any order -----------------------------------------

// Steps: g play, s stop, o deliver the oldest answer, O deliver them all.
struct Przebieg {
    const char* nazwa;
    const char* kroki;
    size_t trzymane;  // requests held once every answer has been delivered
    int prosby;       // Inhibit calls sent to the service that is there
    // The same behind the portal: a stop before the portal's refusal comes
    // asks no further.
    int prosby_dalej;
};

void PrintTo(const Przebieg& p, std::ostream* os) { *os << p.nazwa; }

std::string nazwa_przebiegu(const testing::TestParamInfo<std::tuple<Przebieg, Usluga>>& info) {
    static const char* const kNazwy[] = {"portal", "sesja_gnome", "zarzadzanie_energia"};
    return std::string(std::get<0>(info.param).nazwa) + "_" + kNazwy[static_cast<int>(std::get<1>(info.param))];
}

class PrzebiegTest : public CzuwanieTest, public testing::WithParamInterface<std::tuple<Przebieg, Usluga>> {};

TEST_P(PrzebiegTest, KazdaProsbaWycofanaRaz) {
    const auto& [p, usluga] = GetParam();
    zbuduj({usluga});
    for (const char* k = p.kroki; *k; ++k) {
        switch (*k) {
        case 'g': odtwarzanie_.wlacz(); break;
        case 's': odtwarzanie_.wylacz(); break;
        case 'o': pulpit_.dorecz_jedno(); break;
        case 'O': pulpit_.dorecz_wszystkie(); break;
        default: FAIL() << "unknown step " << *k;
        }
    }
    do_konca();
    EXPECT_EQ(pulpit_.trzymane.size(), p.trzymane);
    EXPECT_EQ(czuwanie_->trzyma().has_value(), p.trzymane == 1);
    EXPECT_FALSE(czuwanie_->w_toku());
    int na_usludze = 0;
    for (Usluga u : pulpit_.pytane()) na_usludze += u == usluga;
    EXPECT_EQ(na_usludze, usluga == Usluga::Portal ? p.prosby : p.prosby_dalej);

    // And the end of the program leaves nothing held.
    czuwanie_->zakoncz();
    EXPECT_TRUE(pulpit_.trzymane.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, PrzebiegTest,
    testing::Combine(
        testing::Values(Przebieg{"gra", "gO", 1, 1, 1},
                        Przebieg{"gra_i_stop", "gOsO", 0, 1, 1},
                        // The stop comes while the request is on its way:
                        // withdrawn once it is granted.
                        Przebieg{"stop_przed_odpowiedzia", "gsO", 0, 1, 0},
                        // Play, stop, play before any answer: the one request
                        // on its way is kept.
                        Przebieg{"gra_stop_gra_przed_odpowiedzia", "gsgO", 1, 1, 1},
                        Przebieg{"gra_stop_gra_po_odpowiedzi", "gOsgO", 1, 2, 2},
                        // The next play waits for the withdrawal on its way,
                        // then asks anew.
                        Przebieg{"gra_stop_gra_wycofanie_w_drodze", "gOsgoO", 1, 2, 2},
                        Przebieg{"szybko_wiele_razy", "gsgsgsgO", 1, 1, 1},
                        Przebieg{"szybko_wiele_razy_do_stopu", "gsgsgsgsO", 0, 1, 0},
                        Przebieg{"stop_bez_gry", "sO", 0, 0, 0}),
        testing::Values(Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia)),
    nazwa_przebiegu);

// A stop while the portal's answer is on its way, every service there: a
// grant is closed once its Response has come (never before: the request
// may not be there yet), a refusal asks no further, a silent portal's
// request is closed when the waiting time has passed; nothing is held
// anywhere in the end, and only the portal was asked.
struct StopPrzedOdpowiedzia {
    const char* nazwa;
    std::set<Usluga> obecne;
    std::optional<quint32> odpowiedz_portalu;
    int zamkniecia;  // Close calls in all
};

void PrintTo(const StopPrzedOdpowiedzia& s, std::ostream* os) { *os << s.nazwa; }

class StopPrzedOdpowiedziaTest : public CzuwanieTest, public testing::WithParamInterface<StopPrzedOdpowiedzia> {};

TEST_P(StopPrzedOdpowiedziaTest, NicNieTrzymaINiePytaDalej) {
    const StopPrzedOdpowiedzia& s = GetParam();
    zbuduj(s.obecne);
    pulpit_.odpowiedz_portalu = s.odpowiedz_portalu;
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz();
    pulpit_.dorecz_jedno();  // the call's reply: the handle, or the error
    EXPECT_EQ(pulpit_.zamkniecia(), 0);
    do_konca();
    EXPECT_EQ(pulpit_.pytane(), std::vector<Usluga>{Usluga::Portal});
    EXPECT_EQ(pulpit_.zamkniecia(), s.zamkniecia);
    EXPECT_TRUE(pulpit_.trzymane.empty());
    EXPECT_EQ(czuwanie_->trzyma(), std::nullopt);
    EXPECT_FALSE(czuwanie_->w_toku());
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, StopPrzedOdpowiedziaTest,
    testing::Values(StopPrzedOdpowiedzia{"zgoda", kWszystkie, 0, 1},
                    StopPrzedOdpowiedzia{"anulowana", kWszystkie, 1, 0},
                    StopPrzedOdpowiedzia{"odmowa", kWszystkie, 2, 0},
                    StopPrzedOdpowiedzia{"cisza", kWszystkie, kCisza, 1},
                    StopPrzedOdpowiedzia{"bez_portalu", {Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, 0, 0}),
    [](const auto& p) { return std::string(p.param.nazwa); });

// ---- a service leaves the bus ------------------------------------------------

// Its requests die with it. When it was the holder and the radio plays, the
// request is asked again from the first service; another service leaving
// changes nothing.
struct Odejscie {
    const char* nazwa;
    std::set<Usluga> obecne;
    std::optional<quint32> odpowiedz_portalu;
    Usluga trzyma_przed, odchodzi;
    std::vector<Usluga> pytane_potem;
    std::optional<Usluga> trzyma_potem;
};

void PrintTo(const Odejscie& o, std::ostream* os) { *os << o.nazwa; }

class OdejscieTest : public CzuwanieTest, public testing::WithParamInterface<Odejscie> {};

TEST_P(OdejscieTest, ProsbaOdNowa) {
    const Odejscie& o = GetParam();
    gra_na(o.obecne, o.odpowiedz_portalu);
    ASSERT_EQ(czuwanie_->trzyma(), o.trzyma_przed);
    const size_t przed = pulpit_.wyslane.size();

    pulpit_.odejdz(o.odchodzi);
    do_konca();
    EXPECT_EQ(pulpit_.pytane(przed), o.pytane_potem);
    EXPECT_EQ(czuwanie_->trzyma(), o.trzyma_potem);
    EXPECT_EQ(pulpit_.trzymane.size(), o.trzyma_potem ? 1u : 0u);

    odtwarzanie_.wylacz();
    do_konca();
    EXPECT_TRUE(pulpit_.trzymane.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, OdejscieTest,
    testing::Values(
        Odejscie{"portal", kWszystkie, 0, Usluga::Portal, Usluga::Portal, {Usluga::Portal, Usluga::SesjaGnome},
                 Usluga::SesjaGnome},
        Odejscie{"sesja_gnome", {Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, 0, Usluga::SesjaGnome,
                 Usluga::SesjaGnome, {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia},
                 Usluga::ZarzadzanieEnergia},
        Odejscie{"zarzadzanie_energia", {Usluga::Portal, Usluga::ZarzadzanieEnergia}, 2, Usluga::ZarzadzanieEnergia,
                 Usluga::ZarzadzanieEnergia, {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia},
                 std::nullopt},
        Odejscie{"inna_usluga", kWszystkie, 0, Usluga::Portal, Usluga::SesjaGnome, {}, Usluga::Portal}),
    [](const auto& p) { return std::string(p.param.nazwa); });

// Stopped, the player no longer watches the service: its leaving asks nothing.
TEST_F(CzuwanieTest, OdejsciePoStopieNicNiePyta) {
    gra_na({Usluga::SesjaGnome}, 0);
    odtwarzanie_.wylacz();
    do_konca();
    const size_t przed = pulpit_.wyslane.size();
    pulpit_.odejdz(Usluga::SesjaGnome);
    do_konca();
    EXPECT_EQ(pulpit_.wyslane.size(), przed);
}

// ---- the end of the program ----------------------------------------------------

// The withdrawal goes out through the waiting call, since the process ends
// right after; nothing is asked afterwards.
TEST_F(CzuwanieTest, KoniecWycofujeIZaczekaNaWyslanie) {
    zbuduj({Usluga::Portal});
    odtwarzanie_.wlacz();
    pulpit_.dorecz_wszystkie();
    ASSERT_EQ(pulpit_.trzymane.size(), 1u);
    czuwanie_->zakoncz();
    ASSERT_EQ(pulpit_.ostatnie.size(), 1u);
    EXPECT_EQ(pulpit_.ostatnie[0].member(), QStringLiteral("Close"));
    EXPECT_TRUE(pulpit_.trzymane.empty());

    const size_t wyslane = pulpit_.wyslane.size();
    odtwarzanie_.wylacz();
    odtwarzanie_.wlacz();
    do_konca();
    EXPECT_EQ(pulpit_.wyslane.size(), wyslane);
}

// What is on its way when the program ends. A request held, or asked of the
// portal (its path is known before its answer), is withdrawn by the one
// waiting call; a cookie not yet come back cannot be withdrawn, and its
// service drops it when the process leaves the bus, as it does for a killed
// one. Answers and time-outs after the end send nothing.
struct Koniec {
    const char* nazwa;
    std::set<Usluga> obecne;
    std::optional<quint32> odpowiedz_portalu;
    const char* kroki;         // as in Przebieg, before the end
    const char* wycofanie;     // the method of the waiting call, "" for none
    size_t do_konca_procesu;   // held until the process leaves the bus
};

void PrintTo(const Koniec& k, std::ostream* os) { *os << k.nazwa; }

class KoniecTest : public CzuwanieTest, public testing::WithParamInterface<Koniec> {};

TEST_P(KoniecTest, NicNieZostaje) {
    const Koniec& k = GetParam();
    zbuduj(k.obecne);
    pulpit_.odpowiedz_portalu = k.odpowiedz_portalu;
    for (const char* c = k.kroki; *c; ++c) {
        if (*c == 'g') odtwarzanie_.wlacz();
        if (*c == 's') odtwarzanie_.wylacz();
        if (*c == 'o') pulpit_.dorecz_jedno();
        if (*c == 'O') pulpit_.dorecz_wszystkie();
    }
    czuwanie_->zakoncz();
    std::vector<QString> ostatnie;
    for (const auto& m : pulpit_.ostatnie) ostatnie.push_back(m.member());
    EXPECT_EQ(ostatnie, *k.wycofanie ? std::vector<QString>{QString::fromLatin1(k.wycofanie)} : std::vector<QString>{});
    EXPECT_EQ(pulpit_.trzymane.size(), k.do_konca_procesu);
    const size_t wyslane = pulpit_.wyslane.size();
    do_konca();
    EXPECT_EQ(pulpit_.wyslane.size(), wyslane);
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, KoniecTest,
    testing::Values(Koniec{"trzymana_portal", {Usluga::Portal}, 0, "gO", "Close", 0},
                    Koniec{"trzymana_sesja_gnome", {Usluga::SesjaGnome}, 0, "gO", "Uninhibit", 0},
                    Koniec{"trzymana_zarzadzanie_energia", {Usluga::ZarzadzanieEnergia}, 0, "gO", "UnInhibit", 0},
                    Koniec{"prosba_w_drodze_portal", {Usluga::Portal}, 0, "g", "Close", 0},
                    Koniec{"uchwyt_bez_odpowiedzi_portal", {Usluga::Portal}, 0, "go", "Close", 0},
                    Koniec{"portal_milczy", {Usluga::Portal}, kCisza, "gO", "Close", 0},
                    // Refused already: the Close finds nothing, harmlessly.
                    Koniec{"odmowa_w_drodze", {Usluga::Portal}, 2, "go", "Close", 0},
                    Koniec{"prosba_w_drodze_sesja_gnome", {Usluga::SesjaGnome}, 0, "go", "", 1},
                    Koniec{"wycofanie_w_drodze_portal", {Usluga::Portal}, 0, "gOs", "", 0},
                    Koniec{"wycofanie_w_drodze_sesja_gnome", {Usluga::SesjaGnome}, 0, "gOs", "", 0}),
    [](const auto& p) { return std::string(p.param.nazwa); });

TEST_F(CzuwanieTest, ZniszczenieWycofuje) {
    zbuduj({Usluga::SesjaGnome});
    odtwarzanie_.wlacz();
    pulpit_.dorecz_wszystkie();
    ASSERT_EQ(pulpit_.trzymane.size(), 1u);
    czuwanie_.reset();
    EXPECT_TRUE(pulpit_.trzymane.empty());
}

// ---- what does not count ---------------------------------------------------------

// Error and missing-graphics modes never play: nothing is ever asked.
TEST_F(CzuwanieTest, BezOdtwarzaniaNicNiePyta) {
    zbuduj({Usluga::Portal}, false);
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz();
    do_konca();
    EXPECT_TRUE(pulpit_.wyslane.empty());
}

// The stall watch stops and plays libVLC again without the listener's
// toggle changing: the request stays as it was, through every retry.
TEST_F(CzuwanieTest, ProbyStrazyNieRuszajaProsby) {
    zbuduj({Usluga::Portal});
    odtwarzanie_.wlacz();
    pulpit_.dorecz_wszystkie();
    ASSERT_EQ(pulpit_.trzymane.size(), 1u);
    vlc_.wywolania.clear();
    vlc_.zmienia_stan = false;
    vlc_.stan = libvlc_Playing;  // every packet dropped: nothing arrives
    for (auto t = 0ms; t < 20s; t += Odtwarzanie::kOkresStrazy) {
        teraz_ += Odtwarzanie::kOkresStrazy;
        odtwarzanie_.pilnuj();
        do_konca();
    }
    const auto proby = std::count(vlc_.wywolania.begin(), vlc_.wywolania.end(), "play");
    EXPECT_GE(proby, 5);  // the watch did retry
    EXPECT_EQ(pulpit_.wyslane.size(), 1u);
    EXPECT_EQ(pulpit_.trzymane.size(), 1u);
    EXPECT_EQ(czuwanie_->trzyma(), Usluga::Portal);
}

}  // namespace
