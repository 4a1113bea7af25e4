#include "viewers/picture_file.h"

#include "iff/archive_file.h"
#include "viewers/bitmap_codec.h"

#include <algorithm>
#include <string>
#include <vector>

#ifdef TESSILOR_PNG_AND_JPEG
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <png.h>
#endif

namespace tessilor {

namespace {

bool StartsWith(std::span<const std::uint8_t> file, std::initializer_list<std::uint8_t> bytes) {
    return file.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), file.begin());
}

Failure NotAPicture(std::string why) {
    return Failure{ArchiveError::NotABitmap, std::move(why)};
}

// A picture of a kind the programs take whose bytes are cut or damaged.
Failure Damaged(std::string why) {
    return Failure{ArchiveError::CannotOpen, std::move(why)};
}

bool IsPng(std::span<const std::uint8_t> file) {
    return StartsWith(file, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
}

bool IsJpeg(std::span<const std::uint8_t> file) {
    return StartsWith(file, {0xFF, 0xD8, 0xFF});
}

Status CheckSize(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0 || width * height > kLargestBitmap)
        return NotAPicture("it holds " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels, more than the " + std::to_string(kLargestBitmap) +
                           " a picture may have");
    return Success();
}

#ifdef TESSILOR_PNG_AND_JPEG

// --- PNG, through libpng's simplified reader ---------------------------------------------------

// The PNG's header read, or why it cannot be; `image` must be freed by the caller either way.
Status BeginPng(std::span<const std::uint8_t> file, png_image& image) {
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0)
        return Damaged(std::string("the PNG's header cannot be read (") + image.message + ")");
    return CheckSize(image.width, image.height);
}

Result<Picture> DecodePng(std::span<const std::uint8_t> file) {
    png_image image;
    if (Status begun = BeginPng(file, image); !begun) {
        png_image_free(&image);
        return begun.failure();
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        const std::string why = image.message;
        png_image_free(&image);
        return Damaged("the PNG's image data is cut short or damaged (" + why + ")");
    }
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    png_image_free(&image);
    picture.pixels.resize(rgba.size() / 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = Rgba{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
    return picture;
}

// --- JPEG, through libjpeg-turbo -----------------------------------------------------------------

// libjpeg reports an error by calling back, never returning: the call back jumps out to the
// setjmp of the function that started the decoder. Those functions hold only plain C values, so
// the jump skips no destructor. A warning (data cut short, a damaged block) counts as an error:
// libjpeg would fill the rest of the picture with grey and call it a success.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void StopJpeg(j_common_ptr decoder) {
    auto* errors = reinterpret_cast<JpegErrors*>(decoder->err);
    (*decoder->err->format_message)(decoder, errors->message);
    std::longjmp(errors->jump, 1);
}

void StopJpegAtWarnings(j_common_ptr decoder, int level) {
    if (level < 0)
        StopJpeg(decoder); // level -1: a warning; 0 and above: trace messages
}

struct JpegShape {
    unsigned width = 0;
    unsigned height = 0;
};

// Reads the JPEG's header into `shape`, and with `rgb` given, its pixels too, three bytes each:
// `rgb` is the caller's, so the jump out of an error skips no destructor. `decode` is only asked
// for once a first read of the header found a shape the picture may have; the second read must
// find the same. False with the decoder's message in `errors` otherwise.
bool ReadJpeg(std::span<const std::uint8_t> file, JpegShape& shape, std::vector<std::uint8_t>* rgb,
              JpegErrors& errors) {
    jpeg_decompress_struct decoder;
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = StopJpeg;
    errors.manager.emit_message = StopJpegAtWarnings;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&decoder, TRUE);
    if (rgb == nullptr) {
        shape = {decoder.image_width, decoder.image_height};
        jpeg_destroy_decompress(&decoder);
        return true;
    }
    decoder.out_color_space = JCS_RGB; // grey pictures too; CMYK is refused by the decoder
    jpeg_start_decompress(&decoder);
    if (decoder.output_width != shape.width || decoder.output_height != shape.height ||
        decoder.output_components != 3) {
        jpeg_destroy_decompress(&decoder);
        std::snprintf(errors.message, sizeof errors.message, "its size changed while read");
        return false;
    }
    rgb->resize(std::size_t{shape.width} * shape.height * 3);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = rgb->data() + std::size_t{decoder.output_scanline} * shape.width * 3;
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return true;
}

