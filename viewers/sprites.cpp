/*
 * Decodes sprite chunk bodies of two kinds (SPR2, and SPR# in either byte order) into frames whose
 * index, kind, alpha and depth planes hold one entry per pixel, decodes palettes and draw groups,
 * and encodes frames back into a version 1000 SPR2 body. DecodeSpr2 and DecodeSprHash read a
 * 12-byte header, then find frames through an offset table or through version 1001 records. Each
 * frame passes DecodeWithinBudget to its kind's frame decoder. That decoder settles the frame's
 * state from its sides, fills the planes as transparent, then walks row commands and hands each
 * row record through TakeRowRecord to a row decoder. EncodeSpr2Frame writes the same row commands
 * back, and LayOutSpr2 puts encoded frames behind a header and an offset table.
 */
#include "viewers/sprites.h"

#include <bit>
#include <cstring>
#include <string>

namespace tessilor {

namespace {

// Every failure that rejects a whole chunk body comes through here, so the decoders report one
// error kind.
Failure Unreadable(std::string reason) {
    return Failure{ArchiveError::ChunkUnreadable, std::move(reason)};
}

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// All four planes are emptied, so a frame that broke a rule never keeps planes that were only
// partly filled; its sides and header fields stay as read.
void MarkInvalid(SpriteFrame& frame, std::string why) {
    frame.state = FrameState::Invalid;
    frame.problem = std::move(why);
    frame.index.clear();
    frame.kind.clear();
    frame.alpha.clear();
    frame.depth.clear();
}

// Both sprite kinds end a frame's rows the same way: a skip of rows, or a row record whose
// two-byte head (command and length) the caller has read. False, with the frame marked invalid,
// when the skip or the record breaks a rule.
bool SkipRows(SpriteFrame& frame, int& row, int count) {
    // The subtraction keeps row + count from overflowing. With a height of 10 and row 8, a skip of
    // 3 fails (3 > 2), and a skip of 2 reaches row 10, which is allowed; any row record after it
    // then fails in TakeRowRecord.
    if (count > frame.height - row) {
        MarkInvalid(frame, "a skip of " + Number(static_cast<std::uint64_t>(count)) +
                               " rows passes the frame's height");
        return false;
    }
    row += count;
    return true;
}

using RowDecoder = bool (*)(std::span<const std::uint8_t> record, SpriteFrame& frame, int row,
                            std::string& why);

// `count` is the record's whole length, including the two-byte head already read, so count - 2
// bytes follow: a length of 10 gives 8 bytes of pixel records.
bool TakeRowRecord(ByteCursor& cursor, SpriteFrame& frame, int row, int count, RowDecoder decode) {
    if (row >= frame.height) {
        MarkInvalid(frame, "a row record lies past the frame's height");
        return false;
    }
    if (count < 2 || count % 2 != 0) {
        MarkInvalid(frame, "a row record's length " + Number(static_cast<std::uint64_t>(count)) +
                               " is odd or shorter than its header");
        return false;
    }
    // Only this record's bytes reach the row decoder, so a run that is too long fails inside the
    // record instead of reading the next row command.
    const auto record = cursor.takeBytes(static_cast<std::uint64_t>(count - 2));
    if (!record) {
        MarkInvalid(frame, "a row record runs past the frame's end");
        return false;
    }
    std::string why;
    if (!decode(*record, frame, row, why)) {
        MarkInvalid(frame, why);
        return false;
    }
    return true;
}

// Empty, dead or ready for its planes, from its sides alone. True when the runs are to be read.
bool CheckSides(SpriteFrame& frame) {
    // A zero side is Empty before the size limits are checked, so no planes are made and no runs
    // are read.
    if (frame.width == 0 || frame.height == 0) {
        frame.state = FrameState::Empty;
        return false;
    }
    // The product is taken in 64 bits because two 16-bit sides can multiply past 32 bits.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height);
    if (frame.width > kLargestFrameSide || frame.height > kLargestFrameSide ||
        pixels > kLargestFramePixels) {
        // A Dead frame gets no planes; only its problem says why.
        frame.state = FrameState::Dead;
        frame.problem = "the frame's size " + Number(static_cast<std::uint64_t>(frame.width)) +
                        "x" + Number(static_cast<std::uint64_t>(frame.height)) +
                        " is no sprite's; its bytes are kept as they are";
        return false;
    }
    return true;
}

// Every pixel transparent: the transparent index, alpha 0 and, where the frame has depth, 255.
void StartPlanes(SpriteFrame& frame) {
    const std::size_t pixels =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    // For SPR2 the transparent index was checked to be at most 255 before this point, so the cast
    // keeps its value.
    frame.index.assign(pixels, static_cast<std::uint8_t>(frame.transparentIndex));
    frame.kind.assign(pixels, PixelKind::Transparent);
    frame.alpha.assign(pixels, 0);
    if (frame.hasDepth())
        frame.depth.assign(pixels, 255);
    else
        frame.depth.clear();
}

// The planes of a frame as plain pointers, taken once per row record: a store through a byte
// pointer may alias anything, so the vectors' own pointers would be loaded again for every pixel.
struct Planes {
    std::uint8_t* index;
    PixelKind* kind;
    std::uint8_t* alpha;
    std::uint8_t* depth; // nullptr for a frame without a depth channel

