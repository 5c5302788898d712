#include "shell/main_window.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QUndoStack>
#include <QStatusBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "analysis/analysis.h"
#include "core/host.h"
#include "core/regional.h"
#include "core/strings.h"
#include "document/document_window.h"
#include "lists/result_lists.h"
#include "document/result_page.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "widgets/app_refs.h"
#include "widgets/file_dialog.h"
#include "widgets/file_filters.h"
#include "widgets/form_texts.h"
#include "widgets/icons.h"
#include "widgets/modal_dialogs.h"
#include "widgets/qsettings_store.h"
#include "widgets/solve_queue.h"
#include "widgets/twips.h"
#include "widgets/view_settings.h"
#include "shell/command_errors.h"
#include "shell/export_commands.h"

namespace merivo {

namespace {

constexpr double kDefaultLeftTwips = 1000, kDefaultTopTwips = 1000, kDefaultWidthTwips = 6500,
                 kDefaultHeightTwips = 6500;
// The settings keys of the frame's left, top, width and height, in twips.
constexpr const char* kPositionKeys[4] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};

QString Qs(const std::string& s) { return QString::fromStdString(s); }

// Gives each item of a menu (and of its submenus) an access key of its own:
// an item without one, or with one an item above it took, gets the first
// free initial of its words, else its first free letter.
void AssignAccessKeys(const QList<QAction*>& items) {
    QSet<QChar> taken;
    auto keyOf = [](const QString& text) -> std::optional<qsizetype> {
        for (qsizetype at = text.indexOf(u'&'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'&', at + 2))
            if (text[at + 1] != u'&') return at;
        return std::nullopt;
    };
    for (QAction* a : items) {
        if (a->isSeparator()) continue;
        QString text = a->text();
        if (auto at = keyOf(text)) {
            const QChar k = text[*at + 1].toLower();
            if (!taken.contains(k)) {
                taken.insert(k);
                continue;
            }
            text.remove(*at, 1);
        }
        std::optional<qsizetype> pick;
        for (int pass = 0; pass < 2 && !pick; ++pass)
            for (qsizetype i = 0; i < text.size() && !pick; ++i) {
                const bool initial = i == 0 || text[i - 1].isSpace();
                if ((pass == 1 || initial) && text[i].isLetterOrNumber() && !taken.contains(text[i].toLower()))
                    pick = i;
            }
        if (pick) {
            taken.insert(text[*pick].toLower());
            text.insert(*pick, u'&');
        }
        a->setText(text);
        if (QMenu* sub = a->menu()) sub->setTitle(text);
    }
    for (QAction* a : items)
        if (QMenu* sub = a->menu()) AssignAccessKeys(sub->actions());
}

// What failed when the Tools menu's items could not be brought up to date.
constexpr const char* kToolsMenuUpdate = "preparar el menú Herramientas";

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(ProgramIcon());
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MDIArea"));
    mdiArea_->setAccessibleName(QString::fromLatin1(kAppTitle));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setActivationOrder(QMdiArea::CreationOrder);
    setCentralWidget(mdiArea_);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &MainWindow::SubWindowActivated);
    BuildMenus();
    UpdateUndoActions();
    BuildToolBar();
    BuildStatusBar();
    SetMainWindow(this);
    SolveQueue* solves = SolveQueue::instance();
    connect(solves, &SolveQueue::queued, this, &MainWindow::UpdateCommands);
    connect(solves, &SolveQueue::started, this, &MainWindow::SolveStarted);
    connect(solves, &SolveQueue::ended, this, &MainWindow::SolveEnded);
    connect(solves, &SolveQueue::progress, this, &MainWindow::ShowProgress);
}

MainWindow::~MainWindow() {
    // The documents go first, while the members their signals reach exist
    // (a document still solving stops its solve and waits for its end).
    SolveQueue::instance()->disconnect(this);
    mdiArea_->disconnect(this);
    for (const QPointer<QMdiSubWindow>& sub : opened_) {
        if (!sub) continue;
        sub->disconnect(this);
        // A document's undo stack signals as it is cleared on its way out.
        if (auto* d = qobject_cast<DocumentWindow*>(sub->widget())) d->UndoStack()->disconnect(this);
    }
    delete mdiArea_;
    delete printer_;
    if (store_ && ViewSettings() == store_) SetViewSettings(nullptr);
    delete ownStore_;
    if (TheMainWindow() == this) SetMainWindow(nullptr);
}

QAction* MainWindow::AddItem(QMenu* menu, const char* name, const QString& text, void (MainWindow::*slot)(),
                             const QList<QKeySequence>& shortcuts) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcuts(shortcuts);
    if (slot)
        connect(a, &QAction::triggered, this, [this, a, slot] { RunCommand(*a, [&] { (this->*slot)(); }); });
    else
        a->setEnabled(false);
    menu->addAction(a);
    return a;
}

void MainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    auto menu = [&](const char* name, int id) {
        QMenu* m = bar->addMenu(IdText(id));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // A command of the active document: disabled while that document solves.
    auto doc = [this](QAction* a) {
        documentCommands_ << a;
        return a;
    };
    QMenu* f = menu("mnuFile", sid::kMenuFile);
    commands_.newFile =
        AddItem(f, "mnuFileNew", IdText(sid::kMenuFileNew), &MainWindow::newFile, {Qt::CTRL | Qt::Key_N});
    commands_.open =
        AddItem(f, "mnuFileOpen", IdText(sid::kMenuFileOpen), &MainWindow::openFile, {Qt::CTRL | Qt::Key_O});
    doc(AddItem(f, "mnuFileClose", IdText(sid::kMenuFileClose), &MainWindow::closeFile, {Qt::CTRL | Qt::Key_W}));
    f->addSeparator();
    commands_.save =
        doc(AddItem(f, "mnuFileSave", IdText(sid::kMenuFileSave), &MainWindow::saveFile, {Qt::CTRL | Qt::Key_S}));
    doc(AddItem(f, "mnuFileSaveAs", IdText(sid::kMenuFileSaveAs), &MainWindow::saveFileAs));
    commands_.saveAll = AddItem(f, "mnuFileSaveAll", IdText(sid::kMenuFileSaveAll), &MainWindow::saveAll);
    f->addSeparator();
    doc(AddItem(f, "mnuFileProperties", IdText(sid::kMenuFileProperties), &MainWindow::showProperties));
    f->addSeparator();
    commands_.print =
        AddItem(f, "mnuFilePrint", IdText(sid::kMenuFilePrint), &MainWindow::printDocument, {Qt::CTRL | Qt::Key_P});
    doc(AddExportItem(*this, *f));
    f->addSeparator();
    AddItem(f, "mnuFileExit", IdText(sid::kMenuFileExit), &MainWindow::exitProgram);

    QMenu* e = menu("mnuEdit", sid::kMenuEdit);
    commands_.undo =
        AddItem(e, "mnuEditUndo", IdText(sid::kMenuEditUndo), &MainWindow::undoEdit, {Qt::CTRL | Qt::Key_Z});
    commands_.redo = AddItem(e, "mnuEditRedo", QStringLiteral("&Rehacer"), &MainWindow::redoEdit,
                             {Qt::CTRL | Qt::SHIFT | Qt::Key_Z});
    e->addSeparator();
    // The report is read-only and no clipboard command changes a result: Cut
    // and Paste have nothing to act on (a field keeps its own keys for them).
    commands_.cut = AddItem(e, "mnuEditCut", IdText(sid::kMenuEditCut), nullptr, {Qt::CTRL | Qt::Key_X});
    commands_.copy =
        AddItem(e, "mnuEditCopy", IdText(sid::kMenuEditCopy), &MainWindow::copySelection, {Qt::CTRL | Qt::Key_C});
    commands_.paste = AddItem(e, "mnuEditPaste", IdText(sid::kMenuEditPaste), nullptr, {Qt::CTRL | Qt::Key_V});
    AddItem(e, "mnuEditPasteSpecial", IdText(sid::kMenuEditPasteSpecial), nullptr);

    QMenu* v = menu("mnuView", sid::kMenuView);
    commands_.toolBar = AddItem(v, "mnuViewToolbar", IdText(sid::kMenuViewToolbar), &MainWindow::toggleToolBar);
    commands_.statusBar = AddItem(v, "mnuViewStatusBar", IdText(sid::kMenuViewStatusBar), &MainWindow::toggleStatusBar);
    // The check mark is the bar's state: triggered() inverts it, the slot follows it.
    for (QAction* a : {commands_.toolBar, commands_.statusBar}) {
        a->setCheckable(true);
        a->setChecked(true);
    }

    QMenu* t = menu("mnuTools", sid::kMenuTools);
    connect(t, &QMenu::aboutToShow, this, [this] { RunTelling(kToolsMenuUpdate, [&] { updateToolsMenu(); }); });
    commands_.solve = doc(AddItem(t, "mnuToolsExec", IdText(sid::kMenuToolsSolve), &MainWindow::solveDocument,
                                  {Qt::Key_F5, Qt::CTRL | Qt::Key_Return}));
    t->addSeparator();
    QMenu* db = t->addMenu(IdText(sid::kMenuToolsNewDatabase));
    db->setObjectName(QStringLiteral("mnuToolsDB"));
    db->menuAction()->setObjectName(QStringLiteral("mnuToolsDB"));
    doc(db->menuAction());
    doc(AddItem(db, "mnuToolsDBJet", IdText(sid::kMenuToolsJet), &MainWindow::bindDatabaseFile));
    doc(AddItem(db, "mnuToolsDBOdbc", IdText(sid::kMenuToolsOdbc), &MainWindow::bindOdbcSource));
    AddItem(t, "mnuToolsSuavitzat", IdText(sid::kMenuToolsSmoothing), &MainWindow::showSmoothingWindow);
    AddItem(t, "mnuToolsDefaults", IdText(sid::kDefaultValues), &MainWindow::editDefaults);
    t->addSeparator();
    commands_.lists << doc(
        AddItem(t, "mnuToolsCorba", IdText(sid::kMenuToolsFrontierList), &MainWindow::showFrontierList));
    commands_.lists << doc(AddItem(t, "mnuToolsPessos", IdText(sid::kMenuToolsSmoothingWeightsList),
                                   &MainWindow::showSmoothingWeightsList));
    commands_.lists << doc(AddItem(t, "mnuToolsE", IdText(sid::kMenuToolsReturnsList), &MainWindow::showReturnsList));
    commands_.lists << doc(
        AddItem(t, "mnuToolsCV", IdText(sid::kMenuToolsCovCorrList), &MainWindow::showCovarianceList));
    commands_.lists << doc(
        AddItem(t, "mnuToolsLogReturns", IdText(sid::kMenuToolsLogReturnsList), &MainWindow::showLogReturnsList));
    commands_.lists << doc(AddItem(t, "mnuToolsPreus", IdText(sid::kMenuToolsPricesList), &MainWindow::showPricesList));
    commands_.lists << doc(AddItem(t, "mnuToolsW", IdText(sid::kMenuToolsSolutionList), &MainWindow::showSolutionList));
    commands_.lists << doc(
        AddItem(t, "mnuToolsItpl", IdText(sid::kMenuToolsInterpolationsList), &MainWindow::showInterpolationsList));

    ResultLists::SetMenuItems(commands_.lists);

    windowMenu_ = menu("mnuWindow", sid::kMenuWindow);
    connect(windowMenu_, &QMenu::aboutToShow, this,
            [this] { RunTelling("preparar el menú Ventana", [&] { updateWindowMenu(); }); });
    AddItem(windowMenu_, "mnuWindowNewWindow", IdText(sid::kMenuWindowNew), &MainWindow::newWindow);
    windowMenu_->addSeparator();
    AddItem(windowMenu_, "mnuWindowCascade", IdText(sid::kMenuWindowCascade), &MainWindow::cascadeWindows);
    AddItem(windowMenu_, "mnuWindowArrangeIcons", IdText(sid::kMenuWindowArrangeIcons), &MainWindow::arrangeIcons);

    QMenu* h = menu("mnuHelp", sid::kMenuHelp);
    AddItem(h, "mnuFileSend", IdText(sid::kMenuFileSend), &MainWindow::sendSupportMail);
    h->addSeparator();
    AddItem(h, "mnuHelpContents", IdText(sid::kMenuHelpContents), &MainWindow::showHelpContents);
    AddItem(h, "mnuHelpSearchForHelpOn", IdText(sid::kMenuHelpSearch), &MainWindow::searchHelp);
    h->addSeparator();
    AddItem(h, "mnuHelpAbout", IdText(sid::kMenuHelpAbout), &MainWindow::showAbout);

    // F1: the help of the page in front (the status line promises it).
    auto* f1 = new QAction(this);
    f1->setObjectName(QStringLiteral("HelpKey"));
    f1->setShortcut(QKeySequence(Qt::Key_F1));
    connect(f1, &QAction::triggered, this, [this] { RunCommand("obrir l'ajuda", [&] { HelpKey(); }); });
    addAction(f1);

    // Esc stops the active document's solve, as the status bar's Cancel does.
    cancelKey_ = new QAction(this);
    cancelKey_->setObjectName(QStringLiteral("CancelSolveKey"));
    cancelKey_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelKey_->setEnabled(false);
    connect(cancelKey_, &QAction::triggered, this, [this] {
        if (DocumentWindow* d = ActiveDocument()) SolveQueue::instance()->Cancel(d);
    });
    addAction(cancelKey_);
}

