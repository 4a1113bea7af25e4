// sprites, export-sprites, render and import-sprite: the archive's sprites listed, drawn to PNG
// files, a draw group drawn as the game draws it, and a picture made a sprite frame.

#include "cli/cli_support.h"
#include "iff/archive_rewrite.h"
#include "iff/atomic_file.h"
#include "iff/chunk_walk.h"
#include "iff/file_path.h"
#include "viewers/picture_file.h"
#include "viewers/png_file.h"
#include "viewers/sprite_drawing.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace tessilor::cli {

namespace {

// Gives the lower-case word that the JSON "state" field carries for each frame state. The return
// after the switch covers a value outside the four named states, which is reported as "invalid".
const char* StateName(FrameState state) {
    switch (state) {
    case FrameState::Decoded:
        return "decoded";
    case FrameState::Empty:
        return "empty";
    case FrameState::Dead:
        return "dead";
    case FrameState::Invalid:
        return "invalid";
    }
    return "invalid";
}

// Copies the sentences into a JSON array in their order. An empty list gives an empty array rather
// than null, so "notices" and "refused" are arrays in every document.
Json Texts(const std::vector<std::string>& texts) {
    Json list = Json::array();
    for (const std::string& text : texts)
        list.push(text);
    return list;
}

// Collects the three drawing switches from the command line, so export-sprites and render draw a
// frame with the same settings. Alpha keeps its default reading unless --raw-alpha was given.
SpriteDrawOptions DrawOptions(const Arguments& arguments) {
    SpriteDrawOptions options;
    if (arguments.rawAlpha)
        options.alpha = AlphaReading::Raw;
    options.hideTransparentIndex = arguments.hideTransparentIndex;
    options.reverseLayers = arguments.reverseLayers;
    return options;
}

// The archive's graphics, read from the file walked; without them the command has failed with
// `status` (a file that is no archive has its outcome printed, as for the other commands).
struct LoadedGraphics {
    // Empty when loading failed; the caller then returns `status` and prints nothing more.
    std::optional<ArchiveGraphics> graphics;
    int status = kDone;
    // Taken from the opened file. import-sprite hands it to ImportChunkData with the chunk as it
    // was read.
    FileStamp stamp;
    // Filled by the scan. render finds its OBJD entries here.
    ChunkCatalog catalog;
};

// Opens the archive and scans it into the catalog. Only a NotAnArchive outcome stops the command:
// its outcome document is printed first, then it fails with kNotScanned. Every other outcome goes
// on to read the graphics.
LoadedGraphics LoadGraphics(const std::string& path) {
    LoadedGraphics loaded;
    auto file = ArchiveFile::Open(path);
    if (!file) {
        loaded.status = Fail(kFileError, DescribeFailure(file.failure(), path));
        return loaded;
    }
    const ScanOutcome outcome = ScanArchive(file.value(), loaded.catalog);
    if (outcome == ScanOutcome::NotAnArchive) {
        Print(OutcomeDocument(outcome, path));
        loaded.status =
            Fail(kNotScanned, path + " was not scanned: " + ScanOutcomeName(outcome) + ".");
        return loaded;
    }
    // The stamp is taken from the same open file that the graphics are read from, so both describe
    // one state of the archive.
    loaded.stamp = file->stamp();
    loaded.graphics = ReadArchiveGraphics(file.value());
    return loaded;
}

// Checks the text before any lookup. For example "70000" or "x12" fails as a usage error, and so
// does a valid ID that no readable sprite carries. `status` is written only on failure, so callers
// start it at kDone. Returns nullptr in both failing cases.
const GraphicsChunk<Sprite>* FindSprite(const ArchiveGraphics& graphics, const std::string& path,
                                        const std::string& idText, int& status) {
    const auto id = ParseInteger(idText, 0, 65535);
    if (!id) {
        status = Fail(kUsageError, "The sprite ID " + idText + " is not a number from 0 to 65535.");
        return nullptr;
    }
    // The range check above keeps the ID within 16 bits, so the conversion keeps its value.
    const auto* sprite = graphics.sprite(static_cast<std::uint32_t>(*id));
    if (sprite == nullptr)
        status = Fail(kUsageError, "No sprite of " + path + " that Tessilor reads has ID " +
                                       idText + "; `tessilor-cli sprites` lists them.");
    return sprite;
}

// The channel list always starts with colour; depth and alpha are added when the frame holds them.
// For example, a frame with depth and no alpha lists ["colour","depth"]. "problem" and "palette"
// are null when there is no problem text or no palette for the frame.
Json FrameDocument(const ArchiveGraphics& graphics, const Sprite& sprite, const SpriteFrame& frame,
                   std::size_t index) {
    Json channels = Json::array();
    channels.push("colour");
    if (frame.hasDepth())
        channels.push("depth");
    if (frame.hasAlpha())
        channels.push("alpha");
    const auto palette = PaletteIdForFrame(graphics, sprite, frame);
    return Json::object()
        .set("index", static_cast<std::uint64_t>(index))
        .set("state", StateName(frame.state))
        .set("problem", frame.problem.empty() ? Json() : Json(frame.problem))
        .set("width", frame.width)
        .set("height", frame.height)
        .set("flags", frame.flags)
        .set("channels", std::move(channels))
        .set("palette", palette ? Json(int{*palette}) : Json())
        .set("transparentIndex", int{frame.transparentIndex})
        .set("x", int{frame.x})
        .set("y", int{frame.y});
}

} // namespace

