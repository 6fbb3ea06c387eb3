#include "czuwanie.h"

#include "odtwarzanie.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <QVariantMap>

#include <iterator>

namespace {

using Usluga = Czuwanie::Usluga;

// Inhibit flags shared by the portal and the GNOME session manager.
constexpr quint32 kUspienie = 4;
// A first call may start the portal by bus activation, which takes a while.
constexpr int kCzasWywolania = 10000;
// The withdrawal made while the program ends holds it back at most this long.
constexpr int kCzasOstatni = 500;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kZadanie = QStringLiteral("org.freedesktop.portal.Request");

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
     {}},
    {QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
     QStringLiteral("org.gnome.SessionManager"),
     [](const Prosba& p) -> QVariantList {
         return {p.aplikacja, static_cast<quint32>(p.id_okna), Czuwanie::kPowod, kUspienie};
     },
     QStringLiteral("Uninhibit")},
    {QStringLiteral("org.freedesktop.PowerManagement"), QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
     QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
     [](const Prosba& p) -> QVariantList { return {p.aplikacja, Czuwanie::kPowod}; }, QStringLiteral("UnInhibit")},
};
constexpr int kUslugi = std::size(kSposoby);

const Sposob& sposob(Usluga usluga) { return kSposoby[static_cast<int>(usluga)]; }

// The object the portal makes for a request: its path is known before the
// call, from the caller's unique name (":1.42" becomes "1_42") and the
// request's token.
QString sciezka_zadania(QString nadawca, const QString& token) {
    if (nadawca.startsWith(QLatin1Char(':'))) nadawca.remove(0, 1);
    nadawca.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(nadawca, token);
}

class SzynaSesji : public QObject, public SzynaCzuwania {
    Q_OBJECT
public:
    SzynaSesji() {
        straz_.setConnection(QDBusConnection::sessionBus());
        straz_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        connect(&straz_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            if (odeszla_) odeszla_();
        });
    }
    QString nazwa() const override { return QDBusConnection::sessionBus().baseService(); }

    void wywolaj(const QDBusMessage& wywolanie, Odpowiedz odpowiedz) override {
        // Without a bus the pending call is finished already; the watcher
        // still reports it from the event loop.
        auto* obserwator = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(wywolanie, kCzasWywolania), this);
        connect(obserwator, &QDBusPendingCallWatcher::finished, this,
                [obserwator, odpowiedz = std::move(odpowiedz)] {
                    obserwator->deleteLater();
                    odpowiedz(obserwator->reply());
                });
    }

    void wywolaj_i_czekaj(const QDBusMessage& wywolanie) override {
        QDBusConnection::sessionBus().call(wywolanie, QDBus::Block, kCzasOstatni);
    }

    void sluchaj(const QString& usluga, const QString& sciezka, std::function<void(quint32)> co) override {
        przestan_sluchac();
        if (QDBusConnection::sessionBus().connect(usluga, sciezka, kZadanie, QStringLiteral("Response"), this,
                                                  SLOT(odpowiedz(QDBusMessage)))) {
            sluchane_ = {usluga, sciezka};
            odpowiedz_ = std::move(co);
        }
    }

    void przestan_sluchac() override {
        if (!odpowiedz_) return;
        QDBusConnection::sessionBus().disconnect(sluchane_.first, sluchane_.second, kZadanie,
                                                 QStringLiteral("Response"), this, SLOT(odpowiedz(QDBusMessage)));
        odpowiedz_ = nullptr;
    }

    void pilnuj(const QString& usluga, std::function<void()> co) override {
        straz_.setWatchedServices({usluga});
        odeszla_ = std::move(co);
    }

    void przestan_pilnowac() override {
        straz_.setWatchedServices({});
        odeszla_ = nullptr;
    }

    void pozniej(int ms, std::function<void()> co) override { QTimer::singleShot(ms, this, std::move(co)); }

private slots:
    void odpowiedz(const QDBusMessage& sygnal) {
        if (odpowiedz_) odpowiedz_(sygnal.arguments().value(0).toUInt());
    }

