// Commands of the main window that other windows bring. Each moves to a file
// of its own (frmMain_db.cpp, frmMain_tools.cpp) with its window; until then
// the item does nothing.
#include "shell/frmMain.h"

namespace merivo {

void frmMain::mnuEditUndo_Click() {}           // undo message
void frmMain::mnuEditCut_Click() {}            // cut the report
void frmMain::mnuEditCopy_Click() {}           // copy the report or the chart
void frmMain::mnuEditPaste_Click() {}          // paste into the report
void frmMain::mnuEditPasteSpecial_Click() {}   // paste special message
void frmMain::mnuTools_Click() {}              // UpdateMenu as the Tools menu opens
void frmMain::mnuToolsSuavitzat_Click() {}     // smoothing investigation
void frmMain::mnuToolsCorba_Click() {}         // result list: frontier
void frmMain::mnuToolsPessos_Click() {}        // result list: smoothing weights
void frmMain::mnuToolsE_Click() {}             // result list: expected returns
void frmMain::mnuToolsCV_Click() {}            // result list: volatilities and correlations
void frmMain::mnuToolsLogReturns_Click() {}    // result list: log-returns
void frmMain::mnuToolsPreus_Click() {}         // result list: prices
void frmMain::mnuToolsW_Click() {}             // result list: solution
void frmMain::mnuToolsItpl_Click() {}          // result list: interpolations
void frmMain::mnuFileSend_Click() {}           // mail to support
void frmMain::mnuHelpContents_Click() {}       // help contents
void frmMain::mnuHelpSearchForHelpOn_Click() {}  // help search
void frmMain::mnuHelpAbout_Click() {}          // about box

}  // namespace merivo
