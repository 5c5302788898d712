/*
 * Shows one result table at a time in a window where it can be copied, exported or swapped for
 * another. Fill hands a table to the model, which turns cells into text on demand, in full or in
 * readable form; copying and exporting take the model's stored table instead, so they do not
 * depend on that choice. A press on a table button only emits tableRequested, and the listener
 * answers with Fill and, for the button's look, SetMixed. Column widths follow the texts shown, so
 * they are fitted again after a new table and after a change of view.
 */
#include "lists/result_list_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/host.h"
#include "reporting/export.h"
#include "lists/result_lists.h"
#include "widgets/chart_view.h"
#include "widgets/file_dialog.h"
#include "widgets/form_texts.h"
#include "widgets/view_settings.h"

namespace merivo {

// --- model ---

void ResultTableModel::SetTable(ResultTable t) {
    // The swap has to lie between the two reset calls: an attached view then drops its selection
    // and its indexes into the old table, whose rows and columns may not exist in the new one.
    beginResetModel();
    table_ = std::move(t);
    endResetModel();
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: Qt asks for the children of a cell by passing it as a valid parent, and
    // the answer must be 0. Only the invalid root parent has rows.
    return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    // The count comes from the headings, label column included, not from the rows. A row with
    // fewer cells is therefore still asked for its last columns, which FullText answers with empty
    // text.
    return parent.isValid() ? 0 : static_cast<int>(table_.headings.size());
}

void ResultTableModel::SetReadable(bool on) {
    // A reset clears the view's selection, so it is spared when nothing changes.
    if (on == readable_) return;
    beginResetModel();
    readable_ = on;
    endResetModel();
}

// Column 0 is the label, so table column c reads cells[c - 1]: column 3 takes cells[2], and in a
// row of two cells that gives an empty string. The row is not checked and must lie within the
// table.
QString ResultTableModel::FullText(int row, int column) const {
    const TableRow& r = table_.rows[static_cast<size_t>(row)];
    if (column == 0) return QString::fromStdString(r.label);
    const size_t c = static_cast<size_t>(column - 1);
    return c < r.cells.size() ? QString::fromStdString(r.cells[c]) : QString();
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            if (readable_)
                return QString::fromStdString(ReadableText(table_, static_cast<size_t>(index.row()), index.column()));
            // Without the readable view the stored text is shown unchanged.
            return FullText(index.row(), index.column());
        case Qt::ToolTipRole: {
            // The full value where the view shows it shortened.
            if (!readable_) return {};
            const QString full = FullText(index.row(), index.column());
            const QString shown =
                QString::fromStdString(ReadableText(table_, static_cast<size_t>(index.row()), index.column()));
            // An empty QVariant means no tooltip, so one appears only where the readable text
            // differs from the stored one.
            return full == shown ? QVariant() : QVariant(full);
        }
        case Qt::TextAlignmentRole:
            if (readable_ && IsNumberColumn(table_, index.column()))
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
    }
    // Roles without a case get an empty QVariant, which leaves the view to its defaults.
    return {};
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation o, int role) const {
    // This range check comes first because the headings are indexed by section below. Vertical
    // headers and sections outside the table go to the base class.
    if (o != Qt::Horizontal || section < 0 || section >= static_cast<int>(table_.headings.size()))
        return QAbstractTableModel::headerData(section, o, role);
    if (role == Qt::DisplayRole)
        return QString::fromStdString(readable_ ? ReadableHeading(table_, section)
                                                : table_.headings[static_cast<size_t>(section)]);
    if (role == Qt::TextAlignmentRole && readable_ && IsNumberColumn(table_, section))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return QAbstractTableModel::headerData(section, o, role);
}

// --- list ---

bool ListSeriesView::event(QEvent* e) {
    // Its own keys before any shortcut of the main window (whose Ctrl+C
    // copies the active document's report).
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting a ShortcutOverride tells Qt not to run a matching shortcut but to deliver the
        // key as an ordinary press, which then reaches keyPressEvent. The keys tested here must
        // therefore stay the same as those handled there.
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape || IsCopyKey(k)) {
            e->accept();
            return true;
        }
    }
    return QTableView::event(e);
}

