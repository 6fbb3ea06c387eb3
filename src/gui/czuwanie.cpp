#include "czuwanie.h"

#include "odtwarzanie.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>

namespace {

// Inhibit flags shared by the portal and the GNOME session manager.
constexpr quint32 kUspienie = 4;

// A first call may start the portal by bus activation, which takes a while.
constexpr int kCzasProsby = 10000;
// Each call made while the program ends holds it back at most this long.
constexpr int kCzasOstatni = 500;
// The portal answers with its request's path before the request is there
// (it asks its permission store in between): a Close in that gap finds no
// object and is sent again after a pause, a few times.
constexpr int kPrzerwaWycofania = 100;
constexpr int kProbyWycofania = 30;
constexpr int kProbyNaKoniec = 5;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

bool brak_obiektu(const QDBusMessage& odpowiedz) {
    return odpowiedz.type() == QDBusMessage::ErrorMessage &&
           (odpowiedz.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
            odpowiedz.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"));
}

class SzynaSesji : public QObject, public SzynaCzuwania {
public:
    void wywolaj(const QDBusMessage& wywolanie, Odpowiedz odpowiedz) override {
        // Without a bus the pending call is finished already; the watcher
        // still reports it from the event loop.
        auto* obserwator = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(wywolanie, kCzasProsby), this);
        ++w_drodze_;
        connect(obserwator, &QDBusPendingCallWatcher::finished, this,
                [this, obserwator, odpowiedz = std::move(odpowiedz)] {
                    obserwator->deleteLater();
                    --w_drodze_;
                    odpowiedz(obserwator->reply());
                    if (w_drodze_ == 0 && petla_ != nullptr) petla_->quit();
                });
    }
    QDBusMessage wywolaj_i_czekaj(const QDBusMessage& wywolanie) override {
        return QDBusConnection::sessionBus().call(wywolanie, QDBus::Block, kCzasOstatni);
    }
    void dokoncz() override {
        if (w_drodze_ == 0) return;
        QEventLoop petla;
        petla_ = &petla;
        QTimer::singleShot(kCzasOstatni, &petla, &QEventLoop::quit);
        petla.exec(QEventLoop::ExcludeUserInputEvents);
        petla_ = nullptr;
    }
    void pozniej(int ms, std::function<void()> co) override { QTimer::singleShot(ms, this, std::move(co)); }
    void czekaj(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }

private:
    int w_drodze_ = 0;
    QEventLoop* petla_ = nullptr;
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
    if (!uchwyt_) return std::nullopt;
    return uchwyt_->usluga;
}

void Czuwanie::ustaw(bool gra) {
    if (konczy_ || gra == chce_) return;
    chce_ = gra;
    // A request on its way is settled when its answer comes.
    if (w_toku_) return;
    if (chce_) {
        if (!uchwyt_) popros(Usluga::Portal);
    } else if (uchwyt_) {
        wycofaj(*uchwyt_);
        uchwyt_.reset();
    }
}

void Czuwanie::zakoncz() {
    if (konczy_) return;
    konczy_ = true;
    chce_ = false;
    // A request still on its way gets its answer now, and is withdrawn as
    // it arrives; so is every withdrawal not yet answered.
    szyna_->dokoncz();
    if (uchwyt_) wycofaj_teraz(*uchwyt_);
    uchwyt_.reset();
    for (const Uchwyt& u : std::vector<Uchwyt>(wycofywane_)) wycofaj_teraz(u);
    wycofywane_.clear();
    koniec_ = true;
}

void Czuwanie::popros(Usluga usluga) {
    w_toku_ = true;
    szyna_->wywolaj(prosba(usluga), [this, usluga](const QDBusMessage& odpowiedz) { odebrano(usluga, odpowiedz); });
}

void Czuwanie::odebrano(Usluga usluga, const QDBusMessage& odpowiedz) {
    if (koniec_) return;  // after the last withdrawal: the service drops it with this process
    w_toku_ = false;
    if (odpowiedz.type() != QDBusMessage::ReplyMessage || odpowiedz.arguments().isEmpty()) {
        // This service is not there or refused: the next one, while the
        // radio still plays.
        if (!chce_ || usluga == Usluga::ZarzadzanieEnergia) return;
        popros(static_cast<Usluga>(static_cast<int>(usluga) + 1));
        return;
    }
    Uchwyt uchwyt{usluga, {}, 0};
    const QVariant wynik = odpowiedz.arguments().constFirst();
    if (usluga == Usluga::Portal)
        uchwyt.sciezka = wynik.value<QDBusObjectPath>().path();
    else
        uchwyt.ciasteczko = wynik.toUInt();
    if (chce_)
        uchwyt_ = uchwyt;
    else if (konczy_)
        wycofaj_teraz(uchwyt);
    else
        wycofaj(uchwyt);  // stopped while the request was on its way
}

void Czuwanie::wycofaj(const Uchwyt& uchwyt, int proba) {
    if (proba == 0) wycofywane_.push_back(uchwyt);
    szyna_->wywolaj(wycofanie(uchwyt), [this, uchwyt, proba](const QDBusMessage& odpowiedz) {
        if (koniec_) return;
        if (uchwyt.usluga == Usluga::Portal && brak_obiektu(odpowiedz) && proba + 1 < kProbyWycofania) {
            // While the program ends, the end sends it once more and waits.
            if (!konczy_)
                szyna_->pozniej(kPrzerwaWycofania, [this, uchwyt, proba] {
                    if (!konczy_) wycofaj(uchwyt, proba + 1);
                });
            return;
        }
        wycofane(uchwyt);
    });
}

void Czuwanie::wycofaj_teraz(const Uchwyt& uchwyt) {
    const QDBusMessage m = wycofanie(uchwyt);
    for (int proba = 0; proba < kProbyNaKoniec; ++proba) {
        if (proba > 0) szyna_->czekaj(kPrzerwaWycofania);
        const QDBusMessage odpowiedz = szyna_->wywolaj_i_czekaj(m);
        if (uchwyt.usluga != Usluga::Portal || !brak_obiektu(odpowiedz)) break;
    }
    wycofane(uchwyt);
}

void Czuwanie::wycofane(const Uchwyt& uchwyt) {
    wycofywane_.erase(std::remove(wycofywane_.begin(), wycofywane_.end(), uchwyt), wycofywane_.end());
}

namespace {

// A call of METODA on the inhibit interface of USLUGA.
QDBusMessage wywolanie(Czuwanie::Usluga usluga, const QString& metoda) {
    switch (usluga) {
    case Czuwanie::Usluga::Portal:
        return QDBusMessage::createMethodCall(kPortal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                              QStringLiteral("org.freedesktop.portal.Inhibit"), metoda);
    case Czuwanie::Usluga::SesjaGnome:
        return QDBusMessage::createMethodCall(QStringLiteral("org.gnome.SessionManager"),
                                              QStringLiteral("/org/gnome/SessionManager"),
                                              QStringLiteral("org.gnome.SessionManager"), metoda);
    case Czuwanie::Usluga::ZarzadzanieEnergia:
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PowerManagement"),
                                              QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                              QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), metoda);
    }
    return {};
}

}  // namespace

