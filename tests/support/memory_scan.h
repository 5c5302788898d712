#pragma once
// Looking for a password in this process's own memory (/proc/self/maps and
// /proc/self/mem), as a core file or a debugger would see it. The password is
// made at run time and held only masked, so the test keeps no clear copy of
// its own that the scan would find.
#include <cstddef>
#include <string>
#include <vector>

#include "core/secrets.h"

namespace merivo::test {

class MaskedPassword {
public:
    // Letters and digits, starting with letters no hex text holds, so a
    // sealed text can never spell it by chance.
    explicit MaskedPassword(size_t length = 24);
    size_t size() const { return masked_.size(); }
    // The clear password, in wiped memory, for the code under test.
    SecretText Clear() const;
    // One character, for typing it key by key.
    char CharAt(size_t i) const;
    // Whether bytes at p spell it, one byte a character (UTF-8) or two (UTF-16).
    bool At(const unsigned char* p, bool utf16) const;
    unsigned char First() const;

private:
    std::vector<unsigned char> masked_;
};

// Where the password lies in readable memory: one line per copy, naming the
// region ("7f..-7f.. rw-p [heap]"), the offset and the bytes around it (the
// password itself shown as "*"). Empty when there is none.
std::vector<std::string> FindInOwnMemory(const MaskedPassword& password, bool utf16 = false);

// Those of the copies that are the program's own. The ODBC driver manager and
// the driver keep copies of the connection text they were given (its "PWD="
// item) in memory they free unwiped; they are given it without the "ODBC;"
// that each text the program keeps starts with. A copy that follows "PWD=" in
// a text (back to its NUL) without "ODBC;" is theirs; any other copy is ours.
std::vector<std::string> FindOursInOwnMemory(const MaskedPassword& password, bool utf16 = false);

}  // namespace merivo::test
