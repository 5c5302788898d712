#pragma once
// The application-wide defaults record and its settings-store form.
#include <cstdint>
#include <string>

#include "core/date.h"
#include "core/records.h"
#include "core/settings.h"
#include "model/source_type.h"
#include "optimiser/problem_types.h"

namespace merivo {

// The parameters a new definition starts with, and its database.
struct DefaultsRecord {
    AnalysisParameters parameters{.problem_type = kProblemFixedRisk,
                                  .last_date = Date::FromYmd(2000, 1, 1),
                                  .return_count = 60,
                                  .lag = 10,
                                  .lambda = 20,
                                  .fixed_value = 5,
                                  .point_count = 100,
                                  .rate = 3,
                                  .smoothing = 0};
    SourceType source_type = SourceType::File;
    std::string connect_string;  // built-in: the bundled localmaster.db
    bool operator==(const DefaultsRecord&) const = default;
};

// The built-in values (the connection text points at the application folder).
DefaultsRecord BuiltInDefaults();

// The one record of the program.
DefaultsRecord& defaults();

// The type of the default database as LoadDatabase and CheckDatabase open it: the
// record's source_type, except that a stored Default (which would name itself) reads
// as the built-in File.
SourceType DefaultDatabaseType();

// Section "Defaults", one text value per field. A key that is absent, or whose
// text does not convert to its field's type, gives the built-in value.
// LoadDefaults also reads the engine's settings (LoadEngineSettings).
void LoadDefaults(const SettingsStore& store);
void SaveDefaults(SettingsStore& store);

// The engine's settings, section "Settings": "QueryTimeout", the seconds one
// query may take (a whole number from 1; otherwise the built-in 300).
void LoadEngineSettings(const SettingsStore& store);

}  // namespace merivo
