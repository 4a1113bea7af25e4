// The in-process figures, each measured beside its floor on the maximal archive:
//
//   Scan             ScanArchive and MatchObjectRows, as an open does
//   ScanFloor        opening the file and reading all of its bytes once with plain system calls
//   Selection        the reads of one selection: Value, BuyMode and the catalog description,
//                    through one open of the archive as the main window does
//   SelectionFloor   one open of the file, reading the same bytes with plain system calls
//   SpriteFrames     decoding and drawing (colour and depth) every frame of ten SPR2 bodies of a
//                    hundred 64x96 frames each, 1,000 frames
//   SpriteFramesFloor  writing the same colour and depth pixels from a plain buffer
//   Rewrite          the rewrite of one chunk of a copy of the maximal archive (a longer first
//                    string of its first STR# table), as set-strings makes it, without the
//                    program around it
//   RewriteFloor     copying the archive with plain system calls, flushed to the disk
//
//   archive_bench MAXIMAL.iff SCAN_GOAL SELECTION_GOAL SPRITES_GOAL [REWRITE_GOAL]
//                 [Google Benchmark flags]
//
// After the table it prints each figure against its floor: the smallest, median and largest of
// its repetitions, judged by the medians against the goal given; with
// --benchmark_enable_random_interleaving=true the repetitions of all of them take turns.

#include "iff/ParseIFF.h"
#include "objects/object_definition.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/sprite_drawing.h"
#include "viewers/sprites.h"
#include "viewers/string_table_edit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tessilor;

std::string gPath;
constexpr int kSelectedObject = 200;

// A byte range that one read of the selection takes.
struct Span {
    std::uint64_t offset;
    std::size_t length;
};
std::vector<Span> gSelectionSpans;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "archive_bench: %s\n", what);
        std::exit(1);
    }
}

// The bytes each read of the selection takes, found once: the Value words at data offsets 36
// to 77, the room and type bytes at 78 and 80, and the catalog description from its name to the
// NUL that ends the description.
void FindSelectionSpans() {
    ChunkCatalog catalog;
    const auto outcome = ScanArchive(gPath, catalog);
    Check(outcome.ok() && outcome.value() == ScanOutcome::Scanned, "the archive does not scan");
    const auto rows = MatchObjectRows(catalog);
    Check(rows.size() > kSelectedObject && rows[kSelectedObject].ctssIndex >= 0,
          "the selected object has no catalog description");
    const std::uint64_t record =
        std::uint64_t{catalog.objd.entries[kSelectedObject].offset} + kChunkHeaderSize;
    gSelectionSpans.push_back({record + 36, 42});
    gSelectionSpans.push_back({record + 78, 3});

    auto file = ArchiveFile::Open(gPath);
    Check(file.ok(), "cannot open the archive");
    const std::uint64_t text =
        std::uint64_t{
            catalog.ctss.entries[static_cast<std::size_t>(rows[kSelectedObject].ctssIndex)]
                .offset} +
        kChunkHeaderSize + 5;
    std::uint64_t at = text;
    int nuls = 0;
    // Name NUL, notes NUL, language byte of entry 1, description NUL.
    for (; nuls < 3; ++at) {
        const auto byte = file->byteAt(at);
        Check(byte.has_value(), "the catalog description runs past the end of the file");
        nuls += *byte == 0;
    }
    gSelectionSpans.push_back({text, static_cast<std::size_t>(at - text)});
}

void Scan(benchmark::State& state) {
    ChunkCatalog catalog;
    for (auto _ : state) {
        const auto outcome = ScanArchive(gPath, catalog);
        auto rows = MatchObjectRows(catalog);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(rows.data());
    }
}

