#include "czuwanie.h"

#include "odtwarzanie.h"

#include <QVariantMap>

#include <algorithm>
#include <iterator>

namespace {

using Usluga = Czuwanie::Usluga;

// Inhibit flags shared by the portal and the GNOME session manager.
constexpr quint32 kUspienie = 4;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kSesjaGnome = QStringLiteral("org.gnome.SessionManager");
const QString kEnergia = QStringLiteral("org.freedesktop.PowerManagement");
// PowerDevil, to which KDE's portal backend hands the request.
const QString kPowerDevil = QStringLiteral("org.kde.Solid.PowerManagement");
const QString kXfce = QStringLiteral("org.xfce.PowerManager");

// What a request carries, whichever service it goes to.
struct Prosba {
    QString aplikacja;
    quint64 id_okna;
    QString token;
};

// How each service is asked and how its request is withdrawn.
struct Sposob {
    QString nazwa, sciezka, interfejs;
    QVariantList (*argumenty)(const Prosba& prosba);  // of Inhibit
    // The method of `interfejs` that takes back a cookie; empty for the
    // portal, whose request object is closed instead.
    QString wycofanie;
    // Whose leaving the bus, or changing hands, ends the request: the
    // service, and what our own call may start on the way ("prefix.*":
    // every name under it). Their coming means nothing.
    QStringList uruchamiane;
    // Whose every change ends it: what the service hands the request on to,
    // which could have been missing when it did, or a sign that the
    // service no longer qualifies.
    QStringList za;
    // A name whose owner makes the service unfit to ask; empty for none.
    QString wykluczajaca;
};

// In the order of Czuwanie::Usluga.
const Sposob kSposoby[] = {
    {kPortal, QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Inhibit"),
     [](const Prosba& p) -> QVariantList {
         // The portal names a window as "x11:<hex id>"; on Wayland it gets none.
         const QString okno = p.id_okna != 0 ? QStringLiteral("x11:%1").arg(p.id_okna, 0, 16) : QString();
         return {okno, kUspienie,
                 QVariantMap{{QStringLiteral("reason"), Czuwanie::kPowod}, {QStringLiteral("handle_token"), p.token}}};
     },
     {},
     {kPortal, QStringLiteral("org.freedesktop.impl.portal.desktop.*")},
     // GNOME's backend passes the request to the session manager, KDE's to
     // PowerDevil; KDE's answers yes even when PowerDevil is not there.
     {kSesjaGnome, kPowerDevil},
     {}},
    {kSesjaGnome, QStringLiteral("/org/gnome/SessionManager"), kSesjaGnome,
     [](const Prosba& p) -> QVariantList {
         return {p.aplikacja, static_cast<quint32>(p.id_okna), Czuwanie::kPowod, kUspienie};
     },
     QStringLiteral("Uninhibit"),
     {kSesjaGnome},
     {},
     {}},
    // PowerDevil's is suspend only; xfce4-power-manager's blocks the screen's
    // blanking and lock as well, and owns org.xfce.PowerManager first.
    {kEnergia, QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
     QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
     [](const Prosba& p) -> QVariantList { return {p.aplikacja, Czuwanie::kPowod}; }, QStringLiteral("UnInhibit"),
     {kEnergia},
     {kXfce},
     kXfce},
};
constexpr int kUslugi = std::size(kSposoby);

const Sposob& sposob(Usluga usluga) { return kSposoby[static_cast<int>(usluga)]; }

bool pasuje_do(const QString& wzor, const QString& nazwa) {
    if (wzor.endsWith(QLatin1String(".*"))) return nazwa.startsWith(QStringView(wzor).chopped(1));
    return nazwa == wzor;
}

// Every name the request's fate hangs on.
QStringList obserwowane() {
    QStringList w;
    for (const Sposob& s : kSposoby)
        for (const QStringList* l : {&s.uruchamiane, &s.za})
            for (const QString& n : *l)
                if (!w.contains(n)) w << n;
    return w;
}

// The request, held by `usluga` or asked of it, is gone or in doubt when
// `nazwa` goes from `stary` to another owner.
bool konczy(Usluga usluga, const QString& nazwa, const QString& stary) {
    const Sposob& s = sposob(usluga);
    return SzynaCzuwania::pasuje(s.za, nazwa) || (!stary.isEmpty() && SzynaCzuwania::pasuje(s.uruchamiane, nazwa));
}

// The service of the list named `nazwa`, if any.
std::optional<Usluga> usluga_nazwana(const QString& nazwa) {
    for (int i = 0; i < kUslugi; ++i)
        if (kSposoby[i].nazwa == nazwa) return static_cast<Usluga>(i);
    return std::nullopt;
}

// The object the portal makes for a request: its path is known before the
// call, from the caller's unique name (":1.42" becomes "1_42") and the
// request's token.
QString sciezka_zadania(QString nadawca, const QString& token) {
    if (nadawca.startsWith(QLatin1Char(':'))) nadawca.remove(0, 1);
    nadawca.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(nadawca, token);
}

}  // namespace

