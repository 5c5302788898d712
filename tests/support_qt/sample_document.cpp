/*
 * Builds a Definition from the sample document's text and binds it to the sample database file.
 * The order is read, bind, then set the problem type; a failure in either of the first two warns
 * and gives nullptr.
 */
#include "support_qt/sample_document.h"

#include <QtGlobal>

#include "core/host.h"
#include "model/pim_file.h"
#include "support/funddb_fixture.h"

namespace merivo::qtest {

std::string SampleDatabasePath() { return std::string(MERIVO_BIN_DIR) + "/localmaster.db"; }
std::string SampleDocumentPath() { return std::string(MERIVO_SOURCE_DIR) + "/data/exemple.PIM"; }

std::unique_ptr<Definition> SampleDefinition(int problem_type) {
    auto d = std::make_unique<Definition>(Definition::NoBind{});
    const std::string bytes = test::ReadFileBytes(SampleDocumentPath());
    d->document_name = SampleDocumentPath();
    if (bytes.empty() || ReadPIMText(*d, bytes) != Answer::Yes) {
        qWarning("cannot read %s", SampleDocumentPath().c_str());
        return nullptr;
    }
    d->LoadDatabase(SourceType::File, SampleDatabasePath());
    // The outcome of the bind is read from source_type: None means no database is bound.
    if (d->source_type == SourceType::None) {
        qWarning("cannot bind to %s", SampleDatabasePath().c_str());
        return nullptr;
    }
    d->document_name = SampleDocumentPath();
    d->parameters.problem_type = static_cast<ProblemType>(problem_type);
    return d;
}

}  // namespace merivo::qtest