void ListSeriesView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // The view is a child widget, so window() is needed to reach the top-level window around
        // it.
        window()->close();
        return;
    }
    if (IsCopyKey(e)) {
        emit copyRequested();
        return;
    }
    // The remaining keys keep the table view's own behaviour, such as moving with the arrows.
    QTableView::keyPressEvent(e);
}

// --- window ---

namespace {

// Negative, because DrawnIcon's switch takes these and the table codes, which start at 1, in one
// number range.
enum { kSelectAllPicture = -1, kCopyPicture = -2, kExportPicture = -3, kReadablePicture = -4 };

// The settings key under which the readable view is stored, read back at the end of the
// constructor.
constexpr const char* kReadableKey = "ReadableLists";

// The table buttons' pictures, drawn here: the desktop's icon themes have
// nothing for a frontier or a correlation matrix.
QIcon DrawnIcon(int code) {
    QPixmap pm(24, 24);
    // A new pixmap has undefined contents, so it is cleared before painting. A code without a case
    // below gives a fully transparent icon.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1f, 0x4e, 0x79), accent(0xc0, 0x50, 0x20);
    p.setPen(QPen(ink, 1.6));
    switch (code) {
        case kFrontier: {
            QPainterPath path(QPointF(5, 20));
            path.cubicTo(QPointF(6, 8), QPointF(12, 5), QPointF(21, 4));
            p.drawLine(3, 21, 22, 21);
            p.drawLine(3, 21, 3, 2);
            p.setPen(QPen(accent, 2));
            p.drawPath(path);
            break;
        }
        case kSmoothingWeights:
            p.setBrush(ink);
            // Five rising bars standing on y = 20. Bar i is (i + 1) * 3.2 high and its top is
            // moved up by as much: bar 0 runs from 16.8 to 20, bar 4 from 4 to 20.
            for (int i = 0; i < 5; ++i) p.drawRect(QRectF(3 + i * 4, 20 - (i + 1) * 3.2, 2.5, (i + 1) * 3.2));
            break;
        case kReturns: {
            QFont f = p.font();
            f.setPixelSize(16);
            f.setBold(true);
            p.setFont(f);
            p.setPen(accent);
            p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("%"));
            break;
        }
        case kCovCorr:
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c <= r; ++c) {
                    // The inner loop stops at c = r, so only the lower triangle of a 3 x 3 matrix
                    // is drawn, its diagonal in the accent colour. Row 2, column 1 lands at x =
                    // 9.5, y = 16.
                    p.setBrush(r == c ? accent : ink);
                    p.drawRect(QRectF(3 + c * 6.5, 3 + r * 6.5, 5, 5));
                }
            break;
        case kLogReturns:
            p.drawLine(2, 12, 22, 12);
            p.setPen(QPen(accent, 1.8));
            p.drawPolyline(QPolygonF({{2, 12}, {6, 6}, {9, 16}, {13, 8}, {16, 18}, {19, 9}, {22, 13}}));
            break;
        case kPrices:
            p.drawLine(3, 21, 22, 21);
            p.setPen(QPen(accent, 1.8));
            p.drawPolyline(QPolygonF({{3, 17}, {7, 14}, {10, 15}, {14, 9}, {17, 11}, {21, 4}}));
            break;
        case kSolution:
            p.setBrush(ink);
            // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock.
            // This slice runs from 90 to 230 degrees and the next from 230 to 450, which is 90
            // again, so the two close the circle.
            p.drawPie(QRectF(3, 3, 18, 18), 90 * 16, 140 * 16);
            p.setBrush(accent);
            p.drawPie(QRectF(3, 3, 18, 18), 230 * 16, 220 * 16);
            break;
        case kSelectAllPicture:
            p.setPen(QPen(ink, 1.2, Qt::DashLine));
            p.drawRect(QRectF(2.5, 2.5, 19, 19));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x5b, 0x9b, 0xd5));
            for (int i = 0; i < 3; ++i) p.drawRect(QRectF(5, 5.5 + i * 5, 14, 3.5));
            break;
        case kCopyPicture:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3.5, 2.5, 11, 14));
            p.drawRect(QRectF(9.5, 7.5, 11, 14));
            p.setPen(QPen(accent, 1.2));
            for (int i = 0; i < 3; ++i) p.drawLine(QPointF(12, 11.5 + i * 3), QPointF(18, 11.5 + i * 3));
            break;
        case kExportPicture:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3.5, 2.5, 13, 18));
            p.setPen(QPen(ink, 1));
            for (int r = 0; r < 4; ++r) p.drawLine(QPointF(3.5, 7 + r * 3.5), QPointF(16.5, 7 + r * 3.5));
            p.drawLine(QPointF(9, 2.5), QPointF(9, 20.5));
            p.setPen(QPen(accent, 2));
            p.drawLine(QPointF(13, 15), QPointF(21.5, 15));
            p.drawPolyline(QPolygonF({{18, 11.5}, {21.5, 15}, {18, 18.5}}));
            break;
        case kReadablePicture: {
            QFont f = p.font();
            f.setPixelSize(9);
            f.setBold(true);
            p.setFont(f);
            // Figures lined up on the right, as the view shows them.
            p.drawText(QRectF(0, 1, 23, 11), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("1.50"));
            p.setPen(accent);
            p.drawText(QRectF(0, 12, 23, 11), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("12.3"));
            break;
        }
        case kInterpolations:
            p.drawLine(3, 17, 21, 7);
            p.setBrush(ink);
            p.drawEllipse(QPointF(4, 16.5), 2.2, 2.2);
            p.drawEllipse(QPointF(20, 7.5), 2.2, 2.2);
            p.setBrush(Qt::white);
            p.setPen(QPen(accent, 1.4));
            p.drawEllipse(QPointF(12, 12), 2.4, 2.4);
            break;
    }
    return QIcon(pm);
}

