#pragma once
// The busy pointer while a long step runs, back to the arrow on every way
// out of it (a failure too).
#include <QGuiApplication>

namespace merivo {

struct BusyPointer {
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace merivo
