#pragma once
// The start-up copy: before any window, the bundle's StartUp folders are merged into the
// user's home folder, never replacing a file that is already there.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Takes each line the start-up copy has to say (what it skipped and why).
using TStartUpReport = std::function<void(std::string_view line)>;

// The folder the start-up copy writes to, or, when there is none it can use, why not.
struct THomeFolderChoice {
  std::filesystem::path Folder;  // empty when Problem says why
  std::string Problem;
};
// `homeVariable` is HOME's value (null when unset); `userDatabaseHome` the user database's
// home folder for the current user (empty when it has none). HOME wins unless it is unset or
// empty; the folder chosen must exist, be a folder (a link to one is fine) and be writable.
THomeFolderChoice ChooseHomeFolder(const char* homeVariable, const std::filesystem::path& userDatabaseHome);
// The same for this process: HOME's value, else the current user's home folder from the user
// database.
THomeFolderChoice ChooseHomeFolder();

// Merges the tree at `source` into `destination`: sub-folders are created (with missing
// parents) unless they exist and merged into; a file is copied only when no entry of that
// name exists. A symbolic link inside `source` is never followed: it is reported and skipped,
// whatever it points to. A file that cannot be copied, or a folder that cannot be made because
// something else has its name, is reported and skipped with its tree. An entry whose name
// begins with "." is never created directly in `destination` (reported and skipped). On the
// destination side a link to a folder is merged into like the folder; a link to a file, or a
// dangling one, is never written through. A missing source does nothing.
void MergeStartUpTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const TStartUpReport& report);

// Runs the whole start-up copy for the executable at `executable` (inside
// <name>.app/Contents/MacOS/): merges Contents/Resources/StartUp/ and then
// Contents/MacOS/StartUp/ into the home folder (ChooseHomeFolder()), or reports in one line why
// there is no home folder it can use.
void RunStartUpCopy(const std::filesystem::path& executable, const TStartUpReport& report);
// The same, reporting each line on stderr through ReportError.
void RunStartUpCopy(const std::filesystem::path& executable);