// Select all and Copy: the theme's icons, else pictures of our own.
QIcon ThemeIcon(const char* name, int picture) {
    // fromTheme gives a null icon when the theme has no such name, and that decides for the drawn
    // picture.
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? DrawnIcon(picture) : icon;
}

}  // namespace

// The order of the steps matters: the actions exist before their texts are loaded, the model is
// set before columns are fitted, and the stored readable choice is applied last, once its handler
// is connected. The child widgets and the model belong to the window through their parent.
ResultListWindow::ResultListWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      toolbar_(new QToolBar(this)),
      list_(new ListSeriesView(this)),
      model_(new ResultTableModel(this)) {
    setObjectName(QStringLiteral("frmListSeries"));
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setIconSize(QSize(24, 24));
    list_->setObjectName(QStringLiteral("Llista"));

    // Actions start without text; the loop near the end of the constructor fills it from the
    // tooltip. Callers that pass tip 0 set their own tooltip straight afterwards.
    auto add = [this](const char* key, const QIcon& icon, int tip) {
        QAction* a = toolbar_->addAction(icon, QString());
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(IdText(tip));
        return a;
    };
    QAction* all = add("SelectAll", ThemeIcon("edit-select-all", kSelectAllPicture), sid::kListSelectAll);
    QAction* copy = add("Copy", ThemeIcon("edit-copy", kCopyPicture), sid::kListCopy);
    toolbar_->addSeparator();
    connect(all, &QAction::triggered, this, &ResultListWindow::SelectAll);
    connect(copy, &QAction::triggered, this, &ResultListWindow::Copy);
    int n = 0;
    for (const ListItem& item : kListItems) {
        // Button n belongs to kListItems[n], the pairing TableButton relies on. The array holds 8
        // buttons, so the list must not grow past that without it.
        QAction* a = tableButtons_[static_cast<size_t>(n)] = add(item.button, DrawnIcon(item.code), item.buttonTip);
        a->setCheckable(true);  // the checked look is the mixed look of the table shown
        // n is raised here, after its last use in this pass, so the first button gets Ctrl+1 and
        // the eighth Ctrl+8.
        a->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + n++)));
        a->setShortcutContext(Qt::WindowShortcut);
        const int code = item.code;
        // The button's state, not a click: a screen reader's toggle, a
        // shortcut and the mouse all reach it. UpdateMenu decides the look.
        connect(a, &QAction::toggled, this, [this, a, code] {
            {
                // The press has already flipped the button, so its look is put back to the
                // recorded state. Without the blocker, setChecked would emit toggled again,
                // re-enter this handler and request the table twice. For a table not yet shown the
                // button goes from on back to off here, and SetMixed turns it on once the table is
                // there.
                const QSignalBlocker quiet(a);
                a->setChecked(IsMixed(code));
            }
            emit tableRequested(code);
        });
    }
    toolbar_->addSeparator();
    QAction* exp = add("Exportar", ThemeIcon("document-export", kExportPicture), 0);
    exp->setToolTip(QStringLiteral("Exporta el llistat (XLSX o CSV)"));
    exp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));  // as File > Exportar
    exp->setShortcutContext(Qt::WindowShortcut);
    connect(exp, &QAction::triggered, this, &ResultListWindow::Export);
    readable_ = add("Llegible", DrawnIcon(kReadablePicture), 0);
    readable_->setToolTip(QStringLiteral("Xifres llegibles"));
    readable_->setCheckable(true);
    readable_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    readable_->setShortcutContext(Qt::WindowShortcut);
    // Both a click and a call to SetReadable end up here, so either way the choice is stored.
    connect(readable_, &QAction::toggled, this, [this](bool on) {
        SetReadable(on);
        SetViewChoice(kReadableKey, on);
    });

    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    // Fixed rows of one height, set from the font below, spare the view from measuring the
    // contents of thousands of rows.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->horizontalHeader()->setDefaultSectionSize(96);
    list_->horizontalHeader()->setHighlightSections(false);
    connect(list_, &ListSeriesView::copyRequested, this, &ResultListWindow::Copy);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(list_);
    resize(640, 420);

    // Has to run before the loop below, which copies the tooltips as they are at that moment.
    LoadFormTexts(this);
    // A button's accessible name is its action's text: the tooltip, loaded.
    for (QAction* a : toolbar_->actions())
        if (!a->isSeparator()) a->setText(a->toolTip());
    // A stored true fires toggled and so switches the model as well; false changes nothing, as
    // button and model both start out false.
    readable_->setChecked(ViewChoice(kReadableKey, false));
}

