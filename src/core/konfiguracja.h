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

    // The same texts for a given moment; the members above read the local clock.
    QString dzien_dla(const QDate& d) const;
    QString pelna_dla(const QDate& d) const;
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

// Every built-in setting of the player. Plain fields, read by name; the
// host names come from the build (see CMakeLists.txt).
struct Konfiguracja {
    QString wersja = QStringLiteral("1.14");
    QString radio = QStringLiteral("Tesmora");
    QString program = radio + QStringLiteral(" Player ver.");
    QString plik_ikony = QStringLiteral("tesmora.ico");
    QString plik_logo = QStringLiteral("tesmora.png");
    QString plik1 = QStringLiteral("vumeter.gif");
    int MAX_WIDTH = 400;
    int MAX_HEIGHT = 250;
    int CZY_MENU = 0;
    int szerokosc = MAX_WIDTH;
    int wysokosc = MAX_HEIGHT;
    int GIF_LICZBA = 16;
    QString nazwa = QStringLiteral("Tesmora");
    QString www;
    QString www10;
    QString url;
    QString url_test;
    QString tekst_off = QStringLiteral("<Nie połączony!>");
    QString tekst_stream = QStringLiteral("<Brak informacji!>");
    DataPL data;
    QString kolor0 = QStringLiteral("Turquoise");
    QString kolor1 = QStringLiteral("SteelBlue");
    QString kolor2 = QStringLiteral("LightBlue");
    QString kolor3 = QStringLiteral("RoyalBlue");
    QString kolor4 = QStringLiteral("Aqua");
    QString kolor5 = QStringLiteral("Goldenrod");
    QString kolor7 = QStringLiteral("OrangeRed");

    Konfiguracja();

    QString nazwa_programu() const { return program + wersja; }
};