void ScanFloor(benchmark::State& state) {
    struct stat info {};
    Check(::stat(gPath.c_str(), &info) == 0, "cannot stat the archive");
    std::vector<char> bytes(static_cast<std::size_t>(info.st_size));
    for (auto _ : state) {
        const int fd = ::open(gPath.c_str(), O_RDONLY);
        std::size_t done = 0;
        for (ssize_t n;
             done < bytes.size() && (n = ::read(fd, bytes.data() + done, bytes.size() - done)) > 0;)
            done += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
        Check(done == bytes.size(), "short read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * info.st_size);
}

void Selection(benchmark::State& state) {
    ChunkCatalog catalog;
    (void)ScanArchive(gPath, catalog);
    const auto rows = MatchObjectRows(catalog);
    const int ctssIndex = rows[kSelectedObject].ctssIndex;
    ObjectDefinition record;
    BuyModeNames names;
    for (auto _ : state) {
        auto file = ArchiveFile::Open(gPath);
        Check(file.ok(), "cannot open the archive");
        const Status value = ReadObjectDefinition(file.value(), catalog, kSelectedObject,
                                                  FieldGroup::Value, record, names);
        const Status buyMode = ReadObjectDefinition(file.value(), catalog, kSelectedObject,
                                                    FieldGroup::BuyMode, record, names);
        auto description = ReadCatalogDescription(file.value(), catalog, ctssIndex);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(buyMode);
        benchmark::DoNotOptimize(description);
    }
}

void SelectionFloor(benchmark::State& state) {
    std::vector<char> bytes(4096);
    for (auto _ : state) {
        const int fd = ::open(gPath.c_str(), O_RDONLY);
        for (const Span& span : gSelectionSpans) {
            const ssize_t n =
                ::pread(fd, bytes.data(), span.length, static_cast<off_t>(span.offset));
            benchmark::DoNotOptimize(bytes.data());
            Check(n == static_cast<ssize_t>(span.length), "short read");
        }
        ::close(fd);
    }
}

double Smallest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}
double Largest(const std::vector<double>& times) {
    return *std::max_element(times.begin(), times.end());
}

// Ten sprite bodies of a hundred frames each, and the pixels every frame draws to.
struct SpriteBodies {
    std::vector<std::vector<std::uint8_t>> bodies;
    SpritePalette palette;
    std::vector<DrawnFrame> drawn; // every frame, drawn once, for the floor
};
const SpriteBodies& Sprites() {
    static const SpriteBodies made = [] {
        SpriteBodies sprites;
        for (int k = 0; k < 256; ++k)
            sprites.palette.colours.push_back(Rgba{static_cast<std::uint8_t>(k),
                                                   static_cast<std::uint8_t>(k * 3),
                                                   static_cast<std::uint8_t>(255 - k), 255});
        for (int body = 0; body < 10; ++body) {
            std::vector<std::vector<std::uint8_t>> frames;
            for (int f = 0; f < 100; ++f) {
                // An object's shape: a filled ellipse, soft at its edge, with depth.
                SpriteFrame frame;
                frame.width = 64;
                frame.height = 96;
                frame.flags = 7;
                frame.state = FrameState::Decoded;
                const std::size_t pixels = 64 * 96;
                frame.index.assign(pixels, 0);
                frame.kind.assign(pixels, PixelKind::Transparent);
                frame.alpha.assign(pixels, 0);
                frame.depth.assign(pixels, 255);
                for (int y = 0; y < 96; ++y)
                    for (int x = 0; x < 64; ++x) {
                        const double dx = (x - 32) / 30.0, dy = (y - 48) / 45.0;
                        const double r = dx * dx + dy * dy;
                        if (r > 1.0)
                            continue;
                        const std::size_t at = frame.at(x, y);
                        frame.index[at] = static_cast<std::uint8_t>(1 + (x * 7 + y * 3 + f) % 250);
                        frame.depth[at] = static_cast<std::uint8_t>(r * 200);
                        if (r > 0.85) {
                            frame.kind[at] = PixelKind::Translucent;
                            frame.alpha[at] = static_cast<std::uint8_t>((1.0 - r) * 200);
                        } else {
                            frame.kind[at] = PixelKind::Opaque;
                            frame.alpha[at] = 255;
                        }
                    }
                auto bytes = EncodeSpr2Frame(frame);
                Check(bytes.ok(), "a benchmark frame cannot be written");
                frames.push_back(bytes.value());
            }
            sprites.bodies.push_back(LayOutSpr2(1, frames));
        }
        for (const auto& body : sprites.bodies) {
            auto sprite = DecodeSpr2(body);
            Check(sprite.ok() && sprite->frames.size() == 100, "a benchmark sprite does not read");
            for (const SpriteFrame& frame : sprite->frames)
                sprites.drawn.push_back(DrawSpriteFrame(frame, &sprites.palette, {}));
        }
        return sprites;
    }();
    return made;
}

void SpriteFrames(benchmark::State& state) {
    const SpriteBodies& sprites = Sprites();
    for (auto _ : state) {
        std::size_t frames = 0;
        for (const auto& body : sprites.bodies) {
            auto sprite = DecodeSpr2(body);
            for (const SpriteFrame& frame : sprite->frames) {
                DrawnFrame drawn = DrawSpriteFrame(frame, &sprites.palette, {});
                benchmark::DoNotOptimize(drawn.colour.pixels.data());
                ++frames;
            }
        }
        Check(frames == 1000, "not every frame was drawn");
    }
}

void SpriteFramesFloor(benchmark::State& state) {
    const SpriteBodies& sprites = Sprites();
    for (auto _ : state) {
        for (const DrawnFrame& source : sprites.drawn) {
            DrawnFrame drawn;
            drawn.colour.width = source.colour.width;
            drawn.colour.height = source.colour.height;
            drawn.colour.pixels = source.colour.pixels;
            drawn.depth = source.depth;
            benchmark::DoNotOptimize(drawn.colour.pixels.data());
        }
    }
}

// The archive's bytes copied to `target` with plain system calls; flushed when asked.
void CopyArchive(const std::string& target, bool flush) {
    struct stat info {};
    Check(::stat(gPath.c_str(), &info) == 0, "cannot stat the archive");
    static std::vector<char> bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    const int in = ::open(gPath.c_str(), O_RDONLY);
    std::size_t done = 0;
    for (ssize_t n;
         done < bytes.size() && (n = ::read(in, bytes.data() + done, bytes.size() - done)) > 0;)
        done += static_cast<std::size_t>(n);
    ::close(in);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(out >= 0 && done == bytes.size(), "cannot copy the archive");
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(out, bytes.data() + written, bytes.size() - written);
        Check(n > 0, "cannot write the copy");
        written += static_cast<std::size_t>(n);
    }
    Check(!flush || ::fsync(out) == 0, "cannot flush the copy");
    ::close(out);
}