const QString SzynaCzuwania::kSzyna = QStringLiteral("org.freedesktop.DBus");
const QString SzynaCzuwania::kZadanie = QStringLiteral("org.freedesktop.portal.Request");

bool SzynaCzuwania::pasuje(const QStringList& wzory, const QString& nazwa) {
    return std::any_of(wzory.begin(), wzory.end(), [&](const QString& w) { return pasuje_do(w, nazwa); });
}

const QString Czuwanie::kPowod = QStringLiteral("Odtwarzanie radia");

Czuwanie::Czuwanie(Odtwarzanie& odtwarzanie, bool wlaczone, IdOkna id_okna, QString aplikacja,
                   std::unique_ptr<SzynaCzuwania> szyna)
    : id_okna_(std::move(id_okna)), aplikacja_(std::move(aplikacja)), szyna_(std::move(szyna)) {
    if (!wlaczone) return;
    szyna_->obserwuj(obserwowane(), [this](const QString& nazwa, const QString& stary, const QString& nowy) {
        zmiana(nazwa, stary, nowy);
    });
    connect(&odtwarzanie, &Odtwarzanie::gra_zmienione, this, &Czuwanie::ustaw);
    if (odtwarzanie.czy_gra()) ustaw(true);
}

Czuwanie::~Czuwanie() { zakoncz(); }

std::optional<Czuwanie::Usluga> Czuwanie::trzyma() const {
    if (etap_ != Etap::Trzymana) return std::nullopt;
    return usluga_;
}

void Czuwanie::ustaw(bool gra) {
    if (koniec_ || gra == chce_) return;
    chce_ = gra;
    // A request or a withdrawal on its way is settled when its answer comes.
    if (chce_ && etap_ == Etap::Brak)
        popros(Usluga::Portal);
    else if (!chce_ && etap_ == Etap::Trzymana)
        wycofaj();
}

void Czuwanie::zakoncz() {
    if (koniec_) return;
    koniec_ = true;
    chce_ = false;
    // The portal's request has a known path even before its answer: it is
    // closed whatever the answer will be.
    if (etap_ == Etap::Trzymana || (etap_ == Etap::Pytana && usluga_ == Usluga::Portal))
        szyna_->wywolaj_i_czekaj(wycofanie());
    szyna_->przestan_sluchac();
    etap_ = Etap::Brak;
}