    // `first` is the plane index of the run's first pixel, from frame.at(column, row); the
    // pointers cover the row from there on.
    Planes(SpriteFrame& frame, std::size_t first)
        : index(frame.index.data() + first), kind(frame.kind.data() + first),
          alpha(frame.alpha.data() + first),
          depth(frame.hasDepth() ? frame.depth.data() + first : nullptr) {}
};

// n literal pixels without depth data, their colours set: opaque, at depth 0 where the frame has
// depth. The caller has checked that they lie in the row. Runs are short: plain loops, not calls.
void MarkOpaque(const Planes& at, std::size_t n) {
    // The alpha is set to 255 with the kind because the drawing code shows opaque pixels at alpha
    // 255.
    for (std::size_t i = 0; i < n; ++i) {
        at.kind[i] = PixelKind::Opaque;
        at.alpha[i] = 255;
    }
    if (at.depth != nullptr)
        for (std::size_t i = 0; i < n; ++i)
            at.depth[i] = 0;
}

// The pixel records of one SPR2 row record; the reason in `why` when they break the rules. Each
// run is checked once, against the row's width and the record's bytes, before its pixels are set.
bool DecodeSpr2Row(std::span<const std::uint8_t> record, SpriteFrame& frame, int row,
                   std::string& why) {
    ByteCursor cursor(record);
    int column = 0;
    // A row may end before the frame's width; the pixels after its last run stay transparent from
    // StartPlanes.
    while (cursor.position() < cursor.size()) {
        const auto word = cursor.takeU16();
        if (!word) {
            why = "a pixel record of row " + Number(static_cast<std::uint64_t>(row)) +
                  " is cut short";
            return false;
        }
        // The top three bits are the command and the low thirteen the pixel count: the word 0xC005
        // gives command 6 with 5 pixels.
        const int command = *word >> 13;
        const int n = *word & 0x1FFF;
        // Written as a subtraction so column + n cannot overflow; a run may end exactly at the
        // width.
        if (n > frame.width - column) {
            why = "row " + Number(static_cast<std::uint64_t>(row)) +
                  " has pixels past the frame's width";
            return false;
        }
        const auto count = static_cast<std::size_t>(n);
        // Runs of one or three bytes per pixel are padded to an even length. Two translucent
        // pixels take 6 bytes, and three take 9 + 1 = 10 bytes.
        const std::uint64_t pad = static_cast<std::uint64_t>(n & 1);
        switch (command) {
        case 1: {
            if (!frame.hasDepth()) {
                why = "pixels with depth in a frame that stores none";
                return false;
            }
            // Two bytes per pixel, depth first and then the index, so these runs never need a pad
            // byte.
            const auto data = cursor.takeBytes(2 * count);
            if (!data) {
                why = "pixel data runs past its row record";
                return false;
            }
            const Planes at(frame, frame.at(column, row));
            const std::uint8_t* from = data->data();
            for (std::size_t i = 0; i < count; ++i) {
                at.depth[i] = from[2 * i];
                at.index[i] = from[2 * i + 1];
                at.kind[i] = PixelKind::Opaque;
                at.alpha[i] = 255;
            }
            break;
        }
        case 2: {
            // Alpha comes only with depth (flags 7): a frame without either has no plane for it.
            if (!frame.hasAlpha() || !frame.hasDepth()) {
                why = "pixels with alpha in a frame that stores none";
                return false;
            }
            const auto data = cursor.takeBytes(3 * count + pad);
            if (!data) {
                why = "pixel data runs past its row record";
                return false;
            }
            const Planes at(frame, frame.at(column, row));
            const std::uint8_t* from = data->data();
            for (std::size_t i = 0; i < count; ++i) {
                at.depth[i] = from[3 * i];
                at.index[i] = from[3 * i + 1];
                at.alpha[i] = from[3 * i + 2];
                at.kind[i] = PixelKind::Translucent;
            }
            break;
        }
        // Transparent runs carry no bytes; the pixels already hold the transparent index, alpha 0
        // and depth 255.
        case 3:
            break; // they stay transparent
        case 6: {
            const auto data = cursor.takeBytes(count + pad);
            if (!data) {
                why = "pixel data runs past its row record";
                return false;
            }
            const Planes at(frame, frame.at(column, row));
            std::memcpy(at.index, data->data(), count);
            MarkOpaque(at, count);
            break;
        }
        default:
            why = "pixel command " + Number(static_cast<std::uint64_t>(command)) +
                  " is not one of 1, 2, 3 and 6";
            return false;
        }
        // The column moves on only after a run is set, so the next run's width check starts where
        // this one ended.
        column += n;
    }
    return true;
}

void DecodeSpr2Frame(std::span<const std::uint8_t> bytes, SpriteFrame& frame) {
    ByteCursor cursor(bytes);
    // The 16-byte header is read without a check per field, and cursor.failed() tests every read
    // at once; y is stored before x.
    frame.width = cursor.readU16();
    frame.height = cursor.readU16();
    frame.flags = cursor.readU32();
    frame.paletteId = cursor.readU16();
    frame.transparentIndex = cursor.readU16();
    frame.y = cursor.readI16();
    frame.x = cursor.readI16();
    if (cursor.failed()) {
        // The sides are zeroed so a frame cut short in its header does not keep a size that was
        // half read.
        frame.width = frame.height = 0;
        MarkInvalid(frame, "the frame is shorter than its 16-byte header");
        return;
    }
    if (!CheckSides(frame))
        return;
    // Only these three flag values are taken, and the row decoder's hasDepth and hasAlpha checks
    // rest on them.
    if (frame.flags != 1 && frame.flags != 3 && frame.flags != 7) {
        MarkInvalid(frame, "the frame's flags " + Number(frame.flags) + " are not 1, 3 or 7");
        return;
    }
    // Checked before StartPlanes, which stores the transparent index in byte planes.
    if (frame.transparentIndex > 255) {
        MarkInvalid(frame, "the transparent index " + Number(frame.transparentIndex) +
                               " is not a palette entry");
        return;
    }
    StartPlanes(frame);
    // The state is set to Decoded before the rows are read, so a failing row turns it into
    // Invalid. A frame that runs out without an end marker stays Decoded and only gets a problem.
    frame.state = FrameState::Decoded;
    int row = 0;
    for (;;) {
        const auto word = cursor.takeU16();
        if (!word) {
            // The game draws such a frame; the next frame's bytes are never read.
            frame.problem = "the frame has no end marker";
            return;
        }
        // Row words are split the same way as pixel words: three command bits and thirteen count
        // bits.
        const int command = *word >> 13;
        const int count = *word & 0x1FFF;
        // Command 5 is the end marker; rows never reached stay transparent.
        if (command == 5)
            return;
        if (command == 4) {
            if (!SkipRows(frame, row, count))
                return;
            continue;
        }
        // Only command 0, a row record of `count` bytes, is left at this point.
        if (command != 0)
            return MarkInvalid(frame, "row command " + Number(static_cast<std::uint64_t>(command)) +
                                          " is not one of 0, 4 and 5");
        if (!TakeRowRecord(cursor, frame, row, count, DecodeSpr2Row))
            return;
        // The row moves on only after a row record; skips move it inside SkipRows.
        ++row;
    }
}

// The pixel records of one SPR# row record.
bool DecodeSprHashRow(std::span<const std::uint8_t> record, SpriteFrame& frame, int row,
                      std::string& why) {
    ByteCursor cursor(record);
    int column = 0;
    while (cursor.position() < cursor.size()) {
        // SPR# pixel records have a command byte and a count byte, so one run holds at most 255
        // pixels.
        const std::uint8_t command = cursor.readByte();
        const int n = cursor.readByte();
        if (cursor.failed()) {
            why = "a pixel record of row " + Number(static_cast<std::uint64_t>(row)) +
                  " is cut short";
            return false;
        }
        if (n > frame.width - column) {
            why = "row " + Number(static_cast<std::uint64_t>(row)) +
                  " has pixels past the frame's width";
            return false;
        }
        const auto count = static_cast<std::size_t>(n);
        switch (command) {
        // Command 1 is a transparent run with no data bytes.
        case 1:
            break;
        // Command 2 repeats one index over the whole run and always takes two bytes, whatever the
        // run's length.
        case 2: {
            const auto data = cursor.takeBytes(2); // the index, then a pad byte
            if (!data) {
                why = "pixel data runs past its row record";
                return false;
            }
            const Planes at(frame, frame.at(column, row));
            std::memset(at.index, (*data)[0], count);
            MarkOpaque(at, count);
            break;
        }
        case 3: {
            // Literal runs are padded to an even length: 5 pixels take 6 bytes.
            const auto data = cursor.takeBytes(count + (count & 1));
            if (!data) {
                why = "pixel data runs past its row record";
                return false;
            }
            const Planes at(frame, frame.at(column, row));
            std::memcpy(at.index, data->data(), count);
            MarkOpaque(at, count);
            break;
        }
        default:
            why = "pixel command " + Number(command) + " is not one of 1, 2 and 3";
            return false;
        }
        column += n;
    }
    return true;
}

void DecodeSprHashFrame(std::span<const std::uint8_t> bytes, ByteOrder order, SpriteFrame& frame) {
    ByteCursor cursor(bytes, order);
    // The 8-byte header gives the height before the width, the reverse of SPR2, in the byte order
    // that DecodeSprHash detected.
    const std::uint32_t reserved = cursor.readU32();
    frame.height = cursor.readU16();
    frame.width = cursor.readU16();
    if (cursor.failed()) {
        frame.width = frame.height = 0;
        MarkInvalid(frame, "the frame is shorter than its 8-byte header");
        return;
    }
    if (!CheckSides(frame))
        return;
    // The sides are checked first, so a frame with a zero side is Empty whatever its first word
    // holds.
    if (reserved != 0) {
        MarkInvalid(frame, "the frame's first word is " + Number(reserved) + ", not 0");
        return;
    }
    StartPlanes(frame);
    frame.state = FrameState::Decoded;
    int row = 0;
    for (;;) {
        const std::uint8_t command = cursor.readByte();
        const int count = cursor.readByte();
        if (cursor.failed()) {
            frame.problem = "the frame has no end marker";
            return;
        }
        // Commands 0x00 and 0x10 use up their count byte and nothing else; the row does not move
        // on.
        if (command == 0x00 || command == 0x10)
            continue;
        if (command == 0x05)
            return;
        if (command == 0x09) {
            if (!SkipRows(frame, row, count))
                return;
            continue;
        }
        // A row record's length is a single byte here, so a record holds at most 253 bytes of
        // pixel records.
        if (command != 0x04)
            return MarkInvalid(frame, "row command " + Number(command) +
                                          " is not one of 0, 4, 5, 9 and 16");
        if (!TakeRowRecord(cursor, frame, row, count, DecodeSprHashRow))
            return;
        ++row;
    }
}

using FrameDecoder = void (*)(std::span<const std::uint8_t>, ByteOrder, SpriteFrame&);

// This adapter fits DecodeSpr2Frame to the FrameDecoder signature; the byte order is dropped
// because DecodeSpr2Frame makes its cursor with the default order.
void DecodeSpr2FrameInOrder(std::span<const std::uint8_t> bytes, ByteOrder, SpriteFrame& frame) {
    DecodeSpr2Frame(bytes, frame);
}

// Decodes the frame unless the sprite's frames before it used up the budget of pixels; a frame
// that passes the budget is dropped again. `decoded` counts the pixels decoded so far.
void DecodeWithinBudget(std::span<const std::uint8_t> bytes, ByteOrder order, FrameDecoder decode,
                        SpriteFrame& frame, std::uint64_t& decoded) {
    const auto over = [] {
        return "the sprite's frames together hold more than " + Number(kLargestSpritePixels) +
               " pixels; this one is kept as bytes only";
    };
    // Once the budget is used up, later frames are not decoded at all.
    if (decoded >= kLargestSpritePixels) {
        frame.state = FrameState::Dead;
        frame.problem = over();
        return;
    }
    decode(bytes, order, frame);
    // index.size() is 0 for Empty, Dead and Invalid frames, so only frames that kept their planes
    // count against the budget.
    decoded += frame.index.size();
    // The frame that crosses the budget loses its planes, but its pixels stay counted. With a
    // budget of 1000 and frames of 600, 600 and 10 pixels, the second frame makes the total 1200
    // and is dropped, and the third is Dead because 1200 >= 1000.
    if (decoded > kLargestSpritePixels) {
        MarkInvalid(frame, over());
        frame.state = FrameState::Dead;
    }
}

// Frames found through a table of `count` offsets at the cursor's position; each runs to the next
// larger offset, or to the end of the body.
Result<Done> DecodeOffsetTable(ByteCursor& cursor, std::span<const std::uint8_t> body,
                               std::uint32_t count, FrameDecoder decode, Sprite& sprite) {
    // The count is checked against the bytes left for 4-byte offsets before anything is reserved,
    // so a huge count fails without allocating.
    const std::uint64_t room = (cursor.size() - cursor.position()) / 4;
    if (count > room)
        return Unreadable(Number(count) + " frames do not fit a body of " + Number(cursor.size()) +
                          " bytes");
    if (count > kLargestFrameCount)
        return Unreadable(Number(count) + " frames are more than a sprite holds (" +
                          Number(kLargestFrameCount) + ")");
    std::vector<std::uint64_t> offsets;
    offsets.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = cursor.readU32();
        // Offsets count from the body's start; one offset outside the body rejects the whole
        // sprite.
        if (offset >= body.size())
            return Unreadable("frame " + Number(i) + " begins at " + Number(offset) +
                              ", outside the body of " + Number(body.size()) + " bytes");
        offsets.push_back(offset);
    }
    sprite.frames.resize(count);
    std::uint64_t decoded = 0; // pixels of the frames decoded so far
    for (std::uint32_t i = 0; i < count; ++i) {
        SpriteFrame& frame = sprite.frames[i];
        frame.offset = offsets[i];
        std::uint64_t end = body.size();
        // A frame runs to the next offset only when that offset is larger; otherwise it runs to
        // the body's end. With offsets 40, 100 and 60 in a 200-byte body, the frames cover
        // 40..100, 100..200 and 60..200.
        if (i + 1 < count && offsets[i + 1] > offsets[i])
            end = offsets[i + 1];
        // The difference is always positive: the offset is below the body's size and any next
        // offset used is larger.
        frame.size = end - frame.offset;
        DecodeWithinBudget(body.subspan(frame.offset, frame.size), cursor.order(), decode, frame,
                           decoded);
    }
    return Done{};
}

// Version 1001 frames: records of the marker 1001, the frame's size and the frame, to the end of
// the body.
void DecodeFrameRecords(ByteCursor& cursor, std::span<const std::uint8_t> body, FrameDecoder decode,
                        Sprite& sprite) {
    std::uint64_t decoded = 0;
    while (cursor.position() < cursor.size()) {
        const std::uint64_t at = cursor.position();
        // Checked before a record is read, so a sprite holds at most kLargestFrameCount frames and
        // the rest of the body becomes a notice.
        if (sprite.frames.size() == kLargestFrameCount) {
            sprite.notices.push_back("the " + Number(cursor.size() - at) + " bytes from " +
                                     Number(at) + " lie past the most frames a sprite holds (" +
                                     Number(kLargestFrameCount) + ") and are kept as they are");
            return;
        }
        const std::uint32_t marker = cursor.readU32();
        const std::uint32_t size = cursor.readU32();
        // A bad marker or a header cut short ends the walk without failing the sprite; the frames
        // read so far are kept.
        if (cursor.failed() || marker != 1001) {
            sprite.notices.push_back("the " + Number(cursor.size() - at) + " bytes from " +
                                     Number(at) + " are no frame record and are kept as they are");
            return;
        }
        SpriteFrame frame;
        // The cursor covers the whole body, so its position is the frame's offset from the body's
        // start.
        frame.offset = cursor.position();
        // A frame that runs past the body is kept as Invalid, covering the rest of the body, and
        // the walk ends there.
        if (!cursor.contains(frame.offset, size)) {
            frame.size = cursor.size() - frame.offset;
            MarkInvalid(frame, "the frame's size " + Number(size) + " runs past the body");
            sprite.frames.push_back(std::move(frame));
            return;
        }
        frame.size = size;
        DecodeWithinBudget(body.subspan(frame.offset, frame.size), cursor.order(), decode, frame,
                           decoded);
        sprite.frames.push_back(std::move(frame));
        // The cursor moves past the frame's bytes whatever state its decoding left, so the next
        // record is found by its size alone.
        cursor.skip(size);
    }
}

} // namespace