QDBusMessage Czuwanie::prosba(Usluga usluga) {
    const quint64 id = id_okna_ ? id_okna_() : 0;
    QDBusMessage m = wywolanie(usluga, QStringLiteral("Inhibit"));
    switch (usluga) {
    case Usluga::Portal: {
        // The portal names a window as "x11:<hex id>"; on Wayland it gets none.
        const QString okno = id != 0 ? QStringLiteral("x11:%1").arg(id, 0, 16) : QString();
        // The token names the request's path: each request a path of its own.
        const QVariantMap opcje{{QStringLiteral("reason"), kPowod},
                                {QStringLiteral("handle_token"), QStringLiteral("tesmora%1").arg(++numer_)}};
        m << okno << kUspienie << opcje;
        break;
    }
    case Usluga::SesjaGnome:
        m << aplikacja_ << static_cast<quint32>(id) << kPowod << kUspienie;
        break;
    case Usluga::ZarzadzanieEnergia:
        m << aplikacja_ << kPowod;
        break;
    }
    return m;
}

QDBusMessage Czuwanie::wycofanie(const Uchwyt& uchwyt) {
    switch (uchwyt.usluga) {
    case Usluga::Portal:
        return QDBusMessage::createMethodCall(kPortal, uchwyt.sciezka, QStringLiteral("org.freedesktop.portal.Request"),
                                              QStringLiteral("Close"));
    case Usluga::SesjaGnome:
        return wywolanie(uchwyt.usluga, QStringLiteral("Uninhibit")) << uchwyt.ciasteczko;
    case Usluga::ZarzadzanieEnergia:
        return wywolanie(uchwyt.usluga, QStringLiteral("UnInhibit")) << uchwyt.ciasteczko;
    }
    return {};
}
