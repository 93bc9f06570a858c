// settings.conf text: read, written and read again must give the same text,
// and the label may never list a kind twice. Three texts merged: where one
// side changed nothing, the merge is the other side.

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

namespace {

// The text save() would write for a file's text.
std::string normalised(std::string_view text) {
    Settings settings;
    settings_file::read(text, settings);
    settings.ensureAllTypes();
    return settings_file::text(settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The input's three parts, split at the first two 0x1F bytes, as base, ours and theirs.
    std::string_view parts[3];
    std::string_view rest = text;
    for (int i = 0; i < 3; ++i) {
        const std::size_t cut = i < 2 ? rest.find('\x1f') : std::string_view::npos;
        parts[i] = rest.substr(0, cut);
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
    }
    const std::string base = normalised(parts[0]), ours = normalised(parts[1]), theirs = normalised(parts[2]);
    if (normalised(settings_file::merge(base, ours, base)) != ours) std::abort();
    if (normalised(settings_file::merge(base, base, theirs)) != theirs) std::abort();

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
