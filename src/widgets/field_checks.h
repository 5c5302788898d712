#pragma once
// Field checks that run when the focus is about to leave a field for another
// control of the same window: a click on that control, Tab or Shift+Tab, or
// an access key. A check that fails has shown its own message; the focus then
// stays in the field and the click or key that would have moved it is
// dropped. Moving to another window, a menu or a message box runs no check,
// and neither does a change of page by a tab of the window's tab strip (its
// click or access key): the page checks its fields as it is left, and the
// change goes ahead.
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

// The mouse wheel over control (a list, an up-down) changes it only while
// it has the focus: a wheel passing over it on the way down the page must
// not change the manager or the restriction shown, nor skip a field check.
void WheelOnlyWithFocus(QWidget* control);

// The whole text is selected whenever the focus enters the field, so typing
// replaces it (also when entered by a click).
void SelectAllOnEntry(QLineEdit* field);

}  // namespace merivo