void MainWindow::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("tbToolBar"));
    toolBar_->setObjectName(QStringLiteral("tbToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->toggleViewAction()->setVisible(false);
    // The menu's own commands, with the toolbar's tips and pictures; the
    // database choice is the toolbar's alone.
    auto* chooseDb = new QAction(QStringLiteral("DB"), this);
    chooseDb->setObjectName(QStringLiteral("DB"));
    chooseDb->setToolTip(QStringLiteral("Conectar-se a una base de dades"));
    connect(chooseDb, &QAction::triggered, this,
            [this, chooseDb] { RunCommand(*chooseDb, [&] { ChooseDatabase(); }); });
    documentCommands_ << chooseDb;
    const struct {
        QAction* action;
        int tip;  // a string id, or 0 for the action's own
        const char* icon;
        bool separatorBefore;
    } buttons[] = {{commands_.newFile, sid::kToolNew, "new", false},
                   {commands_.open, sid::kToolOpen, "open", false},
                   {commands_.save, sid::kToolSave, "save", false},
                   {commands_.print, sid::kToolPrint, "print", false},
                   {commands_.cut, sid::kToolCut, "cut", true},
                   {commands_.copy, sid::kToolCopy, "copy", false},
                   {commands_.paste, sid::kToolPaste, "paste", false},
                   {commands_.solve, sid::kToolSolve, "run", true},
                   {chooseDb, 0, nullptr, true}};
    for (const auto& b : buttons) {
        if (b.separatorBefore) toolBar_->addSeparator();
        if (b.tip) b.action->setToolTip(IdText(b.tip));
        if (b.icon) b.action->setIcon(ToolbarIcon(QString::fromLatin1(b.icon)));
        toolBar_->addAction(b.action);
    }
}

void MainWindow::BuildStatusBar() {
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("sbStatusBar"));
    panelStatus_ = new QLabel(QStringLiteral("Press F1 for help"), sb);
    panelStatus_->setObjectName(QStringLiteral("Panel1"));
    panelDate_ = new QLabel(sb);
    panelDate_->setObjectName(QStringLiteral("Panel2"));
    panelTime_ = new QLabel(sb);
    panelTime_->setObjectName(QStringLiteral("Panel3"));
    for (QLabel* l : {panelStatus_, panelDate_, panelTime_}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
    }
    panelStatus_->setMinimumWidth(1);
    sb->addWidget(panelStatus_, 1);
    // Stops a running solve, as Esc does; shown only while one runs.
    cancelSolve_ = new QPushButton(Qs(LoadResString(sid::kDialogCancel)), sb);
    cancelSolve_->setObjectName(QStringLiteral("cmdCancelSolve"));
    cancelSolve_->setAccessibleName(cancelSolve_->text());
    cancelSolve_->setFocusPolicy(Qt::NoFocus);
    cancelSolve_->hide();
    connect(cancelSolve_, &QPushButton::clicked, this, [] {
        SolveQueue* q = SolveQueue::instance();
        if (QObject* running = q->Running()) q->Cancel(running);
    });
    // The running solve's phase and how far it is ("Preus 143/250").
    solveProgress_ = new QProgressBar(sb);
    solveProgress_->setObjectName(QStringLiteral("SolveProgress"));
    solveProgress_->setMaximumWidth(TwipsToPixelsX(2400, this));
    solveProgress_->setTextVisible(true);
    solveProgress_->hide();
    sb->addPermanentWidget(solveProgress_);
    sb->addPermanentWidget(cancelSolve_);
    sb->addPermanentWidget(panelDate_);
    sb->addPermanentWidget(panelTime_);
    sb->setSizeGripEnabled(true);
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &MainWindow::UpdateClock);
    clock_->start();
    UpdateClock();
}