Result<Sprite> DecodeSpr2(std::span<const std::uint8_t> body) {
    ByteCursor cursor(body);
    Sprite sprite;
    sprite.kind = SpriteKind::Spr2;
    // Version 1000 stores the count before the palette ID; any other version is read with the
    // palette ID first, and only 1001 is then accepted.
    sprite.version = cursor.readU32();
    if (sprite.version == 1000) {
        sprite.countField = cursor.readU32();
        sprite.paletteId = cursor.readU32();
    } else {
        sprite.paletteId = cursor.readU32();
        sprite.countField = cursor.readU32();
    }
    if (cursor.failed())
        return Unreadable("the body of " + Number(body.size()) +
                          " bytes is shorter than its 12-byte header");
    if (sprite.version == 1000) {
        const auto decoded =
            DecodeOffsetTable(cursor, body, sprite.countField, DecodeSpr2FrameInOrder, sprite);
        if (!decoded)
            return decoded.failure();
    } else if (sprite.version == 1001) {
        DecodeFrameRecords(cursor, body, DecodeSpr2FrameInOrder, sprite);
        // A count of 0 is taken as no count given; a count that differs from the frames found is
        // only a notice.
        if (sprite.countField != 0 && sprite.countField != sprite.frames.size())
            sprite.notices.push_back("the header counts " + Number(sprite.countField) +
                                     " frames, the body holds " + Number(sprite.frames.size()));
    } else {
        return Unreadable("version " + Number(sprite.version) + " is not 1000 or 1001");
    }
    return sprite;
}

