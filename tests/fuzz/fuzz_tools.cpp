// Output of nvidia-smi as the GPU readers take it in: split as a fixed-buffer
// fgets loop would (the first byte chooses the buffer size), then parsed as
// utilisation and as compute-apps lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "metrics/GPUService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t bufferSize = 2 + data[0] % 254;
    std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const std::string& line : gpu_parse::tool_lines(output, bufferSize)) {
        GPUUsage usage;
        gpu_parse::parse_nvidia_utilization(line, usage);
        GPUProcessUsage process;
        (void)gpu_parse::parse_nvidia_process(line, process);
    }
    return 0;
}
