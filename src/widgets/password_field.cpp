#include "widgets/password_field.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>

namespace merivo {

namespace {

// Lengths and places only: a copy of the text would leave the password in
// memory that nobody wipes.
struct Place {
    explicit Place(const QLineEdit* f)
        : length(static_cast<int>(f->text().size())),
          cursor(f->cursorPosition()),
          selectionStart(f->selectionStart()),
          selectionLength(f->selectionLength()) {}
    int length;
    int cursor;
    int selectionStart;
    int selectionLength;
};

class PasswordAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit PasswordAccessible(PasswordField* f) : QAccessibleWidget(f, QAccessible::EditableText) {}

    // While the toolkit edits, its announcements (the clear text) find no
    // interface and are not delivered; the field announces masks after.
    bool isValid() const override { return QAccessibleWidget::isValid() && !Field()->Editing(); }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.readOnly = Field()->isReadOnly();
        st.editable = !st.readOnly;
        st.passwordEdit = true;
        st.selectableText = true;
        return st;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? Masks(Length()) : QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value || Field()->isReadOnly()) return;
        Field()->RemoveRange(0, Length());
        Field()->InsertAt(0, text);
    }

    // The text: masks.
    QString text(int start, int end) const override {
        start = std::clamp(start, 0, Length());
        end = std::clamp(end, start, Length());
        return Masks(end - start);
    }
    int characterCount() const override { return Length(); }
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !Field()->hasSelectedText()) return;
        *start = Field()->selectionStart();
        *end = *start + Field()->selectionLength();
    }
    int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { Field()->deselect(); }
    void setSelection(int, int start, int end) override { Field()->setSelection(start, end - start); }
    int cursorPosition() const override { return Field()->cursorPosition(); }
    void setCursorPosition(int position) override { Field()->setCursorPosition(position); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint& point) const override {
        return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int) override { Field()->setCursorPosition(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    // Editing from outside goes through the field's own.
    void deleteText(int start, int end) override { Field()->RemoveRange(start, end); }
    void insertText(int offset, const QString& text) override { Field()->InsertAt(offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        Field()->RemoveRange(start, end);
        Field()->InsertAt(start, text);
    }

private:
    PasswordField* Field() const { return static_cast<PasswordField*>(widget()); }
    int Length() const { return static_cast<int>(Field()->text().size()); }
    QString Masks(int n) const { return QString(n, Field()->Mask()); }
};

QAccessibleInterface* PasswordFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(PasswordField::staticMetaObject.className()))
        if (auto* field = qobject_cast<PasswordField*>(object)) return new PasswordAccessible(field);
    return nullptr;
}

}  // namespace

// One edit of the field: what it changed is announced as masks once the
// outermost edit ends.
class PasswordField::Edit {
public:
    explicit Edit(PasswordField* f) : field_(f), before_(f) {
        if (field_->editing_++ == 0) field_->edited_ = false;
    }
    ~Edit() {
        if (field_ && --field_->editing_ == 0) Announce(Place(field_));  // unless the edit closed its window
    }
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

private:
    void Announce(const Place& after) {
        const Place& a = before_;
        const auto masks = [this](int n) { return QString(n, field_->Mask()); };
        const int grown = after.length - a.length;
        if (field_->edited_) {
            if (a.selectionLength == 0 && grown > 0 && after.cursor == a.cursor + grown) {
                QAccessibleTextInsertEvent e(field_, a.cursor, masks(grown));
                Send(e, after.cursor);
            } else if (a.selectionLength == 0 && grown < 0) {
                QAccessibleTextRemoveEvent e(field_, after.cursor, masks(-grown));
                Send(e, after.cursor);
            } else {
                QAccessibleTextUpdateEvent e(field_, 0, masks(a.length), masks(after.length));
                Send(e, after.cursor);
            }
        } else if (after.cursor != a.cursor) {
            QAccessibleTextCursorEvent e(field_, after.cursor);
            QAccessible::updateAccessibility(&e);
        }
        if (after.selectionStart != a.selectionStart || after.selectionLength != a.selectionLength) {
            const int start = std::max(after.selectionStart, 0);
            QAccessibleTextSelectionEvent e(field_, start, start + after.selectionLength);
            Send(e, after.cursor);
        }
    }
    static void Send(QAccessibleTextCursorEvent& e, int cursor) {
        e.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&e);
    }

    QPointer<PasswordField> field_;
    Place before_;
};

PasswordField::PasswordField(QWidget* parent) : QLineEdit(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(PasswordFactory);
        return true;
    }();
    (void)installed;
    setEchoMode(QLineEdit::Password);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (editing_ > 0) edited_ = true;
    });
}

QChar PasswordField::Mask() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    return QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, this));
}

void PasswordField::Clear() {
    Edit edit(this);
    clear();
}

void PasswordField::InsertAt(int position, const QString& text) {
    if (isReadOnly()) return;
    Edit edit(this);
    setCursorPosition(position);
    insert(text);
}

void PasswordField::RemoveRange(int start, int end) {
    if (isReadOnly() || end <= start) return;
    Edit edit(this);
    setSelection(start, end - start);
    del();
}

void PasswordField::keyPressEvent(QKeyEvent* e) {
    Edit edit(this);
    QLineEdit::keyPressEvent(e);
}

void PasswordField::inputMethodEvent(QInputMethodEvent* e) {
    Edit edit(this);
    QLineEdit::inputMethodEvent(e);
}

void PasswordField::mouseReleaseEvent(QMouseEvent* e) {
    Edit edit(this);  // the middle button pastes
    QLineEdit::mouseReleaseEvent(e);
}

void PasswordField::dropEvent(QDropEvent* e) {
    Edit edit(this);
    QLineEdit::dropEvent(e);
}

void PasswordField::contextMenuEvent(QContextMenuEvent* e) {
    Edit edit(this);  // the menu's paste, delete and undo
    QLineEdit::contextMenuEvent(e);
}

}  // namespace merivo
