/*
 * Builds the window of one document and moves data between its five tab pages, the problem
 * definition and the solution. Load creates the pages once, fills them and shows page 1. After
 * that, leaving a tab, deactivating the window or solving stores the page fields back through
 * get_data_tab. SolveProblem stores, solves and shows page 5, while Reload replaces the solution
 * and refills the pages. CurrPage_ names the page last entered, which is how TabChanged knows what
 * to store.
 */
#include "document/frmDocument.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "analysis/classMyData2.h"
#include "core/appdir.h"
#include "core/host.h"
#include "core/strings.h"
#include "document/page_parameters.h"
#include "document/page_result.h"
#include "document/pages.h"
#include "model/classMyData1.h"
#include "shell/base/form_texts.h"
#include "shell/base/twips.h"

namespace merivo {

namespace {

// At 96 dpi a pixel is 15 twips, so the window is about 508 x 383 pixels and the gap above the
// tabs about 3.
constexpr int kWidthTwips = 7620, kHeightTwips = 5750, kTabTopTwips = 50;

// Tab i: caption id, tool tip id.
constexpr int kTabCaption[5] = {1110, 1112, 1111, 1113, 1114};
// Both tables go by page, not by number: the second and third ids are swapped, so sorting them
// would mix up the pages.
constexpr int kTabTip[5] = {1145, 1147, 1146, 1148, 1149};

// The tab strip's look: the style's tabs with less room around the captions,
// so that the five captions fit the window's fixed width.
class TabStripStyle : public QProxyStyle {
public:
    // This only caps the space: a style that already uses less than 12 pixels keeps its own value.
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        if (m == PM_TabBarTabHSpace) return std::min(QProxyStyle::pixelMetric(m, o, w), 12);
        return QProxyStyle::pixelMetric(m, o, w);
    }
};

// The busy pointer for as long as a solve runs, on every way out.
struct BusyPointer {
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

// Makes only the two data objects; the tabs and pages wait for Load, which is why the methods
// below test their pointers or loaded_.
frmDocument::frmDocument(Binding binding, QWidget* parent)
    : QWidget(parent),
      CurrData_(binding == Binding::Default ? std::make_unique<classMyData1>()
                                            : std::make_unique<classMyData1>(classMyData1::NoBind{})),
      Solution_(std::make_unique<classMyData2>()) {
    setObjectName(QStringLiteral("frmDocument"));
    // An accepted close deletes the window, so closeEvent is the last chance to save.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Left to QWidget's destructor, the child widgets would go only after the members, CurrData_ among
// them, so Vista_ is deleted by hand and takes its pages along.
frmDocument::~frmDocument() {
    // The pages refer to CurrData: they go first.
    delete Vista_;
    Vista_ = nullptr;
    if (Solution_) Solution_->Kill();
}

QSize frmDocument::FixedOuterSize(const QWidget* w) { return TwipsToPixels(kWidthTwips, kHeightTwips, w); }

// The title is set before Load runs, because Load copies windowTitle() into the tab strip's
// accessible name.
void frmDocument::SetTitle(const QString& title) {
    setWindowTitle(title);
    if (!loaded_) Load();
}

void frmDocument::Load() {
    if (loaded_) return;
    // Set before the work, so a Load or SetTitle call reached from the steps below cannot build
    // the pages twice.
    loaded_ = true;

    Vista_ = new QTabWidget(this);
    // The tab strip keeps its own designed font, 8 points, and tighter tabs,
    // so that the five captions fit the window's fixed width (scroll buttons
    // only if a large screen font still makes them overflow).
    QFont tabFont = Vista_->tabBar()->font();
    tabFont.setPointSize(8);
    Vista_->tabBar()->setFont(tabFont);
    // setStyle does not take ownership, so the style gets Vista_ as its parent and is freed with
    // it.
    auto* tabStyle = new TabStripStyle;
    tabStyle->setParent(Vista_);
    Vista_->tabBar()->setStyle(tabStyle);
    Vista_->setObjectName(QStringLiteral("Vista"));
    Vista_->tabBar()->setExpanding(false);
    Vista_->tabBar()->setUsesScrollButtons(true);
    Vista_->setDocumentMode(false);

    // Each page is handed *CurrData_ itself, so that object has to stay the same one while the
    // pages live; Reload replaces only the solution.
    pages_[0] = CreatePrincipalPage(*CurrData_, Vista_);
    pages_[1] = params_ = new PageParameters(*CurrData_, Vista_);
    pages_[2] = CreateR1Page(*CurrData_, Vista_);
    pages_[3] = CreateR2Page(*CurrData_, Vista_);
    pages_[4] = result_ = new PageResult(*CurrData_, Vista_);
    for (int i = 0; i < 5; ++i) {
        DocumentPage* p = pages_[static_cast<size_t>(i)];
        p->setObjectName(QStringLiteral("Frame1_%1").arg(i + 1));
        const int t = Vista_->addTab(p, QString::number(kTabCaption[i]));
        Vista_->tabBar()->setTabData(t, QString::number(kTabCaption[i]));
        Vista_->tabBar()->setTabToolTip(t, QString::number(kTabTip[i]));
    }
    connect(pages_[0], &DocumentPage::selectionChanged, this, &frmDocument::RefreshRestrictions);
    connect(params_, &PageParameters::execRequested, this, &frmDocument::SolveProblem);
    // Connected after the tabs are in, so the currentChanged signal of the first addTab does not
    // reach TabChanged.
    connect(Vista_, &QTabWidget::currentChanged, this, &frmDocument::TabChanged);

    LoadFormTexts(this);
    // The tab strip is read out by the document's name.
    Vista_->setAccessibleName(windowTitle());
    connect(this, &QWidget::windowTitleChanged, Vista_, &QWidget::setAccessibleName);
    // Has to follow LoadFormTexts; the & that marks a caption's shortcut letter is no part of the
    // spoken name.
    for (int i = 0; i < 5; ++i)
        pages_[static_cast<size_t>(i)]->setAccessibleName(Vista_->tabText(i).remove(u'&'));
    LayoutPages();
    InitControls();
    FillAll();
    ResetPages();
}

void frmDocument::LayoutPages() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, TwipsToPixelsY(kTabTopTwips, this), 0, 0);
    layout->addWidget(Vista_);
    const QSize outer = FixedOuterSize(this);
    // In an MDI area the subwindow carries the outer size, so it is resized and watched by
    // eventFilter. The window must already sit in it when Load runs; a window standing alone is
    // sized once and not held.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->installEventFilter(this);
        sub->resize(outer);
    } else {
        resize(outer);
    }
}

