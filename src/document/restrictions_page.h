#pragma once
// Page 4: the collective restrictions, one at a time (CurrR2): the navigator,
// Insert and Delete, the name and the bounds in percent (bound to the row
// source SrcR2) and one coefficient per selected fund (DataGrid2).
#include <cstdint>
#include <optional>

#include <QSpinBox>

#include "document/pages.h"
#include "model/parameter_checks.h"

class QDataWidgetMapper;
class QLabel;
class QLineEdit;
class QPushButton;

namespace merivo {

class FundGrid;
class RestrictionsModel;

// An up-down control: two arrows stepping a whole number, no text of its own
// (the label beside it shows the number).
class UpDown : public QSpinBox {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

class RestrictionsPage : public DocumentPage {
    Q_OBJECT
    // The restriction shown; a value set is shown at the next Fill.
    Q_PROPERTY(int CurrR2 READ CurrentRestriction WRITE SetCurrentRestriction)
public:
    RestrictionsPage(Definition& def, QWidget* parent);
    void Fill() override;  // ShowCurrentR2
    void Store() override;  // the grid leaves edit mode, then StoreRegs
    void Entered() override;
    int CurrentRestriction() const { return CurrR2; }
    void SetCurrentRestriction(int v) { CurrR2 = static_cast<int>(v); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct BoundField {
        QLineEdit* edit = nullptr;
        QDataWidgetMapper* mapper = nullptr;
    };
    // limit: the check of a number field; none for the name.
    BoundField Bind(QLineEdit* edit, const char* member, std::optional<FundEntry> limit);
    void ShowCurrentR2();
    void NavigatorChanged(int value);
    void Insert();
    void Delete();
    void RecordRestriction();
    void ShowRestriction(int k);

    RestrictionsModel* SrcR2;
    int CurrR2 = 1;
    QLabel* indexR2;
    UpDown* ScrollIR2;
    QPushButton* insertarR2;
    QPushButton* eliminarR2;
    QLineEdit* nomR2;
    QLineEdit* min2;
    QLineEdit* max2;
    FundGrid* DataGrid2;
    BoundField fields_[3];
};

}  // namespace merivo
