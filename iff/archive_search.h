#pragma once
// Finding the archives under the files and folders a user names: every folder is walked
// recursively, depth first in name order, and every file whose name ends in ".iff" in any case
// is taken; a file named on its own is taken whatever its name. Links to folders are not
// followed, so a link that points back up the tree cannot make the walk run forever. Paths that
// cannot be used are kept with the reason. An archive reached by two paths is listed twice: the
// one who opens the files tells them apart by their identity (ArchiveFile::identity).

#include <string>
#include <vector>

namespace tessilor {

struct UnusablePath {
    std::string path;
    std::string reason;
};

struct FoundArchives {
    std::vector<std::string> archives; // in the order of the walk
    std::vector<UnusablePath> unreadable;
};

FoundArchives FindArchives(const std::vector<std::string>& paths);

} // namespace tessilor