private:
    std::pair<QString, QString> sluchane_;  // the portal's name and the request's path
    std::function<void(quint32)> odpowiedz_;
    QDBusServiceWatcher straz_;
    std::function<void()> odeszla_;
};

}  // namespace

std::unique_ptr<SzynaCzuwania> szyna_sesji() { return std::make_unique<SzynaSesji>(); }

const QString Czuwanie::kPowod = QStringLiteral("Odtwarzanie radia");

Czuwanie::Czuwanie(Odtwarzanie& odtwarzanie, bool wlaczone, IdOkna id_okna, QString aplikacja,
                   std::unique_ptr<SzynaCzuwania> szyna)
    : id_okna_(std::move(id_okna)), aplikacja_(std::move(aplikacja)), szyna_(std::move(szyna)) {
    if (!wlaczone) return;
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
    szyna_->przestan_pilnowac();
    etap_ = Etap::Brak;
}

void Czuwanie::popros(Usluga usluga) {
    etap_ = Etap::Pytana;
    usluga_ = usluga;
    const int numer = ++numer_;
    const Sposob& s = sposob(usluga);
    // The token names the portal's request: each request a path of its own.
    const Prosba prosba{aplikacja_, id_okna_ ? id_okna_() : 0, QStringLiteral("tesmora%1").arg(numer)};
    QDBusMessage m = QDBusMessage::createMethodCall(s.nazwa, s.sciezka, s.interfejs, QStringLiteral("Inhibit"));
    m.setArguments(s.argumenty(prosba));
    if (usluga == Usluga::Portal) {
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
    szyna_->wywolaj(m, [this, numer](const QDBusMessage& odpowiedz) {
        if (czeka(numer)) odebrano(odpowiedz);
    });
}

void Czuwanie::odebrano(const QDBusMessage& odpowiedz) {
    if (odpowiedz.type() != QDBusMessage::ReplyMessage || odpowiedz.arguments().isEmpty()) {
        // Not there, or refused.
        if (usluga_ == Usluga::Portal) szyna_->przestan_sluchac();
        nietrzymana();
    } else if (usluga_ != Usluga::Portal) {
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
    szyna_->wywolaj(wycofanie(), [](const QDBusMessage&) {});
    nietrzymana();
}

void Czuwanie::trzymana() {
    if (!chce_) {
        wycofaj();  // stopped while the request was on its way
        return;
    }
    etap_ = Etap::Trzymana;
    // A service that leaves the bus takes its requests with it.
    const int numer = numer_;
    szyna_->pilnuj(sposob(usluga_).nazwa, [this, numer] {
        if (koniec_ || numer != numer_ || etap_ != Etap::Trzymana) return;
        szyna_->przestan_pilnowac();
        od_nowa();
    });
}

void Czuwanie::nietrzymana() {
    etap_ = Etap::Brak;
    const int nastepna = static_cast<int>(usluga_) + 1;
    if (chce_ && nastepna < kUslugi) popros(static_cast<Usluga>(nastepna));
}

void Czuwanie::wycofaj() {
    etap_ = Etap::Wycofywana;
    szyna_->przestan_pilnowac();
    // Answered or failed, the request is no longer held.
    szyna_->wywolaj(wycofanie(), [this](const QDBusMessage&) {
        if (!koniec_) od_nowa();
    });
}

void Czuwanie::od_nowa() {
    etap_ = Etap::Brak;
    if (chce_) popros(Usluga::Portal);
}

QDBusMessage Czuwanie::wycofanie() const {
    const Sposob& s = sposob(usluga_);
    if (usluga_ == Usluga::Portal)
        return QDBusMessage::createMethodCall(s.nazwa, sciezka_, kZadanie, QStringLiteral("Close"));
    return QDBusMessage::createMethodCall(s.nazwa, s.sciezka, s.interfejs, s.wycofanie) << ciasteczko_;
}

#include "czuwanie.moc"
