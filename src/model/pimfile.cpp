// The document's save and load commands, over the file's reader and writer.
#include "model/pimfile.h"

#include <string>

#include "core/files.h"
#include "core/host.h"
#include "core/strings.h"
#include "model/classMyData1.h"

namespace merivo {

// The new name goes into nomdoc before the write, and old puts it back if the write fails. A
// nomdoc with no folder separator is asked for in the dialog.
Answer classMyData1::SaveFile(const std::string& filename) {
    const std::string old = nomdoc;
    if (!filename.empty()) {
        nomdoc = filename;
    } else if (!HasFolderSeparator(nomdoc)) {
        auto chosen = host().AskSaveFileName(LoadResString(sid::kSaveAs), LoadResString(sid::kPimFileFilter),
                                             FileBaseName(nomdoc));
        // No value from the dialog answers Cancel, an empty name answers No; nomdoc is unchanged
        // in both cases.
        if (!chosen) return Answer::Cancel;
        if (chosen->empty()) return Answer::No;
        nomdoc = *chosen;
    }
    if (WritePIM(*this, nomdoc) == Answer::Yes) return Answer::Yes;
    nomdoc = old;
    return Answer::Cancel;
}

Answer classMyData1::LoadFile(const std::string& filename) {
    // nomdoc stays set whatever ReadPIM answers.
    nomdoc = filename;
    return ReadPIM(*this, nomdoc) == Answer::Yes ? Answer::Yes : Answer::No;
}

}  // namespace merivo
