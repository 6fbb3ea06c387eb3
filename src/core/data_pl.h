#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Polish weekday, date and clock texts for the footer.
class DataPL {
public:
    using Zrodlo = std::function<QDateTime()>;  // the local clock; tests give their own

    explicit DataPL(Zrodlo zrodlo = [] { return QDateTime::currentDateTime(); });

    QStringList dzien;    // weekday names, Monday first
    QStringList miesiac;  // month names in the genitive, January first
    QDateTime dt;         // latest clock reading

    QDateTime data_teraz();
    QString data_dzien() const;
    QString data_miesiac() const;
    QString data_pelna() const;
    QString czas_teraz();

    // The clock's text for a given time, as czas_teraz shows it.
    static QString zegar(const QTime& t);

    // How far past a minute's turn the clock's tick aims, so that it lands
    // after the turn rather than just before it.
    static constexpr int kZapas_ms = 50;
    // Milliseconds from `t` to the next whole minute, plus the margin: at
    // most a minute and the margin.
    static int do_nastepnej_minuty(const QTime& t);

private:
    Zrodlo zrodlo_;
};
