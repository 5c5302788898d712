#include "tools/solve/console_host.h"

#include <cstdio>

namespace merivo {

int ConsoleHost::Message(const std::string& text, const std::string& caption, Icon, Buttons buttons) {
    shown_.push_back({caption, text});
    if (echo_) {
        std::string t = text;
        for (size_t p; (p = t.find("\r\n")) != std::string::npos;) t.replace(p, 2, "\n");
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), t.c_str());
    }
    return (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel) ? kNo : kOK;
}

}  // namespace merivo
