#include "widgets/field_checks.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>

namespace merivo {

namespace {

// The helpers carry no meta-object of their own, so they are found by name.
const QString kLeaveCheckName = QStringLiteral("merivo_leave_check");
const QString kEntrySelectName = QStringLiteral("merivo_entry_select");

class LeaveCheck;

// Qt moves the focus on a mouse press before anyone sees the press, so a
// refused leave is mended afterwards: the press (and its release) that moved
// the focus is dropped and the focus goes back to the field. An access key is
// checked before it acts, since its button would click anyway.
class Guard : public QObject {
public:
    explicit Guard(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

    void Refuse(QWidget* field) {
        dropping_ = true;
        QPointer<QWidget> f = field;
        QTimer::singleShot(0, this, [this, f] {
            if (f) {
                restoring_ = true;
                // The check's message box may leave no window active.
                if (!f->window()->isActiveWindow()) f->window()->activateWindow();
                f->setFocus(Qt::OtherFocusReason);
                restoring_ = false;
            }
            dropping_ = false;
        });
    }
    bool restoring() const { return restoring_; }
    // A leave already checked by its access key is not checked again.
    bool TakeChecked(QWidget* field) {
        if (checked_ != field) return false;
        checked_ = nullptr;
        return true;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool dropping_ = false;
    bool restoring_ = false;
    QPointer<QWidget> checked_;
};

Guard& TheGuard() {
    static QPointer<Guard> guard;
    if (!guard) guard = new Guard(qApp);
    return *guard;
}

class LeaveCheck : public QObject {
public:
    LeaveCheck(QWidget* field, std::function<bool()> check) : QObject(field), field_(field), check_(std::move(check)) {
        setObjectName(kLeaveCheckName);
        field->installEventFilter(this);
        TheGuard();
    }
    void Replace(std::function<bool()> check) { check_ = std::move(check); }
    bool Run() { return check_ ? check_() : true; }
    QWidget* field() const { return field_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != field_ || e->type() != QEvent::FocusOut) return false;
        Guard& g = TheGuard();
        if (g.restoring() || !Leaving(static_cast<QFocusEvent*>(e)->reason())) return false;
        if (g.TakeChecked(field_)) return false;
        if (!Run()) g.Refuse(field_);
        return false;
    }

private:
    // The focus is moving to another control of the field's window.
    bool Leaving(Qt::FocusReason reason) const {
        // A field hidden or disabled with the focus in it (its page was
        // changed) is not being left by the user.
        if (!field_->isVisible() || !field_->isEnabled()) return false;
        switch (reason) {
            case Qt::MouseFocusReason:
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
            case Qt::OtherFocusReason: break;
            default: return false;
        }
        QWidget* next = QApplication::focusWidget();
        // A click on the tab strip changes the page: the page checks its
        // fields as it is left, and the change goes ahead.
        if (reason == Qt::MouseFocusReason && qobject_cast<QTabBar*>(next)) return false;
        return next && next != field_ && !field_->isAncestorOf(next) && next->window() == field_->window();
    }

    QWidget* field_;
    std::function<bool()> check_;
};

template <class T>
T* HelperOf(QObject* o, const QString& name) {
    if (!o) return nullptr;
    for (QObject* c : o->children())
        if (c->objectName() == name)
            if (auto* h = dynamic_cast<T*>(c)) return h;
    return nullptr;
}

LeaveCheck* CheckOf(QWidget* field) { return HelperOf<LeaveCheck>(field, kLeaveCheckName); }

// The check of the field that holds w (w itself or a field it lies in).
LeaveCheck* CheckAround(QWidget* w) {
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (LeaveCheck* c = CheckOf(w)) return c;
    return nullptr;
}

bool Guard::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: return dropping_;
        case QEvent::Shortcut: {
            if (dropping_) return true;
            auto* w = qobject_cast<QWidget*>(o);  // menu shortcuts (actions) move no focus
            LeaveCheck* c = CheckAround(QApplication::focusWidget());
            if (!w || !c || w == c->field() || c->field()->isAncestorOf(w) || w->window() != c->field()->window())
                return false;
            if (qobject_cast<QTabBar*>(w)) return false;  // a tab's access key changes the page
            if (!c->Run()) {
                Refuse(c->field());
                return true;
            }
            checked_ = c->field();
            QTimer::singleShot(0, this, [this] { checked_ = nullptr; });
            return false;
        }
        default: return false;
    }
}

class EntrySelect : public QObject {
public:
    explicit EntrySelect(QLineEdit* edit) : QObject(edit) {
        setObjectName(kEntrySelectName);
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
            // After the press that gave the focus, which would place the cursor.
            QPointer<QLineEdit> edit = static_cast<QLineEdit*>(o);
            QTimer::singleShot(0, this, [edit] {
                if (edit && edit->hasFocus()) edit->selectAll();
            });
        }
        return false;
    }
};

class WheelWithFocus : public QObject {
public:
    explicit WheelWithFocus(QWidget* w) : QObject(w) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->hasFocus() || w->isAncestorOf(QApplication::focusWidget())) return false;
        e->ignore();
        return true;
    }
};

}  // namespace

void WheelOnlyWithFocus(QWidget* control) {
    if (!control) return;
    if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    new WheelWithFocus(control);
}

void SetLeaveCheck(QWidget* field, std::function<bool()> check) {
    if (!field) return;
    if (LeaveCheck* c = CheckOf(field))
        c->Replace(std::move(check));
    else
        new LeaveCheck(field, std::move(check));
}

bool RunLeaveCheck(QWidget* field) {
    LeaveCheck* c = CheckOf(field);
    return c ? c->Run() : true;
}

QWidget* CheckedFieldWithFocus(QWidget* window) {
    LeaveCheck* c = CheckAround(QApplication::focusWidget());
    return c && c->field()->window() == window ? c->field() : nullptr;
}

void SelectAllOnEntry(QLineEdit* field) {
    if (field && !HelperOf<EntrySelect>(field, kEntrySelectName)) new EntrySelect(field);
}

}  // namespace merivo
