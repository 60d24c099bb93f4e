/*
 * Tests THTTPClient::GetToFile, which fetches a link into a file, against the shared fixture
 * service, a raw loopback server with a fixed answer, and a loopback port that refuses
 * connections. Each test fetches into its own temporary folder, then checks the file's bytes, the
 * folder's entries (so no part or stray file is left) and the request targets the service logged.
 * The large-body tests check the fixture's byte pattern block by block and read memory use from
 * /proc. The remaining tests add GLib sources that run while a fetch waits, to show the main loop
 * keeps turning, that a fetch can start inside another, and that BeginTermination ends a waiting
 * fetch.
 */
#include "platform/HttpClient.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/MainLoop.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The fixture's /bytes/ and /slow/ pattern (fetch_routes.py): byte i is (i / kChunk + i % kChunk) % 251.
constexpr size_t kChunk = 64 * 1024;
// Within chunk c, byte j is (c + j) % 251. A run of i % 251 started at c % 251 reproduces it, so
// one shared buffer serves every chunk. For example, chunk 3 starts at base[3], which holds 3.
constexpr size_t kPeriod = 251;

// Built once, as a function-local static. It is kChunk + kPeriod long so that a full chunk read
// from any start below 251 stays inside it.
const std::vector<char>& PatternBase() {
  static const std::vector<char> base = [] {
    std::vector<char> b(kChunk + kPeriod);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i % kPeriod);
    return b;
  }();
  return base;
}

// Whether the file holds exactly `size` bytes of the pattern, read in pieces to keep memory small.
::testing::AssertionResult HoldsPattern(const fs::path& path, size_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "cannot read " << path;
  std::vector<char> block(kChunk);
  // Blocks are read at multiples of kChunk, so each block lines up with one chunk of the pattern.
  for (size_t offset = 0;; offset += kChunk) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<size_t>(in.gcount());
    // The guard keeps size - offset from wrapping below zero. For size 100000 the wanted counts
    // are 65536, then 34464, then 0. A file longer than size therefore fails on a non-empty block
    // where 0 was wanted.
    const size_t want = offset >= size ? 0 : std::min(kChunk, size - offset);
    if (got != want) return ::testing::AssertionFailure() << "block at " << offset << " holds " << got << " bytes";
    if (got == 0) return ::testing::AssertionSuccess();
    // offset / kChunk is the chunk index, and its shift into the base is that index modulo 251.
    if (std::memcmp(block.data(), PatternBase().data() + (offset / kChunk) % kPeriod, got) != 0)
      return ::testing::AssertionFailure() << "wrong bytes in the block at " << offset;
  }
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long ProcStatusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    // rfind at position 0 is a prefix test. For "VmRSS:   1234 kB", stol skips the blanks and
    // stops at " kB". A field that is absent records a failure and yields 0.
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  ADD_FAILURE() << field << " not found in /proc/self/status";
  return 0;
}

// A loopback port where nobody listens: bound, so no one else takes it, but never listening.
class TRefusingPort {
 public:
  // The zeroed address leaves the port at 0, so bind picks a free port and getsockname reads back
  // which one. Because the socket never listens, connections to that port are refused.
  TRefusingPort() : FFd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot bind a loopback port");
    FPort = ntohs(address.sin_port);
  }
  // Closing the socket releases the port.
  ~TRefusingPort() { close(FFd); }
  int Port() const { return FPort; }

 private:
  int FFd;
  int FPort = 0;
};

// The smallest HTTP server: on 127.0.0.1, it answers each connection with the same bytes, then
// closes it in order (FIN, no reset), whatever those bytes promised.
class TRawServer {
 public:
  // FThread is started last, after the socket listens and FPort is set, because Serve uses FFd
  // straight away.
  explicit TRawServer(std::string answer) : FAnswer(std::move(answer)), FFd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(FFd, 4) != 0 ||
        getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on a loopback port");
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  // The listening socket is shut down first so accept fails and Serve returns. The thread is
  // joined before close, so it never uses the descriptor after it has been freed.
  ~TRawServer() {
    shutdown(FFd, SHUT_RDWR);  // wakes accept()
    FThread.join();
    close(FFd);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }

 private:
  void Serve() {
    for (;;) {
      const int client = accept(FFd, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // Only the headers are awaited; the request is read and then ignored, since every connection
      // gets the same answer. If the peer closes or errors first, the server answers anyway.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      for (size_t sent = 0; sent < FAnswer.size();) {
        // MSG_NOSIGNAL stops a client that has already gone from raising SIGPIPE, which would end
        // the whole test process.
        const ssize_t n = send(client, FAnswer.data() + sent, FAnswer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      // Shutting down the write side sends FIN, so a body shorter than its headers promised shows
      // up as a plain end of stream.
      shutdown(client, SHUT_WR);
      close(client);
    }
  }

  std::string FAnswer;
  int FFd;
  int FPort = 0;
  std::thread FThread;
};

// umask returns the previous mask, and the destructor puts it back so later files are created
// under the process's usual mask.
class TScopedUmask {
 public:
  explicit TScopedUmask(mode_t mask) : FOld(umask(mask)) {}
  ~TScopedUmask() { umask(FOld); }

 private:
  mode_t FOld;
};

class HttpClientTest : public ::testing::Test {
 protected:
  std::string Target(const std::string& name) const { return Dir.Str() + "/" + name; }

  // A new client is made for each fetch, so nothing carries over from one fetch to the next.
  static void Fetch(const std::string& url, const std::string& target) {
    THTTPClient client;
    client.GetToFile(url, target);
  }

  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir.Path())) names.push_back(entry.path().filename().string());
    // The names are sorted so comparisons don't depend on directory order. This is how tests check
    // that no part file or other stray entry was left.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The raw request targets the service received, in order.
  std::vector<std::string> RequestedPaths() const {
    std::vector<std::string> paths;
    std::istringstream log(Service.RequestLog());
    const std::string key = "\"raw\": \"";
    for (std::string line; std::getline(log, line);) {
      const auto start = line.find(key);
      if (start == std::string::npos) continue;
      const auto from = start + key.size();
      // For a log line holding "raw": "/status/200?a%20b", this takes /status/200?a%20b. If the
      // closing quote is missing, find returns npos and substr takes the rest of the line.
      paths.push_back(line.substr(from, line.find('"', from) - from));
    }
    return paths;
  }

  testsupport::FixtureService Service;
  testsupport::TempDir Dir;
};

}  // namespace

TEST_F(HttpClientTest, SavesTheBodyWhateverTheStatusCode) {
  // A 404 or 500 is not an error here: its body is written just like a 200's.
  for (const int code : {200, 404, 500}) {
    SCOPED_TRACE(code);
    const std::string target = Target("page" + std::to_string(code) + ".html");
    Fetch(Service.Url("/status/" + std::to_string(code)), target);
    EXPECT_EQ(testsupport::ReadFile(target), "<html><body>status " + std::to_string(code) + "</body></html>");
  }
}

TEST_F(HttpClientTest, EmptyBodyCreatesOrEmptiesTheTarget) {
  const std::string fresh = Target("fresh.txt");
  const std::string existing = Target("existing.txt");
  testsupport::WriteFile(existing, "earlier content");

  Fetch(Service.Url("/empty"), fresh);
  Fetch(Service.Url("/empty"), existing);

  ASSERT_TRUE(fs::is_regular_file(fresh));
  EXPECT_EQ(fs::file_size(fresh), 0u);
  EXPECT_EQ(fs::file_size(existing), 0u);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"existing.txt", "fresh.txt"}));
}

TEST_F(HttpClientTest, OverwritesAnExistingTarget) {
  const std::string target = Target("report.pdf");
  testsupport::WriteFile(target, std::string(100000, 'x'));
  Fetch(Service.Url("/status/200"), target);
  EXPECT_EQ(testsupport::ReadFile(target), "<html><body>status 200</body></html>");
}

TEST_F(HttpClientTest, FollowsFiveRedirectsInARow) {
  const std::string target = Target("a.pdf");
  Fetch(Service.Url("/redirect/5/a.pdf"), target);
  EXPECT_EQ(testsupport::ReadFile(target), "file a.pdf");
  // Five redirect answers plus the final answer make six requests.
  EXPECT_EQ(RequestedPaths().size(), 6u);
}

