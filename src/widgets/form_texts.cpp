#include "widgets/form_texts.h"

#include <cmath>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

#include "core/strings.h"

namespace merivo {

namespace {

constexpr int kFaceNameId = 20;
constexpr int kPointSizeId = 21;

std::optional<QString> TextOf(const QString& idText, bool lenient) {
    std::optional<int> id;
    if (lenient) {
        int n = LeadingNumber(idText);
        if (n > 0) id = n;
    } else {
        id = StrictId(idText);
    }
    if (!id) return std::nullopt;
    return TableText(*id);
}

void SetCaption(QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
    } else if (w->metaObject()->indexOfProperty("caption") >= 0) {
        w->setProperty("caption", text);
    }
}

// Qt's own helper widgets (viewports, inner line edits, scroll bars) carry no
// ids; they are walked through but get nothing.
bool IsInternal(const QWidget* w) { return w->objectName().startsWith(QLatin1String("qt_")); }

void LoadMenu(const QList<QAction*>& actions) {
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        if (auto t = TextOf(a->text(), false)) {
            if (QMenu* m = a->menu())
                m->setTitle(*t);
            else
                a->setText(*t);
        }
        if (QMenu* m = a->menu()) LoadMenu(m->actions());
    }
}

void LoadControl(QWidget* w, const QFont& font) {
    const QString tag = w->property("tag").toString();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setFont(font);
        if (auto t = TextOf(tag, false)) label->setText(*t);
        if (auto t = TextOf(label->toolTip(), false)) label->setToolTip(*t);
        return;
    }
    if (auto* menuBar = qobject_cast<QMenuBar*>(w)) {
        LoadMenu(menuBar->actions());
        return;
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        // The tab strip keeps its own font.
        QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (auto t = TextOf(bar->tabData(i).toString(), false)) bar->setTabText(i, *t);
            if (auto t = TextOf(bar->tabToolTip(i), false)) bar->setTabToolTip(i, *t);
        }
        return;
    }
    if (qobject_cast<QTabBar*>(w)) return;
    if (auto* bar = qobject_cast<QToolBar*>(w)) {
        bar->setFont(font);
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            if (auto t = TextOf(a->toolTip(), false)) a->setToolTip(*t);
        }
        return;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->property("columnTags").isValid()) {
        view->setFont(font);
        const QStringList tags = view->property("columnTags").toStringList();
        if (QAbstractItemModel* model = view->model()) {
            for (int c = 0; c < tags.size() && c < model->columnCount(); ++c) {
                if (auto t = TextOf(tags[c], false)) model->setHeaderData(c, Qt::Horizontal, *t);
            }
        }
        return;
    }
    w->setFont(font);
    if (auto t = TextOf(tag, true)) SetCaption(w, *t);
    if (auto t = TextOf(w->toolTip(), true)) w->setToolTip(*t);
}

void Walk(QWidget* parent, const QFont& font) {
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Dialogs and document windows inside this window load their own texts.
        if (!w || w->isWindow() || qobject_cast<QMdiSubWindow*>(w)) continue;
        if (!IsInternal(w)) LoadControl(w, font);
        Walk(w, font);
    }
}

}  // namespace

std::optional<int> StrictId(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double r = std::nearbyint(v);  // halves to the even neighbour
    if (r < -32768 || r > 32767) return std::nullopt;
    return static_cast<int>(r);
}

int LeadingNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        n = n * 10 + (text[i].unicode() - u'0');
        if (n > 1000000) return 0;  // far outside any id
    }
    return static_cast<int>(negative ? -n : n);
}

std::optional<QString> TableText(int id) {
    auto s = ResString(id);
    if (!s) return std::nullopt;
    return QString::fromStdString(*s);
}

QString IdText(int id) { return QString::number(id); }

void LoadFormTexts(QWidget* form) {
    if (!form) return;
    if (auto t = TextOf(form->property("tag").toString(), false)) form->setWindowTitle(*t);

    // The table defines neither id, so windows keep their designed font.
    QFont font = form->font();
    bool fontChanged = false;
    if (auto face = TableText(kFaceNameId)) {
        font.setFamily(*face);
        fontChanged = true;
    }
    if (auto size = TableText(kPointSizeId)) {
        if (auto n = StrictId(*size); n && *n > 0) {
            font.setPointSize(*n);
            fontChanged = true;
        }
    }
    if (fontChanged) form->setFont(font);

    // Every attribute counts as set, so a control takes the window's font
    // even inside a container whose font differs (the tab strip's pages).
    QFont windowFont = form->font();
    windowFont.setResolveMask(QFont::AllPropertiesResolved);
    Walk(form, windowFont);
}

}  // namespace merivo
