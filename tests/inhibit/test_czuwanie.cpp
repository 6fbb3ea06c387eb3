// The keep-awake request over a bus of the test's own: which service is
// asked, what each call carries, how the portal's Response signal decides,
// that every request taken is withdrawn exactly once, whatever order play,
// stop, the answers and the passing of time come in, that XFCE's power
// manager is never asked, and that the request follows its holder as the
// desktop's services come, go and change hands. The playback is the real
// controller over the recording libVLC table.
#include "czuwanie.h"
#include "odtwarzanie_na_nagraniu.h"
#include "wiersze.h"

#include <QDBusObjectPath>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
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
// What stands behind the portal on KDE: its backend and PowerDevil.
const QString kZaplecze = QStringLiteral("org.freedesktop.impl.portal.desktop.kde");
const QString kPowerDevil = QStringLiteral("org.kde.Solid.PowerManagement");
const QString kXfce = QStringLiteral("org.xfce.PowerManager");
const QString kSzyna = QStringLiteral("org.freedesktop.DBus");

const QString& nazwa_uslugi(Usluga u) {
    static const QString kNazwy[] = {kPortal, kSesja, kEnergia};
    return kNazwy[static_cast<int>(u)];
}

std::optional<Usluga> usluga_nazwana(const QString& nazwa) {
    for (Usluga u : {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia})
        if (nazwa_uslugi(u) == nazwa) return u;
    return std::nullopt;
}

constexpr std::optional<quint32> kCisza = std::nullopt;  // the portal never answers

// The desktop behind the fake bus: who owns which name, what each
// connection holds, every call seen, and what is on its way back to the
// player. A connection takes each call as it is sent, in order, as the real
// ones get them; its reply, the portal's Response after it, and the bus's
// news of names changing hands reach the player only when the test
// delivers them, in the order they happened.
struct Pulpit {
    // Well-known name -> the unique name of the connection that owns it.
    std::map<QString, QString> wlasciciele;
    // Unique name -> the service it was started as (the name it took first).
    std::map<QString, QString> kim;
    int polaczenia = 0;
    // The code of the portal's Response to each request.
    std::optional<quint32> odpowiedz_portalu = 0;
    // "connection handle": the player's cookies held, and the portal's
    // requests that hold or may still come to (granted, or not yet answered).
    std::set<QString> trzymane;
    // Other programs' requests, which the player must never take back.
    std::set<QString> obce;
    std::map<QString, int> ciasteczka;  // the last cookie each connection gave
    int prezentacja = 0;                // requests that reached XFCE's power manager
    int prosby_w_drodze = 0;            // requests whose reply has not reached the player
    std::vector<QDBusMessage> wyslane;   // every call, in order
    std::vector<QDBusMessage> ostatnie;  // those sent by wywolaj_i_czekaj
    std::deque<std::function<void()>> w_drodze;  // replies and signals for the player
    std::vector<std::function<void()>> zegar;    // what waits for time to pass
    // The player's subscription to Response, and its watch on names.
    std::pair<QString, QString> sluchane;
    std::function<void(quint32)> odpowiedz;
    QStringList wzory;
    SzynaCzuwania::Zmiana zmiana;

    static bool prosba(const QDBusMessage& m) { return m.member() == QLatin1String("Inhibit"); }

    bool zywy(const QString& unikalna) const {
        return std::any_of(wlasciciele.begin(), wlasciciele.end(), [&](const auto& w) { return w.second == unikalna; });
    }
    // The connection a call addressed to `cel` reaches, empty for none.
    QString odbiorca(const QString& cel) const {
        if (cel.startsWith(QLatin1Char(':'))) return zywy(cel) ? cel : QString();
        const auto w = wlasciciele.find(cel);
        return w == wlasciciele.end() ? QString() : w->second;
    }
    // The service a call went to.
    Usluga usluga_celu(const QString& cel) const {
        const auto w = kim.find(cel);
        return *usluga_nazwana(w == kim.end() ? cel : w->second);
    }

