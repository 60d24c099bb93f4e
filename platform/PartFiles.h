#pragma once
// Hidden part files: a download or a fetch is written into one beside its target and takes the
// target's place only once it is whole. A part file in use is held under a shared lock by the
// process writing it, so that a client starting meanwhile tells it from one left by a run
// that was killed.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// True for the names the client gives its part files, and nothing else:
// ".download-XXXXXX.part" (a web download), ".download-XXXXXX.part.wkdownload" (the web
// engine's own file beside it) and ".fetch-XXXXXXXXXX.part" (a fetch), each X a letter or digit.
bool IsPartFileName(std::string_view name);

// Removes from `folder` (not its sub-folders) every entry with a part file's name that is a file
// or a symbolic link (the link itself, never what it points to) and that no running process
// holds: the remains of a run that ended before its transfers did. An entry that cannot be
// removed is reported to `report`, one line each; a missing folder does nothing.
void RemoveLeftoverPartFiles(const std::filesystem::path& folder,
                             const std::function<void(std::string_view line)>& report);

// Marks an open part file as in use for as long as `fd` stays open in this process.
void HoldPartFile(int fd);

enum class TPartFileKind { Download, Fetch };

// Creates a new, empty part file of `kind` beside `target`, with mode 0666 less the umask (as
// the target itself would get), held as in use; stores its path in `path` and returns its
// descriptor. Returns -1 with errno set when it cannot be created.
int CreatePartFile(const std::string& target, TPartFileKind kind, std::string& path);

// A new, empty web-download part file beside `target` (".download-XXXXXX.part" in its folder),
// held as in use until Release() or the end of the object, which also removes the file (and the
// web engine's ".wkdownload" file beside it) unless Keep() was called. Raises
// std::runtime_error, with the reason, when it cannot be created.
class TReservedPartFile {
 public:
  TReservedPartFile() = default;
  explicit TReservedPartFile(const std::string& target);
  ~TReservedPartFile();
  TReservedPartFile(TReservedPartFile&& other) noexcept;
  TReservedPartFile& operator=(TReservedPartFile&& other) noexcept;

  const std::string& Path() const { return FPath; }
  bool Reserved() const { return !FPath.empty(); }
  // The file has taken its target's place: nothing is removed at the end.
  void Keep();
  // Removes the file now and lets it go.
  void Release();

 private:
  std::string FPath;
  int FFd = -1;
};