void MainWindow::UpdateClock() {
    const QDate today = QDate::currentDate();
    const QString date = Qs(regional().FormatDate(Date::FromYmd(today.year(), today.month(), today.day())));
    const QString time = QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat);
    if (panelDate_->text() != date) panelDate_->setText(date);
    if (panelTime_->text() != time) panelTime_->setText(time);
}

void MainWindow::SetStatusText(const QString& text) { panelStatus_->setText(text); }
QString MainWindow::StatusText() const { return panelStatus_->text(); }

QAction* MainWindow::Action(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

void MainWindow::Load(QtSettingsStore* store) {
    if (!store) {
        ownStore_ = new QtSettingsStore();
        store = ownStore_;
    }
    store_ = store;
    SetViewSettings(store_);
    LoadFormTexts(this);
    AssignAccessKeys(menuBar()->actions());
    // Screen readers name a toolbar button by its tool tip.
    for (QAction* a : toolBar_->actions())
        if (QWidget* w = toolBar_->widgetForAction(a)) w->setAccessibleName(a->toolTip());
    statusBar()->setAccessibleName(QStringLiteral("sbStatusBar"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    LoadDefaults(*store_);
    LoadPosition();
    NewDocument();
}

// ---------------------------------------------------------------- window position

void MainWindow::LoadPosition() {
    double twips[4] = {kDefaultLeftTwips, kDefaultTopTwips, kDefaultWidthTwips, kDefaultHeightTwips};
    bool stored = true, any = false;
    for (int i = 0; i < 4; ++i) {
        if (auto text = store_->Get("Settings", kPositionKeys[i])) {
            any = true;
            auto n = regional().ParseNumber(*text);
            if (!n || std::fabs(*n) > 1e7)
                stored = false;
            else
                twips[i] = *n;
        }
    }
    const QRect r(TwipsToPixelsX(twips[0], this), TwipsToPixelsY(twips[1], this), TwipsToPixelsX(twips[2], this),
                  TwipsToPixelsY(twips[3], this));
    // A window too small to use, or whose title bar is on no screen, is put
    // where a first run puts it.
    bool onScreen = false;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect strip = QRect(r.left(), r.top(), r.width(), 30).intersected(s->geometry());
        if (strip.width() >= 60 && strip.height() >= 10) onScreen = true;
    }
    firstRun_ = !any || !stored || !onScreen || r.width() < 120 || r.height() < 80;
    wantedGeometry_ = firstRun_ ? QRect(QPoint(), FirstRunInnerSize()) : r;
    Place();
}

QSize MainWindow::FirstRunInnerSize() {
    // A document window whole, with room for a second one cascaded below it.
    // What the frame's bars and the area's border take is measured on the
    // laid-out window; before it is shown, laid out wide enough for the menu
    // bar to stay on one line (showEvent measures again on the real one).
    const QSize doc = DocumentWindow::OpeningSize(this);
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    QSize bars;
    if (isVisible()) {
        bars = size() - mdiArea_->viewport()->size();
    } else {
        resize(std::max(doc.width() * 2, menuBar()->sizeHint().width()), doc.height() * 2);
        layout()->setGeometry(rect());
        const int border = 2 * mdiArea_->frameWidth();
        bars = size() - mdiArea_->size() + QSize(border, border);
    }
    return {std::max(doc.width() + step + bars.width(), menuBar()->sizeHint().width()),
            doc.height() + step + bars.height()};
}

void MainWindow::Place() {
    // The stored rectangle is the outer one (frame included), and so is a
    // first run's centring; the frame is known only once the window manager
    // has added it (none before the window is shown).
    const QRect frame = frameGeometry(), inner = geometry();
    const QMargins m(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                     frame.bottom() - inner.bottom());
    const QSize extra(m.left() + m.right(), m.top() + m.bottom());
    QRect outer = firstRun_ ? QRect(QPoint(), wantedGeometry_.size() + extra) : wantedGeometry_;
    QScreen* screen = QGuiApplication::screenAt(outer.topLeft() + QPoint(outer.width() / 2, 10));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Never larger than the screen's free area, and then inside it.
        const QRect avail = screen->availableGeometry();
        if (outer.width() > avail.width()) outer.setRect(avail.left(), outer.top(), avail.width(), outer.height());
        if (outer.height() > avail.height()) outer.setRect(outer.left(), avail.top(), outer.width(), avail.height());
        if (firstRun_) outer.moveCenter(avail.center());
    }
    resize(outer.size() - extra);
    move(outer.topLeft());  // a top-level window's position is its frame's
    placedSize_ = outer.size() - extra;
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (placed_) return;
    placed_ = true;
    if (firstRun_) {
        wantedGeometry_.setSize(FirstRunInnerSize());
        Place();
    }
    // The window manager frames the window some time after it is shown, and
    // the frame may grow in steps (borders, then the title bar): the outer
    // rectangle is placed again at each change, until the frame has held for
    // a while. On a platform without frames nothing changes.
    auto* wait = new QTimer(this);
    wait->setInterval(20);
    struct Watch {
        int ticks = 0, steady = 0;
        QSize frame;
    };
    auto watch = std::make_shared<Watch>();
    connect(wait, &QTimer::timeout, this, [this, wait, watch] {
        // A window the user has resized or maximised meanwhile stays as it is.
        const Qt::WindowStates placedBySomeoneElse = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
        if (size() != placedSize_ || (windowState() & placedBySomeoneElse)) {
            wait->deleteLater();
            return;
        }
        const QSize frame = frameGeometry().size() - geometry().size();
        if (frame != watch->frame) {
            watch->frame = frame;
            watch->steady = 0;
            Place();
        } else if (!frame.isNull()) {
            ++watch->steady;
        }
        if (watch->steady >= 10 || ++watch->ticks >= 150) wait->deleteLater();
    });
    wait->start();
}

void MainWindow::SavePosition() {
    if (isMinimized()) return;
    const QRect r = frameGeometry();
    const double twips[4] = {PixelsToTwipsX(r.left(), this), PixelsToTwipsY(r.top(), this),
                             PixelsToTwipsX(r.width(), this), PixelsToTwipsY(r.height(), this)};
    for (int i = 0; i < 4; ++i)
        store_->Set("Settings", kPositionKeys[i], regional().FormatGeneral(static_cast<float>(std::round(twips[i]))));
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // The solves are asked to stop first; the exit goes on once they have ended.
    if (SolveQueue::instance()->Pending()) {
        e->ignore();
        if (exitAfterSolve_ || OpenModalDialog()) return;
        if (host().Message(kAskStopSolveAndExit, kAppTitle, Icon::Question, Buttons::YesNo) != Answer::Yes) return;
        exitAfterSolve_ = true;
        SolveQueue::instance()->Cancel();
        return;
    }
    // Nor while a command waits on its dialog: the window would be freed,
    // and that dialog with it, inside the dialog's own event loop.
    if (OpenModalDialog()) {
        e->ignore();
        return;
    }
    // Every document is asked first; one that stays open stops the exit.
    const QList<QPointer<QMdiSubWindow>> subs = opened_;
    for (const QPointer<QMdiSubWindow>& sub : subs) {
        if (!sub) continue;
        if (!sub->close()) {
            e->ignore();
            return;
        }
    }
    if (store_) {
        SavePosition();
        SaveDefaults(*store_);
        store_->Sync();
    }
    e->accept();
}

// ---------------------------------------------------------------- documents

QList<DocumentWindow*> MainWindow::Documents() const {
    QList<DocumentWindow*> out;
    for (const QPointer<QMdiSubWindow>& sub : opened_)
        if (sub)
            if (auto* d = qobject_cast<DocumentWindow*>(sub->widget()); d && d->IsLoaded()) out << d;
    return out;
}

DocumentWindow* MainWindow::ActiveDocument() const {
    QMdiSubWindow* sub = mdiArea_->currentSubWindow();
    return sub ? qobject_cast<DocumentWindow*>(sub->widget()) : nullptr;
}

QMdiSubWindow* MainWindow::SubWindowOf(DocumentWindow* d) const {
    for (const QPointer<QMdiSubWindow>& sub : opened_)
        if (sub && sub->widget() == d) return sub;
    return nullptr;
}

QMdiSubWindow* MainWindow::AddDocument(DocumentWindow* d) {
    QMdiSubWindow* sub = mdiArea_->addSubWindow(d, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                       Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                                       Qt::WindowCloseButtonHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(ProgramIcon());
    sub->setObjectName(QStringLiteral("DocumentWindow"));
    // Ctrl+W is File > Close's, which knows a solving document; the window's
    // own menu keeps its other keys.
    if (QMenu* own = sub->systemMenu())
        for (QAction* a : own->actions()) {
            QList<QKeySequence> keys = a->shortcuts();
            if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W))) a->setShortcuts(keys);
        }
    // Cascaded from the top left, each new window one title bar further, back
    // to the corner when it would not fit (the area's own placement can put a
    // window partly outside the area).
    const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    const QSize area = mdiArea_->viewport()->size();
    int k = 0;
    for (const QPointer<QMdiSubWindow>& p : opened_) k += p && p->isVisible() ? 1 : 0;
    QPoint at(k * step, k * step);
    if (at.x() + sub->width() > area.width() || at.y() + sub->height() > area.height()) at = QPoint(0, 0);
    sub->move(at);
    opened_.append(sub);
    connect(d->UndoStack(), &QUndoStack::canUndoChanged, this, &MainWindow::UpdateUndoActions);
    connect(d->UndoStack(), &QUndoStack::canRedoChanged, this, &MainWindow::UpdateUndoActions);
    // QWidget's destructor signals before the guards clear: a pointer to the
    // window is not null yet but no longer a QMdiSubWindow. The list is
    // pruned once the window is gone (every use of it skips cleared entries).
    connect(
        sub, &QObject::destroyed, this,
        [this] { opened_.removeIf([](const QPointer<QMdiSubWindow>& p) { return p.isNull(); }); },
        Qt::QueuedConnection);
    return sub;
}