    // The connection takes the call: its reply, who sent it, and what it
    // sends after it.
    struct Przyjete {
        QDBusMessage odpowiedz;
        QString nadawca;
        std::function<void()> potem;
    };
    Przyjete przyjmij(const QDBusMessage& m) {
        if (m.service() == kSzyna) {
            EXPECT_EQ(m.member(), QStringLiteral("NameHasOwner"));
            return {m.createReply(QVariant(bool(wlasciciele.count(m.arguments().value(0).toString())))), {}, {}};
        }
        const QString kto = odbiorca(m.service());
        if (kto.isEmpty())
            return {m.createErrorReply(QDBusError::ServiceUnknown, QStringLiteral("The name is not activatable")), {},
                    {}};
        const Usluga u = *usluga_nazwana(kim.at(kto));
        if (prosba(m)) {
            if (u != Usluga::Portal) {
                if (u == Usluga::ZarzadzanieEnergia && wlasciciele.count(kXfce) && wlasciciele.at(kXfce) == kto)
                    ++prezentacja;
                const int ciasteczko = ++ciasteczka[kto];
                trzymane.insert(kto + ' ' + QString::number(ciasteczko));
                return {m.createReply(QVariant(quint32(ciasteczko))), kto, {}};
            }
            const QString token = m.arguments().value(2).toMap().value(QStringLiteral("handle_token")).toString();
            const QString sciezka = kZadania + token;
            EXPECT_EQ(sluchane, std::make_pair(kPortal, sciezka)) << "not listening for the answer before the call";
            EXPECT_FALSE(trzymane.count(kto + ' ' + sciezka)) << "a path used twice";
            if (odpowiedz_portalu.value_or(0) == 0) trzymane.insert(kto + ' ' + sciezka);
            std::function<void()> potem;
            if (odpowiedz_portalu)
                potem = [this, sciezka, kod = *odpowiedz_portalu] {
                    // The bus hands the player only what it listens for.
                    if (sluchane != std::make_pair(kPortal, sciezka) || !odpowiedz) return;
                    auto co = odpowiedz;
                    co(kod);
                };
            return {m.createReply(QVariant::fromValue(QDBusObjectPath(sciezka))), kto, potem};
        }
        if (u == Usluga::Portal) {
            EXPECT_EQ(m.interface(), QStringLiteral("org.freedesktop.portal.Request"));
            EXPECT_EQ(m.member(), QStringLiteral("Close"));
            if (!trzymane.erase(kto + ' ' + m.path()))
                return {m.createErrorReply(QDBusError::UnknownObject, QStringLiteral("Object does not exist")), kto,
                        {}};
            return {m.createReply(), kto, {}};
        }
        const QString klucz = kto + ' ' + QString::number(m.arguments().value(0).toUInt());
        EXPECT_EQ(obce.count(klucz), 0u) << "took back another program's request: " << klucz.toStdString();
        EXPECT_EQ(trzymane.erase(klucz), 1u) << "withdrawn twice or never taken: " << klucz.toStdString();
        return {m.createReply(), kto, {}};
    }

    void wyslij(const QDBusMessage& m, SzynaCzuwania::Odpowiedz zwrot) {
        wyslane.push_back(m);
        const bool p = prosba(m);
        if (p) {
            EXPECT_EQ(prosby_w_drodze, 0) << "a request sent while another one's answer is on its way";
            ++prosby_w_drodze;
        }
        auto [odp, nadawca, potem] = przyjmij(m);
        w_drodze.push_back([this, p, odp, nadawca, zwrot = std::move(zwrot)] {
            prosby_w_drodze -= p;
            zwrot(odp, nadawca);
        });
        if (potem) w_drodze.push_back(std::move(potem));
    }