Result<Sprite> DecodeSprHash(std::span<const std::uint8_t> body) {
    // A version is below 65536: its two high bytes come first only in a big-endian body.
    const ByteCursor probe(body);
    // A version 505 is stored as F9 01 00 00 in a little-endian body and as 00 00 01 F9 in a
    // big-endian one, so two zero bytes at the start mean big-endian.
    const bool big = probe.byteAt(0) == std::uint8_t{0} && probe.byteAt(1) == std::uint8_t{0};
    ByteCursor cursor(body, big ? ByteOrder::Big : ByteOrder::Little);
    Sprite sprite;
    sprite.kind = SpriteKind::SprHash;
    sprite.order = cursor.order();
    sprite.version = cursor.readU32();
    sprite.countField = cursor.readU32();
    sprite.paletteId = cursor.readU32();
    if (cursor.failed())
        return Unreadable("the body of " + Number(body.size()) +
                          " bytes is shorter than its 12-byte header");
    // SPR# versions 502 to 505 use an offset table and 1001 uses records; unlike SPR2, a 1001
    // body's count field is not compared with the frames found.
    if (sprite.version >= 502 && sprite.version <= 505) {
        const auto decoded =
            DecodeOffsetTable(cursor, body, sprite.countField, DecodeSprHashFrame, sprite);
        if (!decoded)
            return decoded.failure();
    } else if (sprite.version == 1001) {
        DecodeFrameRecords(cursor, body, DecodeSprHashFrame, sprite);
    } else {
        return Unreadable("version " + Number(sprite.version) + " is not 502 to 505 or 1001");
    }
    return sprite;
}

