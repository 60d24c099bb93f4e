#pragma once
// Shared helpers for the C++ tests: temporary folders, files, and the fixture web service.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::string Str() const { return FPath.string(); }  // without a trailing "/"

 private:
  std::filesystem::path FPath;
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// Sets an environment variable for the life of the object (unsets it when value is null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string FName;
  bool FHad = false;
  std::string FOld;
};

// The fixture web service (tests/fixture/service.py) on a free loopback port, for one test.
class FixtureService {
 public:
  FixtureService();  // starts it and waits until it listens
  ~FixtureService();  // stops it
  FixtureService(const FixtureService&) = delete;
  FixtureService& operator=(const FixtureService&) = delete;
  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path) const;
  // The request log, one JSON line per request.
  std::string RequestLog() const;

 private:
  int FPid = -1;
  int FPort = 0;
  TempDir FDir;
};

// A stand-in for the system opener, first on PATH for the life of the object, that records the
// arguments of every call.
class RecordingOpener {
 public:
  RecordingOpener();
  // One entry per call, each the list of arguments it received.
  std::vector<std::vector<std::string>> Calls() const;

 private:
  TempDir FDir;
  std::string FPath;
  ScopedEnv FPathEnv;
};

}  // namespace testsupport