    bool obserwowana(const QString& nazwa) const {
        return std::any_of(wzory.begin(), wzory.end(), [&](const QString& w) {
            return w.endsWith(QLatin1String(".*")) ? nazwa.startsWith(w.chopped(1)) : nazwa == w;
        });
    }

    // The bus tells of `nazwa` changing hands; `przed`: before what is
    // already on its way to the player.
    void oglos(const QString& nazwa, const QString& stary, const QString& nowy, bool przed) {
        if (!obserwowana(nazwa)) return;
        auto co = [this, nazwa, stary, nowy] {
            if (!zmiana) return;
            auto z = zmiana;
            z(nazwa, stary, nowy);
        };
        if (przed)
            w_drodze.push_front(co);
        else
            w_drodze.push_back(co);
    }

    // The connection that owns `nazwa` ends: every name it had leaves the
    // bus, and what it held with it.
    void odejdz(const QString& nazwa, bool przed = false) {
        const QString kto = wlasciciele.at(nazwa);
        std::erase_if(trzymane, [&](const QString& t) { return t.startsWith(kto + ' '); });
        std::erase_if(obce, [&](const QString& t) { return t.startsWith(kto + ' '); });
        for (auto w = wlasciciele.begin(); w != wlasciciele.end();)
            if (w->second == kto) {
                oglos(w->first, kto, {}, przed);
                w = wlasciciele.erase(w);
            } else {
                ++w;
            }
    }

    // A new connection takes `nazwy` (a service and the names beside it),
    // each in turn; with `obcy`, another program's request is held there at
    // once, under the first cookie.
    void przyjdz(const QStringList& nazwy, bool przed = false, bool obcy = false) {
        const QString kto = QStringLiteral(":1.%1").arg(100 + ++polaczenia);
        kim[kto] = nazwy.constFirst();
        for (const QString& n : nazwy)
            if (usluga_nazwana(n)) kim[kto] = n;
        for (const QString& n : nazwy) {
            EXPECT_FALSE(wlasciciele.count(n)) << n.toStdString();
            wlasciciele[n] = kto;
            oglos(n, {}, kto, przed);
        }
        if (obcy) obce.insert(kto + ' ' + QString::number(++ciasteczka[kto]));
    }

    // A new connection takes `nazwy` over from the one that owns the first
    // at once (a restart with --replace): each changes hands in one step,
    // and the old connection ends, with what it held.
    void zastap(const QStringList& nazwy, bool przed, bool obcy) {
        const QString stary = wlasciciele.at(nazwy.constFirst());
        std::erase_if(trzymane, [&](const QString& t) { return t.startsWith(stary + ' '); });
        std::erase_if(obce, [&](const QString& t) { return t.startsWith(stary + ' '); });
        const QString kto = QStringLiteral(":1.%1").arg(100 + ++polaczenia);
        kim[kto] = kim.at(stary);
        for (const QString& n : nazwy) {
            const auto w = wlasciciele.find(n);
            oglos(n, w == wlasciciele.end() ? QString() : w->second, kto, przed);
            wlasciciele[n] = kto;
        }
        std::erase_if(wlasciciele, [&](const auto& w) { return w.second == stary; });
        if (obcy) obce.insert(kto + ' ' + QString::number(++ciasteczka[kto]));
    }