Status CheckJpeg(std::span<const std::uint8_t> file, JpegShape& shape) {
    JpegErrors errors{};
    if (!ReadJpeg(file, shape, nullptr, errors))
        return Damaged(std::string("the JPEG's header cannot be read (") + errors.message + ")");
    return CheckSize(shape.width, shape.height);
}

Result<Picture> DecodeJpeg(std::span<const std::uint8_t> file) {
    JpegShape shape;
    if (Status checked = CheckJpeg(file, shape); !checked)
        return checked.failure();
    std::vector<std::uint8_t> rgb;
    JpegErrors errors{};
    if (!ReadJpeg(file, shape, &rgb, errors))
        return Damaged(std::string("the JPEG's data is cut short or damaged (") + errors.message +
                       ")");
    Picture picture{static_cast<int>(shape.width), static_cast<int>(shape.height), {}};
    picture.pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = Rgba{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
    return picture;
}

#else

Failure NotReadHere(const char* format) {
    return NotAPicture(std::string("this build of Tessilor reads Windows bitmaps only, no ") +
                       format);
}

#endif

} // namespace

Result<std::vector<std::uint8_t>> ReadPictureBytes(const std::string& path) {
    Result<ArchiveFile> opened = ArchiveFile::Open(path);
    if (!opened)
        return opened.failure();
    // No bitmap of the largest picture the decoder takes (4 bytes a pixel, with its headers and
    // palette) is larger: a bigger file is not read into memory.
    constexpr std::uint64_t kLargestPictureFile = kLargestBitmap * 4 + (1u << 16);
    if (opened->size() > kLargestPictureFile)
        return NotAPicture("it is larger than a bitmap of " + std::to_string(kLargestBitmap) +
                           " pixels");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened->size()));
    if (!opened->read(0, bytes.size(), bytes.data()))
        return Failure{ArchiveError::CannotOpen, {}};
    return bytes;
}

Status CheckPictureFile(std::span<const std::uint8_t> file) {
    const bool png = IsPng(file);
    const bool jpeg = IsJpeg(file);
    if (!png && !jpeg) {
        if (Result<BitmapShape> shape = ReadBitmapShape(file); !shape)
            return shape.failure();
        return Success();
    }
#ifdef TESSILOR_PNG_AND_JPEG
    if (png) {
        png_image image;
        const Status begun = BeginPng(file, image);
        png_image_free(&image);
        return begun;
    }
    JpegShape shape;
    return CheckJpeg(file, shape);
#else
    return NotReadHere(png ? "PNG" : "JPEG");
#endif
}

Result<Picture> DecodePictureFile(std::span<const std::uint8_t> file) {
    if (!IsPng(file) && !IsJpeg(file)) {
        if (Status checked = CheckPictureFile(file); !checked)
            return checked.failure();
        // Its headers were read above: what fails now is cut or damaged.
        Result<Bitmap> bitmap = DecodeBitmap(file);
        if (!bitmap)
            return Damaged("the bitmap is cut short or damaged: " + bitmap.failure().reason);
        return std::move(bitmap.value().picture);
    }
#ifdef TESSILOR_PNG_AND_JPEG
    return IsPng(file) ? DecodePng(file) : DecodeJpeg(file);
#else
    return NotReadHere(IsPng(file) ? "PNG" : "JPEG");
#endif
}

Result<Picture> LoadPictureFile(const std::string& path) {
    Result<std::vector<std::uint8_t>> bytes = ReadPictureBytes(path);
    if (!bytes)
        return bytes.failure();
    return DecodePictureFile(bytes.value());
}

bool ReadsPngAndJpeg() {
#ifdef TESSILOR_PNG_AND_JPEG
    return true;
#else
    return false;
#endif
}

} // namespace tessilor
