// The keep-awake request over a bus of the test's own: which service is
// asked, what each call carries, and that every request taken is withdrawn
// exactly once, whatever order play, stop and the answers come in. The
// playback is the real controller over the recording libVLC table.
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
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Usluga = Czuwanie::Usluga;

constexpr quint64 kIdOkna = 0x3a0000c;
const QString kAplikacja = QStringLiteral("tesmora-player");

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kSesja = QStringLiteral("org.gnome.SessionManager");
const QString kEnergia = QStringLiteral("org.freedesktop.PowerManagement");

Usluga usluga_celu(const QString& cel) {
    if (cel == kPortal) return Usluga::Portal;
    if (cel == kSesja) return Usluga::SesjaGnome;
    return Usluga::ZarzadzanieEnergia;
}

// The desktop behind the fake bus: the services that are there, the
// requests they hold, and every call seen, in order.
struct Pulpit {
    std::set<Usluga> obecne;
    std::set<QString> trzymane;  // "service handle"
    std::vector<QDBusMessage> wyslane;
    std::vector<QDBusMessage> ostatnie;  // sent by wywolaj_i_czekaj
    std::deque<std::pair<QDBusMessage, SzynaCzuwania::Odpowiedz>> czekajace;
    int numer = 0;

    static bool prosba(const QDBusMessage& m) { return m.member() == QLatin1String("Inhibit"); }

    std::deque<std::function<void()>> pozniej;  // what waits for a pause to pass
    int przerwy = 0;                             // pauses waited while the program ends
    // Close calls on a portal request answered "no such object" first, as
    // the portal does before the request object is there.
    int jeszcze_nie_ma = 0;

    QDBusMessage odpowiedz(const QDBusMessage& m) {
        const Usluga u = usluga_celu(m.service());
        if (!obecne.count(u))
            return m.createErrorReply(QDBusError::ServiceUnknown, QStringLiteral("The name is not activatable"));
        if (prosba(m)) {
            ++numer;
            if (u == Usluga::Portal) {
                const QString token = m.arguments().value(2).toMap().value(QStringLiteral("handle_token")).toString();
                const QString sciezka = QStringLiteral("/org/freedesktop/portal/desktop/request/1_7/") + token;
                EXPECT_FALSE(trzymane.count(m.service() + ' ' + sciezka)) << "a path used twice";
                trzymane.insert(m.service() + ' ' + sciezka);
                return m.createReply(QVariant::fromValue(QDBusObjectPath(sciezka)));
            }
            trzymane.insert(m.service() + ' ' + QString::number(numer));
            return m.createReply(QVariant(quint32(numer)));
        }
        if (u == Usluga::Portal && jeszcze_nie_ma > 0) {
            --jeszcze_nie_ma;
            return m.createErrorReply(QDBusError::UnknownObject, QStringLiteral("Object does not exist"));
        }
        // A withdrawal: the portal names the request by its path, the
        // others by the cookie.
        const QString uchwyt = u == Usluga::Portal ? m.path() : QString::number(m.arguments().value(0).toUInt());
        EXPECT_EQ(trzymane.erase(m.service() + ' ' + uchwyt), 1u) << "withdrawn twice or never taken: " << uchwyt.toStdString();
        return m.createReply();
    }

    // Answers the oldest call waiting, or lets the oldest pause pass; false
    // when nothing waits.
    bool odpowiedz_jedno() {
        if (!czekajace.empty()) {
            auto [m, zwrot] = std::move(czekajace.front());
            czekajace.pop_front();
            zwrot(odpowiedz(m));
            return true;
        }
        if (!pozniej.empty()) {
            auto co = std::move(pozniej.front());
            pozniej.pop_front();
            co();
            return true;
        }
        return false;
    }
    void odpowiedz_wszystkie() {
        while (odpowiedz_jedno()) {
        }
    }
    int prosby() const {
        return static_cast<int>(std::count_if(wyslane.begin(), wyslane.end(), [](const auto& m) { return prosba(m); }));
    }
    std::vector<Usluga> pytane() const {
        std::vector<Usluga> w;
        for (const auto& m : wyslane)
            if (prosba(m)) w.push_back(usluga_celu(m.service()));
        return w;
    }
};

class FalszywaSzyna : public SzynaCzuwania {
public:
    explicit FalszywaSzyna(Pulpit& p) : p_(p) {}
    void wywolaj(const QDBusMessage& m, Odpowiedz odpowiedz) override {
        p_.wyslane.push_back(m);
        p_.czekajace.emplace_back(m, std::move(odpowiedz));
    }
    QDBusMessage wywolaj_i_czekaj(const QDBusMessage& m) override {
        p_.ostatnie.push_back(m);
        return p_.odpowiedz(m);
    }
    void dokoncz() override {
        while (!p_.czekajace.empty()) {
            auto [m, zwrot] = std::move(p_.czekajace.front());
            p_.czekajace.pop_front();
            zwrot(p_.odpowiedz(m));
        }
    }
    void pozniej(int, std::function<void()> co) override { p_.pozniej.push_back(std::move(co)); }
    void czekaj(int) override { ++p_.przerwy; }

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