// Read-only listing that prints one document. It holds every readable sprite with each of its
// frames, every palette with its colour count, and every draw group with each image's direction,
// zoom and layer count. It also gives the sentences for refused chunks and the reason the walk
// stopped.
int SpritesCommand(const Arguments& arguments) {
    LoadedGraphics loaded = LoadGraphics(arguments.file);
    if (!loaded.graphics)
        return loaded.status;
    const ArchiveGraphics& graphics = *loaded.graphics;
    Json sprites = Json::array();
    for (const auto& chunk : graphics.sprites) {
        const Sprite& sprite = chunk.value;
        Json frames = Json::array();
        for (std::size_t k = 0; k < sprite.frames.size(); ++k)
            frames.push(FrameDocument(graphics, sprite, sprite.frames[k], k));
        sprites.push(Json::object()
                         .set("type", sprite.kind == SpriteKind::Spr2 ? "SPR2" : "SPR#")
                         .set("id", int{chunk.id})
                         .set("offset", chunk.offset)
                         .set("label", Text(chunk.label))
                         .set("version", sprite.version)
                         .set("byteOrder", sprite.order == ByteOrder::Big ? "big" : "little")
                         .set("palette", sprite.paletteId)
                         .set("frames", std::move(frames))
                         .set("notices", Texts(sprite.notices)));
    }
    Json palettes = Json::array();
    for (const auto& chunk : graphics.palettes)
        palettes.push(Json::object()
                          .set("id", int{chunk.id})
                          .set("offset", chunk.offset)
                          .set("colours", static_cast<std::uint64_t>(chunk.value.colours.size())));
    Json groups = Json::array();
    for (const auto& chunk : graphics.drawGroups) {
        Json images = Json::array();
        for (const DrawGroupImage& image : chunk.value.images)
            images.push(Json::object()
                            .set("direction", image.direction)
                            .set("zoom", image.zoom)
                            .set("layers", static_cast<std::uint64_t>(image.layers.size())));
        groups.push(Json::object()
                        .set("id", int{chunk.id})
                        .set("offset", chunk.offset)
                        .set("version", int{chunk.value.version})
                        .set("images", std::move(images))
                        .set("notices", Texts(chunk.value.notices)));
    }
    // "walkStopped" is null when the walk ran to the end with no reason recorded.
    Print(Json::object()
              .set("sprites", std::move(sprites))
              .set("palettes", std::move(palettes))
              .set("drawGroups", std::move(groups))
              .set("refused", Texts(graphics.refused))
              .set("walkStopped",
                   graphics.walkStopped.empty() ? Json() : Json(graphics.walkStopped)));
    return kDone;
}

