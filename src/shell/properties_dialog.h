#pragma once
// The file properties window of a document: name, location, size and date of
// its file, the format and the checksum of the definition in memory.
#include <QDialog>

class QLabel;

namespace merivo {

class Definition;
struct FileProperties;

class PropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PropertiesDialog(QWidget* parent = nullptr);
    void Fill(const FileProperties& p);

private:
    QLabel *nom_, *ubicacio_, *tamany_, *format_, *cdata_, *crc_;
};

// Fills a PropertiesDialog from d and shows it modally, owned by parent.
void ShowProperties(const Definition& d, QWidget* parent);

}  // namespace merivo
