#pragma once
// The label pictures as PNG: through libpng at a low zlib level, or, where
// the pictures live in memory (a tmpfs), written by hand in stored deflate
// blocks. Straight RGBA from cairo's premultiplied ARGB either way.

#include <cairo.h>

#include <vector>

class PngEncoder {
public:
    /// The picture (ARGB32) as PNG (no filtering, zlib at `compressionLevel`); empty when encoding failed or the
    /// picture is of another format. Valid until the next call.
    const std::vector<unsigned char>& encode(cairo_surface_t* picture);

    int compressionLevel = 1;  // zlib level: 0 (stored) where the pictures live in memory, on a tmpfs

private:
    std::vector<unsigned char> png;
    std::vector<unsigned char> row;
};
