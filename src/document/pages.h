#pragma once
// The pages of a document window. DocumentWindow owns the definition (CurrData)
// and the analysis (Solution) and shows five page widgets on its tab strip;
// each page reads and writes CurrData through the engine's own operations.
#include <QWidget>

class QUndoCommand;
class QUndoStack;

namespace merivo {

class Definition;
class Analysis;

class DocumentPage : public QWidget {
    Q_OBJECT
public:
    DocumentPage(Definition& def, QWidget* parent) : QWidget(parent), CurrData(def) {}
    // Shows CurrData (the page's share of FillAll and Reload).
    virtual void Fill() {}
    // Copies the page into CurrData: as the page is left, and for every page
    // before the document is saved or solved.
    virtual void Store() {}
    // The page has just been shown (the first editable cell is selected).
    virtual void Entered() {}
    // Where the page's edits go, so that they can be undone (the document's
    // stack). Without one an edit is simply made.
    void SetUndoStack(QUndoStack* stack) { undo_ = stack; }

signals:
    // Page 1 changed the manager or the ticked funds: pages 3 and 4 refill
    // (RefreshRestrictions).
    void selectionChanged();

protected:
    // Makes an edit of CurrData through the undo stack (taking the command).
    void Record(QUndoCommand* edit);

    Definition& CurrData;

private:
    QUndoStack* undo_ = nullptr;
};

// Page 1 (manager and fund list, database label), page 3 (the individual
// restrictions grid) and page 4 (the collective restrictions).
DocumentPage* CreateFundsPage(Definition& def, QWidget* parent);
DocumentPage* CreateBoundsPage(Definition& def, QWidget* parent);
DocumentPage* CreateRestrictionsPage(Definition& def, QWidget* parent);

}  // namespace merivo
