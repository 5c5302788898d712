#include "document/document_window.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUndoStack>
#include <QVBoxLayout>

#include <QTimer>

#include "analysis/analysis.h"
#include "core/appdir.h"
#include "core/host.h"
#include "core/runerror.h"
#include "core/strings.h"
#include "document/parameters_page.h"
#include "document/result_page.h"
#include "document/pages.h"
#include "model/definition.h"
#include "model/source.h"
#include "widgets/form_texts.h"
#include "widgets/modal_dialogs.h"
#include "widgets/solve_queue.h"
#include "widgets/twips.h"

namespace merivo {

namespace {

constexpr int kWidthTwips = 7620, kHeightTwips = 5750, kTabTopTwips = 50;

// Tab i: caption id, tool tip id.
constexpr int kTabCaption[5] = {sid::kTabMain, sid::kTabParameters, sid::kTabFundBounds, sid::kTabRestrictions,
                                sid::kTabResult};
constexpr int kTabTip[5] = {sid::kTipTabMain, sid::kTipTabParameters, sid::kTipTabFundBounds, sid::kTipTabRestrictions,
                            sid::kTipTabResult};

// The tab strip's look: the style's tabs with less room around the captions,
// so that the five captions fit the window's fixed width.
class TabStripStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        if (m == PM_TabBarTabHSpace) return std::min(QProxyStyle::pixelMetric(m, o, w), 12);
        return QProxyStyle::pixelMetric(m, o, w);
    }
};

// What a solve works on, apart from the window: a copy of the definition,
// given a connection of its own on the solve's thread, and a copy of the
// analysis, which a stopped solve leaves as it was.
struct SolveInput {
    std::unique_ptr<Definition> definition;
    Analysis analysis;
    const db::Database* source = nullptr;  // the window's connection: only reopened
    std::optional<ErrorInfo> connectError;

    // On the solve's thread.
    void Run() {
        Connect();
        analysis.GlobalSolver(*definition);
        // Said after the check's own line ("error acces a DB").
        if (connectError)
            analysis.problem.add_error("error: " + connectError->description + " " +
                                       std::to_string(connectError->number));
        definition->CloseDatabase();
    }

    void Connect() {
        if (!source) return;
        try {
            if (std::unique_ptr<db::Database> own = source->Reopen()) {
                definition->database = std::move(own);
                return;
            }
            // A source held in memory opens again from its file.
            OpenSource s = merivo::Connect(ResolveSource(definition->source_type, definition->connect_string));
            definition->workspace = std::move(s.ws);
            definition->database = std::move(s.db);
        } catch (...) {
            connectError = DescribeCurrentException();
        }
    }
};

}  // namespace

DocumentWindow::DocumentWindow(Binding binding, QWidget* parent)
    : QWidget(parent),
      definition_(binding == Binding::Default ? std::make_unique<Definition>()
                                              : std::make_unique<Definition>(Definition::NoBind{})),
      analysis_(std::make_unique<Analysis>()) {
    setObjectName(QStringLiteral("frmDocument"));
    setAttribute(Qt::WA_DeleteOnClose);
    undo_ = new QUndoStack(this);
    connect(undo_, &QUndoStack::cleanChanged, this, [this](bool clean) { setWindowModified(!clean); });
}

DocumentWindow::~DocumentWindow() {
    // A solve still asked for (the main window went without closing its
    // documents) is stopped: its end refers to this window.
    closing_ = true;
    SolveQueue::instance()->Cancel(this);
    SolveQueue::instance()->Wait(this);
    // The pages refer to CurrData: they go first.
    delete tabs_;
    tabs_ = nullptr;
    if (analysis_) analysis_->Kill();
}

QSize DocumentWindow::OpeningSize(const QWidget* w) { return TwipsToPixels(kWidthTwips, kHeightTwips, w); }

void DocumentWindow::SetTitle(const QString& title) {
    // "[*]" is where the window shows its mark; one typed in a name is kept.
    QString t = title;
    t.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(t + QStringLiteral("[*]"));
    if (!loaded_) Load();
}

QString DocumentWindow::Title() const {
    QString t = windowTitle();
    if (t.endsWith(QStringLiteral("[*]"))) t.chop(3);
    return t.replace(QStringLiteral("[*][*]"), QStringLiteral("[*]"));
}

QString DocumentWindow::ShownTitle() const { return Title() + (isWindowModified() ? QStringLiteral("*") : QString()); }

bool DocumentWindow::IsModified() const { return !undo_->isClean(); }

void DocumentWindow::Undo() {
    if (Solving()) return;
    undo_->undo();
}

void DocumentWindow::Redo() {
    if (Solving()) return;
    undo_->redo();
}