void frmDocument::InitControls() { LoadPagePictures(); }

void frmDocument::LoadPagePictures() {
    QPixmap texture;
    const QString path = QString::fromStdString(AppDataFile("texture.bmp"));
    if (!QFile::exists(path) || !texture.load(path)) return;  // the pages stay plain
    for (int i = 0; i < 4; ++i) {
        DocumentPage* p = pages_[static_cast<size_t>(i)];
        QPalette pal = p->palette();
        pal.setBrush(QPalette::Window, QBrush(texture));
        p->setPalette(pal);
        // A child widget does not paint its own Window brush unless this is on, so the texture
        // would not show.
        p->setAutoFillBackground(true);
    }
}

void frmDocument::FillAll() {
    for (int i = 0; i < 4; ++i) pages_[static_cast<size_t>(i)]->Fill();
    ShowResults();
}

void frmDocument::ResetPages() {
    CurrPage_ = 5;
    ShowPage(1);
}

// Stores nothing: a caller that wants the fields kept calls get_data first, as SolveProblem does.
// CurrPage_ and showingPage_ are set before setCurrentIndex, whose signal arrives at once, so
// TabChanged ignores it and Entered runs once.
void frmDocument::ShowPage(int p) {
    if (p < 1 || p > 5 || !Vista_) return;
    showingPage_ = true;
    CurrPage_ = p;
    Vista_->setCurrentIndex(p - 1);
    showingPage_ = false;
    pages_[static_cast<size_t>(p - 1)]->Entered();
}

