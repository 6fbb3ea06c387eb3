#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

// The VU-meter picture in the footer: one frame of its animation at a time
// on the footer's colour. It paints only itself, every pixel of it, and only
// when the frame changes; a frame asked for while it is shown costs nothing.
class WskaznikVU : public QWidget {
public:
    // Sized to frame 0; no frames (or an empty frame 0) make it empty.
    WskaznikVU(const QList<QPixmap>& klatki, const QColor& tlo, QWidget* rodzic);

    // Shows frame `numer` (an empty picture when there is no such frame).
    void pokaz(int numer);
    int klatka() const { return numer_; }
    int liczba_klatek() const { return static_cast<int>(klatki_.size()); }

protected:
    void paintEvent(QPaintEvent* zdarzenie) override;

private:
    QList<QPixmap> klatki_;  // shares the pictures with the caller
    QColor tlo_;
    int numer_ = 0;
};
