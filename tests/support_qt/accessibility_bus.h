#pragma once
// What the accessibility bus is told, for window tests. Offscreen nobody
// turns accessibility on, and then Qt tells nothing; a screen reader would
// turn it on. While a recorder lives accessibility is on and every
// notification is kept.
#include <vector>

#include <QAccessible>
#include <QPointer>
#include <QString>

namespace merivo::qtest {

struct BusEvent {
    QAccessible::Event type;
    QPointer<QObject> object;
    QString inserted, removed;  // the text a text event carries
    QString value;  // a value change's
    QString read;  // what the bus reads of the object with it: its name, value, description, text
    QString all() const { return inserted + u'\n' + removed + u'\n' + value + u'\n' + read; }
};

class AccessibilityRecorder {
public:
    AccessibilityRecorder();
    ~AccessibilityRecorder();
    AccessibilityRecorder(const AccessibilityRecorder&) = delete;
    AccessibilityRecorder& operator=(const AccessibilityRecorder&) = delete;

    const std::vector<BusEvent>& events() const;
    void clear();
};

}  // namespace merivo::qtest
