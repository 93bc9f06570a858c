#include "label/PngEncoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// libpng reports errors by longjmp to the encoder; nothing with a destructor lives in that frame.
void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onPngWarning(png_structp, png_const_charp) {}
void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void flushNothing(png_structp) {}

// 255 / alpha in 16.16 fixed point, so that unpremultiplying needs no division per pixel.
constexpr std::array<std::uint32_t, 256> unpremultiplyFactors = [] {
    std::array<std::uint32_t, 256> factors{};
    for (std::uint32_t alpha = 1; alpha < 256; ++alpha) factors[alpha] = (255u * 65536u + alpha / 2) / alpha;
    return factors;
}();

unsigned straight(unsigned component, std::uint32_t factor) {
    return std::min(255u, (component * factor + 32768u) >> 16);
}

// Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA bytes.
void unpremultiplyRow(const std::uint32_t* pixels, int width, unsigned char* out) {
    for (int x = 0; x < width; ++x, out += 4) {
        const std::uint32_t p = pixels[x];
        const unsigned alpha = p >> 24;
        if constexpr (std::endian::native == std::endian::little) {
            // Most of a label is clear or opaque, where the colour stays: red and blue only change places.
            if (alpha == 0xFF || alpha == 0) {
                const std::uint32_t rgba = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
                std::memcpy(out, &rgba, sizeof rgba);
                continue;
            }
        }
        unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (alpha != 0xFF && alpha != 0) {
            const std::uint32_t factor = unpremultiplyFactors[alpha];
            r = straight(r, factor);
            g = straight(g, factor);
            b = straight(b, factor);
        }
        out[0] = static_cast<unsigned char>(r);
        out[1] = static_cast<unsigned char>(g);
        out[2] = static_cast<unsigned char>(b);
        out[3] = static_cast<unsigned char>(alpha);
    }
}

// The encoder proper, kept free of C++ objects so that libpng's longjmp skips no destructor.
bool encodeRows(cairo_surface_t* picture, std::vector<unsigned char>* out, unsigned char* row, int level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);

    png_set_write_fn(png, out, appendPng, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A small mostly transparent picture: level 1 without filtering is several times faster than the
    // defaults and hardly larger. On a tmpfs, level 0 (stored blocks) is cheaper still, for us and for
    // the panel that decodes it, and the size costs only memory.
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        unpremultiplyRow(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride),
                         width, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

namespace {

void appendBigEndian(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// A chunk: length, type, data and the CRC of type and data.
void appendChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, std::size_t size) {
    appendBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// The picture as a PNG whose pixels sit in stored (uncompressed) deflate blocks, written in one pass
// without libpng: where the pictures live in memory, compressing them saves nothing worth the time,
// ours or the decoding panel's.
void encodeStored(cairo_surface_t* picture, std::vector<unsigned char>& out, std::vector<unsigned char>& rows) {
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const std::size_t rowBytes = 1 + 4 * static_cast<std::size_t>(width);  // filter type 0, then RGBA
    rows.resize(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = rows.data() + rowBytes * static_cast<std::size_t>(y);
        row[0] = 0;
        unpremultiplyRow(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride), width,
                         row + 1);
    }

    out.clear();
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + sizeof signature);
    std::vector<unsigned char> header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    // 8 bits per channel, RGBA, deflate, adaptive filtering (every row uses none), not interlaced.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(out, "IHDR", header.data(), header.size());

    // The zlib stream: its header, stored blocks of at most 65535 bytes, the Adler-32 of the rows.
    constexpr std::size_t maxBlock = 65535;
    const std::size_t blocks = std::max<std::size_t>(1, (rows.size() + maxBlock - 1) / maxBlock);
    const std::size_t streamSize = 2 + rows.size() + 5 * blocks + 4;
    // The IDAT chunk is framed by hand: its data is the stream, assembled in place.
    out.reserve(out.size() + 12 + streamSize + 12);
    appendBigEndian(out, static_cast<std::uint32_t>(streamSize));
    const std::size_t crcFrom = out.size();
    out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    for (std::size_t at = 0, block = 0; block < blocks; ++block) {
        const std::size_t size = std::min(maxBlock, rows.size() - at);
        const bool last = block + 1 == blocks;
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<unsigned char>(size & 0xFF));
        out.push_back(static_cast<unsigned char>(size >> 8));
        out.push_back(static_cast<unsigned char>(~size & 0xFF));
        out.push_back(static_cast<unsigned char>((~size >> 8) & 0xFF));
        out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(at),
                    rows.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    appendBigEndian(out, static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), rows.data(),
                                                             static_cast<uInt>(rows.size()))));
    appendBigEndian(out, static_cast<std::uint32_t>(
                              crc32(0, out.data() + crcFrom, static_cast<uInt>(out.size() - crcFrom))));
    appendChunk(out, "IEND", nullptr, 0);
}

}  // namespace

const std::vector<unsigned char>& PngEncoder::encode(cairo_surface_t* picture) {
    png.clear();
    cairo_surface_flush(picture);
    if (cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32) return png;
    if (compressionLevel == 0) {
        encodeStored(picture, png, row);
        return png;
    }
    row.resize(static_cast<std::size_t>(cairo_image_surface_get_width(picture)) * 4);
    if (!encodeRows(picture, &png, row.data(), compressionLevel)) png.clear();
    return png;
}
