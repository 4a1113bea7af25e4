// The sample archive cut at every length and with every byte of its resource map overwritten by
// each marker value: the scan and every reader must finish on each variant within their limits.
// Run in the sanitizer build, any read outside memory or undefined behaviour ends the run.

#include "iff/ParseIFF.h"

#include "tests/support/archive_builder.h"
#include "tests/support/exercise_readers.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// The variants are written, one after another, to one file; string-table exports go to a
// folder of their own beside it.
class Variants {
  public:
    Variants() : sample_(ReadFile(TESSILOR_SAMPLE)), file_(Bytes{}) {
        std::filesystem::create_directory(exports());
    }

    const Bytes& sample() const { return sample_; }

    // Writes the variant and runs everything on it: empty, or the limit it passed.
    std::string exercise(const Bytes& variant) {
        WriteFile(file_.path(), variant);
        return ExerciseReaders(file_.path(), exports());
    }
    void check(const Bytes& variant, const std::string& name) {
        const std::string broken = exercise(variant);
        EXPECT_TRUE(broken.empty()) << name << ": " << broken;
    }

  private:
    std::filesystem::path exports() const { return file_.folder() / "exports"; }

    Bytes sample_;
    TempArchive file_;
};

} // namespace

TEST(TruncationSweepTest, TheSampleScansAndHoldsEveryTable) {
    // Guards the sweeps below: they are only worth something while the sample reaches every reader.
    Variants variants;
    TempArchive whole(variants.sample());
    ChunkCatalog catalog;
    const auto outcome = ScanArchive(whole.path(), catalog);
    ASSERT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
    for (const ChunkTable* table : {&catalog.objd, &catalog.palt, &catalog.ctss, &catalog.strs,
                                    &catalog.ttas, &catalog.dgrp, &catalog.bhav, &catalog.bmp})
        EXPECT_GT(table->count, 0);
    EXPECT_EQ(variants.exercise(variants.sample()), "");
}

TEST(TruncationSweepTest, EveryCutOfTheSampleIsReadWithinLimits) {
    Variants variants;
    const Bytes& sample = variants.sample();
    for (std::size_t length = 0; length <= sample.size(); ++length) {
        variants.check(Bytes(sample.begin(), sample.begin() + static_cast<long>(length)),
                       "cut at " + std::to_string(length));
    }
}

TEST(TruncationSweepTest, EveryMapByteSetToEachMarkerIsReadWithinLimits) {
    Variants variants;
    const Bytes& sample = variants.sample();
    // The resource map chunk, its header included, runs from the header's offset to the end.
    const std::size_t map = ByteCursor(sample).u32be(60).value();
    ASSERT_LT(map, sample.size());
    ASSERT_EQ(
        Bytes(sample.begin() + static_cast<long>(map), sample.begin() + static_cast<long>(map) + 4),
        (Bytes{'r', 's', 'm', 'p'}));
    Bytes variant = sample;
    for (std::size_t at = map; at < sample.size(); ++at) {
        for (const std::uint8_t value :
             std::initializer_list<std::uint8_t>{0x00, 0x01, 0x03, 0x10, 0x7F, 0xA3, 0xFF}) {
            variant[at] = value;
            variants.check(variant,
                           "map byte " + std::to_string(at) + " set to " + std::to_string(value));
        }
        variant[at] = sample[at];
    }
}
