#pragma once
// The window of one open document: its problem definition (CurrData), its
// analysis (Solution) and the five pages of the tab strip Vista.
#include <array>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "core/answer.h"
#include "lists/smoothing_window.h"

class QTabWidget;
class QTextEdit;
class QUndoStack;

namespace merivo {

class Definition;
class Analysis;
class XYChartView;
class CopyChartView;
class DocumentPage;
class ParametersPage;
class ResultPage;

class DocumentWindow : public QWidget, public SmoothingFields {
    Q_OBJECT
    Q_PROPERTY(int CurrR2 READ CurrR2 WRITE SetCurrR2)
    Q_PROPERTY(int CurrPage READ CurrPage)
public:
    enum class Binding { Default, None };
    // Binding::Default binds the definition to the default database at once
    // (File > New); Binding::None leaves it for LoadFile (File > Open).
    explicit DocumentWindow(Binding binding = Binding::Default, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    Definition& CurrData() { return *definition_; }
    Analysis& Solution() { return *analysis_; }

    // The window's load: texts, layout, controls, pages filled, page 1 shown.
    // Setting the title through SetTitle loads a window not yet loaded.
    void Load();
    bool IsLoaded() const { return loaded_; }
    // The title is the document's name; the window marks it while the
    // document holds changes not saved.
    void SetTitle(const QString& title);
    QString Title() const;
    // The name with the mark, as the title bar shows it ("cartera*").
    QString ShownTitle() const;

    // The edits of pages 1 to 4, each undoable; the stack's clean state is
    // the document's unmodified state (since opened or last saved).
    QUndoStack* UndoStack() const { return undo_; }
    bool IsModified() const;
    // Refused while the document solves.
    void Undo();
    void Redo();
    // Save and Save as: the pages copied into CurrData, then SaveFile (a
    // never-saved document without a name asks for one); Yes saved.
    Answer Save(const std::string& filename = "");
    // The save question when the document holds changes: Yes saved, No go on
    // (answered No, or nothing to save), Cancel stop.
    Answer AskSaveDocument();

    void get_data();
    Q_INVOKABLE void get_data_tab(int page);
    void Reload();
    // Executar: the solve starts on a thread of its own (or waits for the
    // one running), with a copy of the definition and a connection of its
    // own; the results are shown when it ends (solveEnded).
    void SolveProblem();
    // A solve of this document runs or waits: the pages are read-only, and
    // the document cannot be closed, reloaded or edited.
    bool Solving() const;
    // Runs the window's events until this document's solve has ended.
    void WaitForSolve();
    // What SolveProblem shows once the analysis has run.
    void ShowResults();
    void ShowPage(int p);

    // The parameter fields the smoothing study reads and fills (page 2).
    QLineEdit* ReturnCountField() const override;
    QLineEdit* LambdaField() const override;
    QComboBox* SmoothingField() const override;
    void StoreParameters() override { get_data_tab(2); }

    // The window stopped being the active document window.
    void Deactivated();

signals:
    // The solve of this document has ended (solved, failed or stopped) and
    // its results are shown.
    void solveEnded();

public:
    int CurrPage() const { return CurrPage_; }
    // The collective restriction page 4 shows (its own CurrR2); a value set
    // here is shown at the page's next fill.
    int CurrR2() const;
    void SetCurrR2(int v);

    QTabWidget* tabs() const { return tabs_; }
    DocumentPage* Page(int p) const;
    QTextEdit* reportLog() const;
    XYChartView* frontierChart() const;
    // The chart page 5 shows now (for copy, print and export), or nullptr.
    CopyChartView* ShownChart() const;
    ResultPage* resultPage() const { return result_; }

    // The outer size the window opens at and is restored to: 7620 x 5750 twips.
    static QSize OpeningSize(const QWidget* w);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void LayoutPages();
    void InitControls();
    void LoadPagePictures();
    void FillAll();
    void ResetPages();
    void TabChanged(int index);
    void AssignTabKeys();
    void RefreshRestrictions();
    void SetPagesEditable(bool on);
    void SolveEnded(bool cancelled, const QPointer<QWidget>& focus);

    std::unique_ptr<Definition> definition_;
    std::unique_ptr<Analysis> analysis_;
    int CurrPage_ = 1;
    bool loaded_ = false;
    bool showingPage_ = false;
    bool closing_ = false;
    bool closeAfterSolve_ = false;
    QTabWidget* tabs_ = nullptr;
    std::array<DocumentPage*, 5> pages_{};
    ParametersPage* params_ = nullptr;
    ResultPage* result_ = nullptr;
    QUndoStack* undo_ = nullptr;
};

}  // namespace merivo
