#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Hands the events of the objects it is installed on to a function, which
// returns true for an event it has dealt with.
class FiltrZdarzen : public QObject {
public:
    explicit FiltrZdarzen(std::function<bool(QEvent*)> akcja, QObject* rodzic = nullptr)
        : QObject(rodzic), akcja_(std::move(akcja)) {}

protected:
    bool eventFilter(QObject*, QEvent* zdarzenie) override { return akcja_(zdarzenie); }

private:
    std::function<bool(QEvent*)> akcja_;
};
