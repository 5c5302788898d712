/*
 * Replays a FundData through db::JetCopy, table by table, and lets Finish turn the result into a
 * Database. AddRow and AddIndex name no table, so each set of calls belongs to the AddTable before
 * it and must stay in that order.
 */
#include "jet_fixture.h"

#include "db/jet_import.h"

namespace merivo::test {

std::unique_ptr<db::Database> JetImportedFundDb(const db::FundData& data, const std::string& connect,
                                                const JetRenames& renamed) {
    using db::JetCell;
    // A key without a rename falls back to the part after its dot, so "divisa.iddivisa" gives
    // "iddivisa". "fons" has no dot: npos + 1 wraps to 0 and the whole key stays.
    const auto name = [&renamed](const std::string& key) {
        const auto it = renamed.find(key);
        return it == renamed.end() ? key.substr(key.find('.') + 1) : it->second;
    };
    db::JetCopy copy;
    const auto id = [](int32_t v) { return JetCell(static_cast<int64_t>(v)); };
    const auto day = [](Date d) { return JetCell(static_cast<double>(d.day)); };

    copy.AddTable(name("gestora"), {{"idgestora", db::kJetLongInt}, {"nom", db::kJetText}});
    for (const auto& g : data.managers) copy.AddRow({id(g.id), g.name});
    copy.AddIndex({"idgestora"});

    copy.AddTable(name("fons"), {{"idfons", db::kJetLongInt}, {"nom", db::kJetText}, {"divisa", db::kJetText}});
    for (const auto& f : data.funds) copy.AddRow({id(f.id), f.name, f.currency});
    copy.AddIndex({"idfons"});

    copy.AddTable(name("gestora_fons"), {{"gestora", db::kJetLongInt}, {"fons", db::kJetLongInt}});
    // One row per pair, so a fund without managers adds none.
    for (const auto& f : data.funds)
        for (int32_t g : f.managers) copy.AddRow({id(g), id(f.id)});
    copy.AddIndex({"gestora", "fons"});
    copy.AddIndex({"fons"});

    copy.AddTable(name("divisa"), {{name("divisa.iddivisa"), db::kJetText}});
    for (const auto& c : data.currencies) copy.AddRow({c.id});
    // Has to use the same lookup as the column above, or a renamed column would leave the index
    // naming one the table lacks.
    copy.AddIndex({name("divisa.iddivisa")});

    copy.AddTable(
        name("historic_fons"),
        {{"fons", db::kJetLongInt}, {name("historic_fons.data"), db::kJetDateTime}, {"valor", db::kJetDouble}});
    for (const auto& f : data.funds)
        for (const auto& q : f.prices) copy.AddRow({id(f.id), day(q.date), q.value});
    copy.AddIndex({"fons", name("historic_fons.data")});

    // Only the table name is looked up here, so a rename keyed "historic_divises.data" changes
    // nothing.
    copy.AddTable(name("historic_divises"),
                  {{"divisa", db::kJetText}, {"data", db::kJetDateTime}, {"valor", db::kJetDouble}});
    for (const auto& c : data.currencies)
        for (const auto& q : c.rates) copy.AddRow({c.id, day(q.date), q.value});
    copy.AddIndex({"divisa", "data"});

    return copy.Finish(connect);
}

}  // namespace merivo::test