// Draws every frame of one sprite with its palette. A frame that draws no colour pixels gets null
// paths and writes no file. Any other frame gives sprite-ID-K.png, plus sprite-ID-K-depth.png when
// it has depth; for sprite 128 that is sprite-128-0.png and sprite-128-0-depth.png. Nothing is
// written until every frame has been encoded, and the document is printed only after the files are
// written.
int ExportSpritesCommand(const Arguments& arguments) {
    LoadedGraphics loaded = LoadGraphics(arguments.file);
    if (!loaded.graphics)
        return loaded.status;
    const ArchiveGraphics& graphics = *loaded.graphics;
    int status = kDone;
    const auto* chunk = FindSprite(graphics, arguments.file, arguments.spriteId, status);
    if (chunk == nullptr)
        return status;
    const SpriteDrawOptions options = DrawOptions(arguments);
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> contents;
    Json frames = Json::array();
    const std::string stem = "sprite-" + std::to_string(chunk->id) + "-";
    for (std::size_t k = 0; k < chunk->value.frames.size(); ++k) {
        const SpriteFrame& frame = chunk->value.frames[k];
        std::string notice;
        // A sentence about the frame's palette, if PaletteForFrame gives one, is reported with the
        // frame; it is null when empty.
        const SpritePalette* palette = PaletteForFrame(graphics, chunk->value, frame, &notice);
        const DrawnFrame drawn = DrawSpriteFrame(frame, palette, options);
        Json document = Json::object()
                            .set("index", static_cast<std::uint64_t>(k))
                            .set("state", StateName(frame.state))
                            .set("notice", notice.empty() ? Json() : Json(notice));
        if (drawn.colour.pixels.empty()) {
            frames.push(document.set("path", Json()).set("depthPath", Json()));
            continue;
        }
        // Without --dir the files go to the current folder. The printed paths are that folder
        // joined with each file name.
        const fs::path folder = PathFromUtf8(arguments.dir.value_or("."));
        names.push_back(stem + std::to_string(k) + ".png");
        contents.push_back(EncodeRgbaPng(drawn.colour));
        document.set("path", Utf8FromPath(folder / names.back()));
        if (drawn.depth) {
            names.push_back(stem + std::to_string(k) + "-depth.png");
            contents.push_back(EncodeGreyPng(*drawn.depth));
            document.set("depthPath", Utf8FromPath(folder / names.back()));
        } else {
            document.set("depthPath", Json());
        }
        frames.push(std::move(document));
    }
    // `names` and `contents` are filled in step, one entry per file. A failing write returns its
    // status unchanged, and no document is printed.
    if (const int written =
            WriteFilesTogether(PathFromUtf8(arguments.dir.value_or(".")), names, contents);
        written != kDone)
        return written;
    Print(Json::object().set("id", int{chunk->id}).set("frames", std::move(frames)));
    return kDone;
}

// Draws one object the way its draw group shows it. It resolves the OBJD index from the catalog,
// then reads the object's base graphic and looks up the draw group with that ID. It picks the
// image for the direction and zoom, draws its layers and writes the PNG to --out.
int RenderCommand(const Arguments& arguments) {
    LoadedGraphics loaded = LoadGraphics(arguments.file);
    if (!loaded.graphics)
        return loaded.status;
    const ArchiveGraphics& graphics = *loaded.graphics;
    // A failed index returns kUsageError with no sentence of its own here.
    const auto index = ParseIndex(arguments.index, loaded.catalog.objd, "OBJD");
    if (!index)
        return kUsageError;
    // Without --direction the quarter turn is 0. A given value outside 0 to 3, such as 4, is a
    // usage error.
    const auto direction = ParseInteger(arguments.direction.value_or("0"), 0, 3);
    if (!direction)
        return Fail(kUsageError, "The direction " + arguments.direction.value_or("") +
                                     " is not a quarter turn from 0 to 3.");
    // Without --zoom the near zoom, 3, is drawn.
    const auto zoom = ParseInteger(arguments.zoom.value_or("3"), 1, 3);
    if (!zoom)
        return Fail(kUsageError, "The zoom " + arguments.zoom.value_or("") +
                                     " is not 1 (far), 2 (medium) or 3 (near).");
    // LoadGraphics keeps no open file, so the archive is opened again to read the object.
    auto file = ArchiveFile::Open(arguments.file);
    if (!file)
        return Fail(kFileError, DescribeFailure(file.failure(), arguments.file));
    const auto baseGraphic =
        ReadBaseGraphic(file.value(), loaded.catalog.objd.entry(*index)->offset);
    if (!baseGraphic)
        return Fail(kFileError, "Object " + std::to_string(*index) + " of " + arguments.file +
                                    " cannot be drawn: " + baseGraphic.failure().reason + ".");
    const GraphicsChunk<DrawGroup>* group = graphics.drawGroup(baseGraphic.value());
    if (group == nullptr)
        return Fail(kFileError, "Object " + std::to_string(*index) + " of " + arguments.file +
                                    " is drawn by draw group " +
                                    std::to_string(baseGraphic.value()) +
                                    ", which the archive lacks or Tessilor cannot read; "
                                    "`tessilor-cli sprites` lists the draw groups.");
    // Draw group images are looked up by a direction bit rather than by the quarter-turn number.
    const std::uint32_t bit = DirectionBit(static_cast<int>(*direction));
    const DrawGroupImage* image = group->value.image(bit, static_cast<std::uint32_t>(*zoom));
    if (image == nullptr)
        return Fail(kUsageError, "Draw group " + std::to_string(group->id) +
                                     " has no image for direction " + std::to_string(*direction) +
                                     " at zoom " + std::to_string(*zoom) + ".");
    std::vector<std::string> notices;
    // Drawing collects its sentences in `notices`, and they are printed with the result.
    const Picture picture = DrawDrawGroupImage(graphics, *image, DrawOptions(arguments), notices);
    const std::vector<std::uint8_t> png = EncodeRgbaPng(picture);
    // An existing file at --out is replaced.
    const Status written = WriteWholeFile(arguments.out, png, OutputFile(ExistingTarget::Replace));
    if (!written)
        return Fail(kFileError, DescribeFailure(written.failure(), arguments.out));
    Print(Json::object()
              .set("path", arguments.out)
              .set("object", *index)
              .set("drawGroup", int{group->id})
              .set("direction", static_cast<int>(*direction))
              .set("zoom", static_cast<int>(*zoom))
              .set("width", picture.width)
              .set("height", picture.height)
              .set("layers", static_cast<std::uint64_t>(image->layers.size()))
              .set("notices", Texts(notices)));
    return kDone;
}