TEST_F(HttpClientTest, RequestsTheTrimmedLinkWithUnsafeCharactersEscaped) {
  struct Case {
    const char* Name;
    std::string Link;
    std::string Requested;
  };
  const std::string page = Service.Url("/status/200");
  // Leading and trailing white space, including form feed, is stripped. Inner blanks and non-ASCII
  // bytes are percent-escaped, existing escapes are kept, and the fragment is never sent.
  const Case cases[] = {
      {"white space at both ends", " \t\n\r\f" + page + " \t\n\r\f", "/status/200"},
      {"a trailing blank", page + " ", "/status/200"},
      {"an inner blank", page + "?a b", "/status/200?a%20b"},
      {"letters outside ASCII", page + "?q=\xC3\xB1", "/status/200?q=%C3%B1"},
      {"escapes kept as written", page + "?x=%41%2F", "/status/200?x=%41%2F"},
      {"the fragment stays here", page + "#page=2", "/status/200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string target = Target("page.html");
    Fetch(c.Link, target);
    ASSERT_FALSE(RequestedPaths().empty());
    EXPECT_EQ(RequestedPaths().back(), c.Requested);
    EXPECT_EQ(testsupport::ReadFile(target), "<html><body>status 200</body></html>");
  }
}

TEST_F(HttpClientTest, FailureLeavesTheTargetAsItWasAndNothingBehind) {
  enum class Kind { Request, File };
  struct Case {
    const char* Name;
    std::string Link;
    std::string Target;
    Kind Expected;
    // The expected message is "Cannot create file \"<target>\". " followed by strerror of this
    // errno.
    int Reason = 0;  // for Kind::File: the errno its message ends with
  };
  const TRefusingPort refusing;
  const std::string existing = Target("existing.pdf");
  const std::string content = "earlier content";
  const Case cases[] = {
      {"no scheme", "report.pdf", existing, Kind::Request},
      {"empty", "", existing, Kind::Request},
      {"only white space", " \t\n ", existing, Kind::Request},
      {"other scheme", "file:///etc/hostname", existing, Kind::Request},
      {"six redirects", Service.Url("/redirect/6/a.pdf"), existing, Kind::Request},
      {"connection refused", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/a.pdf", existing, Kind::Request},
      {"dropped mid-body", Service.Url("/drop/200000"), existing, Kind::Request},
      {"target is the folder", Service.Url("/status/200"), Dir.Str() + "/", Kind::File, EISDIR},
      {"target is a dot", Service.Url("/status/200"), Dir.Str() + "/.", Kind::File, EISDIR},
      {"target is two dots", Service.Url("/status/200"), Dir.Str() + "/..", Kind::File, EISDIR},
      {"folder missing", Service.Url("/status/200"), Dir.Str() + "/missing/a.pdf", Kind::File, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The old content is rewritten before each case, so each case shows on its own that a failure
    // leaves the target untouched and leaves no second entry.
    testsupport::WriteFile(existing, content);
    try {
      Fetch(c.Link, c.Target);
      ADD_FAILURE() << "no exception";
    } catch (const ENetHTTPClientException& e) {
      EXPECT_EQ(c.Expected, Kind::Request) << e.what();
      EXPECT_STRNE(e.what(), "");
    } catch (const EFCreateError& e) {
      EXPECT_EQ(c.Expected, Kind::File) << e.what();
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + c.Target + "\". " + std::strerror(c.Reason));
    }
    EXPECT_EQ(testsupport::ReadFile(existing), content);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"existing.pdf"});
  }
}

TEST_F(HttpClientTest, NewFileModeIsReadWriteForAllLessTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    const TScopedUmask scoped(mask);
    const std::string target = Target("mode" + std::to_string(mask));
    Fetch(Service.Url("/status/200"), target);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits. Mask 022 gives 0644, 077 gives 0600 and 002
    // gives 0664.
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
  }
}

TEST_F(HttpClientTest, StreamsALargeBodyWithBoundedMemory) {
  // The body is 512 MiB, while at most 64 MiB of growth is allowed, so holding the body in memory
  // would fail.
  constexpr size_t kSize = size_t{512} << 20;
  constexpr long kAllowedGrowthKiB = 64 * 1024;
  const std::string target = Target("large.bin");

  const long before = ProcStatusKiB("VmRSS");
  Fetch(Service.Url("/bytes/" + std::to_string(kSize)), target);
  // The peak since the process started, against what it used just before: an upper bound of
  // what the fetch added.
  const long peak = ProcStatusKiB("VmHWM");

  EXPECT_LT(peak - before, kAllowedGrowthKiB);
  EXPECT_TRUE(HoldsPattern(target, kSize));
}