Answer DocumentWindow::Save(const std::string& filename) {
    if (Solving()) return Answer::Cancel;  // the pages wait for the solve's end
    try {
        get_data();
    } catch (...) {
        // the save goes on with what was copied
    }
    const Answer saved = definition_->SaveFile(filename);
    if (saved == Answer::Yes) undo_->setClean();
    return saved;
}

Answer DocumentWindow::AskSaveDocument() {
    // What the pages show is the document: a bound still in its cell counts.
    try {
        get_data();
    } catch (...) {}
    if (!IsModified()) return Answer::No;
    const std::string text = LoadResString(sid::kAskSaveChanges) + FileBaseName(definition_->document_name) + "?";
    switch (host().Message(text, kAppTitle, Icon::Exclamation, Buttons::YesNoCancel)) {
        case Answer::Yes: return Save() == Answer::Yes ? Answer::Yes : Answer::Cancel;
        case Answer::No: return Answer::No;
        default: return Answer::Cancel;
    }
}

void DocumentWindow::Load() {
    if (loaded_) return;
    loaded_ = true;

    tabs_ = new QTabWidget(this);
    // The tab strip keeps its own designed font, 8 points, and tighter tabs,
    // so that the five captions fit the window's fixed width (scroll buttons
    // only if a large screen font still makes them overflow).
    QFont tabFont = tabs_->tabBar()->font();
    tabFont.setPointSize(8);
    tabs_->tabBar()->setFont(tabFont);
    auto* tabStyle = new TabStripStyle;
    tabStyle->setParent(tabs_);
    tabs_->tabBar()->setStyle(tabStyle);
    tabs_->setObjectName(QStringLiteral("Vista"));
    tabs_->tabBar()->setExpanding(false);
    tabs_->tabBar()->setUsesScrollButtons(true);
    tabs_->setDocumentMode(false);
    // A click on a tab takes the focus, as the field left by it can tell.
    tabs_->tabBar()->setFocusPolicy(Qt::StrongFocus);

    pages_[0] = CreateFundsPage(*definition_, tabs_);
    pages_[1] = params_ = new ParametersPage(*definition_, tabs_);
    pages_[2] = CreateBoundsPage(*definition_, tabs_);
    pages_[3] = CreateRestrictionsPage(*definition_, tabs_);
    pages_[4] = result_ = new ResultPage(*definition_, tabs_);
    for (int i = 0; i < 5; ++i) {
        DocumentPage* p = pages_[static_cast<size_t>(i)];
        p->setObjectName(QStringLiteral("Frame1_%1").arg(i + 1));
        const int t = tabs_->addTab(p, IdText(kTabCaption[i]));
        tabs_->tabBar()->setTabData(t, IdText(kTabCaption[i]));
        tabs_->tabBar()->setTabToolTip(t, IdText(kTabTip[i]));
    }
    connect(pages_[0], &DocumentPage::selectionChanged, this, &DocumentWindow::RefreshRestrictions);
    connect(params_, &ParametersPage::solveRequested, this, &DocumentWindow::SolveProblem);
    connect(tabs_, &QTabWidget::currentChanged, this, &DocumentWindow::TabChanged);

    LoadFormTexts(this);
    AssignTabKeys();
    // The tab strip is read out by the document's name.
    tabs_->setAccessibleName(Title());
    connect(this, &QWidget::windowTitleChanged, tabs_, [this] { tabs_->setAccessibleName(Title()); });
    // Ctrl+Z in a field with nothing of its own to undo undoes the document's last edit.
    for (QLineEdit* e : tabs_->findChildren<QLineEdit*>()) e->installEventFilter(this);
    for (int i = 0; i < 5; ++i) pages_[static_cast<size_t>(i)]->setAccessibleName(tabs_->tabText(i).remove(u'&'));
    LayoutPages();
    InitControls();
    FillAll();
    ResetPages();
    // What the window did to show the document was no edit of it.
    for (DocumentPage* p : pages_) p->SetUndoStack(undo_);

    // The next and the previous page from anywhere in the window, before a
    // grid or a field can take the key for itself.
    const struct {
        QKeyCombination key;
        int step;
    } pageKeys[] = {{Qt::CTRL | Qt::Key_Tab, 1},
                    {Qt::CTRL | Qt::Key_PageDown, 1},
                    {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
                    {Qt::CTRL | Qt::Key_Backtab, -1},
                    {Qt::CTRL | Qt::Key_PageUp, -1}};
    for (const auto& k : pageKeys) {
        auto* sc = new QShortcut(QKeySequence(k.key), this);
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        const int step = k.step;
        connect(sc, &QShortcut::activated, this, [this, step] {
            if (tabs_) tabs_->setCurrentIndex((tabs_->currentIndex() + step + tabs_->count()) % tabs_->count());
        });
    }
}

void DocumentWindow::AssignTabKeys() {
    // The access keys of the frame's menu bar win; of two tabs with the same
    // key the first keeps it. A tab that loses its key is shown without it.
    QList<QKeySequence> taken;
    if (auto* frame = qobject_cast<QMainWindow*>(window()))
        for (QAction* a : frame->menuBar()->actions()) taken << QKeySequence::mnemonic(a->text());
    for (int i = 0; i < tabs_->count(); ++i) {
        QString text = tabs_->tabText(i);
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty()) continue;
        if (!taken.contains(key)) {
            taken << key;
            continue;
        }
        for (qsizetype at = text.indexOf(u'&'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'&', at + 2)) {
            if (text[at + 1] != u'&') {
                text.remove(at, 1);
                break;
            }
        }
        tabs_->setTabText(i, text);
    }
}

