#pragma once
// Field checks that run when the focus is about to leave a field for another
// control of the same window: a click on that control, Tab or Shift+Tab, or
// an access key. A check that fails has shown its own message; the focus then
// stays in the field and the click or key that would have moved it is
// dropped. Moving to another window, a menu or a message box runs no check.
#include <functional>

class QLineEdit;
class QWidget;

namespace merivo {

// check answers true when the field's text is accepted. One check per field;
// a second call replaces the first.
void SetLeaveCheck(QWidget* field, std::function<bool()> check);

// Runs the check of field now (true when it has none), as when the focus
// leaves it. For a window that validates its focused control before it reads
// its fields.
bool RunLeaveCheck(QWidget* field);

// The field with a check that holds the focus in window, or nullptr.
QWidget* CheckedFieldWithFocus(QWidget* window);

// The whole text is selected whenever the focus enters the field, so typing
// replaces it (also when entered by a click).
void SelectAllOnEntry(QLineEdit* field);

}  // namespace merivo
