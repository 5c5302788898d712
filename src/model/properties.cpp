#include "model/properties.h"

#include <sys/stat.h>

#include <ctime>

#include "core/regional.h"
#include "core/strings.h"
#include "model/classMyData1.h"
#include "model/pimfile.h"

namespace merivo {
namespace {

// Day 0 is 1899-12-30; the Unix epoch is day 25569.
Date LocalDay(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return Date::FromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace

Date Today() { return LocalDay(std::time(nullptr)); }

FileProperties GetFileProperties(const classMyData1& d, Date today) {
    FileProperties p;
    const Regional& reg = regional();
    p.title = LoadResString(sid::kPropertiesTitle) + " " + FileBaseName(d.nomdoc);
    p.nom = FileBaseName(d.nomdoc) + " ";
    p.format = std::string(kPimHeader) + " ";
    p.tamany = "0 ";
    p.cdata = reg.FormatDate(today) + " ";
    // Only a regular file has a size and date worth showing; anything else
    // keeps the placeholders.
    struct stat st {};
    if (!d.nomdoc.empty() && ::stat(d.nomdoc.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        p.tamany = std::to_string(static_cast<long long>(st.st_size)) + " ";
        p.cdata = reg.FormatDate(LocalDay(st.st_mtime)) + " ";
    }
    p.ubicacio = d.nomdoc + " ";
    p.crc = ChecksumText(Checksum(d)) + " ";
    return p;
}

FileProperties GetFileProperties(const classMyData1& d) { return GetFileProperties(d, Today()); }

}  // namespace merivo
