// Feeds arbitrary bytes to the tree-code decoder and the decoders of its tables. The first byte
// chooses the decoder (its value modulo 10) and the rest is the chunk's body; choice 9 takes the
// rest as a whole archive, whose chunks of every type are read and decoded as the commands read
// them. A decoder that crashes, reads outside memory, hangs or keeps more than its body can hold is
// a finding.

#include "fuzz/input_file.h"
#include "iff/chunk_walk.h"
#include "objects/behaviour_code.h"
#include "objects/behaviour_tables.h"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

using namespace tessilor;

// Reports which bound a decoded result broke and aborts, so the fuzzer keeps the input as a
// finding.
void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "limit passed: %s\n", what);
        std::abort();
    }
}

// A body that fails to decode is not a finding; only a decoded result that breaks a bound is.
void Behaviour(std::span<const std::uint8_t> body, int mostInstructions) {
    const auto code = DecodeBehaviour(body, mostInstructions);
    if (!code)
        return;
    Check(code->instructions.size() <= static_cast<std::size_t>(mostInstructions),
          "more instructions than allowed");
    // Each instruction takes 12 bytes, so the parts must cover the body exactly: a 40-byte body
    // with a 12-byte header and 2 instructions leaves 4 trailing bytes.
    Check(code->header.size + 12 * code->instructions.size() + code->trailingBytes == body.size(),
          "instructions and trailing bytes do not add up to the body");
    // The text and target helpers run for every instruction only so that a crash or out-of-range
    // read in them is caught; their results are discarded.
    for (const Instruction& instruction : code->instructions) {
        const OperandMeaning meaning = DescribeOperand(instruction);
        // An operand has 8 bytes, so no reading of it may name more than 8 fields.
        Check(meaning.fields.size() <= 8, "more operand fields than operand bytes");
        (void)OpcodeText(instruction.opcode);
        (void)DescribeTarget(instruction.onTrue);
        (void)DescribeTarget(instruction.onFalse);
    }
}

void Interactions(std::span<const std::uint8_t> body) {
    const auto table = DecodeInteractionTable(body);
    if (!table)
        return;
    // Each interaction takes at least 28 bytes, so a 60-byte body can hold at most 60 / 28 = 2.
    Check(table->interactions.size() <= body.size() / 28, "more interactions than the body holds");
    for (const Interaction& interaction : table->interactions) {
        Check(interaction.motives.size() <= 64, "more than 64 motives");
        for (const MotiveAdvertisement& advertisement : interaction.motives) {
            (void)AdvertisedRange(advertisement);
            (void)AdvertisedRange(advertisement, MotiveValueReading::Delta);
        }
    }
}

void Strings(std::span<const std::uint8_t> body) {
    const auto list = DecodeStringList(body);
    if (!list)
        return;
    Check(list->strings.size() <= body.size(), "more strings than bytes");
    // The bound is <=, so text() is also asked for the index one past the last string.
    for (std::size_t i = 0; i <= list->strings.size(); ++i)
        (void)list->text(i);
}

// Each case checks only that the decoded count fits what the body could hold, using that table's
// smallest entry size.
void DecodeBody(unsigned choice, std::span<const std::uint8_t> body) {
    switch (choice) {
    case 0:
        // The same body is decoded under both instruction caps, so each limit is checked against
        // its own count.
        Behaviour(body, kMostInstructions);
        Behaviour(body, kMostStoredInstructions);
        break;
    case 1:
        if (const auto constants = DecodeConstants(body))
            Check(constants->values.size() <= 255, "more than 255 constants");
        break;
    case 2:
        if (const auto labels = DecodeConstantLabels(body))
            Check(labels->entries.size() <= body.size() / 10, "more labels than the body holds");
        break;
    case 3:
        if (const auto functions = DecodeFunctionTable(body))
            Check(functions->entries.size() <= body.size() / 4, "more entries than the body holds");
        break;
    case 4:
        Interactions(body);
        break;
    case 5:
        Strings(body);
        break;
    case 6:
        if (const auto slots = DecodeSlotTable(body))
            Check(slots->slots.size() <= body.size() / 34, "more slots than the body holds");
        break;
    case 7:
        // DecodeSoundEvent returns its result directly rather than an optional, so its name is
        // checked on every input.
        Check(DecodeSoundEvent(body).name.size() <= body.size(), "a name longer than the body");
        break;
    case 8:
        if (const auto labels = DecodeTreeLabels(body))
            Check(labels->parameters.size() + labels->locals.size() <= body.size(),
                  "more names than bytes");
        break;
    // Both callers pass only 0 to 8, so this branch is not taken.
    default:
        break;
    }
}

// The entry point reduces the first byte modulo kDecoders + 1, so the extra value 9 selects the
// archive path.
constexpr unsigned kDecoders = 9;

void DecodeArchive(std::span<const std::uint8_t> bytes) {
    // The archive core reads by path, so the bytes go to the per-process input file first; an
    // archive that will not open is skipped.
    const std::string& path = fuzz::WriteInput(bytes.data(), bytes.size());
    auto opened = ArchiveFile::Open(path);
    if (!opened)
        return;
    ArchiveFile& file = opened.value();
    const ChunkWalk walk = WalkArchive(file);
    // The order must match DecodeBody's cases: the type at index 4, "TTAB", goes to Interactions.
    const ChunkCode types[kDecoders] = {"BHAV", "BCON", "TRCN", "OBJf", "TTAB",
                                        "TTAs", "SLOT", "FWAV", "TPRP"};
    for (unsigned choice = 0; choice < kDecoders; ++choice) {
        const auto bodies = ReadChunkBodies(file, walk, types[choice]);
        if (!bodies)
            continue;
        for (const ChunkBody& body : bodies.value()) {
            Check(body.bytes.size() <= file.size(), "a body larger than the file");
            DecodeBody(choice, body.bytes);
            // Reading the chunk again at the offset the walk recorded must give the same bytes the
            // walk gave.
            if (const auto again = ReadChunkBodyAt(file, body.chunk.offset, types[choice]))
                Check(again->bytes == body.bytes, "the chunk read at its offset differs");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no byte to choose a decoder.
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    // A first byte of 19 gives 19 % 10 = 9, the archive; 23 gives 3, the function table.
    const unsigned choice = data[0] % (kDecoders + 1);
    if (choice < kDecoders)
        DecodeBody(choice, body);
    else
        DecodeArchive(body);
    return 0;
}