namespace {

// A picture file decoded for import-sprite; without it the command has failed with `status`.
std::optional<Picture> ReadPicture(const std::string& path, int& status) {
    // ReadPictureFile sets `status` itself when it fails.
    const auto bytes = ReadPictureFile(path, status);
    if (!bytes)
        return std::nullopt;
    Result<Picture> picture = DecodePictureFile(*bytes);
    if (!picture) {
        const Failure& failure = picture.failure();
        // A decoder failure marked CannotOpen is a file error. Any other failure is a usage error
        // whose sentence names the formats that are taken.
        status = failure.error == ArchiveError::CannotOpen
                     ? Fail(kFileError, path + " cannot be decoded: " + failure.reason +
                                            "; nothing was written.")
                     : Fail(kUsageError, DescribeFailure(failure, path) +
                                             " tessilor-cli takes Windows bitmaps (.bmp), PNG "
                                             "and JPEG.");
        return std::nullopt;
    }
    return std::move(picture).value();
}

} // namespace

// Every check on the pictures comes before the archive is loaded, so a bad picture fails without
// opening it. The target must then be a version 1000 SPR2 with a frame at --frame and a palette.
// The picture is mapped to that palette, encoded as a frame and spliced into the chunk's old body.
// The new body goes to ImportChunkData, which keeps a backup unless --no-backup is given.
int ImportSpriteCommand(const Arguments& arguments) {
    const std::string& path = arguments.file;
    const bool backup = !arguments.noBackup;
    int status = kDone;
    const std::optional<Picture> picture = ReadPicture(arguments.picture, status);
    if (!picture)
        return status;
    std::optional<Picture> depth;
    if (arguments.depthPicture) {
        depth = ReadPicture(*arguments.depthPicture, status);
        if (!depth)
            return status;
        // The depth picture must have the picture's exact size. For example, a 64x32 picture with
        // a 64x64 depth picture is refused.
        if (depth->width != picture->width || depth->height != picture->height)
            return Fail(kUsageError, "The depth picture " + *arguments.depthPicture + " is " +
                                         std::to_string(depth->width) + "x" +
                                         std::to_string(depth->height) + ", the picture " +
                                         std::to_string(picture->width) + "x" +
                                         std::to_string(picture->height) + ".");
    }
    // The area is multiplied in 64 bits, so two large sides are compared as a whole product.
    if (picture->width > kLargestFrameSide || picture->height > kLargestFrameSide ||
        static_cast<std::uint64_t>(picture->width) * static_cast<std::uint64_t>(picture->height) >
            kLargestFramePixels)
        return Fail(kUsageError, "A sprite frame is at most " + std::to_string(kLargestFrameSide) +
                                     " pixels wide and high, and holds at most " +
                                     std::to_string(kLargestFramePixels) + " pixels; " +
                                     arguments.picture + " is " + std::to_string(picture->width) +
                                     "x" + std::to_string(picture->height) + ".");

    LoadedGraphics loaded = LoadGraphics(path);
    if (!loaded.graphics)
        return loaded.status;
    const ArchiveGraphics& graphics = *loaded.graphics;
    const auto* chunk = FindSprite(graphics, path, arguments.spriteId, status);
    if (chunk == nullptr)
        return status;
    const Sprite& sprite = chunk->value;
    if (sprite.kind != SpriteKind::Spr2 || sprite.version != 1000)
        return Fail(kNotRewritable, "Sprite " + std::to_string(chunk->id) +
                                        " is not a version 1000 SPR2, the only sprites "
                                        "Tessilor writes; nothing was written.");
    // Frame numbers run from 0 to one less than the sprite's frame count. For a sprite of 3
    // frames, "3" names none of them.
    const auto frameIndex =
        ParseInteger(arguments.frame, 0, static_cast<long>(sprite.frames.size()) - 1);
    if (!frameIndex)
        return Fail(kUsageError, "Sprite " + std::to_string(chunk->id) + " has " +
                                     std::to_string(sprite.frames.size()) + " frames; " +
                                     arguments.frame + " names none of them.");
    const SpriteFrame& old = sprite.frames[static_cast<std::size_t>(*frameIndex)];
    // The palette is chosen for the frame being replaced, and no notice is wanted here.
    const SpritePalette* palette = PaletteForFrame(graphics, sprite, old, nullptr);
    if (palette == nullptr)
        return Fail(kNotRewritable, path + " holds no palette to map the picture's colours to; "
                                           "nothing was written.");

    // `made` also carries the count of changed colours and the depth source, which are printed at
    // the end.
    const MadeSpriteFrame made = MakeSpriteFrame(old, *picture, *palette, depth);
    auto encoded = EncodeSpr2Frame(made.frame);
    if (!encoded)
        return Fail(kUsageError, "The picture cannot be stored as a frame: " +
                                     encoded.failure().reason + "; nothing was written.");

    // The other frames keep their bytes exactly. The archive is closed again before it is
    // rewritten: Windows gives no open file's name to another.
    std::vector<std::uint8_t> body(static_cast<std::size_t>(chunk->bodySize));
    {
        auto file = ArchiveFile::Open(path);
        if (!file)
            return Fail(kFileError, DescribeFailure(file.failure(), path));
        // The body is the bodySize bytes after the chunk's header. A short read is reported as a
        // CannotOpen failure.
        if (!file->read(chunk->offset + kChunkHeaderSize, body.size(), body.data()))
            return Fail(kFileError, DescribeFailure({ArchiveError::CannotOpen, {}}, path));
    }
    // Replaces only frame `frameIndex` inside the old body and leaves the other frames' bytes as
    // they were.
    auto newBody =
        Spr2BodyWithFrame(sprite, body, static_cast<std::size_t>(*frameIndex), encoded.value());
    if (!newBody)
        return FailWith(newBody.failure(), path);
    // Describes the chunk as it was at load time (offset, code, ID and the file stamp) for the
    // rewrite.
    const ChunkAsRead asRead{chunk->offset, ChunkCode("SPR2"), chunk->id, loaded.stamp};
    const Status imported = ImportChunkData(path, asRead, std::move(newBody).value(), backup);
    if (!imported)
        return FailWith(imported.failure(), path);
    // "backup" gives the backup's path only when a backup was kept, and is null otherwise.
    Print(Json::object()
              .set("path", path)
              .set("id", int{chunk->id})
              .set("frame", static_cast<int>(*frameIndex))
              .set("width", made.frame.width)
              .set("height", made.frame.height)
              .set("flags", made.frame.flags)
              .set("changedColours", made.changedColours)
              .set("depth", made.depthFrom)
              .set("backup", backup ? Json(BackupPath(path)) : Json()));
    return kDone;
}

} // namespace tessilor::cli