    Konfiguracja k_;
    NagrywajacyVlc vlc_;
    kVLC kvlc_{k_, 100, vlc_.loader()};
    std::chrono::steady_clock::time_point teraz_{};
    Odtwarzanie odtwarzanie_{kvlc_, k_, [this] { return teraz_; }};
    Pulpit pulpit_;
    std::unique_ptr<Czuwanie> czuwanie_;
};

// ---- which service is asked ----------------------------------------------

struct Wybor {
    const char* nazwa;
    std::set<Usluga> obecne;
    std::vector<Usluga> pytane;         // in order
    std::optional<Usluga> trzyma;       // who holds the request in the end
};

void PrintTo(const Wybor& w, std::ostream* os) { *os << w.nazwa; }

class WyborTest : public CzuwanieTest, public testing::WithParamInterface<Wybor> {};

TEST_P(WyborTest, PierwszaUslugaKtoraOdpowieTrzymaProsbe) {
    zbuduj(GetParam().obecne);
    odtwarzanie_.wlacz();
    pulpit_.odpowiedz_wszystkie();
    EXPECT_EQ(pulpit_.pytane(), GetParam().pytane);
    EXPECT_EQ(czuwanie_->trzyma(), GetParam().trzyma);
    EXPECT_EQ(pulpit_.trzymane.size(), GetParam().trzyma ? 1u : 0u);
    EXPECT_TRUE(odtwarzanie_.czy_gra());  // no service at all: the radio plays as before

    odtwarzanie_.wylacz();
    pulpit_.odpowiedz_wszystkie();
    EXPECT_TRUE(pulpit_.trzymane.empty());
    EXPECT_EQ(czuwanie_->trzyma(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, WyborTest,
    testing::Values(
        Wybor{"wszystkie", {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, {Usluga::Portal}, Usluga::Portal},
        Wybor{"sam_portal", {Usluga::Portal}, {Usluga::Portal}, Usluga::Portal},
        Wybor{"bez_portalu", {Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, {Usluga::Portal, Usluga::SesjaGnome}, Usluga::SesjaGnome},
        Wybor{"samo_zarzadzanie_energia", {Usluga::ZarzadzanieEnergia},
              {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, Usluga::ZarzadzanieEnergia},
        Wybor{"nic", {}, {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, std::nullopt}),
    [](const auto& p) { return std::string(p.param.nazwa); });

// ---- what each call carries ------------------------------------------------

struct Wiadomosc {
    const char* nazwa;
    Usluga usluga;
    quint64 id_okna;
    QString interfejs, sciezka;
    QVariantList argumenty;
    QString interfejs_wycofania, metoda_wycofania;
};

void PrintTo(const Wiadomosc& w, std::ostream* os) { *os << w.nazwa; }

class WiadomoscTest : public CzuwanieTest, public testing::WithParamInterface<Wiadomosc> {};

TEST_P(WiadomoscTest, ProsbaIWycofanie) {
    const Wiadomosc& w = GetParam();
    zbuduj({w.usluga}, true, w.id_okna);
    odtwarzanie_.wlacz();
    pulpit_.odpowiedz_wszystkie();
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
    ASSERT_FALSE(pulpit_.czekajace.empty());
    const QDBusMessage wycofanie = pulpit_.czekajace.back().first;
    EXPECT_EQ(wycofanie.interface(), w.interfejs_wycofania);
    EXPECT_EQ(wycofanie.member(), w.metoda_wycofania);
    pulpit_.odpowiedz_wszystkie();
    EXPECT_TRUE(pulpit_.trzymane.empty());
}

const QVariantMap kOpcje{{QStringLiteral("reason"), QStringLiteral("Odtwarzanie radia")},
                         {QStringLiteral("handle_token"), QStringLiteral("tesmora1")}};

INSTANTIATE_TEST_SUITE_P(
    Wiersze, WiadomoscTest,
    testing::Values(
        Wiadomosc{"portal_x11", Usluga::Portal, kIdOkna, QStringLiteral("org.freedesktop.portal.Inhibit"),
                  QStringLiteral("/org/freedesktop/portal/desktop"),
                  {QStringLiteral("x11:3a0000c"), QVariant(quint32(4)), kOpcje},
                  QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")},
        // On Wayland the window goes unnamed.
        Wiadomosc{"portal_wayland", Usluga::Portal, 0, QStringLiteral("org.freedesktop.portal.Inhibit"),
                  QStringLiteral("/org/freedesktop/portal/desktop"), {QString(), QVariant(quint32(4)), kOpcje},
                  QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")},
        Wiadomosc{"sesja_gnome", Usluga::SesjaGnome, kIdOkna, QStringLiteral("org.gnome.SessionManager"),
                  QStringLiteral("/org/gnome/SessionManager"),
                  {kAplikacja, QVariant(quint32(kIdOkna)), QStringLiteral("Odtwarzanie radia"), QVariant(quint32(4))},
                  QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Uninhibit")},
        Wiadomosc{"zarzadzanie_energia", Usluga::ZarzadzanieEnergia, kIdOkna,
                  QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                  QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                  {kAplikacja, QStringLiteral("Odtwarzanie radia")},
                  QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("UnInhibit")}),
    [](const auto& p) { return std::string(p.param.nazwa); });

// ---- take and withdraw, in any order -----------------------------------------

// Steps: g play, s stop, o answer the oldest call waiting, O answer them all.
struct Przebieg {
    const char* nazwa;
    const char* kroki;
    size_t trzymane;  // requests held once every call has been answered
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
        case 'o': pulpit_.odpowiedz_jedno(); break;
        case 'O': pulpit_.odpowiedz_wszystkie(); break;
        default: FAIL() << "unknown step " << *k;
        }
    }
    pulpit_.odpowiedz_wszystkie();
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
                        // withdrawn once the handle arrives.
                        Przebieg{"stop_przed_odpowiedzia", "gsO", 0, 1, 0},
                        // Play, stop, play before any answer: the one request
                        // on its way is kept.
                        Przebieg{"gra_stop_gra_przed_odpowiedzia", "gsgO", 1, 1, 1},
                        Przebieg{"gra_stop_gra_po_odpowiedzi", "gOsgO", 1, 2, 2},
                        // The withdrawal still waits when the next play asks anew.
                        Przebieg{"gra_stop_gra_wycofanie_w_drodze", "gOsgoO", 1, 2, 2},
                        Przebieg{"szybko_wiele_razy", "gsgsgsgO", 1, 1, 1},
                        Przebieg{"szybko_wiele_razy_do_stopu", "gsgsgsgsO", 0, 1, 0},
                        Przebieg{"stop_bez_gry", "sO", 0, 0, 0}),
        testing::Values(Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia)),
    nazwa_przebiegu);

// A stop while the portal's refusal is on its way: no other service is asked.
TEST_F(CzuwanieTest, StopPrzedOdmowaNiePytaDalej) {
    zbuduj({Usluga::SesjaGnome});
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz();
    pulpit_.odpowiedz_wszystkie();
    EXPECT_EQ(pulpit_.pytane(), std::vector<Usluga>{Usluga::Portal});
    EXPECT_TRUE(pulpit_.trzymane.empty());
}

// ---- the end of the program ----------------------------------------------------

// The withdrawal goes out through the waiting call, since the process ends
// right after; nothing is asked afterwards.
TEST_F(CzuwanieTest, KoniecWycofujeIZaczekaNaWyslanie) {
    zbuduj({Usluga::Portal});
    odtwarzanie_.wlacz();
    pulpit_.odpowiedz_wszystkie();
    ASSERT_EQ(pulpit_.trzymane.size(), 1u);
    czuwanie_->zakoncz();
    ASSERT_EQ(pulpit_.ostatnie.size(), 1u);
    EXPECT_EQ(pulpit_.ostatnie[0].member(), QStringLiteral("Close"));
    EXPECT_TRUE(pulpit_.trzymane.empty());
    EXPECT_TRUE(pulpit_.czekajace.empty());

    const size_t wyslane = pulpit_.wyslane.size();
    odtwarzanie_.wylacz();
    odtwarzanie_.wlacz();
    pulpit_.odpowiedz_wszystkie();
    EXPECT_EQ(pulpit_.wyslane.size(), wyslane);
}

// What is still on its way when the program ends: a request whose handle
// has not come yet, a withdrawal not yet answered, a portal request not yet
// there to close. The end waits for the answers and leaves nothing held.
struct Koniec {
    const char* nazwa;
    Usluga usluga;
    const char* kroki;   // as in Przebieg, before the end
    int jeszcze_nie_ma;  // Close calls the portal answers "no such object"
    int przerwy;         // pauses the end waits between its own tries
};

void PrintTo(const Koniec& k, std::ostream* os) { *os << k.nazwa; }

class KoniecTest : public CzuwanieTest, public testing::WithParamInterface<Koniec> {};

TEST_P(KoniecTest, NicNieZostaje) {
    const Koniec& k = GetParam();
    zbuduj({k.usluga});
    pulpit_.jeszcze_nie_ma = k.jeszcze_nie_ma;
    for (const char* c = k.kroki; *c; ++c) {
        if (*c == 'g') odtwarzanie_.wlacz();
        if (*c == 's') odtwarzanie_.wylacz();
        if (*c == 'o') pulpit_.odpowiedz_jedno();
    }
    czuwanie_->zakoncz();
    EXPECT_TRUE(pulpit_.trzymane.empty());
    EXPECT_TRUE(pulpit_.czekajace.empty());
    EXPECT_EQ(pulpit_.przerwy, k.przerwy);
    const size_t wyslane = pulpit_.wyslane.size();
    pulpit_.odpowiedz_wszystkie();  // pauses still pending send nothing
    EXPECT_EQ(pulpit_.wyslane.size(), wyslane);
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, KoniecTest,
    testing::Values(Koniec{"prosba_w_drodze_portal", Usluga::Portal, "g", 0, 0},
                    Koniec{"prosba_w_drodze_sesja_gnome", Usluga::SesjaGnome, "g", 0, 0},
                    Koniec{"prosba_w_drodze_portalu_jeszcze_nie_ma", Usluga::Portal, "g", 2, 2},
                    Koniec{"wycofanie_w_drodze", Usluga::Portal, "gos", 0, 0},
                    Koniec{"wycofanie_w_drodze_sesja_gnome", Usluga::SesjaGnome, "goos", 0, 0},
                    // The stop's Close found nothing and is answered while
                    // the end waits: the end sends it again.
                    Koniec{"wycofanie_w_drodze_portalu_jeszcze_nie_ma", Usluga::Portal, "gos", 3, 2},
                    // The stop's Close found nothing and waits for a pause
                    // that the end does not wait for.
                    Koniec{"wycofanie_czeka_na_ponowienie", Usluga::Portal, "goso", 2, 1},
                    Koniec{"wycofanie_ponowione_w_drodze", Usluga::Portal, "gosoo", 3, 1}),
    [](const auto& p) { return std::string(p.param.nazwa); });

// The portal's request not yet there when the stop's Close comes: sent
// again after a pause until it is there.
TEST_F(CzuwanieTest, ZamkniecieZanimPortalMaProsbePonawiane) {
    zbuduj({Usluga::Portal});
    odtwarzanie_.wlacz();
    pulpit_.odpowiedz_wszystkie();
    pulpit_.jeszcze_nie_ma = 3;
    odtwarzanie_.wylacz();
    pulpit_.odpowiedz_wszystkie();
    EXPECT_TRUE(pulpit_.trzymane.empty());
    EXPECT_EQ(std::count_if(pulpit_.wyslane.begin(), pulpit_.wyslane.end(),
                            [](const QDBusMessage& m) { return m.member() == QLatin1String("Close"); }),
              4);
}

TEST_F(CzuwanieTest, ZniszczenieWycofuje) {
    zbuduj({Usluga::SesjaGnome});
    odtwarzanie_.wlacz();
    pulpit_.odpowiedz_wszystkie();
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
    pulpit_.odpowiedz_wszystkie();
    EXPECT_TRUE(pulpit_.wyslane.empty());
}

// The stall watch stops and plays libVLC again without the listener's
// toggle changing: the request stays as it was, through every retry.
TEST_F(CzuwanieTest, ProbyStrazyNieRuszajaProsby) {
    zbuduj({Usluga::Portal});
    odtwarzanie_.wlacz();
    pulpit_.odpowiedz_wszystkie();
    ASSERT_EQ(pulpit_.trzymane.size(), 1u);
    vlc_.wywolania.clear();
    vlc_.zmienia_stan = false;
    vlc_.stan = libvlc_Playing;  // every packet dropped: nothing arrives
    for (auto t = 0ms; t < 20s; t += Odtwarzanie::kOkresStrazy) {
        teraz_ += Odtwarzanie::kOkresStrazy;
        odtwarzanie_.pilnuj();
        pulpit_.odpowiedz_wszystkie();
    }
    const auto proby = std::count(vlc_.wywolania.begin(), vlc_.wywolania.end(), "play");
    EXPECT_GE(proby, 5);  // the watch did retry
    EXPECT_EQ(pulpit_.wyslane.size(), 1u);
    EXPECT_EQ(pulpit_.trzymane.size(), 1u);
    EXPECT_EQ(czuwanie_->trzyma(), Usluga::Portal);
}

}  // namespace
