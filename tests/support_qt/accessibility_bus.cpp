/*
 * Captures Qt's accessibility notifications through an update handler, which is a plain function
 * without an object to carry state. The events therefore go to one list shared by the whole
 * process, which the recorder empties at both ends of its life. Only one recorder should live at a
 * time.
 */
#include "support_qt/accessibility_bus.h"

#include <QGuiApplication>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace merivo::qtest {

namespace {

std::vector<BusEvent>& Recorded() {
    static std::vector<BusEvent> events;
    return events;
}

// The event's type decides which subclass it may be cast to. Texts are copied now, since the
// object may change or be gone when the test looks.
void Record(QAccessibleEvent* e) {
    BusEvent r{e->type(), e->object(), {}, {}, {}, {}};
    switch (e->type()) {
        case QAccessible::TextInserted: r.inserted = static_cast<QAccessibleTextInsertEvent*>(e)->textInserted(); break;
        case QAccessible::TextRemoved: r.removed = static_cast<QAccessibleTextRemoveEvent*>(e)->textRemoved(); break;
        case QAccessible::TextUpdated:
            r.inserted = static_cast<QAccessibleTextUpdateEvent*>(e)->textInserted();
            r.removed = static_cast<QAccessibleTextUpdateEvent*>(e)->textRemoved();
            break;
        case QAccessible::ValueChanged:
            r.value = static_cast<QAccessibleValueChangeEvent*>(e)->value().toString();
            break;
        default: break;
    }
    // An object without an accessible interface leaves the read text empty.
    if (QAccessibleInterface* iface = e->accessibleInterface()) {
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            r.read += iface->text(t) + u'\n';
        if (QAccessibleTextInterface* ti = iface->textInterface()) r.read += ti->text(0, ti->characterCount());
    }
    Recorded().push_back(r);
}

// Null when there is no platform integration or it offers no accessibility.
QPlatformAccessibility* Platform() {
    QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
    return platform ? platform->accessibility() : nullptr;
}

}  // namespace

AccessibilityRecorder::AccessibilityRecorder() {
    Recorded().clear();
    // Installed before accessibility is switched on, so that notifications sent by the switch
    // itself are kept.
    QAccessible::installUpdateHandler(Record);
    if (QPlatformAccessibility* a = Platform()) a->setActive(true);
}

AccessibilityRecorder::~AccessibilityRecorder() {
    if (QPlatformAccessibility* a = Platform()) a->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    // A reference taken from events() sees the list emptied here.
    Recorded().clear();
}

const std::vector<BusEvent>& AccessibilityRecorder::events() const { return Recorded(); }
void AccessibilityRecorder::clear() { Recorded().clear(); }

}  // namespace merivo::qtest
