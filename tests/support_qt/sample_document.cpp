#include "support_qt/sample_document.h"

#include <QtGlobal>

#include "core/host.h"
#include "model/pimfile.h"
#include "support/funddb_fixture.h"

namespace merivo::qtest {

std::string SampleDatabasePath() { return std::string(MERIVO_BIN_DIR) + "/localmaster.db"; }
std::string SampleDocumentPath() { return std::string(MERIVO_SOURCE_DIR) + "/data/exemple.PIM"; }

std::unique_ptr<classMyData1> SampleDefinition(int tproblem) {
    auto d = std::make_unique<classMyData1>(classMyData1::NoBind{});
    const std::string bytes = test::ReadFileBytes(SampleDocumentPath());
    d->nomdoc = SampleDocumentPath();
    if (bytes.empty() || ReadPIMText(*d, bytes) != Answer::Yes) {
        qWarning("cannot read %s", SampleDocumentPath().c_str());
        return nullptr;
    }
    d->LoadDB(SourceType::File, SampleDatabasePath());
    if (d->tdb == SourceType::None) {
        qWarning("cannot bind to %s", SampleDatabasePath().c_str());
        return nullptr;
    }
    d->nomdoc = SampleDocumentPath();
    d->tproblem = static_cast<ProblemType>(tproblem);
    return d;
}

}  // namespace merivo::qtest
