// The Object Viewer's figures on an object of 12 images of 4 layers each (four sprites of twelve
// frames with colour, depth and alpha, sized as the game's are at each zoom), in one run of the
// real window (offscreen or on the display):
//
//   first_drawing_ms   from making the window to its first paint of the drawn object: the
//                      archive read, every chunk decoded, the image drawn and shown
//   slowest_turn_ms    the slowest of the turns and zooms that show each of the other eleven
//                      images, each drawn and painted
//
//   object_viewer_bench [Qt options]

#include "app/archive_document.h"
#include "app/file_dialog.h"
#include "tests/support/archive_builder.h"
#include "viewers/object_viewer.h"
#include "viewers/sprites.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// A frame of a layer at a zoom: a shaded oval with soft edges, deeper towards its middle.
SpriteFrame LayerFrame(int layer, int zoom) {
    const int width = (16 << zoom) + 8 * layer;
    const int height = (24 << zoom) + 4 * layer;
    SpriteFrame frame;
    frame.width = width;
    frame.height = height;
    frame.flags = kFrameColour | kFrameDepth | kFrameAlpha;
    frame.paletteId = 1;
    frame.transparentIndex = 255;
    frame.state = FrameState::Decoded;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    frame.index.assign(pixels, 255);
    frame.kind.assign(pixels, PixelKind::Transparent);
    frame.alpha.assign(pixels, 0);
    frame.depth.assign(pixels, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x - width / 2.0) / (width / 2.0);
            const double dy = (y - height / 2.0) / (height / 2.0);
            const double r = dx * dx + dy * dy;
            if (r > 1.0)
                continue;
            const std::size_t at = frame.at(x, y);
            frame.index[at] = static_cast<std::uint8_t>(16 * layer + static_cast<int>(r * 15));
            frame.kind[at] = r > 0.85 ? PixelKind::Translucent : PixelKind::Opaque;
            frame.alpha[at] = r > 0.85 ? static_cast<std::uint8_t>((1.0 - r) * 200) : 255;
            frame.depth[at] = static_cast<std::uint8_t>(40 + r * 150);
        }
    return frame;
}

Bytes BenchArchive() {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Bench Object", ObjectData().price(100));
    Bytes palette;
    PutLe32(palette, 1);
    PutLe32(palette, 256);
    palette.resize(16, 0);
    for (int k = 0; k < 256; ++k)
        palette.insert(palette.end(),
                       {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k * 3),
                        static_cast<std::uint8_t>(255 - k)});
    builder.addListedChunk("PALT", 1, "", palette);
    // Sprite 256 + layer holds frame zoomIndex * 4 + direction, near first.
    for (int layer = 0; layer < 4; ++layer) {
        std::vector<std::vector<std::uint8_t>> frames;
        for (int zoom = 3; zoom >= 1; --zoom)
            for (int direction = 0; direction < 4; ++direction)
                frames.push_back(EncodeSpr2Frame(LayerFrame(layer, zoom)).value());
        builder.addListedChunk("SPR2", static_cast<std::uint16_t>(256 + layer), "layer",
                               LayOutSpr2(1, frames));
    }
    Bytes group;
    PutLe16(group, 20004);
    PutLe32(group, 12);
    for (int direction = 0; direction < 4; ++direction)
        for (std::uint32_t zoom = 1; zoom <= 3; ++zoom) {
            PutLe32(group, DirectionBit(direction));
            PutLe32(group, zoom);
            PutLe32(group, 4);
            for (std::uint32_t layer = 0; layer < 4; ++layer) {
                PutLe32(group, 256 + layer);
                PutLe32(group, (3 - zoom) * 4 + static_cast<std::uint32_t>(direction));
                PutLe32(group, static_cast<std::uint32_t>(-20 + 4 * static_cast<int>(layer)));
                PutLe32(group, static_cast<std::uint32_t>(-4 * static_cast<int>(layer)));
                for (int rest = 0; rest < 4; ++rest)
                    PutLe32(group, 0); // object Z, flags, object X and Y
            }
        }
    builder.addListedChunk("DGRP", 100, "bench", group);
    return builder.build();
}

// Notes the paints of a widget.
class PaintWatch : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the events until the widget was painted once more than `before`.
void UntilPainted(const PaintWatch& watch, int before) {
    while (watch.paints <= before)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const TempArchive archive(BenchArchive(), "bench-object.iff");
    const std::shared_ptr<ArchiveDocument> document = DocumentRegistry::Open(archive.path());
    CommonDialog dialog;
    PaintWatch watch;

    QElapsedTimer clock;
    clock.start();
    auto* viewer = new ObjectViewer(nullptr, document, dialog);
    viewer->drawingView->installEventFilter(&watch);
    viewer->show();
    UntilPainted(watch, 0);
    const double first = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    double slowest = 0;
    const auto timed = [&](auto change) {
        const int before = watch.paints;
        clock.restart();
        change();
        UntilPainted(watch, before);
        slowest = std::max(slowest, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    };
    for (int zoom = 3; zoom >= 1; --zoom) {
        if (zoom != 3)
            timed([&] { viewer->setZoom(zoom); });
        for (int turn = 0; turn < 3; ++turn)
            timed([&] { viewer->turn(1); });
        if (zoom != 1)
            timed([&] { viewer->turn(1); });
    }
    std::printf("first_drawing_ms %.1f\nslowest_turn_ms %.1f\n", first, slowest);
    delete viewer;
    return 0;
}