    // Delivers the oldest answer on its way; false when none is. Never more
    // than one request is held.
    bool dorecz_jedno() {
        if (w_drodze.empty()) return false;
        auto co = std::move(w_drodze.front());
        w_drodze.pop_front();
        co();
        EXPECT_LE(trzymane.size(), 1u) << "held twice";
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
    // The services the player's requests went to, in order.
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
    void obserwuj(const QStringList& wzory, Zmiana co) override {
        EXPECT_FALSE(p_.zmiana) << "watched twice";
        p_.wzory = wzory;
        p_.zmiana = std::move(co);
    }
    void pozniej(int ms, std::function<void()> co) override {
        EXPECT_TRUE(ms == Czuwanie::kCzasOdpowiedzi || ms == Czuwanie::kCzasPrzyjscia) << ms;
        p_.zegar.push_back(std::move(co));
    }

private:
    Pulpit& p_;
};

class CzuwanieTest : public testing::Test {
protected:
    // `xfce`: the power manager is XFCE's, which takes its own name first.
    void zbuduj(const std::set<Usluga>& obecne, bool wlaczone = true, quint64 id_okna = kIdOkna, bool xfce = false) {
        for (Usluga u : obecne) {
            if (u == Usluga::ZarzadzanieEnergia && xfce)
                pulpit_.przyjdz({kXfce, kEnergia});
            else
                pulpit_.przyjdz({nazwa_uslugi(u)});
        }
        czuwanie_ = std::make_unique<Czuwanie>(
            odtwarzanie_, wlaczone, [id_okna] { return id_okna; }, kAplikacja, std::make_unique<FalszywaSzyna>(pulpit_));
    }

    // Built on a desktop of these services, the radio playing, every answer in.
    void gra_na(const std::set<Usluga>& obecne, std::optional<quint32> odpowiedz_portalu, bool xfce = false) {
        zbuduj(obecne, true, kIdOkna, xfce);
        pulpit_.odpowiedz_portalu = odpowiedz_portalu;
        odtwarzanie_.wlacz();
        do_konca();
    }

    // Every answer delivered and every wait passed, until nothing more comes.
    void do_konca() {
        for (int i = 0; i < 10 && (!pulpit_.w_drodze.empty() || !pulpit_.zegar.empty()); ++i) {
            pulpit_.dorecz_wszystkie();
            pulpit_.uplyw_czasu();
        }
        EXPECT_TRUE(pulpit_.w_drodze.empty() && pulpit_.zegar.empty()) << "asking without end";
    }

    OdtwarzanieNaNagraniu p_;
    Odtwarzanie& odtwarzanie_ = p_.odtwarzanie;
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
    bool xfce = false;             // the power manager is XFCE's
};

using wiersze::PrintTo;

class WyborTest : public CzuwanieTest, public testing::WithParamInterface<Wybor> {};

TEST_P(WyborTest, PierwszaUslugaKtoraTrzymaZostaje) {
    const Wybor& w = GetParam();
    gra_na(w.obecne, w.odpowiedz_portalu, w.xfce);
    EXPECT_EQ(pulpit_.pytane(), w.pytane);
    EXPECT_EQ(pulpit_.prezentacja, 0) << "asked XFCE's power manager, which turns off blanking and lock";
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
        // The GTK backend refuses, a power manager that is not XFCE's is
        // there (PowerDevil's is suspend only).
        Wybor{"portal_odmawia_zarzadzanie_energia", {Usluga::Portal, Usluga::ZarzadzanieEnergia}, 2,
              {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, Usluga::ZarzadzanieEnergia},
        // XFCE: the GTK backend refuses, and xfce4-power-manager's inhibit
        // would keep the screen from blanking and locking: nothing is held.
        Wybor{"xfce", {Usluga::Portal, Usluga::ZarzadzanieEnergia}, 2, {Usluga::Portal, Usluga::SesjaGnome},
              std::nullopt, true},
        Wybor{"xfce_bez_portalu", {Usluga::ZarzadzanieEnergia}, 0, {Usluga::Portal, Usluga::SesjaGnome},
              std::nullopt, true},
        // MATE: the GTK backend refuses, mate-session holds.
        Wybor{"mate", kWszystkie, 2, {Usluga::Portal, Usluga::SesjaGnome}, Usluga::SesjaGnome},
        Wybor{"portal_milczy", {Usluga::Portal, Usluga::ZarzadzanieEnergia}, kCisza,
              {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, Usluga::ZarzadzanieEnergia},
        Wybor{"portal_odmawia_i_nikogo_wiecej", {Usluga::Portal}, 2,
              {Usluga::Portal, Usluga::SesjaGnome, Usluga::ZarzadzanieEnergia}, std::nullopt}),
    wiersze::nazwa);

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
    wiersze::nazwa);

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
    wiersze::nazwa);