// Button and model are kept in step by going through the button first. SetReadable(true) on an
// unchecked button checks it, toggled calls this method again, and now that the states agree the
// second call updates the model.
void ResultListWindow::SetReadable(bool on) {
    if (readable_->isChecked() != on) {
        readable_->setChecked(on);  // comes back here through toggled
        return;
    }
    model_->SetReadable(on);
    // After the model, because the widths are measured on the texts it now returns.
    FitColumns();
}

// Returns the chosen path, or an empty string when the dialog is cancelled or yields no name,
// which Export takes as nothing to do.
QString ResultListWindow::AskExportName() {
    SingleFileDialog dlg(this, QStringLiteral("Exportar el llistat"));
    dlg.setObjectName(QStringLiteral("ExportDialog"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = {QStringLiteral("Llibre XLSX (*.xlsx)"), QStringLiteral("Text CSV (*.csv)"),
                                 QStringLiteral("Tots els arxius (*)")};
    dlg.setNameFilters(filters);
    dlg.setDefaultSuffix(QStringLiteral("xlsx"));
    // The default suffix is added only to a name typed without one, so it must follow the filter:
    // "returns" becomes returns.csv under the CSV filter and returns.xlsx under the XLSX one.
    // Under the last filter the name stays bare, and ExportTo then writes XLSX.
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, filters](const QString& f) {
        dlg.setDefaultSuffix(f == filters[1]   ? QStringLiteral("csv")
                             : f == filters[0] ? QStringLiteral("xlsx")
                                               : QString());
    });
    // The user's documents the first time, then where the last export went.
    dlg.setDirectory(exportFolder_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                             : exportFolder_);
    QString proposed = windowTitle();
    // A slash in the title would be read as a folder separator: "A/B" is proposed as "A_B".
    proposed.replace(u'/', u'_');
    dlg.selectFile(proposed);
    if (dlg.exec() != QDialog::Accepted) return {};
    const QString name = dlg.ChosenFile();
    if (name.isEmpty()) return {};
    // Kept only after a name was chosen, and only for the life of this window.
    exportFolder_ = QFileInfo(name).absolutePath();
    return name;
}

void ResultListWindow::Export() {
    const QString name = AskExportName();
    if (name.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);  // a 3,000-day workbook takes a moment
    const std::string error = ExportTo(name);
    // Restored before the message, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!error.empty()) host().Message(error, kAppTitle, Icon::Exclamation, Buttons::OK);
}