void DocumentWindow::LayoutPages() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, TwipsToPixelsY(kTabTopTwips, this), 0, 0);
    layout->addWidget(tabs_);
    // The designed size is the one it opens at and is restored to; the pages
    // grow with the window when it is resized or maximised.
    const QSize outer = OpeningSize(this);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->resize(outer);
    } else {
        resize(outer);
    }
}

void DocumentWindow::InitControls() { LoadPagePictures(); }

void DocumentWindow::LoadPagePictures() {
    QPixmap texture;
    const QString path = QString::fromStdString(AppDataFile("texture.bmp"));
    if (!QFile::exists(path) || !texture.load(path)) return;  // the pages stay plain
    for (int i = 0; i < 4; ++i) {
        DocumentPage* p = pages_[static_cast<size_t>(i)];
        QPalette pal = p->palette();
        pal.setBrush(QPalette::Window, QBrush(texture));
        p->setPalette(pal);
        p->setAutoFillBackground(true);
    }
}

void DocumentWindow::FillAll() {
    for (int i = 0; i < 4; ++i) pages_[static_cast<size_t>(i)]->Fill();
    ShowResults();
}

void DocumentWindow::ResetPages() {
    CurrPage_ = 5;
    ShowPage(1);
}

void DocumentWindow::ShowPage(int p) {
    if (p < 1 || p > 5 || !tabs_) return;
    showingPage_ = true;
    CurrPage_ = p;
    tabs_->setCurrentIndex(p - 1);
    showingPage_ = false;
    pages_[static_cast<size_t>(p - 1)]->Entered();
}

void DocumentWindow::TabChanged(int index) {
    const int p = index + 1;
    if (showingPage_ || p == CurrPage_) return;
    get_data_tab(CurrPage_);
    CurrPage_ = p;
    pages_[static_cast<size_t>(p - 1)]->Entered();
}

DocumentPage* DocumentWindow::Page(int p) const {
    return p >= 1 && p <= 5 ? pages_[static_cast<size_t>(p - 1)] : nullptr;
}

QLineEdit* DocumentWindow::ReturnCountField() const { return params_ ? params_->ReturnCountField() : nullptr; }
QLineEdit* DocumentWindow::LambdaField() const { return params_ ? params_->LambdaField() : nullptr; }
QComboBox* DocumentWindow::SmoothingField() const { return params_ ? params_->SmoothingField() : nullptr; }
QTextEdit* DocumentWindow::reportLog() const { return result_ ? result_->reportLog() : nullptr; }
XYChartView* DocumentWindow::frontierChart() const { return result_ ? result_->frontierChart() : nullptr; }
CopyChartView* DocumentWindow::ShownChart() const { return result_ ? result_->ShownChart() : nullptr; }

void DocumentWindow::get_data_tab(int page) {
    // The running solve reads the definition: the pages wait for its end.
    if (!loaded_ || Solving()) return;
    if (page >= 1 && page <= 4) pages_[static_cast<size_t>(page - 1)]->Store();
}

void DocumentWindow::get_data() {
    if (!loaded_ || Solving()) return;
    // Each page checks a field that still shows a text not yet accepted, as
    // leaving it would have.
    for (int p = 1; p <= 5; ++p) {
        try {
            get_data_tab(p);
        } catch (...) {
            // each failing step is skipped
        }
    }
}

void DocumentWindow::RefreshRestrictions() {
    if (pages_[2]) pages_[2]->Fill();
    if (pages_[3]) pages_[3]->Fill();
}

int DocumentWindow::CurrR2() const { return pages_[3] ? pages_[3]->property("CurrR2").toInt() : 1; }

