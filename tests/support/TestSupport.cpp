/*
 * Gives the tests throwaway folders, whole-file reads and writes, environment variables put back
 * on destruction, a Python fixture web service run as a child process, and a fake xdg-open first
 * on PATH that records its calls. FixtureService and RecordingOpener each keep their files in a
 * TempDir they own: the service writes its port and request log there, and the opener's script
 * appends its calls there.
 */
#include "tests/support/TestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp fills in the six X's in place, so the pattern must be a writable string, and it then
  // becomes the path.
  std::string pattern = (std::filesystem::temp_directory_path() / "pd-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TempDir::~TempDir() {
  // The error-code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so they can go.
  for (auto it = std::filesystem::recursive_directory_iterator(FPath, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(FPath, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : FName(name) {
  // The old value is kept so the destructor can restore it; FHad tells an unset variable apart
  // from an empty one.
  if (const char* old = std::getenv(name)) {
    FHad = true;
    FOld = old;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (FHad)
    setenv(FName.c_str(), FOld.c_str(), 1);
  else
    unsetenv(FName.c_str());
}

FixtureService::FixtureService() {
  const std::string portFile = (FDir.Path() / "port").string();
  const std::string log = (FDir.Path() / "requests.log").string();
  // Port 0 leaves the choice of a free port to the service, which reports it through the port file
  // polled below.
  std::vector<std::string> args = {PD_PYTHON, PD_FIXTURE_SERVICE, "--port", "0", "--port-file", portFile, "--log", log};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, PD_PYTHON, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the fixture service");
  FPid = pid;
  // Polls up to 200 times at 25 ms, about five seconds; a missing or half-written file reads as 0
  // and is tried again.
  for (int i = 0; i < 200 && FPort == 0; ++i) {
    std::ifstream in(portFile);
    if (!(in >> FPort)) FPort = 0;
    if (FPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (FPort == 0) {
    // The destructor does not run when the constructor throws, so the child is killed and reaped
    // here.
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    throw std::runtime_error("the fixture service did not start");
  }
}

FixtureService::~FixtureService() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
}

std::string FixtureService::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + std::string(path);
}

std::string FixtureService::RequestLog() const {
  std::error_code ec;
  // A log not yet written reads as empty instead of making ReadFile throw.
  if (!std::filesystem::exists(FDir.Path() / "requests.log", ec)) return {};
  return ReadFile(FDir.Path() / "requests.log");
}

RecordingOpener::RecordingOpener()
    : FPath((FDir.Path() / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")),
      FPathEnv("PATH", FPath.c_str()) {
  std::filesystem::create_directory(FDir.Path() / "bin");
  const auto script = FDir.Path() / "bin" / "xdg-open";
  // Each call appends its arguments NUL-terminated, then a 0x01 byte ending the call.
  WriteFile(script, "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; printf '\\1'; } >> '" +
                        (FDir.Path() / "calls").string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::vector<std::string>> RecordingOpener::Calls() const {
  std::vector<std::vector<std::string>> calls;
  std::error_code ec;
  if (!std::filesystem::exists(FDir.Path() / "calls", ec)) return calls;
  const std::string bytes = ReadFile(FDir.Path() / "calls");
  std::vector<std::string> current;
  std::string field;
  // For example, the bytes a NUL b NUL 0x01 give one call with the arguments a and b; bytes after
  // the last 0x01 are left out.
  for (char c : bytes) {
    if (c == '\1') {
      calls.push_back(std::move(current));
      current.clear();
    } else if (c == '\0') {
      current.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  return calls;
}

}  // namespace testsupport
