#pragma once
// The sample document data/exemple.PIM bound to the bundled sample database
// of the build (build/bin/localmaster.db), for window tests that need a real
// solve without a document window.
#include <memory>
#include <string>

#include "model/definition.h"

namespace merivo::qtest {

std::string SampleDatabasePath();
std::string SampleDocumentPath();

// The sample definition with the problem type set; nullptr (and a warning)
// when the files cannot be read.
std::unique_ptr<Definition> SampleDefinition(int problem_type);

}  // namespace merivo::qtest
