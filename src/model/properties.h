#pragma once
// The values of the file properties window: facts about a document's file on
// disk and the checksum of its definition in memory.
#include <string>

#include "core/date.h"

namespace merivo {

class Definition;

struct FileProperties {
    std::string title;  // window title
    // The six values, each followed by one blank.
    std::string name, location, size_text, format, modified, crc;
};

// The values for d. today is the date shown when the file cannot be read (a
// document never saved).
FileProperties GetFileProperties(const Definition& d, Date today);
FileProperties GetFileProperties(const Definition& d);  // today from the clock

// Today's date in the local time zone.
Date Today();

}  // namespace merivo