void MainWindow::Refresh(DocumentWindow* d) { d->SetTitle(Qs(FileBaseName(d->CurrData().document_name))); }

DocumentWindow* MainWindow::NewDocument() {
    ++counter_;
    auto* d = new DocumentWindow(DocumentWindow::Binding::Default);
    QMdiSubWindow* sub = AddDocument(d);
    if (d->CurrData().document_name.empty()) d->CurrData().document_name = "Document" + std::to_string(counter_);
    d->SetTitle(Qs(FileBaseName(d->CurrData().document_name)));
    sub->show();
    return d;
}

DocumentWindow* MainWindow::OpenDocument(const QString& path) {
    auto* d = new DocumentWindow(DocumentWindow::Binding::None);
    if (d->CurrData().LoadFile(path.toStdString()) != Answer::Yes) {
        delete d;
        return nullptr;
    }
    QMdiSubWindow* sub = AddDocument(d);
    d->SetTitle(Qs(FileBaseName(d->CurrData().document_name)));
    sub->show();
    return d;
}

void MainWindow::UpdateCommands() {
    DocumentWindow* d = ActiveDocument();
    const bool solving = d && d->Solving();
    for (QAction* a : documentCommands_) a->setEnabled(!solving);
    // Saving every document waits for every solve.
    commands_.saveAll->setEnabled(!SolveQueue::instance()->Pending());
    cancelKey_->setEnabled(solving);
    RunTelling(kToolsMenuUpdate, [&] { updateToolsMenu(); });
    UpdateUndoActions();
}

