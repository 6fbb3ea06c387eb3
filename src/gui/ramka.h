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
    const QString& napis() const { return napis_; }
    // The caption's field: its text with a margin, breaking the border.
    QRect pole_napisu() const;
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

// The title label of the top frame. It draws one line of plain text (a whole
// title, a marquee slice, a status or an error text) and gives assistive
// technology the whole text that the line stands for. Unlike QLabel it
// raises no accessibility event when only the shown slice moves on, so a
// screen reader hears each new text once, never the marquee's steps.
class EtykietaTytulu : public QWidget {
    Q_OBJECT
public:
    explicit EtykietaTytulu(QWidget* rodzic);

    // Shows `pokazane`; `calosc` becomes the accessible name.
    void pokaz(const QString& pokazane, const QString& calosc);
    // Text from the network is never markup: it is drawn as it stands.
    QString text() const { return pokazane_; }

protected:
    void paintEvent(QPaintEvent* zdarzenie) override;

private:
    QString pokazane_;
};
