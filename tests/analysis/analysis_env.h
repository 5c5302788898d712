#pragma once
// Shared set-up of the analysis tests: a recording host, fixed regional
// conventions and definitions bound to real SQLite fund databases.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "core/regional.h"
#include "support/funddb_fixture.h"
#include "model/definition.h"
#include "support/recording_host.h"

namespace merivo::test {

inline Date Ymd(int y, int m, int d) { return Date::FromYmd(y, m, d); }
inline Date Iso(const char* s) { return *Date::ParseIso(s); }

// A definition bound to a source (or to the database file at path), with the manager gestora
// selected (its funds listed by name) and only the fund keys in ids ticked.
inline std::unique_ptr<Definition> BoundDefinition(SourceType source_type, const std::string& connect, int32_t manager,
                                                   const std::set<int32_t>& ids) {
    auto d = std::make_unique<Definition>(Definition::NoBind{});
    d->BindDatabase(source_type, connect);
    d->select_manager(d->manager_index(manager));
    d->select_funds_by_id(std::vector<int32_t>(ids.begin(), ids.end()));
    d->parameters.problem_type = kProblemMinRisk;
    d->parameters.smoothing = 1;
    d->parameters.lambda = 0;
    d->parameters.lag = 1;
    d->parameters.point_count = 10;
    d->parameters.fixed_value = 0;
    d->parameters.rate = 0;
    return d;
}
inline std::unique_ptr<Definition> BoundDefinition(const std::string& path, int32_t manager,
                                                   const std::set<int32_t>& ids) {
    return BoundDefinition(SourceType::File, path, manager, ids);
}

// Picks the manager named nom, as page 1's manager list does.
inline void PickManager(Definition& d, const std::string& name) {
    for (int16_t i = 1; i <= d.manager_count(); ++i)
        if (d.manager(i).name == name) {
            d.select_manager(i);
            return;
        }
    ADD_FAILURE() << "no manager named " << name;
}

class AnalysisTest : public ::testing::Test {
protected:
    AnalysisTest() : savedRegional_(regional()) {
        Regional r;
        r.decimal = ".";
        r.dateOrder = DateOrder::DMY;
        r.dateSep = "/";
        SetRegional(r);
    }
    ~AnalysisTest() override { SetRegional(savedRegional_); }

    static std::vector<std::string> Errors(const Analysis& s) {
        std::vector<std::string> out;
        for (size_t i = 0; i < ErrorLines(s.problem); ++i) out.push_back(s.problem.get_error(i));
        return out;
    }

    RecordingHost host_;

private:
    Regional savedRegional_;
};

}  // namespace merivo::test
