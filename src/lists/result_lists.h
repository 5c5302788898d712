#pragma once
// The result lists of one analysis object: its result list window (none until
// a table is first asked for) and the list kind shown (0 = none). The analysis
// object's hooks refill the window after each solve and close it when the
// object is released. UpdateMenu sets the Tools menu's list items (found by
// object name on the main window) and the window's table buttons.
#include <cstdint>

#include <QList>
#include <QPointer>

#include "core/string_ids.h"
#include "lists/result_list_window.h"

namespace merivo {

class Analysis;

// The eight lists in menu and toolbar order.
struct ListItem {
    int code;  // list kind (TableCode)
    const char* menu;  // Tools menu item
    const char* button;  // key of the table button of the list window
    int buttonTip;  // the button's tooltip id
};
inline constexpr ListItem kListItems[8] = {
    {kFrontier, "mnuToolsCorba", "FronteraEficient", sid::kListFrontierTitle},
    {kSmoothingWeights, "mnuToolsPessos", "PessosSuavitzat", sid::kListSmoothingWeightsTitle},
    {kReturns, "mnuToolsE", "Rendiments", sid::kListReturnsTitle},
    {kCovCorr, "mnuToolsCV", "MatriuCovars", sid::kListCovCorrTitle},
    {kLogReturns, "mnuToolsLogReturns", "LogReturns", sid::kListLogReturnsTitle},
    {kPrices, "mnuToolsPreus", "Preus", sid::kListPricesTitle},
    {kSolution, "mnuToolsW", "PessosSolucio", sid::kListSolutionTitle},
    {kInterpolations, "mnuToolsItpl", "Interpolacions", sid::kListInterpolationsTitle},
};
// The list kind of a Tools menu item's object name, or 0.
int ListCodeOfMenu(const QString& menuName);

class ResultLists {
public:
    // The lists of s, created (with s's hooks installed) on first use.
    static ResultLists& Of(Analysis& s);
    // The lists of s, or nullptr while none were asked for.
    static ResultLists* Find(const Analysis& s);

    // ShowFrontier, ShowSmoothingWeights, ShowReturns ... by list kind: fill
    // the window with the table (opening it if needed) and display it, unless
    // the table ended at a missing item.
    void ShowTable(int code);
    // Refill the table shown, if the window is visible; else list kind 0.
    void Show();
    // Make the window visible, then UpdateMenu.
    void Display();
    // Show the window (restored if minimized) and bring it forward.
    void Splash();

    ResultListWindow* window() const { return window_; }
    int listKind() const { return listKind_; }

    // The Tools menu's eight list items and the list window's table buttons
    // for s: the check mark and mixed look on the table shown, the items
    // enabled once s has run a solve (the frontier list only for type 4).
    static void UpdateMenu(Analysis& s);
    // The Tools menu's list items UpdateMenu sets, in kListItems order.
    static void SetMenuItems(const QList<QAction*>& items);

    ~ResultLists();

private:
    explicit ResultLists(Analysis& s) : s_(s) {}
    void OpenListWindow();

    Analysis& s_;
    QPointer<ResultListWindow> window_;
    int listKind_ = 0;
};

}  // namespace merivo