Result<SpritePalette> DecodeSpritePalette(std::span<const std::uint8_t> body) {
    ByteCursor cursor(body);
    SpritePalette palette;
    palette.version = cursor.readU32();
    const std::uint32_t count = cursor.readU32();
    // The header is 16 bytes: version, colour count and 8 reserved bytes, all covered by one
    // failed() check.
    const auto reserved = cursor.takeBytes(8);
    if (cursor.failed())
        return Unreadable("the body of " + Number(body.size()) +
                          " bytes is shorter than its 16-byte header");
    // The count is bounded before the colour bytes are taken, so a palette holds 1 to 256 entries.
    if (count == 0 || count > 256)
        return Unreadable("a palette holds 1 to 256 colours, not " + Number(count));
    const auto colours = cursor.takeBytes(3 * static_cast<std::uint64_t>(count));
    if (!colours)
        return Unreadable(Number(count) + " colours do not fit a body of " + Number(body.size()) +
                          " bytes");
    // A version other than 1 and nonzero reserved bytes are only notices; the colours are still
    // read.
    if (palette.version != 1)
        palette.notices.push_back("the palette's version is " + Number(palette.version) +
                                  ", not 1");
    for (const std::uint8_t byte : *reserved)
        if (byte != 0) {
            palette.notices.push_back("the palette's reserved bytes are not all 0");
            break;
        }
    palette.colours.reserve(count);
    // Each colour is three bytes, red, green and blue, and is given alpha 255.
    for (std::size_t k = 0; k < count; ++k)
        palette.colours.push_back(
            Rgba{(*colours)[3 * k], (*colours)[3 * k + 1], (*colours)[3 * k + 2], 255});
    return palette;
}

