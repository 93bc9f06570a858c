#include "label/LabelText.h"

namespace {

// A value's padding keeps the wide picture steady in a monospaced font; in the host's own font it is
// just space. Blanks at the ends, runs of blanks, and blanks after "/" or an arrow go.
std::string tidyValue(const std::string& value) {
    std::string out;
    bool pendingBlank = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ' ') {
            pendingBlank = !out.empty();
            continue;
        }
        const bool afterJoiner = !out.empty() && (out.back() == '/' || out.ends_with("\u2191") || out.ends_with("\u2193"));
        if (pendingBlank && !afterJoiner) out += ' ';
        pendingBlank = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string label_text(const std::vector<LabelSegment>& segments) {
    std::string out;
    for (const LabelSegment& segment : segments) {
        // Pictures only: a host that shows the text alone shows no bars and no graphs.
        if (segment.value == cpuBarsMarker || segment.value == graphMarker) continue;
        std::string caption = segment.label;
        if (!caption.empty() && caption.back() == ':') caption.pop_back();
        const std::string value = tidyValue(segment.value);
        if (caption.empty() && value.empty()) continue;
        if (!out.empty()) out += "  ";
        out += caption;
        if (!caption.empty() && !value.empty()) out += ' ';
        out += value;
    }
    return out;
}
