#pragma once
// Page 4: the collective restrictions, one at a time (CurrR2): the navigator,
// Insert and Delete, the name and the bounds in percent (bound to the row
// source restrictionsModel_) and one coefficient per selected fund (DataGrid2).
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
    void Fill() override;  // ShowCurrent
    void Store() override;  // the grid leaves edit mode, then StoreRegs
    void Entered() override;
    int CurrentRestriction() const { return current_; }
    void SetCurrentRestriction(int v) { current_ = static_cast<int>(v); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct BoundField {
        QLineEdit* edit = nullptr;
        QDataWidgetMapper* mapper = nullptr;
    };
    // limit: the check of a number field; none for the name.
    BoundField Bind(QLineEdit* edit, const char* member, std::optional<FundEntry> limit);
    void ShowCurrent();
    void NavigatorChanged(int value);
    void Insert();
    void Delete();
    void RecordRestriction();
    void ShowRestriction(int k);

    RestrictionsModel* restrictionsModel_;
    int current_ = 1;
    QLabel* indexLabel_;
    UpDown* navigator_;
    QPushButton* insertButton_;
    QPushButton* deleteButton_;
    QLineEdit* nameEdit_;
    QLineEdit* minEdit_;
    QLineEdit* maxEdit_;
    FundGrid* fundsGrid_;
    BoundField fields_[3];
};

}  // namespace merivo
