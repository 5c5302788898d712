#pragma once
// A password field: a QLineEdit that shows a mask character for each
// character typed and tells screen readers and the accessibility bus only
// masks. The toolkit's field announces every insertion and removal with the
// clear text, though it shows dots; this one keeps those announcements to
// itself while it edits and sends masked ones of its own.
#include <QLineEdit>

namespace merivo {

class PasswordField : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordField(QWidget* parent = nullptr);

    // The text emptied, announced as masks.
    void Clear();

    // The character shown for each character of the text.
    QChar Mask() const;
    // While it edits, its own announcements are not delivered.
    bool Editing() const { return editing_ > 0; }

    // What screen readers and voice control do: taken through the field's
    // own editing, so they are announced as masks too.
    void InsertAt(int position, const QString& text);
    void RemoveRange(int start, int end);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    class Edit;
    int editing_ = 0;
    bool edited_ = false;
};

}  // namespace merivo
