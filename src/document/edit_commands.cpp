/*
 * Runs a recorded edit's steps on undo and redo, and routes a page's new edit onto the undo stack
 * or straight into the definition.
 */
#include "document/edit_commands.h"

#include <memory>
#include <utility>

#include <QUndoStack>

#include "document/pages.h"

namespace merivo {

DefinitionEdit::DefinitionEdit(const QString& text, Step apply, Step revert, Step show, Step showUndo)
    : QUndoCommand(text),
      apply_(std::move(apply)),
      revert_(std::move(revert)),
      show_(std::move(show)),
      showUndo_(std::move(showUndo)) {}

namespace {
// A count, not a flag: Applying() stays true until the outermost edit ends, even when a step
// throws.
struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
};
}  // namespace

void DefinitionEdit::redo() {
    Depth busy(applying_);
    apply_();
    if (pushed_ && show_) show_();
    pushed_ = true;
}

void DefinitionEdit::undo() {
    Depth busy(applying_);
    revert_();
    if (showUndo_)
        showUndo_();
    else if (show_)
        show_();
}

void DocumentPage::Record(QUndoCommand* edit) {
    if (undo_ && !DefinitionEdit::Applying()) {
        undo_->push(edit);
        return;
    }
    // Without a stack, or inside another edit, the edit still takes effect once and is then
    // deleted.
    std::unique_ptr<QUndoCommand> once(edit);
    once->redo();
}

}  // namespace merivo
