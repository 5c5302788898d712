#pragma once
// The desktop for a window test: the Qt host, fixed regional conventions, a
// settings file of the test's own, and the main window loaded (Document1
// open) and shown offscreen.
#include <memory>

#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include "core/regional.h"

namespace merivo {
class MainWindow;
class DocumentWindow;
class QtSettingsStore;
}  // namespace merivo

#include <functional>
#include <vector>

class QWidget;

namespace merivo::qtest {

// Answers the modal dialogs that open one after another, in turn: answer i
// gets the i-th (a shared dialog shown again counts anew). done() once all
// were answered; the timer stops at the deadline.
class AnswersInTurn {
public:
    AnswersInTurn(std::vector<std::function<void(QWidget*)>> answers, int deadlineMs = 10000);
    ~AnswersInTurn();
    bool done() const;
    int answered() const;
    QStringList titles() const;
    QStringList texts() const;  // message boxes' texts ("" for other dialogs)

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

class Desktop {
public:
    // regional: the conventions the test runs with (day/month/year with "/"
    // and "." by default).
    explicit Desktop(const Regional& regional = Regional());
    ~Desktop();  // deletes the main window without the close questions

    // Loads and shows the main window (its settings from the test's file).
    MainWindow* Start();
    // Closes the main window as the user does (the questions are asked).
    bool Close();
    // The window again from the same settings file, as a restart does.
    MainWindow* Restart();

    MainWindow* main() const;
    QtSettingsStore& store() { return *store_; }
    QString settingsFile() const;
    QString TempPath(const QString& name) const { return dir_.filePath(name); }
    // The repository's data/exemple.PIM copied into the test's folder
    // together with a copy of the sample database beside it.
    QString SampleDocument();

private:
    QTemporaryDir dir_;
    std::unique_ptr<QtSettingsStore> store_;
    QPointer<MainWindow> main_;  // a window that closed itself for good is gone
};

}  // namespace merivo::qtest