// The first match wins, so when a direction and zoom repeat, the earlier image is drawn; the
// notice in DecodeDrawGroup rests on this order.
const DrawGroupImage* DrawGroup::image(std::uint32_t direction, std::uint32_t zoom) const {
    for (const DrawGroupImage& each : images)
        if (each.direction == direction && each.zoom == zoom)
            return &each;
    return nullptr;
}

Result<DrawGroup> DecodeDrawGroup(std::span<const std::uint8_t> body) {
    ByteCursor cursor(body);
    DrawGroup group;
    group.version = cursor.readU16();
    if (cursor.failed())
        return Unreadable("the body is shorter than its version");
    std::uint64_t layerSize = 0;
    // The layer size per version is the bytes one layer takes below, used only to bound the layer
    // count before resizing: 12 is six 16-bit fields, 16 adds a float, 24 is six 32-bit fields,
    // and 32 adds two floats.
    switch (group.version) {
    case 20000:
        layerSize = 12;
        break;
    case 20001:
        layerSize = 16;
        break;
    case 20003:
        layerSize = 24;
        break;
    case 20004:
        layerSize = 32;
        break;
    default:
        return Unreadable("version " + Number(group.version) +
                          " is not one of 20000, 20001, 20003 and 20004");
    }
    // Versions 20003 and 20004 use 32-bit counts and fields; the older ones use 16-bit fields.
    const bool wide = group.version >= 20003;
    group.imageCount = wide ? cursor.readU32() : cursor.readU16();
    if (cursor.failed())
        return Unreadable("the body is shorter than its header");
    // An image's header is three 32-bit words in the wide form, and a 16-bit layer count plus two
    // bytes in the narrow one; the image count is bounded by it before reserving.
    const std::uint64_t imageHeader = wide ? 12 : 4;
    if (group.imageCount > (cursor.size() - cursor.position()) / imageHeader)
        return Unreadable(Number(group.imageCount) + " images do not fit a body of " +
                          Number(body.size()) + " bytes");
    // Twelve images are expected: the four directions 1, 4, 16 and 64 at the three zooms 1 to 3.
    if (group.imageCount != 12)
        group.notices.push_back("the group holds " + Number(group.imageCount) + " images, not 12");
    group.images.reserve(group.imageCount);
    for (std::uint32_t i = 0; i < group.imageCount; ++i) {
        DrawGroupImage image;
        std::uint32_t layers = 0;
        if (wide) {
            image.direction = cursor.readU32();
            image.zoom = cursor.readU32();
            layers = cursor.readU32();
        } else {
            // In the narrow form the layer count comes before the direction and zoom bytes.
            layers = cursor.readU16();
            image.direction = cursor.readByte();
            image.zoom = cursor.readByte();
        }
        if (cursor.failed())
            return Unreadable("image " + Number(i) + " is cut short");
        if (layers > (cursor.size() - cursor.position()) / layerSize)
            return Unreadable("the " + Number(layers) + " layers of image " + Number(i) +
                              " run past the body");
        image.layers.resize(layers);
        for (DrawGroupLayer& layer : image.layers) {
            if (wide) {
                layer.spriteId = cursor.readU32();
                layer.frame = cursor.readU32();
                layer.x = cursor.readI32();
                layer.y = cursor.readI32();
                // The float's 32 bits are stored as a word and reinterpreted, not converted.
                layer.objectZ = std::bit_cast<float>(cursor.readU32());
                layer.flags = cursor.readU32();
                if (group.version == 20004) {
                    layer.objectX = std::bit_cast<float>(cursor.readU32());
                    layer.objectY = std::bit_cast<float>(cursor.readU32());
                }
            } else {
                layer.type = cursor.readU16();
                layer.spriteId = cursor.readU16();
                layer.frame = cursor.readU16();
                layer.flags = cursor.readU16();
                layer.x = cursor.readI16();
                layer.y = cursor.readI16();
                if (group.version == 20001)
                    layer.objectZ = std::bit_cast<float>(cursor.readU32());
            }
        }
        const std::uint32_t d = image.direction;
        if (d != 1 && d != 4 && d != 16 && d != 64)
            group.notices.push_back("image " + Number(i) + " has direction " + Number(d) +
                                    ", not 1, 4, 16 or 64");
        if (image.zoom < 1 || image.zoom > 3)
            group.notices.push_back("image " + Number(i) + " has zoom " + Number(image.zoom) +
                                    ", not 1 to 3");
        // The lookup runs before the image is added, so it finds only earlier images with the same
        // direction and zoom.
        if (group.image(image.direction, image.zoom) != nullptr)
            group.notices.push_back("image " + Number(i) +
                                    " repeats an earlier image's direction and zoom; the earlier "
                                    "one is drawn");
        group.images.push_back(std::move(image));
    }
    return group;
}

} // namespace tessilor

