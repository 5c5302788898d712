#pragma once
// The about box: the program's title, icon and version, and the system
// information tool.
#include <QDialog>

class QLabel;
class QPushButton;

namespace merivo {

inline constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionRevision = 0;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* iconLabel;
    QLabel* titleLabel;
    QLabel* versionLabel;
    QLabel* descriptionLabel;
    QLabel* disclaimerLabel;
    QPushButton* okButton;
    QPushButton* systemInfoButton;
};

}  // namespace merivo