TEST_F(HttpClientTest, MainLoopKeepsTurningDuringASlowFetch) {
  std::vector<Clock::time_point> ticks;
  const guint source = g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        static_cast<std::vector<Clock::time_point>*>(data)->push_back(Clock::now());
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  const std::string target = Target("slow.bin");

  const auto start = Clock::now();
  // The body size, 100000, matches the HoldsPattern check below.
  Fetch(Service.Url("/slow/1000/100000"), target);
  const auto end = Clock::now();
  // The source is removed before ticks goes out of scope, because its callback writes into that
  // vector.
  g_source_remove(source);

  EXPECT_TRUE(HoldsPattern(target, 100000));
  // About 200 ticks in a second if the loop turns freely; a tenth of that still shows it turning.
  ASSERT_GE(ticks.size(), 20u);
  auto longestGap = ticks.front() - start;
  for (size_t i = 1; i < ticks.size(); ++i) longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
  // The gaps from the start to the first tick and from the last tick to the end are counted too,
  // so a stall at either end is also caught.
  longestGap = std::max(longestGap, end - ticks.back());
  EXPECT_LT(longestGap, std::chrono::milliseconds(200));
}

TEST_F(HttpClientTest, FetchStartedFromTheMainLoopDuringAFetchCompletes) {
  struct Nested {
    std::string Link;
    std::string Target;
    bool OuterRunning = false;
    bool Done = false;
    bool DoneWhileOuterRan = false;
    std::string Error;
  } nested;
  nested.Link = Service.Url("/redirect/2/inner.txt");
  nested.Target = Target("inner.txt");
  // The idle callback runs during the outer fetch's wait and makes a second, complete fetch with
  // its own client.
  const guint source = g_idle_add(
      [](gpointer data) -> gboolean {
        auto& n = *static_cast<Nested*>(data);
        try {
          THTTPClient client;
          client.GetToFile(n.Link, n.Target);
        } catch (const std::exception& e) {
          n.Error = e.what();
        }
        n.Done = true;
        n.DoneWhileOuterRan = n.OuterRunning;
        return G_SOURCE_REMOVE;
      },
      &nested);
  const std::string outer = Target("outer.bin");

  // The flag brackets the outer Fetch, so DoneWhileOuterRan is true only if the inner fetch
  // finished inside the outer one.
  nested.OuterRunning = true;
  Fetch(Service.Url("/slow/600/300000"), outer);
  nested.OuterRunning = false;
  // If the idle source never ran, it is removed so it cannot fire later with a pointer to the
  // stack-held nested.
  if (!nested.Done) g_source_remove(source);

  ASSERT_TRUE(nested.Done);
  EXPECT_TRUE(nested.DoneWhileOuterRan);
  EXPECT_EQ(nested.Error, "");
  EXPECT_EQ(testsupport::ReadFile(nested.Target), "file inner.txt");
  EXPECT_TRUE(HoldsPattern(outer, 300000));
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"inner.txt", "outer.bin"}));
}

TEST_F(HttpClientTest, ABodyCutShortIsAFailureAndTheOldTargetStays) {
  struct Case {
    const char* Name;
    std::string Answer;
    bool Whole;
  };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n";
  // Chunk sizes are hexadecimal: "a" is the 10 bytes given, while "64" promises 100 bytes but only
  // 10 arrive.
  const Case cases[] = {
      {"declared length reached", head + "Content-Length: 10\r\n\r\n0123456789", true},
      {"declared length not reached", head + "Content-Length: 100\r\n\r\n0123456789", false},
      {"chunked body with its end", head + "Transfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n0\r\n\r\n", true},
      {"chunked body without its last chunk", head + "Transfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n", false},
      {"chunk cut inside", head + "Transfer-Encoding: chunked\r\n\r\n64\r\n0123456789", false},
  };
  const std::string target = Target("report.pdf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::WriteFile(target, "earlier content");
    // Each case gets a new server, which its destructor stops and joins at the end of the
    // iteration.
    const TRawServer server(c.Answer);
    if (c.Whole) {
      Fetch(server.Url("/report.pdf"), target);
      EXPECT_EQ(testsupport::ReadFile(target), "0123456789");
    } else {
      EXPECT_THROW(Fetch(server.Url("/report.pdf"), target), ENetHTTPClientException);
      EXPECT_EQ(testsupport::ReadFile(target), "earlier content");
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"report.pdf"});
  }
}

