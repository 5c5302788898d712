#pragma once
// File dialog filters written as the program's tables write them ("Text
// (*.txt)|*.txt|All (*.*)|*.*": description and pattern alternating) turned
// into the name filters of a QFileDialog. An all-files "*.*" becomes "*".
#include <string>

#include <QStringList>

namespace merivo {

QStringList QtNameFilters(const std::string& filter);

}  // namespace merivo