// ---- the desktop's services come, go and change hands ---------------------------

// While the radio plays the request follows its holder. The holder, or what
// stands behind it, leaving or changing hands: what is left of the request
// is withdrawn from the connection that took it (never from a newcomer
// under the same name, which numbers its cookies anew), that answer waited
// for, and the request asked again from the first service. Nothing held: a
// service of the list that comes is asked. Other services' comings and
// goings change nothing.
//
// Steps: g play, s stop, d deliver the oldest answer, D deliver every answer
// and let the waiting time pass; o the connection owning the first name
// ends, p a new one takes the names, z a new one takes them over from the
// old one at once (one change of hands); with `przed` the bus's news comes
// before the answers already on their way; with `obcy` the newcomer holds
// another program's request under its first cookie.
struct Krok {
    char co;
    QStringList nazwy = {};
    bool przed = false;
    bool obcy = false;
};

struct Zmiany {
    const char* nazwa;
    std::set<Usluga> obecne;
    std::optional<quint32> odpowiedz_portalu;
    // KDE: the portal's backend, and PowerDevil, which owns the
    // freedesktop power management too.
    bool kde;
    bool xfce;
    std::vector<Krok> kroki;
    std::vector<Usluga> pytane;  // every request, in order
    std::optional<Usluga> trzyma;
};

class ZmianyTest : public CzuwanieTest, public testing::WithParamInterface<Zmiany> {};

TEST_P(ZmianyTest, ProsbaIdzieZaTymKtoTrzyma) {
    const Zmiany& z = GetParam();
    if (z.kde) {
        pulpit_.przyjdz({kZaplecze});
        pulpit_.przyjdz({kPowerDevil, kEnergia});
    }
    zbuduj(z.obecne, true, kIdOkna, z.xfce);
    pulpit_.odpowiedz_portalu = z.odpowiedz_portalu;
    for (const Krok& k : z.kroki) {
        switch (k.co) {
        case 'g': odtwarzanie_.wlacz(); break;
        case 's': odtwarzanie_.wylacz(); break;
        case 'd': pulpit_.dorecz_jedno(); break;
        case 'D': do_konca(); break;
        case 'o': pulpit_.odejdz(k.nazwy.constFirst(), k.przed); break;
        case 'p': pulpit_.przyjdz(k.nazwy, k.przed, k.obcy); break;
        case 'z': pulpit_.zastap(k.nazwy, k.przed, k.obcy); break;
        default: FAIL() << "unknown step " << k.co;
        }
    }
    do_konca();
    EXPECT_EQ(pulpit_.pytane(), z.pytane);
    EXPECT_EQ(czuwanie_->trzyma(), z.trzyma);
    EXPECT_FALSE(czuwanie_->w_toku());
    EXPECT_EQ(pulpit_.trzymane.size(), z.trzyma ? 1u : 0u);
    EXPECT_EQ(pulpit_.prezentacja, 0);

    // Stopped, nothing is left held, and comings and goings ask nothing.
    odtwarzanie_.wylacz();
    do_konca();
    EXPECT_TRUE(pulpit_.trzymane.empty());
    const size_t wyslane = pulpit_.wyslane.size();
    for (Usluga u : kWszystkie) {
        const QString& n = nazwa_uslugi(u);
        if (pulpit_.wlasciciele.count(n))
            pulpit_.zastap({n}, false, false);
        else
            pulpit_.przyjdz({n});
    }
    do_konca();
    EXPECT_EQ(pulpit_.wyslane.size(), wyslane);
}

const Krok kGra{'g'}, kDoKonca{'D'}, kJedno{'d'};
constexpr Usluga P = Usluga::Portal, S = Usluga::SesjaGnome, E = Usluga::ZarzadzanieEnergia;

