#pragma once
// The program's file dialog for one file. Qt's own dialog reads a typed name
// with double quotes in it as a list of quoted names and answers the first
// of them ("a ; "q" b.csv" gives q); a file name on this platform may hold
// quotes, so here the name is taken as typed, in the folder the dialog shows.
#include <QFileDialog>

namespace merivo {

class SingleFileDialog : public QFileDialog {
public:
    explicit SingleFileDialog(QWidget* parent = nullptr, const QString& caption = QString());

    // The file chosen by the last accept: the typed name as typed, else what
    // the dialog selected ("" when nothing).
    QString ChosenFile() const;

protected:
    void accept() override;

private:
    QString typed_;
};

}  // namespace merivo
