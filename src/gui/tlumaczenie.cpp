/*
 * Loads Qt's base catalogue for a fixed locale and installs it application-wide.
 */
#include "tlumaczenie.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool zaladuj_tlumaczenie_qt(QCoreApplication& aplikacja) {
    auto* tlumacz = new QTranslator(&aplikacja);
    const QString katalog = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The search falls back from pl_PL to the bare language, so qtbase_pl.qm is enough.
    if (!tlumacz->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                       katalog)) {
        // Otherwise the unused object would live as long as its parent, the application.
        delete tlumacz;
        return false;
    }
    return QCoreApplication::installTranslator(tlumacz);
}