void DocumentWindow::SetCurrR2(int v) {
    if (pages_[3]) pages_[3]->setProperty("CurrR2", v);
}

void DocumentWindow::Reload() {
    if (Solving()) return;  // the solve holds the analysis and the definition
    // The definition was replaced under the pages (bound to another
    // database): the edits recorded no longer apply to it, and it differs
    // from its file.
    undo_->clear();
    undo_->resetClean();
    SetCurrR2(1);
    analysis_->Kill();
    analysis_ = std::make_unique<Analysis>();
    if (loaded_) FillAll();
}

void DocumentWindow::ShowResults() {
    if (result_) result_->ShowResults(*analysis_);
}

bool DocumentWindow::Solving() const { return SolveQueue::instance()->Pending(this); }

void DocumentWindow::WaitForSolve() { SolveQueue::instance()->Wait(this); }

void DocumentWindow::SetPagesEditable(bool on) {
    for (int i = 0; i < 4; ++i)
        if (pages_[static_cast<size_t>(i)]) pages_[static_cast<size_t>(i)]->setEnabled(on);
}

void DocumentWindow::SolveProblem() {
    if (!loaded_ || Solving()) return;
    get_data();
    auto in = std::make_shared<SolveInput>();
    in->definition = definition_->UnboundCopy();
    in->analysis = *analysis_;
    // The result list windows follow the document's own analysis, not the copy.
    in->analysis.onShow = nullptr;
    in->analysis.onRelease = nullptr;
    in->source = definition_->database.get();
    // Disabling the pages takes the focus from the control that started the
    // solve (Executar); it goes back there when nothing else took it meanwhile.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    SetPagesEditable(false);
    SolveQueue::instance()->Enqueue(
        this, [in] { in->Run(); },
        [this, in, focus](bool ran) {
            if (ran) {
                auto show = std::move(analysis_->onShow);
                auto release = std::move(analysis_->onRelease);
                *analysis_ = std::move(in->analysis);
                analysis_->onShow = std::move(show);
                analysis_->onRelease = std::move(release);
            }
            SolveEnded(!ran || analysis_->Cancelled(), focus);
        });
}

void DocumentWindow::SolveEnded(bool cancelled, const QPointer<QWidget>& focus) {
    SetPagesEditable(true);
    if (closing_) return;
    // The focus comes back only to a window that still has it (the user may
    // have gone on in another document meanwhile).
    QWidget* now = QApplication::focusWidget();
    const bool focusHere = !now || now == this || isAncestorOf(now);
    if (cancelled) {
        // A stopped solve left the results before it, which the page shows still.
        if (focusHere) {
            if (focus && isAncestorOf(focus) && focus->isEnabled())
                focus->setFocus(Qt::OtherFocusReason);
            else
                tabs_->tabBar()->setFocus(Qt::OtherFocusReason);
        }
    } else {
        if (analysis_->onShow) analysis_->onShow(*analysis_);
        ShowResults();
        ShowPage(5);
        if (focusHere) result_->FocusShown();
    }
    emit solveEnded();
    if (closeAfterSolve_) {
        closeAfterSolve_ = false;
        QTimer::singleShot(0, this, [this] {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                sub->close();
            else
                close();
        });
    }
}

void DocumentWindow::Deactivated() {
    if (!closing_) get_data();
}

void DocumentWindow::closeEvent(QCloseEvent* e) {
    // The solve is asked to stop first; the window closes once it has ended.
    if (Solving()) {
        e->ignore();
        if (closeAfterSolve_ || OpenModalDialog()) return;
        if (host().Message(kAskStopSolveAndClose, kAppTitle, Icon::Question, Buttons::YesNo) != Answer::Yes) return;
        closeAfterSolve_ = true;
        SolveQueue::instance()->Cancel(this);
        return;
    }
    // Nor what a command waiting on its dialog holds.
    if (OpenModalDialog()) {
        e->ignore();
        return;
    }
    if (!loaded_) {
        e->accept();
        return;
    }
    // Yes saves the pages as they stand; a save that fails, or Cancel,
    // keeps the window with its pages and results.
    if (AskSaveDocument() == Answer::Cancel) {
        e->ignore();
        return;
    }
    analysis_->Kill();
    closing_ = true;
    e->accept();
}

bool DocumentWindow::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        if (auto* edit = qobject_cast<QLineEdit*>(o)) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Left unaccepted, the key goes on to the Edit menu's shortcut.
            const bool redo = k->matches(QKeySequence::Redo) ||
                              QKeySequence(k->keyCombination()) == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
            if ((k->matches(QKeySequence::Undo) && !edit->isUndoAvailable()) || (redo && !edit->isRedoAvailable()))
                return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace merivo
