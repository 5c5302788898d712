/*
 * Moves the program's single defaults record to and from a text settings store, and passes the
 * stored query timeout to the database engine. Loading starts from the built-in values and
 * overwrites a field when its stored text converts, so one bad key doesn't disturb the others. The
 * finished record replaces the shared one in a single assignment. Saving writes the same keys
 * back, with dates and fractional numbers passing through the regional settings in both
 * directions. The password inside an ODBC connection text is sealed on the way out and unsealed on
 * the way in, and a failure of either is shown to the user.
 */
#include "model/defaults.h"

#include <charconv>
#include <limits>
#include <optional>

#include "core/appdir.h"
#include "core/host.h"
#include "core/regional.h"
#include "db/engine.h"
#include "model/protect.h"
#include "model/source.h"

namespace merivo {
namespace {

constexpr const char* kSection = "Defaults";

// A whole number in decimal, blanks around it allowed, within lo ... hi.
template <class T>
std::optional<T> ParseWhole(const std::string& text, long long lo, long long hi) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    size_t e = text.find_last_not_of(" \t") + 1;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over: "+7" reads
    // as 7.
    if (*first == '+') ++first;
    long long v = 0;
    auto [p, ec] = std::from_chars(first, last, v);
    // Requiring the parse to end at the last non-blank character refuses "12a" as a whole instead
    // of reading it as 12. A number too large for long long fails through ec.
    if (ec != std::errc() || p != last) return std::nullopt;
    if (v < lo || v > hi) return std::nullopt;
    return static_cast<T>(v);
}

// The field is left alone when the key is absent or its text is refused, so callers must put the
// fallback value in it beforehand.
template <class T>
void ReadWhole(const SettingsStore& store, const char* key, T& field, const char* section = kSection,
               long long lo = std::numeric_limits<T>::min(), long long hi = std::numeric_limits<T>::max()) {
    if (auto text = store.Get(section, key))
        if (auto v = ParseWhole<T>(*text, lo, hi)) field = *v;
}

// The counts a document stores in 16 bits.
void ReadCount(const SettingsStore& store, const char* key, int& field) {
    // The field is an int, but the range is narrower: "40000" is refused, and a return count of 60
    // stays 60.
    ReadWhole(store, key, field, kSection, -32768, 32767);
}

void ReadNumber(const SettingsStore& store, const char* key, double& field) {
    if (auto text = store.Get(kSection, key))
        if (auto v = regional().ParseNumber(*text)) field = *v;
}

}  // namespace

DefaultsRecord BuiltInDefaults() {
    // The member initialisers of DefaultsRecord supply everything except the connection text,
    // which depends on the application folder.
    DefaultsRecord r;
    r.connect_string = AppDataFile("localmaster.db");
    return r;
}

DefaultsRecord& defaults() {
    // Built on the first call and shared from then on. The reference is writable, so an assignment
    // through it is seen by every later caller.
    static DefaultsRecord record = BuiltInDefaults();
    return record;
}

SourceType DefaultDatabaseType() {
    const SourceType t = defaults().source_type;
    return t == SourceType::Default ? SourceType::File : t;
}

void LoadDefaults(const SettingsStore& store) {
    DefaultsRecord r = BuiltInDefaults();
    int32_t source_type = SourceCode(r.source_type);
    ReadWhole(store, "default_tdb", source_type);
    r.source_type = SourceOfCode(source_type);
    if (auto text = store.Get(kSection, "default_connectstring")) {
        // The password of an ODBC text is kept sealed in the store.
        bool failed = false;
        std::string why;
        // The source type has to be read before this point, because it helps decide whether the
        // text is an ODBC one to unseal or is taken as it stands.
        r.connect_string = IsOdbcSource(r.source_type, *text) ? UnprotectConnectPassword(*text, &failed, &why) : *text;
        if (failed)
            host().Message(!why.empty()
                               ? why
                               : "La contrasenya de la base de dades per defecte està protegida per a un altre "
                                 "usuari i no es pot llegir; caldrà tornar-la a escriure",
                           kAppTitle, Icon::None, Buttons::OK);
    }
    int32_t problem_type = r.parameters.problem_type;
    ReadWhole(store, "default_tproblem", problem_type);
    r.parameters.problem_type = static_cast<ProblemType>(problem_type);
    if (auto text = store.Get(kSection, "default_ldata"))
        if (auto d = regional().ParseDate(*text)) r.parameters.last_date = *d;
    ReadCount(store, "default_nreturns", r.parameters.return_count);
    ReadNumber(store, "default_lag", r.parameters.lag);
    ReadNumber(store, "default_lambda", r.parameters.lambda);
    ReadNumber(store, "default_rvalue", r.parameters.fixed_value);
    ReadWhole(store, "default_suavitzat", r.parameters.smoothing);
    ReadCount(store, "default_npunts", r.parameters.point_count);
    ReadNumber(store, "default_tint", r.parameters.rate);
    // An id the analysis does not know is kept: the solve says so.
    if (auto text = store.Get(kSection, "default_estimator"); text && !text->empty()) r.parameters.estimator = *text;
    // Until here the work was done on a local copy, so code calling defaults() meanwhile, such as
    // from a message, still gets the former record.
    defaults() = r;
    LoadEngineSettings(store);
}

void LoadEngineSettings(const SettingsStore& store) {
    int32_t seconds = static_cast<int32_t>(db::kDefaultQueryTimeout.count());
    ReadWhole(store, "QueryTimeout", seconds, "Settings");
    // Zero and negative numbers parse as valid integers, so they need this separate test to fall
    // back to the built-in timeout.
    if (seconds < 1) seconds = static_cast<int32_t>(db::kDefaultQueryTimeout.count());
    db::SetQueryTimeout(std::chrono::seconds(seconds));
}

void SaveDefaults(SettingsStore& store) {
    const DefaultsRecord& r = defaults();
    const Regional& rg = regional();
    store.Set(kSection, "default_tdb", std::to_string(SourceCode(r.source_type)));
    // Sealing works on a copy, so the record in memory keeps the connection text it needs to open
    // the database.
    std::string connect = r.connect_string;
    if (IsOdbcSource(r.source_type, connect)) {
        try {
            connect = ProtectConnectPassword(connect);
        } catch (const ProtectError& e) {
            // Never in clear: without a key the password is left out.
            connect = WithoutConnectPassword(connect);
            host().Message(std::string(e.what()) + "; la contrasenya no s'ha desat", kAppTitle, Icon::None,
                           Buttons::OK);
        }
    }
    store.Set(kSection, "default_connectstring", connect);
    store.Set(kSection, "default_tproblem", std::to_string(r.parameters.problem_type));
    store.Set(kSection, "default_ldata", rg.FormatDate(r.parameters.last_date));
    store.Set(kSection, "default_nreturns", std::to_string(r.parameters.return_count));
    store.Set(kSection, "default_lag", rg.FormatGeneral(r.parameters.lag));
    store.Set(kSection, "default_lambda", rg.FormatGeneral(r.parameters.lambda));
    store.Set(kSection, "default_rvalue", rg.FormatGeneral(r.parameters.fixed_value));
    store.Set(kSection, "default_suavitzat", std::to_string(r.parameters.smoothing));
    store.Set(kSection, "default_npunts", std::to_string(r.parameters.point_count));
    store.Set(kSection, "default_tint", rg.FormatGeneral(r.parameters.rate));
    store.Set(kSection, "default_estimator", r.parameters.estimator);
}

}  // namespace merivo
