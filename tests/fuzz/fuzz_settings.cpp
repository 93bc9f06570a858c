// settings.conf text: read, written and read again must give the same text,
// and the label may never list a kind twice.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/Settings.h"
#include "settings/SettingsFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A directory that does not exist: the constructors read no real settings and nothing is ever saved.
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/meridot-fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Settings first;
    settings_file::read(text, first);
    first.ensureAllTypes();
    if (first.items.size() != menuBarItemKinds.size()) std::abort();
    const std::string written = settings_file::text(first);

    Settings second;
    settings_file::read(written, second);
    second.ensureAllTypes();
    if (settings_file::text(second) != written) std::abort();
    return 0;
}
