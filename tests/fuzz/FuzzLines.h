#pragma once
// What the fuzz targets share: the input as the lines a kernel file or a
// tool's output would give, split the way the readers split them.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

/// Calls fn(std::string_view line) for each '\n'-separated line of the input, the last one unterminated.
template <typename Fn>
void for_each_line(const std::uint8_t* data, std::size_t size, Fn&& fn) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        fn(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace fuzz
