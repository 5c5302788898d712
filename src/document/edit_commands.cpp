#include "document/edit_commands.h"

#include <memory>
#include <utility>

#include <QUndoStack>

#include "document/pages.h"

namespace merivo {

DefinitionEdit::DefinitionEdit(const QString& text, Step apply, Step revert, Step show, Step showUndo)
    : QUndoCommand(text), apply_(std::move(apply)), revert_(std::move(revert)), show_(std::move(show)),
      showUndo_(std::move(showUndo)) {}

void DefinitionEdit::redo() {
    apply_();
    if (pushed_ && show_) show_();
    pushed_ = true;
}

void DefinitionEdit::undo() {
    revert_();
    if (showUndo_) showUndo_();
    else if (show_) show_();
}

void DocumentPage::Record(QUndoCommand* edit) {
    if (undo_) {
        undo_->push(edit);
        return;
    }
    std::unique_ptr<QUndoCommand> once(edit);
    once->redo();
}

}  // namespace merivo