void frmDocument::TabChanged(int index) {
    const int p = index + 1;
    if (showingPage_ || p == CurrPage_) return;
    // CurrPage_ still names the page being left. Going from page 2 to page 4, index is 3, page 2
    // is stored and CurrPage_ becomes 4.
    get_data_tab(CurrPage_);
    CurrPage_ = p;
    pages_[static_cast<size_t>(p - 1)]->Entered();
}

DocumentPage* frmDocument::Page(int p) const {
    return p >= 1 && p <= 5 ? pages_[static_cast<size_t>(p - 1)] : nullptr;
}

QTextEdit* frmDocument::LogTxt() const { return result_ ? result_->LogTxt() : nullptr; }
XYChartView* frmDocument::MSChart1() const { return result_ ? result_->MSChart1() : nullptr; }
CopyChartView* frmDocument::ShownChart() const { return result_ ? result_->ShownChart() : nullptr; }

// Page 5 and numbers out of range are ignored, since only pages 1 to 4 hold input.
void frmDocument::get_data_tab(int page) {
    if (!loaded_) return;
    if (page >= 1 && page <= 4) pages_[static_cast<size_t>(page - 1)]->Store();
}

void frmDocument::get_data() {
    if (!loaded_) return;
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

void frmDocument::RefreshRestrictions() {
    if (pages_[2]) pages_[2]->Fill();
    if (pages_[3]) pages_[3]->Fill();
}

// The value lives in page 4 as a Qt property; before Load, reading gives 1 and SetCurrR2 does
// nothing.
int frmDocument::CurrR2() const { return pages_[3] ? pages_[3]->property("CurrR2").toInt() : 1; }

void frmDocument::SetCurrR2(int v) {
    if (pages_[3]) pages_[3]->setProperty("CurrR2", v);
}

void frmDocument::Reload() {
    SetCurrR2(1);
    Solution_->Kill();
    // The new solution must be in place before FillAll, which ends by showing *Solution_.
    Solution_ = std::make_unique<classMyData2>();
    if (loaded_) FillAll();
}

void frmDocument::ShowResults() {
    if (result_) result_->ShowResults(*Solution_);
}

void frmDocument::SolveProblem() {
    if (!loaded_ || Solution_->Solving()) return;
    BusyPointer busy;
    // Stores the fields first, so what was typed on the current page is part of the problem
    // solved.
    get_data();
    Solution_->GlobalSolver(*CurrData_);
    ShowResults();
    ShowPage(5);
}

void frmDocument::Deactivated() {
    // Once closing_ is set the document has been saved or given up, so its fields are no longer
    // stored.
    if (!closing_) get_data();
}

void frmDocument::closeEvent(QCloseEvent* e) {
    if (!loaded_) {
        e->accept();
        return;
    }
    // Yes closes only if SaveFile returns kYes, No closes without saving, and any other answer
    // keeps the window open with its solution untouched.
    const std::string text = LoadResString(1154) + FileBaseName(CurrData_->nomdoc) + "?";
    const int answer = host().Message(text, kAppTitle, Icon::Exclamation, Buttons::YesNoCancel);
    if (answer == kYes) {
        const int saved = CurrData_->SaveFile();
        Solution_->Kill();
        if (saved != kYes) {
            e->ignore();
            return;
        }
    } else if (answer == kNo) {
        Solution_->Kill();
    } else {
        e->ignore();
        return;
    }
    closing_ = true;
    e->accept();
}

bool frmDocument::eventFilter(QObject* o, QEvent* e) {
    // The window keeps its designed size in the normal state; minimizing and
    // restoring leave the pages as they were laid out.
    if (e->type() == QEvent::Resize && o == parentWidget()) {
        auto* sub = static_cast<QWidget*>(o);
        if (!(sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
            const QSize outer = FixedOuterSize(this);
            // The resize waits for the event loop, so it does not run inside the resize being
            // handled. With sub as its context, the timer call is dropped if the subwindow is
            // destroyed first.
            if (sub->size() != outer)
                QTimer::singleShot(0, sub, [sub, outer] {
                    // Tested again because the subwindow may have been minimized, maximized or
                    // already resized in the meantime.
                    if (!(sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && sub->size() != outer)
                        sub->resize(outer);
                });
        }
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace merivo
