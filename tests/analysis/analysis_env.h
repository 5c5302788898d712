#pragma once
// Shared set-up of the analysis tests: a recording host, fixed regional
// conventions and definitions bound to real SQLite fund databases.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analysis/classMyData2.h"
#include "core/regional.h"
#include "support/funddb_fixture.h"
#include "model/classMyData1.h"
#include "support/recording_host.h"

namespace merivo::test {

inline Date Ymd(int y, int m, int d) { return Date::FromYmd(y, m, d); }
inline Date Iso(const char* s) { return *Date::ParseIso(s); }

// A definition bound to a source (or to the database file at path), with the manager gestora
// selected (its funds listed by name) and only the fund keys in ids ticked.
inline std::unique_ptr<classMyData1> BoundDefinition(SourceType tdb, const std::string& connect, int32_t gestora,
                                                     const std::set<int32_t>& ids) {
    auto d = std::make_unique<classMyData1>(classMyData1::NoBind{});
    d->FillClass(tdb, connect);
    d->select_gestora(d->gest_index(gestora));
    d->select_fons_by_id(std::vector<int32_t>(ids.begin(), ids.end()));
    d->tproblem = kProblemMinRisk;
    d->suavitzat = 1;
    d->lambda = 0;
    d->lag = 1;
    d->npunts = 10;
    d->rvalue = 0;
    d->tint = 0;
    return d;
}
inline std::unique_ptr<classMyData1> BoundDefinition(const std::string& path, int32_t gestora,
                                                     const std::set<int32_t>& ids) {
    return BoundDefinition(SourceType::File, path, gestora, ids);
}

// Picks the manager named nom, as page 1's manager list does.
inline void PickManager(classMyData1& d, const std::string& nom) {
    for (int16_t i = 1; i <= d.ngest(); ++i)
        if (d.gest(i).nom == nom) {
            d.select_gestora(i);
            return;
        }
    ADD_FAILURE() << "no manager named " << nom;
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

    static std::vector<std::string> Errors(const classMyData2& s) {
        std::vector<std::string> out;
        for (int i = 1; i <= s.nerrors; ++i) out.push_back(s.get_errors(i));
        return out;
    }

    RecordingHost host_;

private:
    Regional savedRegional_;
};

}  // namespace merivo::test
