/*
 * Gathers the texts of the file properties window from the file on disk (size and date) and the
 * definition in memory (format and checksum). The one-argument GetFileProperties passes the
 * clock's date to the other, which fills in placeholders first and replaces them once stat finds a
 * regular file.
 */
#include "model/properties.h"

#include <sys/stat.h>

#include <ctime>

#include "core/regional.h"
#include "core/strings.h"
#include "model/definition.h"
#include "model/pim_file.h"

namespace merivo {
namespace {

// Day 0 is 1899-12-30; the Unix epoch is day 25569.
Date LocalDay(std::time_t t) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become January 2024.
    localtime_r(&t, &tm);
    return Date::FromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace

Date Today() { return LocalDay(std::time(nullptr)); }

FileProperties GetFileProperties(const Definition& d, Date today) {
    FileProperties p;
    const Regional& reg = regional();
    p.title = LoadResString(sid::kPropertiesTitle) + " " + FileBaseName(d.document_name);
    p.name = FileBaseName(d.document_name) + " ";
    p.format = std::string(PimHeaderFor(d.parameters)) + " ";
    p.size_text = "0 ";
    p.modified = reg.FormatDate(today) + " ";
    // Only a regular file has a size and date worth showing; anything else
    // keeps the placeholders.
    struct stat st {};
    // stat follows symbolic links, so a link shows its target's size and date.
    if (!d.document_name.empty() && ::stat(d.document_name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        p.size_text = std::to_string(static_cast<long long>(st.st_size)) + " ";
        p.modified = reg.FormatDate(LocalDay(st.st_mtime)) + " ";
    }
    p.location = d.document_name + " ";
    p.crc = ChecksumText(Checksum(d)) + " ";
    return p;
}

FileProperties GetFileProperties(const Definition& d) { return GetFileProperties(d, Today()); }

}  // namespace merivo
