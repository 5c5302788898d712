#pragma once
// One undoable edit of a document's definition: the engine operation that
// makes it, the one that takes it back, and how the page showing it catches
// up. The page has already shown the edit when it records it, so the first
// redo (the push) only applies it; later undos and redos show it too.
#include <functional>

#include <QUndoCommand>

namespace merivo {

class DefinitionEdit : public QUndoCommand {
public:
    using Step = std::function<void()>;
    // show runs after an undo and after a redo; showUndo, when given, after
    // an undo instead.
    DefinitionEdit(const QString& text, Step apply, Step revert, Step show, Step showUndo = {});
    void redo() override;
    void undo() override;
    // An undo or a redo is being applied (a page catching up must not record
    // its refill as an edit of its own).
    static bool Applying() { return applying_ > 0; }

private:
    static inline int applying_ = 0;
    Step apply_, revert_, show_, showUndo_;
    bool pushed_ = false;
};

}  // namespace merivo