void Rewrite(benchmark::State& state) {
    const std::string work = gPath + ".rewrite-work";
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CopyArchive(work, false);
        ChunkCatalog catalog;
        const auto outcome = ScanArchive(work, catalog);
        Check(outcome.ok() && outcome.value() == ScanOutcome::Scanned, "the copy does not scan");
        const std::string text = "A longer first string, run " + std::to_string(++round);
        state.ResumeTiming();
        const Status written = WriteTableTexts(work, catalog, ChunkType::STRs, 0,
                                               {{0, EntryText::Value, text}}, false);
        Check(written.ok(), "the rewrite failed");
    }
    std::remove(work.c_str());
}

void RewriteFloor(benchmark::State& state) {
    const std::string copy = gPath + ".rewrite-copy";
    for (auto _ : state)
        CopyArchive(copy, true);
    std::remove(copy.c_str());
}

// Repetitions with the benchmarks in turns (--benchmark_enable_random_interleaving): each
// figure is judged by its median repetition against its floor's, so that one repetition a busy
// machine slowed, or one that happened to run alone, decides nothing.
void Configure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMicrosecond)
        ->MinTime(0.2)
        ->Repetitions(12)
        ->ComputeStatistics("smallest", Smallest)
        ->ComputeStatistics("largest", Largest)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(Scan)->Apply(Configure);
