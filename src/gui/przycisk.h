#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// A flat image button whose background, and the background it shows while
// pressed or under the pointer, can be set and read back.
class PrzyciskObrazkowy : public QAbstractButton {
public:
    PrzyciskObrazkowy(const QPixmap& obraz, const QColor& tlo, QWidget* rodzic);

    void ustaw_tlo(const QColor& tlo, const QColor& aktywne);
    QColor tlo() const { return tlo_; }
    QColor aktywne_tlo() const { return aktywne_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* zdarzenie) override;
    void enterEvent(QEnterEvent* zdarzenie) override;
    void leaveEvent(QEvent* zdarzenie) override;

private:
    QPixmap obraz_;
    QColor tlo_;
    QColor aktywne_;
};
