/*
 * Stands in for a user at the message boxes of a run: each box is recorded, echoed to standard
 * error if echo is on, and answered at once, so the caller never waits.
 */
#include "tools/solve/console_host.h"

#include <cstdio>

namespace merivo {

int ConsoleHost::Message(const std::string& text, const std::string& caption, Icon, Buttons buttons) {
    shown_.push_back({caption, text});
    if (echo_) {
        // CR LF line breaks as the terminal's LF.
        std::string t;
        t.reserve(text.size());
        // Drops a CR only when an LF follows; a lone CR is kept.
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) t += text[i];
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), t.c_str());
    }
    return (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel) ? kNo : kOK;
}

}  // namespace merivo
