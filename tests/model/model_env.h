#pragma once
// Shared set-up of the model tests: a recording host and a defaults record
// pointing at a test database, both restored afterwards.
#include <gtest/gtest.h>

#include "support/funddb_fixture.h"
#include "model/defaults.h"
#include "support/recording_host.h"

namespace merivo::test {

class ModelTest : public ::testing::Test {
protected:
    ModelTest() : saved_(defaults()) {}
    ~ModelTest() override { defaults() = saved_; }

    // The defaults of a first run, with the default database at path.
    void DefaultDatabase(const std::string& path, SourceType source_type = SourceType::File) {
        defaults() = DefaultsRecord{};
        defaults().source_type = source_type;
        defaults().connect_string = path;
    }

    RecordingHost host_;

private:
    DefaultsRecord saved_;
};

}  // namespace merivo::test