TEST_F(HttpClientTest, ATargetNameHoldingAControlCharacterIsThePathErrorAndNothingIsRequested) {
  const std::string existing = Target("a");
  testsupport::WriteFile(existing, "earlier content");
  // The length argument keeps the NUL inside the first name; constructing from a plain C string
  // would cut it at "a".
  for (const std::string name : {std::string("a\0b.pdf", 7), std::string("a\x1b]0;x\x07.pdf"), std::string("a\tb")}) {
    SCOPED_TRACE(name);
    const std::string target = Target(name);
    try {
      Fetch(Service.Url("/status/200"), target);
      ADD_FAILURE() << "no exception";
    } catch (const EInOutArgumentException& e) {
      // The exception carries the whole target path. Nothing is requested, and the existing "a"
      // that a name cut at the NUL would hit keeps its content.
      EXPECT_EQ(e.Path, target);
      EXPECT_EQ(std::string(e.what()).rfind("Invalid characters in path\n[" + Dir.Str() + "/a", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(testsupport::ReadFile(existing), "earlier content");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"a"});
  EXPECT_EQ(RequestedPaths(), std::vector<std::string>{});
}

// A fetch started from the main loop while another runs, and that hangs, must not stall the
// one started first: its file becomes whole while the later one still waits.
TEST_F(HttpClientTest, AHungFetchStartedDuringAnotherDoesNotHoldItUp) {
  struct State {
    std::string HungLink;
    std::string HungTarget;
    std::string HealthyTarget;
    bool HealthyWholeWhileHungWaited = false;
    bool HungEnded = false;
  } state;
  state.HungLink = Service.Url("/hang/stuck.bin");
  state.HungTarget = Target("stuck.bin");
  state.HealthyTarget = Target("healthy.bin");
  // After 50 ms, while the healthy fetch waits, this starts the hung fetch from inside that wait.
  const guint source = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto& s = *static_cast<State*>(data);
        // Watches the healthy fetch's file from inside the hung fetch's wait; once it is whole
        // the application is ended, which is what ends the hung wait.
        const guint watch = g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
              auto& s = *static_cast<State*>(data);
              std::error_code ec;
              if (fs::file_size(s.HealthyTarget, ec) != 300000) return G_SOURCE_CONTINUE;
              // This is recorded before termination: true means the healthy file reached its full
              // 300000 bytes while the hung fetch had not yet returned.
              s.HealthyWholeWhileHungWaited = !s.HungEnded;
              BeginTermination();
              return G_SOURCE_REMOVE;
            },
            data);
        try {
          THTTPClient client;
          client.GetToFile(s.HungLink, s.HungTarget);
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
          ADD_FAILURE() << e.what();
        }
        s.HungEnded = true;
        // The watch holds a pointer to state, so it is removed if the hung fetch ended before the
        // watch fired.
        g_source_remove(watch);
        return G_SOURCE_REMOVE;
      },
      &state);

  try {
    Fetch(Service.Url("/slow/1500/300000"), state.HealthyTarget);
  } catch (const EAbort&) {
    // Ended with the application, once the hung fetch has returned: the healthy fetch's end
    // went by while the hung one still waited above it.
  }
  // If the outer source never ran, it is removed so it cannot fire after state is gone.
  if (!state.HungEnded) g_source_remove(source);

  EXPECT_TRUE(state.HealthyWholeWhileHungWaited);
  EXPECT_TRUE(HoldsPattern(state.HealthyTarget, 300000));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"healthy.bin"}) << "the hung fetch left nothing";
}

TEST_F(HttpClientTest, TerminationEndsAWaitingFetchAndRemovesItsPartFile) {
  const std::string target = Target("big.bin");
  testsupport::WriteFile(target, "earlier content");
  // Ends the application once the fetch's part file holds some of the body.
  const guint source = g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        for (const auto& entry : fs::directory_iterator(*static_cast<fs::path*>(data))) {
          if (entry.path().extension() == ".part" && entry.file_size() > 0) {
            BeginTermination();
            return G_SOURCE_REMOVE;
          }
        }
        return G_SOURCE_CONTINUE;
      },
      const_cast<fs::path*>(&Dir.Path()));
  EXPECT_THROW(Fetch(Service.Url("/stall/big.bin"), target), EAbort);
  // Terminating() stays true afterwards, which is why the next fetch is refused at once.
  EXPECT_TRUE(Terminating()) << "ended by the termination, not by the server";
  EXPECT_EQ(testsupport::ReadFile(target), "earlier content");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"big.bin"}) << "no part file left";
  // Nothing new starts once the application is ending.
  EXPECT_THROW(Fetch(Service.Url("/status/200"), Target("later.html")), EAbort);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"big.bin"});
  // If the fetch ended before the source terminated anything, the source is still live and is
  // removed here.
  if (!Terminating()) g_source_remove(source);
}