void MainWindow::UpdateUndoActions() {
    DocumentWindow* d = ActiveDocument();
    QUndoStack* stack = d && !d->Solving() ? d->UndoStack() : nullptr;
    commands_.undo->setEnabled(stack && stack->canUndo());
    commands_.redo->setEnabled(stack && stack->canRedo());
}

void MainWindow::SubWindowActivated(QMdiSubWindow* w) {
    UpdateCommands();
    // Only a change to another document is a deactivation: the whole frame
    // losing focus to a dialog leaves the current document as it is.
    if (!w) return;
    if (lastActive_ && lastActive_ != w)
        if (auto* d = qobject_cast<DocumentWindow*>(lastActive_->widget()))
            RunTelling("llegir les dades del document", [&] { d->Deactivated(); });
    lastActive_ = w;
}

Answer MainWindow::AskSaveDocument() {
    DocumentWindow* d = ActiveDocument();
    return d ? d->AskSaveDocument() : Answer::Cancel;
}

QFileDialog* MainWindow::FileDialog() {
    if (!fileDialog_) {
        fileDialog_ = new SingleFileDialog(this);
        fileDialog_->setObjectName(QStringLiteral("FileDialog"));
        // The first save or open starts in the user's documents; then the
        // dialog stays where the last one was.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        fileDialog_->setDirectory(!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath());
    }
    return fileDialog_;
}

