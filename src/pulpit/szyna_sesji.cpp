#include "szyna_sesji.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <utility>

namespace {

// A first call may start the portal by bus activation, which takes a while.
constexpr int kCzasWywolania = 10000;
// The withdrawal made while the program ends holds it back at most this long.
constexpr int kCzasOstatni = 500;

class SzynaSesji : public QObject, public SzynaCzuwania {
    Q_OBJECT
public:
    QString nazwa() const override { return QDBusConnection::sessionBus().baseService(); }

    void wywolaj(const QDBusMessage& wywolanie, Odpowiedz odpowiedz) override {
        // Without a bus the pending call is finished already; the watcher
        // still reports it from the event loop.
        auto* obserwator = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(wywolanie, kCzasWywolania), this);
        connect(obserwator, &QDBusPendingCallWatcher::finished, this,
                [obserwator, odpowiedz = std::move(odpowiedz)] {
                    obserwator->deleteLater();
                    const QDBusMessage odp = obserwator->reply();
                    // An error the bus made up (no such name, a time-out)
                    // comes from no connection.
                    const QString nadawca = odp.service().startsWith(QLatin1Char(':')) ? odp.service() : QString();
                    odpowiedz(odp, nadawca);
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

    void obserwuj(const QStringList& wzory, Zmiana co) override {
        // QDBusServiceWatcher takes no "prefix.*": every change of owner is
        // heard, and those of the names asked for are passed on.
        wzory_ = wzory;
        zmiana_ = std::move(co);
        QDBusConnection::sessionBus().connect(kSzyna, QStringLiteral("/org/freedesktop/DBus"), kSzyna,
                                              QStringLiteral("NameOwnerChanged"), this,
                                              SLOT(zmiana(QString, QString, QString)));
    }

    void pozniej(int ms, std::function<void()> co) override { QTimer::singleShot(ms, this, std::move(co)); }

private slots:
    void odpowiedz(const QDBusMessage& sygnal) {
        if (odpowiedz_) odpowiedz_(sygnal.arguments().value(0).toUInt());
    }
    void zmiana(const QString& nazwa, const QString& stary, const QString& nowy) {
        if (zmiana_ && pasuje(wzory_, nazwa)) zmiana_(nazwa, stary, nowy);
    }

private:
    std::pair<QString, QString> sluchane_;  // the portal's name and the request's path
    std::function<void(quint32)> odpowiedz_;
    QStringList wzory_;
    Zmiana zmiana_;
};

}  // namespace

std::unique_ptr<SzynaCzuwania> szyna_sesji() { return std::make_unique<SzynaSesji>(); }

#include "szyna_sesji.moc"