namespace tessilor {

namespace {

// Odd runs are padded with this byte; the decoder skips pad bytes without reading them.
constexpr std::uint8_t kPadByte = 0xB0;

enum class RunKind { Transparent, Translucent, OpaqueWithDepth, Opaque };

// Neighbouring pixels share a run while this kind stays the same; the runs form the row record's
// pixel records.
RunKind RunKindOf(const SpriteFrame& frame, std::size_t at) {
    switch (frame.kind[at]) {
    case PixelKind::Transparent:
        return RunKind::Transparent;
    case PixelKind::Translucent:
        return RunKind::Translucent;
    case PixelKind::Opaque:
        break;
    }
    // Opaque pixels at depth 0 take the short form, which every build of the game draws.
    return frame.hasDepth() && frame.depth[at] != 0 ? RunKind::OpaqueWithDepth : RunKind::Opaque;
}

// The command goes in the top three bits and the count in the low thirteen: RunWord(6, 5) is
// 0xC005.
std::uint16_t RunWord(int command, std::uint64_t count) {
    return static_cast<std::uint16_t>(command << 13 | static_cast<int>(count));
}

} // namespace

Result<std::vector<std::uint8_t>> EncodeSpr2Frame(const SpriteFrame& frame) {
    std::vector<std::uint8_t> out;
    // The header is written in the order DecodeSpr2Frame reads it, y before x.
    AppendLe16(out, static_cast<std::uint16_t>(frame.width));
    AppendLe16(out, static_cast<std::uint16_t>(frame.height));
    AppendLe32(out, frame.flags);
    AppendLe16(out, frame.paletteId);
    AppendLe16(out, frame.transparentIndex);
    AppendLe16(out, static_cast<std::uint16_t>(frame.y));
    AppendLe16(out, static_cast<std::uint16_t>(frame.x));
    // A frame that is not Decoded is written as its header and an end marker only, with no pixel
    // rows.
    if (frame.state != FrameState::Decoded) {
        AppendLe16(out, RunWord(5, 0));
        return out;
    }
    const std::size_t pixels =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    // The plane sizes are checked before any pixel is read, because the loops below index the
    // planes directly.
    if (frame.index.size() != pixels || frame.kind.size() != pixels ||
        frame.alpha.size() != pixels || (frame.hasDepth() && frame.depth.size() != pixels))
        return Failure{ArchiveError::NotRewritable, "the frame's planes do not match its size"};
    int emptyRows = 0;
    std::vector<std::uint8_t> record;
    for (int row = 0; row < frame.height; ++row) {
        // Trailing transparent pixels need no bytes, because the decoder leaves the pixels after a
        // row's last run transparent.
        int end = frame.width; // past the last pixel that is not transparent
        while (end > 0 && frame.kind[frame.at(end - 1, row)] == PixelKind::Transparent)
            --end;
        // Fully transparent rows are counted and written as one skip command, just before the next
        // row that has pixels, or at the end.
        if (end == 0) {
            ++emptyRows;
            continue;
        }
        if (emptyRows > 0)
            AppendLe16(out, RunWord(4, static_cast<std::uint64_t>(emptyRows)));
        emptyRows = 0;
        record.clear();
        for (int column = 0; column < end;) {
            const RunKind run = RunKindOf(frame, frame.at(column, row));
            // Encoding stops if a pixel needs a channel the frame's flags leave out.
            if ((run == RunKind::Translucent && !frame.hasAlpha()) ||
                (run == RunKind::OpaqueWithDepth && !frame.hasDepth()))
                return Failure{ArchiveError::NotRewritable,
                               "the frame's pixels need channels its flags do not give"};
            int n = 1;
            while (column + n < end && RunKindOf(frame, frame.at(column + n, row)) == run)
                ++n;
            const std::size_t first = frame.at(column, row);
            const auto count = static_cast<std::size_t>(n);
            switch (run) {
            case RunKind::Transparent:
                AppendLe16(record, RunWord(3, count));
                break;
            case RunKind::Translucent:
                AppendLe16(record, RunWord(2, count));
                for (std::size_t i = 0; i < count; ++i) {
                    record.push_back(frame.depth[first + i]);
                    record.push_back(frame.index[first + i]);
                    record.push_back(frame.alpha[first + i]);
                }
                // Three bytes per pixel make an odd length for an odd count, so a pad byte
                // follows, matching the decoder's 3 * count + pad.
                if (count % 2 != 0)
                    record.push_back(kPadByte);
                break;
            case RunKind::OpaqueWithDepth:
                AppendLe16(record, RunWord(1, count));
                for (std::size_t i = 0; i < count; ++i) {
                    record.push_back(frame.depth[first + i]);
                    record.push_back(frame.index[first + i]);
                }
                break;
            case RunKind::Opaque:
                AppendLe16(record, RunWord(6, count));
                for (std::size_t i = 0; i < count; ++i)
                    record.push_back(frame.index[first + i]);
                if (count % 2 != 0)
                    record.push_back(kPadByte);
                break;
            }
            column += n;
        }
        // The length, including the two-byte head, must fit the count bits of a row word.
        if (record.size() + 2 > static_cast<std::size_t>(kLargestRunCount))
            return Failure{ArchiveError::NotRewritable,
                           "row " + Number(static_cast<std::uint64_t>(row)) + " needs " +
                               Number(record.size() + 2) +
                               " bytes, more than a row record can count"};
        // The length written includes the head, which TakeRowRecord takes off again as count - 2.
        AppendLe16(out, RunWord(0, record.size() + 2));
        out.insert(out.end(), record.begin(), record.end());
    }
    // Trailing empty rows are written as a final skip before the end marker.
    if (emptyRows > 0)
        AppendLe16(out, RunWord(4, static_cast<std::uint64_t>(emptyRows)));
    AppendLe16(out, RunWord(5, 0));
    return out;
}

// The header gives version 1000, then the count and then the palette ID, the order DecodeSpr2
// reads for that version.
std::vector<std::uint8_t> LayOutSpr2(std::uint32_t paletteId,
                                     const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<std::uint8_t> out;
    AppendLe32(out, 1000);
    AppendLe32(out, static_cast<std::uint32_t>(frames.size()));
    AppendLe32(out, paletteId);
    // Offsets count from the body's start, and the first frame follows the 12-byte header and one
    // 4-byte offset per frame. Frames of 30 and 50 bytes get offsets 20 and 50 in a body of 100
    // bytes.
    std::uint64_t at = 12 + 4 * static_cast<std::uint64_t>(frames.size());
    for (const auto& frame : frames) {
        AppendLe32(out, static_cast<std::uint32_t>(at));
        at += frame.size();
    }
    for (const auto& frame : frames)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

} // namespace tessilor