void Czuwanie::popros(Usluga usluga) {
    etap_ = Etap::Pytana;
    usluga_ = usluga;
    if (usluga == Usluga::Portal) znowu_ = odczekaj_ = false;  // a round from the top
    const int numer = ++numer_;
    const Sposob& s = sposob(usluga);
    wlasciciel_ = s.nazwa;
    if (s.wykluczajaca.isEmpty()) {
        wyslij_prosbe(numer);
        return;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(SzynaCzuwania::kSzyna, QStringLiteral("/org/freedesktop/DBus"),
                                                    SzynaCzuwania::kSzyna, QStringLiteral("NameHasOwner"));
    m << s.wykluczajaca;
    szyna_->wywolaj(m, [this, numer](const QDBusMessage& odpowiedz, const QString&) {
        if (!czeka(numer)) return;
        if (odpowiedz.type() == QDBusMessage::ReplyMessage && !odpowiedz.arguments().value(0).toBool())
            wyslij_prosbe(numer);
        else
            nietrzymana();
    });
}

void Czuwanie::wyslij_prosbe(int numer) {
    const Sposob& s = sposob(usluga_);
    // The token names the portal's request: each request a path of its own.
    const Prosba prosba{aplikacja_, id_okna_ ? id_okna_() : 0, QStringLiteral("tesmora%1").arg(numer)};
    QDBusMessage m = QDBusMessage::createMethodCall(s.nazwa, s.sciezka, s.interfejs, QStringLiteral("Inhibit"));
    m.setArguments(s.argumenty(prosba));
    if (usluga_ == Usluga::Portal) {
        // The portal's answer is its request's Response signal, listened for
        // before the call so that it cannot pass unseen; its call returns
        // only the request's path, also when the answer will be no.
        sciezka_ = sciezka_zadania(szyna_->nazwa(), prosba.token);
        szyna_->sluchaj(kPortal, sciezka_, [this, numer](quint32 kod) {
            if (czeka(numer)) odpowiedz_portalu(kod);
        });
        szyna_->pozniej(kCzasOdpowiedzi, [this, numer] {
            if (czeka(numer)) bez_odpowiedzi();
        });
    }
    szyna_->wywolaj(m, [this, numer](const QDBusMessage& odpowiedz, const QString& nadawca) {
        if (czeka(numer)) odebrano(odpowiedz, nadawca);
    });
}

void Czuwanie::odebrano(const QDBusMessage& odpowiedz, const QString& nadawca) {
    if (odpowiedz.type() != QDBusMessage::ReplyMessage || odpowiedz.arguments().isEmpty()) {
        // Not there, or refused.
        if (usluga_ == Usluga::Portal) szyna_->przestan_sluchac();
        nietrzymana();
        return;
    }
    if (!nadawca.isEmpty()) wlasciciel_ = nadawca;
    if (usluga_ != Usluga::Portal) {
        ciasteczko_ = odpowiedz.arguments().constFirst().toUInt();
        trzymana();
    }
}

void Czuwanie::odpowiedz_portalu(quint32 kod) {
    szyna_->przestan_sluchac();
    // 0: granted; 1: cancelled; 2: refused, as the GTK backend refuses
    // suspend on desktops without GNOME's session.
    if (kod == 0)
        trzymana();
    else
        nietrzymana();
}

void Czuwanie::bez_odpowiedzi() {
    // The request is closed, so that it cannot be granted behind our back
    // later, and the next service asked.
    szyna_->przestan_sluchac();
    szyna_->wywolaj(wycofanie(), [](const QDBusMessage&, const QString&) {});
    nietrzymana();
}

void Czuwanie::trzymana() {
    // Stopped while the request was on its way, or its holder changed
    // meanwhile: withdrawn, and asked anew if the radio plays.
    if (!chce_ || znowu_) {
        wycofaj(odczekaj_);
        return;
    }
    etap_ = Etap::Trzymana;
}

void Czuwanie::nietrzymana() {
    etap_ = Etap::Brak;
    if (!chce_) return;
    const int nastepna = static_cast<int>(usluga_) + 1;
    if (znowu_)
        od_nowa(odczekaj_);
    else if (nastepna < kUslugi)
        popros(static_cast<Usluga>(nastepna));
}

void Czuwanie::wycofaj(bool odczekaj) {
    etap_ = Etap::Wycofywana;
    // Answered or failed, the request is no longer held.
    szyna_->wywolaj(wycofanie(), [this, odczekaj](const QDBusMessage&, const QString&) {
        if (!koniec_) od_nowa(odczekaj);
    });
}

void Czuwanie::od_nowa(bool odczekaj) {
    etap_ = Etap::Brak;
    if (!chce_) return;
    if (!odczekaj) {
        popros(Usluga::Portal);
        return;
    }
    // Only the latest wait counts; a play or stop meanwhile settles it.
    const int chwila = ++chwila_;
    szyna_->pozniej(kCzasPrzyjscia, [this, chwila] {
        if (!koniec_ && chce_ && chwila == chwila_ && etap_ == Etap::Brak) popros(Usluga::Portal);
    });
}

void Czuwanie::zmiana(const QString& nazwa, const QString& stary, const QString& nowy) {
    if (koniec_ || !chce_) return;
    // A name that came, or changed hands, is given a moment before it is
    // asked: the portal's GTK backend calls the session manager through a
    // GDBus proxy, which sees a newcomer only once it has read its
    // properties, and meanwhile answers yes while holding nothing.
    const bool przyszla = !nowy.isEmpty();
    switch (etap_) {
    case Etap::Trzymana:
        if (konczy(usluga_, nazwa, stary)) wycofaj(przyszla);
        break;
    case Etap::Pytana:
        // The service asked, or one behind it, changed; or one passed over
        // in this round came.
        if (konczy(usluga_, nazwa, stary)) {
            znowu_ = true;
            odczekaj_ = odczekaj_ || przyszla;
        }
        if (const auto u = usluga_nazwana(nazwa); u && przyszla && *u < usluga_) znowu_ = odczekaj_ = true;
        break;
    case Etap::Brak:
        // Nothing holds the request: a service of the list that comes is asked.
        if (usluga_nazwana(nazwa) && przyszla) od_nowa(true);
        break;
    case Etap::Wycofywana:
        break;  // asked anew once the withdrawal is answered
    }
}

QDBusMessage Czuwanie::wycofanie() const {
    const Sposob& s = sposob(usluga_);
    if (usluga_ == Usluga::Portal)
        return QDBusMessage::createMethodCall(wlasciciel_, sciezka_, SzynaCzuwania::kZadanie,
                                              QStringLiteral("Close"));
    return QDBusMessage::createMethodCall(wlasciciel_, s.sciezka, s.interfejs, s.wycofanie) << ciasteczko_;
}

