#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Turns the window manager's close request into a call of `akcja` instead of
// closing the window at once.
class FiltrZamkniecia : public QObject {
public:
    explicit FiltrZamkniecia(std::function<void()> akcja, QObject* rodzic = nullptr)
        : QObject(rodzic), akcja_(std::move(akcja)) {}

protected:
    bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override {
        if (zdarzenie->type() != QEvent::Close) return QObject::eventFilter(obiekt, zdarzenie);
        zdarzenie->ignore();
        akcja_();
        return true;
    }

private:
    std::function<void()> akcja_;
};