std::optional<QString> MainWindow::AskFileName(bool save, const QString& title, const std::string& filter,
                                               const QString& proposed) {
    auto* dlg = static_cast<SingleFileDialog*>(FileDialog());
    dlg->setWindowTitle(title);
    dlg->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg->setOption(QFileDialog::DontConfirmOverwrite, !save);
    dlg->setNameFilters(QtNameFilters(filter));
    dlg->setDefaultSuffix(QString());  // a name typed without extension is used as typed
    dlg->selectFile(proposed);
    if (dlg->exec() != QDialog::Accepted) return std::nullopt;
    const QString file = dlg->ChosenFile();
    if (file.isEmpty()) return QString();
    // The next use starts where this file is (a name typed with its folder too).
    dlg->setDirectory(QFileInfo(file).absolutePath());
    return file;
}

QPrinter* MainWindow::Printer() {
    if (!printer_) printer_ = new QPrinter(QPrinter::HighResolution);
    return printer_;
}

// ---------------------------------------------------------------- File

void MainWindow::newFile() { NewDocument(); }

void MainWindow::openFile() {
    auto name = AskFileName(false, Qs(LoadResString(sid::kOpen)), LoadResString(sid::kPimFileFilter), QString());
    if (!name || name->isEmpty()) return;
    OpenDocument(*name);
}

void MainWindow::closeFile() {
    if (DocumentWindow* d = ActiveDocument(); d && d->Solving()) return;
    if (QMdiSubWindow* sub = mdiArea_->currentSubWindow()) sub->close();
}

void MainWindow::saveFile() {
    DocumentWindow* d = ActiveDocument();
    if (!d || d->Solving()) return;
    d->Save();
    Refresh(d);
}

void MainWindow::saveFileAs() {
    DocumentWindow* d = ActiveDocument();
    if (!d || d->Solving()) return;
    // The dialog opens in the document's own folder.
    if (HasFolderSeparator(d->CurrData().document_name))
        FileDialog()->setDirectory(QFileInfo(Qs(d->CurrData().document_name)).absolutePath());
    auto name = AskFileName(true, Qs(LoadResString(sid::kSaveAs)), LoadResString(sid::kPimFileFilter),
                            Qs(FileBaseName(d->CurrData().document_name)));
    if (!name || name->isEmpty()) return;
    d->Save(name->toStdString());
    Refresh(d);
}

void MainWindow::saveAll() {
    if (SolveQueue::instance()->Pending()) return;
    // A document that cannot be saved is told and the next one goes on.
    for (DocumentWindow* d : Documents()) {
        RunTelling("guardar " + FileBaseName(d->CurrData().document_name), [&] { d->Save(); });
        Refresh(d);
    }
}