INSTANTIATE_TEST_SUITE_P(
    Wiersze, ZmianyTest,
    testing::Values(
        // The portal itself: gone, then the session manager holds; restarted
        // (a new owner at once), it is asked again.
        Zmiany{"portal_odchodzi", kWszystkie, 0, false, false, {kGra, kDoKonca, {'o', {kPortal}}}, {P, P, S}, S},
        Zmiany{"portal_wymieniony", kWszystkie, 0, false, false, {kGra, kDoKonca, {'z', {kPortal}}}, {P, P}, P},
        // KDE: the backend killed while the portal still stands; the portal's
        // request is closed, then asked again, which starts a new backend.
        Zmiany{"kde_zaplecze_zabite", {P}, 0, true, false, {kGra, kDoKonca, {'o', {kZaplecze}}}, {P, P}, P},
        // Another backend starting takes nothing from ours.
        Zmiany{"kde_inne_zaplecze", {P}, 0, true, false,
               {kGra, kDoKonca, {'p', {QStringLiteral("org.freedesktop.impl.portal.desktop.gtk")}}}, {P}, P},
        // PowerDevil restarted: gone, then back with its cookies counted from
        // 1 again, the first one another program's.
        Zmiany{"kde_powerdevil_odchodzi_i_wraca", {P}, 0, true, false,
               {kGra, kDoKonca, {'o', {kPowerDevil}}, kDoKonca, {'p', {kPowerDevil, kEnergia}, false, true}},
               {P, P, P}, P},
        Zmiany{"kde_powerdevil_wymieniony", {P}, 0, true, false,
               {kGra, kDoKonca, {'z', {kPowerDevil, kEnergia}, false, true}}, {P, P}, P},
        // PowerDevil comes while the portal's answer is on its way: the yes
        // the backend gave without it holds nothing.
        Zmiany{"kde_powerdevil_przychodzi_przed_odpowiedzia", {P}, 0, true, false,
               {{'o', {kPowerDevil}}, kGra, kJedno, {'p', {kPowerDevil, kEnergia}, true}}, {P, P}, P},
        // GNOME: the portal's backend hands the request to the session manager.
        Zmiany{"gnome_sesja_za_portalem", kWszystkie, 0, false, false, {kGra, kDoKonca, {'o', {kSesja}}}, {P, P}, P},
        // Without a portal.
        Zmiany{"sesja_odchodzi", {S, E}, 0, false, false, {kGra, kDoKonca, {'o', {kSesja}}}, {P, S, P, S, E}, E},
        Zmiany{"sesja_wymieniona", {S}, 0, false, false, {kGra, kDoKonca, {'z', {kSesja}, false, true}},
               {P, S, P, S}, S},
        Zmiany{"sesja_wymieniona_przed_odpowiedzia", {S}, 0, false, false,
               {kGra, kJedno, {'z', {kSesja}, true, true}}, {P, S, P, S}, S},
        // The power manager's name leaves the bus and comes back.
        Zmiany{"zarzadzanie_energia_odchodzi_i_wraca", {E}, 0, false, false,
               {kGra, kDoKonca, {'o', {kEnergia}}, kDoKonca, {'p', {kEnergia}, false, true}}, {P, S, E, P, S, E, P, S, E},
               E},
        Zmiany{"zarzadzanie_energia_wymienione", {E}, 0, false, false,
               {kGra, kDoKonca, {'z', {kEnergia}, false, true}}, {P, S, E, P, S, E}, E},
        // Nothing held: a service that comes is asked, also while a round is
        // on its way past where it would have been asked.
        Zmiany{"przychodzi_sesja", {P}, 2, false, false, {kGra, kDoKonca, {'p', {kSesja}}}, {P, S, E, P, S}, S},
        Zmiany{"przychodzi_portal_w_trakcie", {S}, 0, false, false, {kGra, kJedno, {'p', {kPortal}, true}},
               {P, S, P}, P},
        // Another service's comings and goings.
        Zmiany{"inna_usluga_odchodzi", kWszystkie, 0, false, false, {kGra, kDoKonca, {'o', {kEnergia}}}, {P}, P},
        Zmiany{"inna_usluga_przychodzi", {S}, 0, false, false, {kGra, kDoKonca, {'p', {kEnergia}}}, {P, S}, S},
        // XFCE's power manager restarted: asked around again, never it.
        Zmiany{"xfce_wraca", {P, E}, 2, false, true,
               {kGra, kDoKonca, {'o', {kEnergia}}, kDoKonca, {'p', {kXfce, kEnergia}}}, {P, S, P, S}, std::nullopt},
        // Stopped before the fault: nothing asked.
        Zmiany{"po_stopie", {S}, 0, false, false, {kGra, kDoKonca, {'s'}, kDoKonca, {'z', {kSesja}}}, {P, S},
               std::nullopt}),
    wiersze::nazwa);

