#include "platform/StartUpCopy.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/CallbackGuard.h"

namespace fs = std::filesystem;

namespace {

// Owns a file descriptor for the life of one copy.
struct TFileDescriptor {
  explicit TFileDescriptor(int fd) : Fd(fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  const int Fd;
};

void ReportSkipped(const TStartUpReport& report, const fs::path& source, const fs::path& target,
                   const std::string& reason) {
  report(source.string() + " not copied to " + target.string() + ": " + reason);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Copies one file into a name that does not exist yet. Returns an empty text on success,
// otherwise why it failed; a half-written copy is removed so that it never stands in for the
// real file at later starts (existing files are never replaced).
std::string CopyNewFile(const fs::path& source, const fs::path& target) {
  // O_NONBLOCK: a FIFO or device must not hold up the start; it is refused below anyway.
  // O_NOFOLLOW: a link put in the file's place since it was listed is not followed either.
  const TFileDescriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (in.Fd < 0) return std::strerror(errno);
  struct stat sourceStat {};
  if (::fstat(in.Fd, &sourceStat) != 0) return std::strerror(errno);
  if (!S_ISREG(sourceStat.st_mode)) return "not a regular file";
  const int flags = ::fcntl(in.Fd, F_GETFL);
  if (flags >= 0) ::fcntl(in.Fd, F_SETFL, flags & ~O_NONBLOCK);

  // O_EXCL also refuses a symbolic link of that name, dangling or not: it is never followed.
  const TFileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IWUSR));
  if (out.Fd < 0) return std::strerror(errno);
  std::string failure;
  // The copy gets the source's permission bits, as std::filesystem::copy_file gives them.
  if (::fchmod(out.Fd, sourceStat.st_mode & 07777) != 0) failure = std::strerror(errno);
  char buffer[65536];
  while (failure.empty()) {
    const ssize_t got = ::read(in.Fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = std::strerror(errno);
    } else if (!WriteAll(out.Fd, buffer, static_cast<size_t>(got))) {
      failure = std::strerror(errno);
    }
  }
  if (!failure.empty()) ::unlink(target.c_str());
  return failure;
}

class TStartUpMerge {
 public:
  explicit TStartUpMerge(const TStartUpReport& report) : FReport(report) {}

  void MergeFolder(const fs::path& source, const fs::path& destination, bool isTop) {
    // Links are not followed, but a folder mounted inside itself would still recurse forever.
    struct stat folderStat {};
    if (::stat(source.c_str(), &folderStat) != 0) return;
    const auto key = std::make_pair(folderStat.st_dev, folderStat.st_ino);
    if (!FOpenFolders.insert(key).second) return;

    std::error_code ec;
    fs::directory_iterator it(source, ec);
    if (ec) {
      ReportSkipped(FReport, source, destination, "folder cannot be read: " + ec.message());
    }
    // Entries are gathered first so that copying into the tree cannot disturb the listing.
    std::vector<fs::directory_entry> entries;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(*it);
    for (const auto& entry : entries) MergeEntry(entry, destination, isTop);

    FOpenFolders.erase(key);
  }

 private:
  void MergeEntry(const fs::directory_entry& entry, const fs::path& destination, bool isTop) {
    const fs::path name = entry.path().filename();
    const fs::path target = destination / name;
    // Whatever lands in the download folder reaches the home folder at the next start; a name
    // such as ".profile" or ".ssh" there would hand a web page the user's shell or keys.
    if (isTop && name.native().starts_with('.')) {
      ReportSkipped(FReport, entry.path(), target, "names beginning with \".\" are not placed in this folder");
      return;
    }
    std::error_code ec;
    // Whatever a link in the bundle points to (/etc, a secret, a loop) stays where it is.
    if (entry.is_symlink(ec)) {
      ReportSkipped(FReport, entry.path(), target, "a symbolic link in the bundle is not followed");
      return;
    }
    if (entry.is_directory(ec)) {
      MergeSubFolder(entry.path(), target);
      return;
    }
    const fs::file_status existing = fs::symlink_status(target, ec);
    if (fs::exists(existing)) {
      // An existing file (or a link to one) is kept silently; anything else of that name is
      // not replaced either, but the file it stands in the way of is worth a line.
      if (!fs::is_regular_file(fs::status(target, ec)))
        ReportSkipped(FReport, entry.path(), target, "an entry of that name exists and is not a file");
      return;
    }
    const std::string failure = CopyNewFile(entry.path(), target);
    if (!failure.empty()) ReportSkipped(FReport, entry.path(), target, failure);
  }

