// clone and import-thumbnail: starting a new object from an existing archive, a copy whose
// objects hold fresh GUIDs, and a thumbnail of its own.

#include "cli/cli_support.h"
#include "objects/guid_clone.h"

#include <filesystem>
#include <iostream>

namespace tessilor::cli {

namespace {

constexpr const char* kCloneUsage = "Usage: tessilor-cli clone SRC DEST [--unique-in DIR]... [--replace]";

} // namespace

int CloneCommand(const Arguments& arguments) {
    CloneRequest request;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--replace") {
            request.existing = ExistingTarget::Replace;
        } else if (arguments[i] == "--unique-in") {
            if (i + 1 >= arguments.size())
                return Fail(kUsageError, kCloneUsage);
            request.uniqueIn.push_back(arguments[++i]);
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (positional.size() != 2)
        return Fail(kUsageError, kCloneUsage);
    request.source = positional[0];
    request.destination = positional[1];

    Result<CloneReport> cloned = CloneWithFreshGuids(request);
    if (!cloned) {
        const Failure& failure = cloned.failure();
        if (failure.error == ArchiveError::TargetExists)
            return Fail(kUsageError,
                        DescribeFailure(failure, request.destination) +
                            (failure.reason.empty()
                                 ? " Pass --replace to replace it."
                                 : ""));
        const bool sourceFailed = failure.error == ArchiveError::CannotOpen ||
                                  failure.error == ArchiveError::NotAnObjectRecord ||
                                  failure.error == ArchiveError::RecordTooShort;
        return Fail(kFileError,
                    DescribeFailure(failure, sourceFailed ? request.source : request.destination));
    }
    const CloneReport& report = cloned.value();
    if (report.outcome != ScanOutcome::Scanned) {
        Print(OutcomeDocument(report.outcome));
        return Fail(kNotScanned, request.source + " was not scanned: " +
                                     ScanOutcomeName(report.outcome) + "; nothing was written.");
    }
    // The GUIDs of an archive that could not be scanned were not avoided: say which.
    for (const UnusablePath& unread : report.unreadable)
        std::cerr << "Not searched for GUIDs: " << unread.path << " (" << unread.reason << ").\n";

    Json objects = Json::array();
    for (const ClonedObject& object : report.objects)
        objects.push(Json::object()
                         .set("index", object.index)
                         .set("objectName", Text(object.objectName))
                         .set("oldGuid", GuidHex(object.oldGuid))
                         .set("newGuid", GuidHex(object.newGuid)));
    Print(Json::object().set("path", request.destination).set("objects", std::move(objects)));
    return kDone;
}

} // namespace tessilor::cli
