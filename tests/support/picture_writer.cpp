/*
 * Encodes pixel buffers into in-memory PNG and JPEG files, using libpng's simplified write API and
 * libjpeg. Without TESSILOR_PNG_AND_JPEG, both functions ignore their arguments and return an
 * empty vector.
 */
#include "tests/support/picture_writer.h"

#ifdef TESSILOR_PNG_AND_JPEG
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <png.h>
#endif

namespace tessilor::testing {

std::vector<std::uint8_t> PngFile(int width, int height, int channels,
                                  const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> file;
#ifdef TESSILOR_PNG_AND_JPEG
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    const png_uint_32 formats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
    // channels must be 1..4 to index this table: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
    image.format = formats[channels - 1];
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only asks libpng for the size it needs. The second
    // writes into a buffer of that size, and the final resize trims it to the bytes actually
    // written. If the first call fails, the vector stays empty.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) != 0) {
        file.resize(size);
        // A failure after the size is known ends the test program at once.
        if (png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr) ==
            0)
            std::abort();
        file.resize(size);
    }
#else
    (void)width, (void)height, (void)channels, (void)pixels;
#endif
    return file;
}

std::vector<std::uint8_t> JpegFile(int width, int height, int channels,
                                   const std::vector<std::uint8_t>& pixels, int quality) {
    std::vector<std::uint8_t> file;
#ifdef TESSILOR_PNG_AND_JPEG
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    encoder.err = jpeg_std_error(&errors); // a made-up picture never fails: errors end the test
    jpeg_create_compress(&encoder);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself and updates out and size as it grows; the bytes
    // are copied out before std::free releases the buffer.
    jpeg_mem_dest(&encoder, &out, &size);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = channels;
    encoder.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, quality, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        // Rows are width × channels bytes with no padding. For example, row 2 of a 4-pixel RGB
        // picture starts at byte 2 × 4 × 3 = 24.
        JSAMPROW row = const_cast<std::uint8_t*>(pixels.data()) +
                       std::size_t{encoder.next_scanline} * static_cast<std::size_t>(width) *
                           static_cast<std::size_t>(channels);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    file.assign(out, out + size);
    jpeg_destroy_compress(&encoder);
    std::free(out);
#else
    (void)width, (void)height, (void)channels, (void)pixels, (void)quality;
#endif
    return file;
}

} // namespace tessilor::testing