BENCHMARK(ScanFloor)->Apply(Configure);
BENCHMARK(Selection)->Apply(Configure);
BENCHMARK(SelectionFloor)->Apply(Configure);
BENCHMARK(SpriteFrames)->Apply(Configure);
BENCHMARK(SpriteFramesFloor)->Apply(Configure);
BENCHMARK(Rewrite)->Apply(Configure);
BENCHMARK(RewriteFloor)->Apply(Configure);

// Shows the table as usual and keeps each benchmark's smallest, median and largest repetition.
class Reporter : public benchmark::ConsoleReporter {
  public:
    Reporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate)
                continue;
            Spread& spread = spreads[run.run_name.function_name];
            const Time time{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (run.aggregate_name == "smallest")
                spread.smallest = time;
            else if (run.aggregate_name == "median")
                spread.median = time;
            else if (run.aggregate_name == "largest")
                spread.largest = time;
        }
    }
    struct Time {
        double real = 0, cpu = 0; // microseconds per iteration
    };
    struct Spread {
        Time smallest, median, largest;
    };
    std::map<std::string, Spread> spreads;
};

// The figure against its floor in elapsed time and, since a busy machine stretches elapsed time
// unevenly, in processor time too; with a warm cache nothing waits for the disk, so on a quiet
// machine the two agree. The last line, "verdict NAME met|MISSED", is what scripts/bench reads.
void PrintRatio(const Reporter& reporter, const char* what, const char* key, const char* name,
                const char* floor, double goal) {
    const auto measured = reporter.spreads.find(name);
    const auto against = reporter.spreads.find(floor);
    if (measured == reporter.spreads.end() || against == reporter.spreads.end())
        return;
    const Reporter::Spread& m = measured->second;
    const Reporter::Spread& f = against->second;
    std::printf("%s (goal %.2fx its floor, by the medians)\n", what, goal);
    std::printf("                          smallest     median    largest\n");
    const auto row = [](const char* label, double smallest, double median, double largest) {
        std::printf("  %-20s %9.1f  %9.1f  %9.1f us\n", label, smallest, median, largest);
    };
    row("elapsed, figure", m.smallest.real, m.median.real, m.largest.real);
    row("elapsed, floor", f.smallest.real, f.median.real, f.largest.real);
    row("processor, figure", m.smallest.cpu, m.median.cpu, m.largest.cpu);
    row("processor, floor", f.smallest.cpu, f.median.cpu, f.largest.cpu);
    const double real = m.median.real / f.median.real, cpu = m.median.cpu / f.median.cpu;
    const bool met = real <= goal && cpu <= goal;
    std::printf("  medians: elapsed %.2fx, processor %.2fx: %s\n", real, cpu,
                met ? "met" : "MISSED");
    std::printf("verdict %s %s\n", key, met ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "Usage: archive_bench MAXIMAL.iff SCAN_GOAL SELECTION_GOAL "
                             "SPRITES_GOAL [REWRITE_GOAL] [benchmark flags]\n");
        return 2;
    }
    const double scanGoal = std::atof(argv[2]), selectionGoal = std::atof(argv[3]),
                 spritesGoal = std::atof(argv[4]);
    const double rewriteGoal = argc == 6 ? std::atof(argv[5]) : 0;
    gPath = argv[1];
    FindSelectionSpans();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    PrintRatio(reporter, "Scan and rows of the maximal archive", "scan", "Scan", "ScanFloor",
               scanGoal);
    PrintRatio(reporter, "Reads of one selection", "selection", "Selection", "SelectionFloor",
               selectionGoal);
    PrintRatio(reporter, "Decoding and drawing 1,000 sprite frames", "sprites", "SpriteFrames",
               "SpriteFramesFloor", spritesGoal);
    if (rewriteGoal > 0)
        PrintRatio(reporter, "Rewriting one chunk of the maximal archive, in the program",
                   "rewrite_core", "Rewrite", "RewriteFloor", rewriteGoal);
    return 0;
}
