// links: merivo_model merivo_db merivo_core
// The document file reader on any bytes: it must refuse or read, never crash
// or hang, and what it reads must write out and read back to the same checksum.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "core/host.h"
#include "model/definition.h"
#include "model/pim_file.h"
#include "model/protect.h"

using namespace merivo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A sealed password in the input must not touch the user's own key.
    char tmpl[] = "/tmp/fuzz_pim.XXXXXX";
    if (char* dir = mkdtemp(tmpl)) SetKeyFilePath(std::string(dir) + "/key");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Definition d{Definition::NoBind{}};
    d.document_name = "fuzz.PIM";
    if (ReadPIMText(d, std::string_view(reinterpret_cast<const char*>(data), size)) != Answer::Yes) return 0;
    std::string again;
    try {
        again = FormatPIM(d);
    } catch (const std::exception&) {
        return 0;  // refused with a message when saving
    }
    Definition e{Definition::NoBind{}};
    if (ReadPIMText(e, again) != Answer::Yes) __builtin_trap();
    if (ChecksumText(Checksum(d)) != ChecksumText(Checksum(e))) __builtin_trap();
    // A sealed password differs on every write (a fresh nonce); all else is stable.
    if (ProtectConnectPassword(d.connect_string) == d.connect_string && FormatPIM(e) != again) __builtin_trap();
    return 0;
}
