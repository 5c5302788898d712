#pragma once
// The pages of a document window. frmDocument owns the definition (CurrData)
// and the analysis (Solution) and shows five page widgets on its tab strip;
// each page reads and writes CurrData through the engine's own operations.
#include <QWidget>

namespace merivo {

class classMyData1;
class classMyData2;

class DocumentPage : public QWidget {
    Q_OBJECT
public:
    DocumentPage(classMyData1& def, QWidget* parent) : QWidget(parent), CurrData(def) {}
    // Shows CurrData (the page's share of FillAll and Reload).
    virtual void Fill() {}
    // Copies the page into CurrData (get_data_tab for this page).
    virtual void Store() {}
    // The page has just been shown (the first editable cell is selected).
    virtual void Entered() {}

signals:
    // Page 1 changed the manager or the ticked funds: pages 3 and 4 refill
    // (RefreshRestrictions).
    void selectionChanged();

protected:
    classMyData1& CurrData;
};

// Page 1 (manager and fund list, database label), page 3 (the individual
// restrictions grid) and page 4 (the collective restrictions).
DocumentPage* CreatePrincipalPage(classMyData1& def, QWidget* parent);
DocumentPage* CreateR1Page(classMyData1& def, QWidget* parent);
DocumentPage* CreateR2Page(classMyData1& def, QWidget* parent);

}  // namespace merivo
