// The document's save and load commands, over the file's reader and writer.
#include "model/pimfile.h"

#include <string>

#include "core/files.h"
#include "core/host.h"
#include "core/strings.h"
#include "model/classMyData1.h"

namespace merivo {

int classMyData1::SaveFile(const std::string& filename) {
    const std::string old = nomdoc;
    if (!filename.empty()) {
        nomdoc = filename;
    } else if (!HasFolderSeparator(nomdoc)) {
        auto chosen = host().AskSaveFileName(LoadResString(sid::kSaveAs), LoadResString(sid::kPimFileFilter),
                                             FileBaseName(nomdoc));
        if (!chosen) return kCancel;
        if (chosen->empty()) return kNo;
        nomdoc = *chosen;
    }
    if (WritePIM(*this, nomdoc) == kYes) return kYes;
    nomdoc = old;
    return kCancel;
}

int classMyData1::LoadFile(const std::string& filename) {
    nomdoc = filename;
    return ReadPIM(*this, nomdoc) == kYes ? kYes : kNo;
}

}  // namespace merivo
