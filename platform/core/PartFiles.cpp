#include "platform/PartFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDownloadPrefix = ".download-";
constexpr std::string_view kFetchPrefix = ".fetch-";
constexpr std::string_view kPartSuffix = ".part";
// WebKit writes a download into "<destination>.wkdownload" and renames it when done.
constexpr std::string_view kEngineSuffix = ".wkdownload";
constexpr size_t kDownloadRandomChars = 6;  // g_mkstemp's XXXXXX
constexpr size_t kFetchRandomChars = 10;

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// prefix, exactly `count` letters or digits, ".part"
bool HasShape(std::string_view name, std::string_view prefix, size_t count) {
  if (name.size() != prefix.size() + count + kPartSuffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(kPartSuffix)) return false;
  for (char c : name.substr(prefix.size(), count))
    if (!IsAsciiAlnum(c)) return false;
  return true;
}

// Whether some process holds the file open as a part file in use.
bool InUse(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;  // gone, a link, or unreadable: no writer of ours holds it
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace

bool IsPartFileName(std::string_view name) {
  if (name.ends_with(kEngineSuffix)) {
    name.remove_suffix(kEngineSuffix.size());
    return HasShape(name, kDownloadPrefix, kDownloadRandomChars);
  }
  return HasShape(name, kDownloadPrefix, kDownloadRandomChars) || HasShape(name, kFetchPrefix, kFetchRandomChars);
}

void RemoveLeftoverPartFiles(const fs::path& folder, const std::function<void(std::string_view line)>& report) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsPartFileName(name)) continue;
    const fs::file_status status = it->symlink_status(ec);
    if (ec || !(fs::is_regular_file(status) || fs::is_symlink(status))) continue;
    // The engine's file belongs to the part file it is named after.
    fs::path owner = it->path();
    if (name.ends_with(kEngineSuffix)) owner = folder / name.substr(0, name.size() - kEngineSuffix.size());
    if (InUse(owner)) continue;
    if (::unlink(it->path().c_str()) != 0 && errno != ENOENT)
      report("part file " + it->path().string() + " left by an earlier run not removed: " + std::strerror(errno));
  }
}

void HoldPartFile(int fd) { ::flock(fd, LOCK_SH); }

int CreatePartFile(const std::string& target, TPartFileKind kind, std::string& path) {
  static constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random(std::random_device{}());
  std::uniform_int_distribution<size_t> pick(0, sizeof kNameChars - 2);
  const bool download = kind == TPartFileKind::Download;
  const std::string_view prefix = download ? kDownloadPrefix : kFetchPrefix;
  const size_t randomChars = download ? kDownloadRandomChars : kFetchRandomChars;
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + std::string(prefix);
    for (size_t i = 0; i < randomChars; ++i) candidate += kNameChars[pick(random)];
    candidate += kPartSuffix;
    // O_EXCL and mode 0666: the kernel applies the umask (and any default ACL) as it would for
    // the target; reading the umask would mean changing it process-wide.
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      HoldPartFile(fd);
      path = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

TReservedPartFile::TReservedPartFile(const std::string& target) {
  FFd = CreatePartFile(target, TPartFileKind::Download, FPath);
  if (FFd < 0) throw std::runtime_error("cannot create a file beside " + target + ": " + std::strerror(errno));
}

TReservedPartFile::~TReservedPartFile() { Release(); }

TReservedPartFile::TReservedPartFile(TReservedPartFile&& other) noexcept
    : FPath(std::exchange(other.FPath, {})), FFd(std::exchange(other.FFd, -1)) {}

TReservedPartFile& TReservedPartFile::operator=(TReservedPartFile&& other) noexcept {
  if (this != &other) {
    Release();
    FPath = std::exchange(other.FPath, {});
    FFd = std::exchange(other.FFd, -1);
  }
  return *this;
}

void TReservedPartFile::Keep() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FPath.clear();
}

void TReservedPartFile::Release() {
  if (!FPath.empty()) {
    ::unlink(FPath.c_str());
    // The engine removes its own file when a download fails, but not when it dies.
    ::unlink((FPath + std::string(kEngineSuffix)).c_str());
  }
  Keep();
}
