#pragma once
// The regional conventions of a Qt locale: its decimal and group separators
// and the order and separator of its short date form.
#include <QLocale>

#include "core/regional.h"

namespace merivo {

Regional RegionalFromLocale(const QLocale& locale);

}  // namespace merivo
