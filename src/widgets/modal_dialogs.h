#pragma once
// A modal dialog runs its own event loop inside the command that opened it,
// and that command goes on with its window and document once the dialog
// closes. Mouse and keys cannot reach the rest of the program meanwhile, but
// an accessibility client can still press menu items and close windows:
// whatever would free or change what the waiting command holds is refused.
class QWidget;

namespace merivo {

// The modal dialog open now, brought to the front so that the user sees what
// waits; nullptr when none is open.
QWidget* OpenModalDialog();

}  // namespace merivo
