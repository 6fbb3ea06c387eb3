/*
 * Puts up the closing question and the information box as modal dialogs, fills the menu bar and
 * finds the icon on disk. The functions share no state.
 */
#include "program.h"

#include "konfiguracja.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

bool czy_zamknac(QWidget* okno) {
    QMessageBox pytanie(QMessageBox::Question, QStringLiteral("Zakończenie programu!"),
                        QStringLiteral("Czy chcesz zamknąć program?"), QMessageBox::Ok | QMessageBox::Cancel, okno);
    pytanie.setDefaultButton(QMessageBox::Ok);
    // The answer is awaited in a nested event loop, so timers keep firing meanwhile. Escape counts
    // as Cancel and gives false.
    return pytanie.exec() == QMessageBox::Ok;
}

void dodaj_menu_programu(QMainWindow* okno, const Konfiguracja& k, std::function<void()> wyjscie) {
    QMenu* program = okno->menuBar()->addMenu(QStringLiteral("&Program"));
    // Both texts are copied into the action, which therefore does not need `k` later.
    program->addAction(QStringLiteral("Info o programie"), okno, [okno, nazwa = k.nazwa, tekst = k.nazwa_programu()] {
        QMessageBox::information(okno, nazwa, tekst);
    });
    program->addSeparator();
    program->addAction(QStringLiteral("Wyjście z programu"), okno, std::move(wyjscie));
}

std::optional<QIcon> ikona_programu(const QString& plik) {
    QString sciezka = QApplication::applicationDirPath() + QLatin1Char('/') + plik;
    if (!QFileInfo::exists(sciezka)) sciezka = QStringLiteral(RADIO_DATA_DIR "/") + plik;
    // QIcon accepts an unreadable file without complaint, so the picture is probed first.
    if (!QImageReader(sciezka).canRead()) return std::nullopt;
    return QIcon(sciezka);
}
