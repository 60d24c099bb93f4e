#pragma once
// The start-up copy: before any window, the bundle's StartUp folders are merged into the
// user's home folder, never replacing a file that is already there.
#include <filesystem>
#include <ostream>

// The value of HOME, or, when that is empty or unset, the current user's home folder from
// the user database. Empty when neither gives one.
std::filesystem::path UserHomeFolder();

// Merges the tree at `source` into `destination`: sub-folders are created (with missing
// parents) unless they exist and merged into; a file is copied only when no entry of that
// name exists. A file that cannot be copied is reported on `report` and skipped; a folder that
// cannot be created is passed over with its tree. An entry whose name begins with "." is never
// created directly in `destination` (reported and skipped). A missing source does nothing.
void MergeStartUpTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                      std::ostream& report);

// Runs the whole start-up copy for the executable at `executable` (inside
// <name>.app/Contents/MacOS/): merges Contents/Resources/StartUp/ and then
// Contents/MacOS/StartUp/ into UserHomeFolder().
void RunStartUpCopy(const std::filesystem::path& executable, std::ostream& report);
