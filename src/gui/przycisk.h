#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// A flat image button whose background, and the background it shows while
// pressed or under the pointer, can be set and read back. Space and Enter
// press it; a dotted frame shows where the keyboard focus is once the
// keyboard is in use. Made checkable, it tells assistive technology that it
// is a toggle and whether it is on.
class PrzyciskObrazkowy : public QAbstractButton {
    Q_OBJECT
public:
    PrzyciskObrazkowy(const QPixmap& obraz, const QColor& tlo, QWidget* rodzic);

    void ustaw_tlo(const QColor& tlo, const QColor& aktywne);
    QColor tlo() const { return tlo_; }
    QColor aktywne_tlo() const { return aktywne_; }
    QSize sizeHint() const override;
    // The focus frame is drawn now.
    bool czy_widac_fokus() const { return hasFocus() && fokus_z_klawiatury_; }

protected:
    void paintEvent(QPaintEvent* zdarzenie) override;
    void enterEvent(QEnterEvent* zdarzenie) override;
    void leaveEvent(QEvent* zdarzenie) override;
    void keyPressEvent(QKeyEvent* zdarzenie) override;
    void focusInEvent(QFocusEvent* zdarzenie) override;
    void mousePressEvent(QMouseEvent* zdarzenie) override;

private:
    QPixmap obraz_;
    QColor tlo_;
    QColor aktywne_;
    // The focus came, or was used, by the keyboard: the frame shows. Focus
    // given by a click or at start stays unmarked, as in most desktops.
    bool fokus_z_klawiatury_ = false;
};
