#pragma once

#include "data_pl.h"

#include <QString>

// Every built-in setting of the player. Plain fields, read by name; the
// version, the program's identity and the host names come from the build
// (see CMakeLists.txt).
struct Konfiguracja {
    QString wersja;      // the project's version (CMakeLists.txt)
    QString radio;       // the station's name
    QString aplikacja;   // the program's name, as desktops and sound servers list it
    QString id_pulpitu;  // the launcher's desktop id, also the installed icon's name
    QString agent;       // the product token of HTTP requests: name/version
    QString program = aplikacja + QStringLiteral(" ver.");
    QString plik_ikony = QStringLiteral("tesmora.ico");
    QString plik_logo = QStringLiteral("tesmora.png");
    QString plik1 = QStringLiteral("vumeter.gif");
    int MAX_WIDTH = 400;
    int MAX_HEIGHT = 250;
    int CZY_MENU = 0;
    int szerokosc = MAX_WIDTH;
    int wysokosc = MAX_HEIGHT;
    int GIF_LICZBA = 16;
    QString nazwa = radio;
    QString www;
    QString www10;
    QString url;
    QString url_test;
    QString tekst_off = QStringLiteral("<Nie połączony!>");
    QString tekst_stream = QStringLiteral("<Brak informacji!>");
    DataPL data;  // the record's own calendar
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
