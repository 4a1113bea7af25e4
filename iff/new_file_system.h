#pragma once
// The system's side of AtomicFile: making the new file beside its target, writing and flushing
// it, renaming it over the target, and the leftovers of writers that were killed. One source per
// kind of system: new_file_posix.cpp and new_file_windows.cpp, each built only there.

#include "iff/atomic_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessilor::new_file {

inline constexpr std::intptr_t kNoFile = -1;

// The file whose looks a new file takes, and which of them.
struct Model {
    std::string path;
    TakenLooks looks;
};

// "NAME.new-PID-N" after `prefix` ("NAME.new-"): the PID, or nothing for any other name.
std::optional<unsigned long> WriterOfLeftover(const std::string& entry, const std::string& prefix);

struct NewFile {
    std::intptr_t handle = kNoFile;
    std::string path;
};

// Shared by both systems (atomic_file.cpp).
std::string ParentOf(const std::string& path);
std::string NameOf(const std::string& path);
// A number no other new file of this process takes; the process ID keeps processes apart.
unsigned NextNewFileNumber();

// Whether anything stands under the name, a link included.
bool Exists(const std::string& path);
// What stands under a name, a link not followed: a new file replaces only a file or a link.
enum class NameHolds { Nothing, File, Link, Other };
NameHolds WhatNameHolds(const std::string& path);
// The file the target's links lead to, or the target itself when it is none.
std::string ResolveLinks(const std::string& target);
// Makes the new file beside `destination` with create-exclusive; it takes the looks of the model
// when there is one, and adds to `lost` what it could not take.
Result<NewFile> CreateBeside(const std::string& destination, const std::optional<Model>& model,
                             std::vector<std::string>& lost);
// Why only the owner may replace the destination, when that is so.
std::optional<std::string> ReplaceRefused(const std::string& destination);
// Removes the new files that writers which no longer run left beside `destination`.
void RemoveLeftovers(const std::string& destination);
bool WriteSome(std::intptr_t handle, const std::uint8_t* bytes, std::size_t n, std::string& reason);
bool FlushFile(std::intptr_t handle, std::string& reason);
bool CloseChecked(std::intptr_t handle, std::string& reason);
void CloseFile(std::intptr_t handle);
void RemoveFile(const std::string& path);
Status MoveOver(const std::string& from, const std::string& to, ExistingTarget existing);
// Exchanges the files of two names in one step, where the system and the file system can (Linux);
// nothing where they cannot, with both names as they were.
std::optional<Status> ExchangeNames(const std::string& a, const std::string& b);
void FlushFolder(const std::string& folder);

} // namespace tessilor::new_file