std::string ResultListWindow::ExportTo(const QString& path) const {
    // The writers take a byte string, so the name is first converted to the encoding of the file
    // system.
    const std::string p = QFile::encodeName(path).toStdString();
    // The ending alone decides the format, in upper or lower case: "list.CSV" gives CSV, and a
    // name with another ending or none gives XLSX.
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return WriteCsv(p, model_->table());
    return WriteXlsx(p, {&model_->table()});
}

// The title and nc are read before t is moved into the model, as a moved-from table can no longer
// be relied on. The columns are fitted last, from the new contents.
void ResultListWindow::Fill(ResultTable t) {
    setWindowTitle(QString::fromStdString(t.title));
    list_->setAccessibleName(windowTitle());
    nc = static_cast<int>(t.nc);
    model_->SetTable(std::move(t));
    FitColumns();
}

void ResultListWindow::FitColumns() {
    // Each column as wide as its longest text among the heading and the first
    // rows: measuring every cell of a 3,000-day table would take longer than
    // filling it.
    // The texts measured are those shown (readable or full).
    const int rows = std::min(model_->rowCount(), 200);
    // Heading and cells can have different fonts, so each is measured with its own metrics.
    const QFontMetrics fm(list_->font());
    const QFontMetrics hfm(list_->horizontalHeader()->font());
    QHeaderView* header = list_->horizontalHeader();
    for (int c = 0; c < model_->columnCount(); ++c) {
        QString longest;
        for (int r = 0; r < rows; ++r) {
            const QString text = model_->index(r, c).data().toString();
            // Length in characters picks the one text per column that is then measured in pixels;
            // of equally long texts the first stays.
            if (text.size() > longest.size()) longest = text;
        }
        int width = hfm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + 24;
        if (!longest.isEmpty()) width = std::max(width, fm.horizontalAdvance(longest) + 16);
        // The limits keep narrow columns usable and long texts from filling the window: a 20 pixel
        // heading over short cells gives 44 and becomes 48, a 500 pixel text gives 516 and becomes
        // 400.
        header->resizeSection(c, std::clamp(width, 48, 400));
    }
}

void ResultListWindow::SelectAll() { list_->selectAll(); }

// Marks the selected rows in a vector with one flag per table row. This gives list order whatever
// the order of clicking, and a row met in several ranges counts once. The row numbers fit the
// table because a model reset clears the selection.
std::string ResultListWindow::CopyTextOfSelection() const {
    const ResultTable& t = model_->table();
    std::vector<bool> selected(t.rows.size(), false);
    if (QItemSelectionModel* sm = list_->selectionModel()) {
        // Walking the ranges costs one step per row of each range, where a list of selected
        // indexes would hold an entry for each cell.
        for (const QItemSelectionRange& r : sm->selection())
            for (int row = r.top(); row <= r.bottom(); ++row) selected[static_cast<size_t>(row)] = true;
    }
    return CopyText(t, selected);
}

void ResultListWindow::Copy() { QApplication::clipboard()->setText(QString::fromStdString(CopyTextOfSelection())); }

// Looks the code up in kListItems and returns the button at the same position. A code not in the
// list, such as 0, gives nullptr, which SetMixed and IsMixed both check.
QAction* ResultListWindow::TableButton(int code) const {
    for (size_t i = 0; i < std::size(kListItems); ++i)
        if (kListItems[i].code == code) return tableButtons_[i];
    return nullptr;
}

void ResultListWindow::SetMixed(int code, bool mixed) {
    if (QAction* a = TableButton(code)) {
        // The property is the lasting record of which table is shown; the checked state is only
        // its look, and a press can flip it. The toggled handler restores the look from this
        // property.
        a->setProperty("mixed", mixed);
        const QSignalBlocker quiet(a);  // the look, not a request for the table
        a->setChecked(mixed);
    }
}

bool ResultListWindow::IsMixed(int code) const {
    QAction* a = TableButton(code);
    // Before the first SetMixed the property does not exist; its invalid QVariant reads as false,
    // so no button starts out as the one shown.
    return a && a->property("mixed").toBool();
}

}  // namespace merivo
