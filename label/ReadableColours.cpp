#include "label/ReadableColours.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

Rgb mix(const Rgb& from, const Rgb& to, double amount) {
    return {from.red + (to.red - from.red) * amount, from.green + (to.green - from.green) * amount,
            from.blue + (to.blue - from.blue) * amount};
}

}  // namespace

double relative_luminance(const Rgb& colour) {
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double contrast_ratio(const Rgb& a, const Rgb& b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb readable_on(const Rgb& colour, const Rgb& background, double minimum) {
    if (contrast_ratio(colour, background) >= minimum) return colour;
    // Toward the end of the scale away from the background, in small steps, so that the hue stays.
    const Rgb end = relative_luminance(background) > 0.18 ? Rgb{0, 0, 0} : Rgb{1, 1, 1};
    for (int step = 1; step <= 40; ++step) {
        const Rgb shade = mix(colour, end, step / 40.0);
        if (contrast_ratio(shade, background) >= minimum) return shade;
    }
    return end;
}

const ReadableColours::Entry& ReadableColours::find(const Rgb& colour, const Rgb& background) {
    for (const Entry& entry : entries)
        if (entry.colour == colour && entry.background == background) return entry;
    // A handful of colours on one or two backgrounds: more means the user keeps choosing, so start over.
    if (entries.size() >= 64) entries.clear();
    const Rgb readable = readable_on(colour, background);
    entries.push_back({colour, background, readable, colour_text(readable)});
    return entries.back();
}

const std::string& ReadableColours::hex(const std::string& colour, const Rgb& background) {
    return find(parse_colour(colour), background).readableText;
}

const Rgb& ReadableColours::rgb(const Rgb& colour, const Rgb& background) { return find(colour, background).readable; }

Rgb panel_background(bool dark) {
    // #F6F5F4 is Adwaita's (and the Xfce panel's) light background; Adwaita-dark draws its panels in
    // #353535, lighter than its windows' #2D2D2D. A colour lightened until it reads on #353535 reads on
    // the darker panels of other themes as well.
    return dark ? parse_colour("#353535") : parse_colour("#F6F5F4");
}

bool hard_to_read_on_panel(const Rgb& colour, bool darkPanel) {
    return contrast_ratio(colour, panel_background(darkPanel)) < 4.5;
}