// What stands behind the portal leaving: withdrawn and asked again at once.
// Coming back: withdrawn at once, asked again only once kCzasPrzyjscia has
// passed, as the portal's backend may not have seen the newcomer yet and
// would say yes holding nothing.
TEST_F(CzuwanieTest, NowyDostajeChwile) {
    pulpit_.przyjdz({kZaplecze});
    pulpit_.przyjdz({kPowerDevil, kEnergia});
    gra_na({Usluga::Portal}, 0);
    ASSERT_EQ(czuwanie_->trzyma(), Usluga::Portal);

    size_t przed = pulpit_.wyslane.size();
    pulpit_.odejdz(kPowerDevil);
    pulpit_.dorecz_wszystkie();
    EXPECT_EQ(pulpit_.pytane(przed), std::vector<Usluga>{Usluga::Portal});
    EXPECT_EQ(czuwanie_->trzyma(), Usluga::Portal);

    przed = pulpit_.wyslane.size();
    pulpit_.przyjdz({kPowerDevil, kEnergia});
    pulpit_.dorecz_wszystkie();
    EXPECT_EQ(pulpit_.zamkniecia(), 2);  // the Close goes at once
    EXPECT_TRUE(pulpit_.pytane(przed).empty());
    EXPECT_EQ(czuwanie_->trzyma(), std::nullopt);
    pulpit_.uplyw_czasu();
    pulpit_.dorecz_wszystkie();
    EXPECT_EQ(pulpit_.pytane(przed), std::vector<Usluga>{Usluga::Portal});
    EXPECT_EQ(czuwanie_->trzyma(), Usluga::Portal);
}

// A stop while a newcomer's moment passes: nothing is asked.
TEST_F(CzuwanieTest, StopWChwiliNowego) {
    gra_na({Usluga::Portal}, 2);
    ASSERT_EQ(czuwanie_->trzyma(), std::nullopt);
    const size_t przed = pulpit_.wyslane.size();
    pulpit_.przyjdz({kSesja});
    pulpit_.dorecz_wszystkie();
    odtwarzanie_.wylacz();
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
    wiersze::nazwa);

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
    p_.wyczysc();
    p_.vlc.zmienia_stan = false;
    p_.vlc.stan = libvlc_Playing;  // every packet dropped: nothing arrives
    for (auto t = 0ms; t < 20s; t += Odtwarzanie::kOkresStrazy) {
        p_.minie(Odtwarzanie::kOkresStrazy, false);
        do_konca();
    }
    EXPECT_GE(p_.ile("play"), 5);  // the watch did retry
    EXPECT_EQ(pulpit_.wyslane.size(), 1u);
    EXPECT_EQ(pulpit_.trzymane.size(), 1u);
    EXPECT_EQ(czuwanie_->trzyma(), Usluga::Portal);
}

}  // namespace
