#include "iff/archive_search.h"

#include "iff/file_path.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tessilor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotARegularFile = "Not a regular file";

bool HasArchiveName(const fs::path& path) {
    const std::string name = Utf8FromPath(path.filename());
    constexpr std::string_view kSuffix = ".iff";
    if (name.size() < kSuffix.size())
        return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - kSuffix.size());
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

void AddArchive(const fs::path& path, FoundArchives& found) {
    found.archives.push_back(Utf8FromPath(path));
}

// Every archive below the folder, depth first in name order.
void CollectFolder(const fs::path& folder, FoundArchives& found) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        found.unreadable.push_back({Utf8FromPath(folder), error.message()});
        return;
    }
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_iterator end; it != end;) {
        entries.push_back(*it);
        if (it.increment(error); error) {
            found.unreadable.push_back({Utf8FromPath(folder), error.message()});
            break;
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path() < b.path(); });

    for (const fs::directory_entry& entry : entries) {
        // The listing gives each entry's own type; only a link, or an entry whose type the
        // listing does not give, costs a look at the file here.
        std::error_code statusError;
        const bool link = entry.is_symlink(statusError);
        if (!link && entry.is_directory(statusError)) {
            CollectFolder(entry.path(), found);
            continue;
        }
        if (!HasArchiveName(entry.path()))
            continue;
        // A link is followed to see what it leads to; a link to a folder is not walked.
        fs::file_type type = fs::file_type::unknown;
        if (link)
            type = entry.status(statusError).type();
        else if (entry.is_regular_file(statusError))
            type = fs::file_type::regular;
        if (statusError)
            found.unreadable.push_back({Utf8FromPath(entry.path()), statusError.message()});
        else if (type == fs::file_type::regular)
            AddArchive(entry.path(), found);
        else if (type != fs::file_type::directory)
            found.unreadable.push_back({Utf8FromPath(entry.path()), kNotARegularFile});
    }
}

// A file named on its own is taken whatever its name; a folder is walked.
void CollectArgument(const std::string& argument, FoundArchives& found) {
    std::error_code error;
    const fs::path path = PathFromUtf8(argument);
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status))
        found.unreadable.push_back(
            {argument, error
                           ? error.message()
                           : std::make_error_code(std::errc::no_such_file_or_directory).message()});
    else if (fs::is_directory(status))
        CollectFolder(path, found);
    else if (fs::is_regular_file(status))
        AddArchive(path, found);
    else
        found.unreadable.push_back({argument, kNotARegularFile});
}

} // namespace

FoundArchives FindArchives(const std::vector<std::string>& paths) {
    FoundArchives found;
    for (const std::string& path : paths)
        CollectArgument(path, found);
    return found;
}

} // namespace tessilor