void MainWindow::printDocument() {
    DocumentWindow* d = ActiveDocument();
    if (!d || !d->resultPage()) return;
    ResultPage* page = d->resultPage();
    QPrinter* printer = Printer();
    // What the page shows is printed: the chart, or the log.
    const bool selection = !page->ShowsChart() && d->reportLog()->textCursor().hasSelection();
    QPrintDialog dlg(printer, this);
    dlg.setObjectName(QStringLiteral("PrintDialog"));
    dlg.setWindowTitle(Qs(LoadResString(sid::kToolPrint)));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, selection);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dlg.setPrintRange(selection ? QAbstractPrintDialog::Selection : QAbstractPrintDialog::AllPages);
    if (dlg.exec() != QDialog::Accepted) return;
    page->Print(printer, selection && printer->printRange() == QPrinter::Selection);
}

void MainWindow::exitProgram() { close(); }

// ---------------------------------------------------------------- View

void MainWindow::toggleToolBar() { toolBar_->setVisible(commands_.toolBar->isChecked()); }
void MainWindow::toggleStatusBar() { statusBar()->setVisible(commands_.statusBar->isChecked()); }

// ---------------------------------------------------------------- Tools

void MainWindow::solveDocument() {
    if (DocumentWindow* d = ActiveDocument()) d->SolveProblem();
}

// ---------------------------------------------------------------- Window

void MainWindow::updateWindowMenu() {
    for (QAction* a : windowListActions_) {
        windowMenu_->removeAction(a);
        a->deleteLater();
    }
    windowListActions_.clear();
    const QList<QPointer<QMdiSubWindow>> subs = opened_;
    int n = 0;
    for (const QPointer<QMdiSubWindow>& sub : subs) {
        if (!sub || !qobject_cast<DocumentWindow*>(sub->widget())) continue;
        if (n == 0) windowListActions_ << windowMenu_->addSeparator();
        ++n;
        QString title = qobject_cast<DocumentWindow*>(sub->widget())->ShownTitle();
        title.replace(u'&', QStringLiteral("&&"));
        QAction* a = windowMenu_->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title) : title);
        a->setObjectName(QStringLiteral("mnuWindowList%1").arg(n));
        a->setCheckable(true);
        a->setChecked(sub == mdiArea_->currentSubWindow());
        QPointer<QMdiSubWindow> target = sub;
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) mdiArea_->setActiveSubWindow(target);
        });
        windowListActions_ << a;
    }
}

void MainWindow::newWindow() { NewDocument(); }
void MainWindow::cascadeWindows() { mdiArea_->cascadeSubWindows(); }

void MainWindow::arrangeIcons() {
    // Minimized windows in a row along the bottom edge, in opening order.
    int x = 0;
    const int bottom = mdiArea_->viewport()->height();
    for (const QPointer<QMdiSubWindow>& sub : opened_) {
        if (!sub || !sub->isMinimized()) continue;
        const QSize s = sub->size();
        if (x > 0 && x + s.width() > mdiArea_->viewport()->width()) x = 0;
        sub->move(x, bottom - s.height());
        x += s.width();
    }
}

// ---------------------------------------------------------------- a running solve

void MainWindow::SolveStarted() {
    solveProgress_->setRange(0, 0);
    solveProgress_->setFormat(QString());
    solveProgress_->show();
    cancelSolve_->show();
    UpdateCommands();
}

void MainWindow::ShowProgress(const QString& phase, int done, int total) {
    if (!SolveQueue::instance()->Running()) return;  // the last of a solve that has ended
    if (total > 0) {
        solveProgress_->setRange(0, total);
        solveProgress_->setValue(std::clamp(done, 0, total));
        solveProgress_->setFormat(phase + QStringLiteral(" %v/%m"));
    } else {
        solveProgress_->setRange(0, 0);
        solveProgress_->setFormat(phase);
    }
    solveProgress_->setAccessibleDescription(ProgressText());
    solveProgress_->setToolTip(ProgressText());
}

QString MainWindow::ProgressText() const {
    if (solveProgress_->isHidden()) return {};
    QString t = solveProgress_->format();
    return t.replace(QStringLiteral("%v"), QString::number(solveProgress_->value()))
        .replace(QStringLiteral("%m"), QString::number(solveProgress_->maximum()));
}

void MainWindow::SolveEnded() {
    const bool more = SolveQueue::instance()->Pending();
    solveProgress_->setVisible(more);
    cancelSolve_->setVisible(more);
    UpdateCommands();
    if (!more && exitAfterSolve_) {
        exitAfterSolve_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

}  // namespace merivo
