#include "tools/solve/console_host.h"

#include <cstdio>
#include <string_view>

#include "core/strings.h"

namespace merivo {

Answer ConsoleHost::Message(const std::string& text, const std::string& caption, Icon, Buttons buttons) {
    shown_.push_back({caption, text});
    if (echo_) {
        // CR LF line breaks as the terminal's LF. Line breaks and tabs lay
        // the message out; any other control character (of a name the text
        // quotes) is spelled out, so none reaches the terminal.
        std::string t;
        t.reserve(text.size());
        size_t piece = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\n' && text[i] != '\t') continue;
            const bool crlf = i < text.size() && text[i] == '\n' && i > piece && text[i - 1] == '\r';
            t += EscapeControls(std::string_view(text).substr(piece, i - piece - (crlf ? 1 : 0)));
            if (i < text.size()) t += text[i];
            piece = i + 1;
        }
        std::fprintf(stderr, "[%s] %s\n", EscapeControls(caption).c_str(), t.c_str());
    }
    return (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel) ? Answer::No : Answer::OK;
}

}  // namespace merivo
