// Pages 1, 3 and 4 until their own files exist: present and empty.
#include "document/pages.h"

namespace merivo {

DocumentPage* CreatePrincipalPage(classMyData1& def, QWidget* parent) { return new DocumentPage(def, parent); }
DocumentPage* CreateR1Page(classMyData1& def, QWidget* parent) { return new DocumentPage(def, parent); }
DocumentPage* CreateR2Page(classMyData1& def, QWidget* parent) { return new DocumentPage(def, parent); }

}  // namespace merivo
