#pragma once
// The regional conventions of a Qt locale: its decimal separator and the
// order, separator and year digits of its short date form.
#include <QLocale>

#include "core/regional.h"

namespace merivo {

Regional RegionalFromLocale(const QLocale& locale);

}  // namespace merivo
