#pragma once
// Answers by name in a failed expectation (gtest would print their bytes).
#include <ostream>

#include "core/answer.h"

namespace merivo {

inline void PrintTo(Answer a, std::ostream* os) {
    switch (a) {
        case Answer::OK: *os << "Answer::OK"; return;
        case Answer::Yes: *os << "Answer::Yes"; return;
        case Answer::No: *os << "Answer::No"; return;
        case Answer::Cancel: *os << "Answer::Cancel"; return;
    }
    *os << "Answer(" << static_cast<int>(a) << ")";
}

}  // namespace merivo
