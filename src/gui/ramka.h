#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

// A frame with a caption over its grooved top border. Children are placed
// relative to its interior: inside the border and below the caption band, so
// a negative y reaches up into the band.
class RamkaOpisana : public QWidget {
public:
    RamkaOpisana(const QString& napis, const QFont& czcionka, const QColor& tlo, QWidget* rodzic);

    void umiesc(QWidget* dziecko, int x, int y);
    QPoint poczatek_wnetrza() const;
    // Runs on a press of the left button on the frame's own surface (its
    // caption, its border, its bare background), not on a child.
    void przy_nacisnieciu(std::function<void()> akcja) { akcja_ = std::move(akcja); }

protected:
    void paintEvent(QPaintEvent* zdarzenie) override;
    void mousePressEvent(QMouseEvent* zdarzenie) override;

private:
    static constexpr int kRamka = 2;
    QString napis_;
    std::function<void()> akcja_;
};
