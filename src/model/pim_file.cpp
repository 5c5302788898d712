// The document's save and load commands, over the file's reader and writer.
#include "model/pim_file.h"

#include <string>

#include "core/files.h"
#include "core/host.h"
#include "core/strings.h"
#include "model/definition.h"

namespace merivo {

Answer Definition::SaveFile(const std::string& filename) {
    // Kept because the new name is set before the write and must be put back if the write fails.
    const std::string old = document_name;
    if (!filename.empty()) {
        document_name = filename;
    } else if (!HasFolderSeparator(document_name)) {
        // Asked when the name has no folder yet. A dismissed dialog answers Cancel and an empty
        // name No, both before document_name changes.
        auto chosen = host().AskSaveFileName(LoadResString(sid::kSaveAs), LoadResString(sid::kPimFileFilter),
                                             FileBaseName(document_name));
        if (!chosen) return Answer::Cancel;
        if (chosen->empty()) return Answer::No;
        document_name = *chosen;
    }
    if (WritePIM(*this, document_name) == Answer::Yes) return Answer::Yes;
    document_name = old;
    return Answer::Cancel;
}

Answer Definition::LoadFile(const std::string& filename) {
    document_name = filename;
    // ReadPIM's Cancel is folded into No, so callers see just success or failure.
    return ReadPIM(*this, document_name) == Answer::Yes ? Answer::Yes : Answer::No;
}

}  // namespace merivo
