#pragma once
// A field's check for when the focus is about to leave it for another control
// of its window, as a form validates a field: a check that fails has shown its
// message, the focus stays in the field, and the click that would have taken
// the focus away does nothing. Switching to another window, opening a menu or
// hiding the field checks nothing.
#include <functional>

#include <QObject>

class QWidget;

namespace merivo {

class LeaveCheck : public QObject {
    Q_OBJECT
public:
    // check shows its own message and answers whether the field may be left
    // (a check that passes also takes the value where it belongs).
    using Check = std::function<bool()>;
    // Owned by the field.
    static LeaveCheck* Install(QWidget* field, Check check);

    // Runs the check now, as if the focus left (the window gathers its data).
    bool Run();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    LeaveCheck(QWidget* field, Check check);
    void EatNextPress();

    QWidget* field_;
    Check check_;
    bool running_ = false;
    bool eatPress_ = false;
};

}  // namespace merivo
