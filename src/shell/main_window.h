#pragma once
// The main window: the MDI frame with the menu bar, the toolbar tbToolBar,
// the status bar sbStatusBar and the document windows. One QAction per
// command, shared by its menu item, toolbar button and shortcuts.
#include <optional>
#include <string>

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include "core/answer.h"

class QAction;
class QFileDialog;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolBar;

namespace merivo {

class DocumentWindow;
class QtSettingsStore;
class SingleFileDialog;
struct DocumentBinding;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The load handler: texts, title, defaults, window position, Document1.
    // store: the settings store (the user's QSettings when null).
    void Load(QtSettingsStore* store = nullptr);

    QMdiArea* MdiArea() const { return mdiArea_; }
    // The shared file dialog of the document and database commands.
    QFileDialog* FileDialog();
    // The shared dialog set up for opening (the file must exist) or saving
    // (asking before overwriting), with the program's filter text; the chosen
    // name, "" for an empty one, nullopt when cancelled.
    std::optional<QString> AskFileName(bool save, const QString& title, const std::string& filter,
                                       const QString& proposed);
    // The printer the print command prints to (tests point it at a PDF file).
    QPrinter* Printer();
    // The document windows in the order they were opened.
    QList<DocumentWindow*> Documents() const;
    DocumentWindow* ActiveDocument() const;
    QMdiSubWindow* SubWindowOf(DocumentWindow* d) const;

    // The status line (first panel of the status bar).
    void SetStatusText(const QString& text);
    QString StatusText() const;
    // The running solve's progress as the status bar shows it ("Preus
    // 143/250"), empty while none runs.
    QString ProgressText() const;

    // A new empty document window, named Document<counter>, shown.
    DocumentWindow* NewDocument();
    // File > Open's steps after the dialog: the document in a new window, or
    // nullptr (and no window left behind) when it could not be read.
    DocumentWindow* OpenDocument(const QString& path);
    // The save question for the active document: Yes saved, No go on, Cancel
    // stop.
    Answer AskSaveDocument();

    int NewDocumentCounter() const { return counter_; }
    // A command by its object name, as an accessibility client finds it (the
    // tests do); the window's own code holds its actions.
    QAction* Action(const char* name) const;
    QAction* PrintAction() const { return commands_.print; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

public slots:
    // File
    void newFile();
    void openFile();
    void closeFile();
    void saveFile();
    void saveFileAs();
    void saveAll();
    void showProperties();
    void printDocument();
    void exitProgram();
    // Edit
    void undoEdit();
    void redoEdit();
    void copySelection();
    // View
    void toggleToolBar();
    void toggleStatusBar();
    // Tools
    void updateToolsMenu();  // the menu opens
    void solveDocument();
    void bindDatabaseFile();
    void bindOdbcSource();
    void showSmoothingWindow();
    void editDefaults();
    void showFrontierList();
    void showSmoothingWeightsList();
    void showReturnsList();
    void showCovarianceList();
    void showLogReturnsList();
    void showPricesList();
    void showSolutionList();
    void showInterpolationsList();
    // Window
    void updateWindowMenu();  // the menu opens: the document list
    void newWindow();
    void cascadeWindows();
    void arrangeIcons();
    // Help
    void sendSupportMail();
    void showHelpContents();
    void searchHelp();
    void showAbout();
    void ChooseDatabase();  // the toolbar's database button

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void UpdateClock();
    // The commands as the active document and the solves now stand.
    void UpdateCommands();
    void SolveStarted();
    void SolveEnded();
    void ShowProgress(const QString& phase, int done, int total);
    void LoadPosition();
    QSize FirstRunInnerSize();
    void Place();  // the wanted rectangle with the frame as it is now
    void SavePosition();
    void HelpKey();  // F1
    void SubWindowActivated(QMdiSubWindow* w);
    void UpdateUndoActions();  // Undo and Redo follow the active document's stack
    QMdiSubWindow* AddDocument(DocumentWindow* d);
    void Refresh(DocumentWindow* d);  // title := FileBaseName(document_name)
    DocumentBinding ActiveBinding();  // the active document for the connection commands
    QAction* AddItem(QMenu* menu, const char* name, const QString& text, void (MainWindow::*slot)(),
                     const QList<QKeySequence>& shortcuts = {});

    // The commands the window enables, checks or puts on the toolbar itself.
    struct Commands {
        QAction* newFile = nullptr;
        QAction* open = nullptr;
        QAction* save = nullptr;
        QAction* saveAll = nullptr;
        QAction* print = nullptr;
        QAction* undo = nullptr;
        QAction* redo = nullptr;
        QAction* cut = nullptr;
        QAction* copy = nullptr;
        QAction* paste = nullptr;
        QAction* toolBar = nullptr;
        QAction* statusBar = nullptr;
        QAction* solve = nullptr;
        QList<QAction*> lists;  // the result lists of the Tools menu
    } commands_;
    QMdiArea* mdiArea_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* panelStatus_ = nullptr;
    QLabel* panelDate_ = nullptr;
    QLabel* panelTime_ = nullptr;
    QPushButton* cancelSolve_ = nullptr;
    QProgressBar* solveProgress_ = nullptr;
    QAction* cancelKey_ = nullptr;  // Esc
    // The commands that would close, rebind, reload, edit or solve the active
    // document, or read its analysis: disabled while it solves.
    QList<QAction*> documentCommands_;
    bool exitAfterSolve_ = false;
    QTimer* clock_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> windowListActions_;
    SingleFileDialog* fileDialog_ = nullptr;
    QPrinter* printer_ = nullptr;
    QtSettingsStore* store_ = nullptr;
    QtSettingsStore* ownStore_ = nullptr;
    QPointer<QMdiSubWindow> lastActive_;
    QList<QPointer<QMdiSubWindow>> opened_;  // opening order
    QRect wantedGeometry_;  // outer; a first run's holds the inner size only
    bool firstRun_ = false;
    QSize placedSize_;  // the inner size Place set
    bool placed_ = false;
    int counter_ = 0;
};

}  // namespace merivo