  void MergeSubFolder(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    // A folder in the home folder, or a link to one there (the user's own choice), is merged into.
    if (!fs::is_directory(fs::status(target, ec))) {
      if (fs::exists(fs::symlink_status(target, ec))) {
        ReportSkipped(FReport, source, target, "an entry of that name exists and is not a folder");
        return;
      }
      if (!fs::create_directory(target, ec) && !fs::is_directory(fs::status(target, ec))) {
        ReportSkipped(FReport, source, target, "the folder cannot be created: " + ec.message());
        return;
      }
    }
    MergeFolder(source, target, false);
  }

  const TStartUpReport& FReport;
  std::set<std::pair<dev_t, ino_t>> FOpenFolders;
};

fs::path UserDatabaseHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) buffer.resize(buffer.size() * 2);
  if (found && found->pw_dir) return found->pw_dir;
  return {};
}

}  // namespace

THomeFolderChoice ChooseHomeFolder(const char* homeVariable, const fs::path& userDatabaseHome) {
  const bool fromVariable = homeVariable && *homeVariable;
  const fs::path folder = fromVariable ? fs::path(homeVariable) : userDatabaseHome;
  const std::string source = fromVariable ? "HOME" : "the user database's home folder";
  if (folder.empty()) {
    return {{}, std::string(homeVariable ? "HOME is empty" : "HOME is not set") +
                    " and the user database names no home folder for this user"};
  }
  struct stat folderStat {};
  if (::stat(folder.c_str(), &folderStat) != 0)
    return {{}, source + " (" + folder.string() + ") cannot be used: " + std::strerror(errno)};
  if (!S_ISDIR(folderStat.st_mode)) return {{}, source + " (" + folder.string() + ") is not a folder"};
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return {{}, source + " (" + folder.string() + ") cannot be written to: " + std::strerror(errno)};
  return {folder, {}};
}

THomeFolderChoice ChooseHomeFolder() { return ChooseHomeFolder(std::getenv("HOME"), UserDatabaseHome()); }

void MergeStartUpTree(const fs::path& source, const fs::path& destination, const TStartUpReport& report) {
  std::error_code ec;
  if (!fs::is_directory(fs::status(source, ec))) return;
  if (!fs::is_directory(fs::status(destination, ec))) {
    fs::create_directories(destination, ec);
    if (!fs::is_directory(fs::status(destination, ec))) return;
  }
  TStartUpMerge(report).MergeFolder(source, destination, true);
}

void RunStartUpCopy(const fs::path& executable, const TStartUpReport& report) {
  const THomeFolderChoice home = ChooseHomeFolder();
  if (home.Folder.empty()) {
    report("no home folder to copy into, nothing copied: " + home.Problem);
    return;
  }
  fs::path executableFolder = executable.parent_path();
  if (executableFolder.empty()) executableFolder = ".";
  // Lexical on purpose: the bundle is found the same way the download folder is named.
  MergeStartUpTree((executableFolder / ".." / "Resources" / "StartUp").lexically_normal(), home.Folder, report);
  MergeStartUpTree(executableFolder / "StartUp", home.Folder, report);
}

void RunStartUpCopy(const fs::path& executable) {
  RunStartUpCopy(executable, [](std::string_view line) { ReportError("start-up copy", line); });
}
