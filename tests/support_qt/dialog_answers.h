#pragma once
// Answering the next modal dialog as a dialog of a known kind: the answer gets
// the dialog itself; a modal of any other kind fails the test and is rejected.
// And finding a dialog's controls by name.
#include <functional>
#include <memory>

#include <QDialog>
#include <QTest>

#include "support_qt/modal.h"

namespace merivo::qtest {

// The control named name inside w (a warning names what is missing).
template <class T>
T* Child(QObject* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qWarning("no %s in %s", name, qPrintable(w->objectName()));
    return c;
}

template <class T>
std::shared_ptr<SeenModal> AnswerNext(std::function<void(T*)> answer, int deadlineMs = 5000) {
    return AnswerNextModal(
        [answer](QWidget* w) {
            if (auto* t = qobject_cast<T*>(w)) {
                answer(t);
                return;
            }
            const QByteArray why = QByteArray("expected a modal ") + T::staticMetaObject.className() + ", found " +
                                   w->metaObject()->className() + " \"" + w->windowTitle().toUtf8() + "\"";
            QTest::qFail(why.constData(), __FILE__, __LINE__);
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        },
        deadlineMs);
}

}  // namespace merivo::qtest
