// THTTPClient on one libcurl multi handle, driven by a transfer thread of its own: every transfer
// of the process moves on its own, whichever of them the main thread waits for, and the main
// loop is never held by a transfer's reads and writes.
#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/MainLoop.h"
#include "platform/PartFiles.h"
#include "platform/Path.h"

namespace {

constexpr long kMaxRedirects = 5;
constexpr long kConnectTimeoutSeconds = 60;
// A transfer slower than 1 byte/s for a whole minute is taken as dead.
constexpr long kLowSpeedLimitBytes = 1;
constexpr long kLowSpeedTimeSeconds = 60;
// A large receive buffer keeps the system calls per byte low on fast links.
constexpr long kReceiveBufferBytes = 512L * 1024;
// How long the transfer thread sleeps when nothing happens; new work and cancels wake it at once.
constexpr int kIdlePollMs = 1000;
// A cancel waits this long at most for the transfer thread (a write stuck on a dead disk).
constexpr auto kCancelWait = std::chrono::seconds(2);
constexpr char kUserAgent[] = "PelloryDadev/1.0";
constexpr char kWebProtocols[] = "http,https";
constexpr std::string_view kSurroundingWhiteSpace = " \t\n\r\f";

struct TCurlEasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct TCurlMultiDeleter {
  void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
struct TCurlUrlDeleter {
  void operator()(CURLU* handle) const noexcept { curl_url_cleanup(handle); }
};
struct TCurlStringDeleter {
  void operator()(char* text) const noexcept { curl_free(text); }
};
using TCurlEasy = std::unique_ptr<CURL, TCurlEasyDeleter>;
using TCurlMulti = std::unique_ptr<CURLM, TCurlMultiDeleter>;
using TCurlUrl = std::unique_ptr<CURLU, TCurlUrlDeleter>;
using TCurlString = std::unique_ptr<char, TCurlStringDeleter>;

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw ENetHTTPClientException("The HTTP library could not be initialised");
  });
}

std::string_view TrimWhiteSpace(std::string_view text) {
  const auto first = text.find_first_not_of(kSurroundingWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSurroundingWhiteSpace);
  return text.substr(first, last - first + 1);
}

// Blanks, control characters and bytes outside ASCII cannot travel in a URL as they are; a '%'
// is taken as the start of an escape the link already carries.
std::string PercentEncodeUnsafeBytes(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

// The absolute http(s) URL that `link` stands for. No scheme is guessed: a bare file name is
// not a link.
std::string RequestUrl(const std::string& link) {
  const std::string encoded = PercentEncodeUnsafeBytes(TrimWhiteSpace(link));
  const TCurlUrl url(curl_url());
  if (!url) throw std::bad_alloc();
  if (const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, encoded.c_str(), 0); rc != CURLUE_OK)
    throw ENetHTTPClientException("Invalid URL \"" + link + "\": " + curl_url_strerror(rc));
  char* scheme = nullptr;
  curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
  const TCurlString schemeOwner(scheme);
  const std::string_view schemeText = scheme ? scheme : "";
  if (schemeText != "http" && schemeText != "https")
    throw ENetHTTPClientException("Invalid URL \"" + link + "\": only http and https links can be fetched");
  char* full = nullptr;
  if (const CURLUcode rc = curl_url_get(url.get(), CURLUPART_URL, &full, 0); rc != CURLUE_OK)
    throw ENetHTTPClientException("Invalid URL \"" + link + "\": " + curl_url_strerror(rc));
  const TCurlString fullOwner(full);
  return full;
}

EFCreateError CreateError(const std::string& target, int error) {
  return EFCreateError("Cannot create file \"" + target + "\". " + std::strerror(error));
}

// rename() says "Not a directory" or "Device or resource busy" for targets such as "dir/" or
// "dir/."; what stands in the way is the folder itself, so say that.
int RenameError(const std::string& target, int error) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
  return error;
}

// The body on its way to the target: a hidden file in the target's folder that takes the
// target's place only once it is whole, so a failed fetch never leaves a partial or emptied
// target. It is created on the first byte (or at the end, for an empty body), so a request
// that fails before an answer leaves no trace at all.
class TPartFile {
 public:
  explicit TPartFile(std::string target) : FTarget(std::move(target)) {}
  ~TPartFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FPath.empty() && !FCommitted) ::unlink(FPath.c_str());
  }
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;

  void Write(const char* data, size_t size) {
    if (FPath.empty()) Create();
    while (size > 0) {
      const ssize_t written = ::write(FFd, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        throw CreateError(FTarget, errno);
      }
      data += written;
      size -= static_cast<size_t>(written);
    }
  }

  // Puts the whole body in the target's place.
  void Commit() {
    if (FPath.empty()) Create();
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) throw CreateError(FTarget, errno);
    if (::rename(FPath.c_str(), FTarget.c_str()) != 0) throw CreateError(FTarget, RenameError(FTarget, errno));
    FCommitted = true;
  }

 private:
  void Create() {
    const int fd = CreatePartFile(FTarget, TPartFileKind::Fetch, FPath);
    if (fd < 0) throw CreateError(FTarget, errno);
    FFd = fd;
  }

  std::string FTarget;
  std::string FPath;  // empty until created
  int FFd = -1;
  bool FCommitted = false;
};

template <class T>
void SetOption(CURL* easy, CURLoption option, T value) {
  if (const CURLcode rc = curl_easy_setopt(easy, option, value); rc != CURLE_OK)
    throw ENetHTTPClientException(curl_easy_strerror(rc));
}

}  // namespace

// One fetch. Made on the main thread and then handed to the transfer thread, which alone
// touches its curl handle and part file; its end goes back to the main thread.
struct THTTPClient::Transfer {
  // Main thread only.
  TFetchEnded OnEnded;
  bool Ended = false;  // reported, or cancelled: nothing more is reported
  // Transfer thread only, once handed over. The easy handle is declared last so it goes first:
  // it points at the error text and at this object.
  std::unique_ptr<TPartFile> File;
  std::exception_ptr WriteFailure;  // no exception may cross libcurl: kept here instead
  char ErrorText[CURL_ERROR_SIZE] = {};
  TCurlEasy Easy;
};

namespace {

using TTransferPtr = std::shared_ptr<THTTPClient::Transfer>;

size_t OnBodyData(char* data, size_t size, size_t count, void* userdata) noexcept {
  auto& transfer = *static_cast<THTTPClient::Transfer*>(userdata);
  try {
    transfer.File->Write(data, size * count);
    return size * count;
  } catch (...) {
    transfer.WriteFailure = std::current_exception();
    return 0;  // any count other than the one given aborts the transfer
  }
}

// The process's one multi handle and the thread that drives it. Started on first use and never
// stopped: its thread sleeps in curl_multi_poll when there is nothing to do.
class TTransferEngine {
 public:
  static TTransferEngine& Instance() {
    static TTransferEngine* const engine = [] {
      auto* started = new TTransferEngine();
      Started.store(started);
      return started;
    }();
    return *engine;
  }
  static TTransferEngine* IfStarted() { return Started.load(); }

  void Start(TTransferPtr transfer) {
    {
      const std::lock_guard lock(FLock);
      FQueued.push_back(std::move(transfer));
    }
    curl_multi_wakeup(FMulti.get());
  }

  // Drops the transfers (all of them when `all`), removing their part files, and returns once
  // the transfer thread has done so.
  void Cancel(std::vector<TTransferPtr> transfers, bool all) {
    std::unique_lock lock(FLock);
    const uint64_t ticket = ++FCancelRequests;
    FCancelAll = FCancelAll || all;
    FToCancel.insert(FToCancel.end(), transfers.begin(), transfers.end());
    curl_multi_wakeup(FMulti.get());
    FCancelsDone.wait_for(lock, kCancelWait, [&] { return FCancelsServed >= ticket; });
  }

 private:
  TTransferEngine() : FMulti(curl_multi_init()) {
    if (!FMulti) throw ENetHTTPClientException("The HTTP library could not start a request");
    FWorker = std::thread([this] { Run(); });
    FWorker.detach();  // runs as long as the process
  }

  [[noreturn]] void Run() noexcept {
    for (;;) {
      std::vector<TTransferPtr> queued;
      std::vector<TTransferPtr> cancelled;
      bool all = false;
      uint64_t ticket = 0;
      {
        const std::lock_guard lock(FLock);
        queued.swap(FQueued);
        cancelled.swap(FToCancel);
        all = std::exchange(FCancelAll, false);
        ticket = FCancelRequests;
      }
      for (TTransferPtr& transfer : queued) Attach(std::move(transfer));
      if (all) cancelled = FRunning;
      for (const TTransferPtr& transfer : cancelled) Detach(*transfer);
      if (ticket != FCancelsServedHere) {
        FCancelsServedHere = ticket;
        {
          const std::lock_guard lock(FLock);
          FCancelsServed = ticket;
        }
        FCancelsDone.notify_all();
      }
      int running = 0;
      curl_multi_perform(FMulti.get(), &running);
      int left = 0;
      while (const CURLMsg* message = curl_multi_info_read(FMulti.get(), &left)) {
        if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
      }
      curl_multi_poll(FMulti.get(), nullptr, 0, kIdlePollMs, nullptr);
    }
  }

  void Attach(TTransferPtr transfer) {
    if (const CURLMcode rc = curl_multi_add_handle(FMulti.get(), transfer->Easy.get()); rc != CURLM_OK) {
      Report(transfer, std::make_exception_ptr(ENetHTTPClientException(curl_multi_strerror(rc))));
      transfer->Easy.reset();
      transfer->File.reset();
      return;
    }
    FRunning.push_back(std::move(transfer));
  }

  // Takes a running transfer off the multi handle; its part file goes unless it was committed.
  void Detach(THTTPClient::Transfer& transfer) {
    const auto it =
        std::find_if(FRunning.begin(), FRunning.end(), [&](const TTransferPtr& t) { return t.get() == &transfer; });
    if (it == FRunning.end()) return;  // ended already
    const TTransferPtr held = *it;
    FRunning.erase(it);
    curl_multi_remove_handle(FMulti.get(), held->Easy.get());
    held->Easy.reset();
    held->File.reset();
  }

  void Finish(CURL* easy, CURLcode result) {
    const auto it =
        std::find_if(FRunning.begin(), FRunning.end(), [&](const TTransferPtr& t) { return t->Easy.get() == easy; });
    if (it == FRunning.end()) return;
    const TTransferPtr transfer = *it;
    std::exception_ptr failure = transfer->WriteFailure;
    if (!failure && result != CURLE_OK) {
      const char* text = transfer->ErrorText[0] != '\0' ? transfer->ErrorText : curl_easy_strerror(result);
      failure = std::make_exception_ptr(ENetHTTPClientException(text));
    }
    if (!failure) {
      try {
        transfer->File->Commit();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    Detach(*transfer);
    Report(transfer, failure);
  }

  // The end goes to the main thread, unless the transfer was cancelled meanwhile.
  static void Report(const TTransferPtr& transfer, std::exception_ptr failure) {
    PostToMainLoop([transfer, failure] {
      if (transfer->Ended || Terminating()) return;
      transfer->Ended = true;
      const THTTPClient::TFetchEnded onEnded = std::move(transfer->OnEnded);
      onEnded(failure);
    });
  }

  static inline std::atomic<TTransferEngine*> Started{nullptr};

  const TCurlMulti FMulti;
  std::thread FWorker;
  std::mutex FLock;
  std::condition_variable FCancelsDone;
  // Under FLock: handed over by the main thread.
  std::vector<TTransferPtr> FQueued;
  std::vector<TTransferPtr> FToCancel;
  bool FCancelAll = false;
  uint64_t FCancelRequests = 0;
  uint64_t FCancelsServed = 0;
  // Transfer thread only.
  std::vector<TTransferPtr> FRunning;
  uint64_t FCancelsServedHere = 0;
};

}  // namespace

THTTPClient::THTTPClient() = default;

THTTPClient::~THTTPClient() {
  std::vector<std::shared_ptr<Transfer>> underWay;
  for (const auto& transfer : FTransfers) {
    if (transfer->Ended) continue;
    transfer->Ended = true;
    transfer->OnEnded = nullptr;  // what it holds goes here, on the main thread
    underWay.push_back(transfer);
  }
  if (!underWay.empty()) TTransferEngine::Instance().Cancel(std::move(underWay), false);
}

void THTTPClient::BeginGetToFile(const std::string& url, const std::string& targetFile, TFetchEnded onEnded) {
  if (Terminating()) return;
  // A name cut at a NUL, or holding other control characters, is not the file the link names.
  TPath::CheckPathChars(targetFile);
  EnsureCurlInitialised();
  const std::string requestUrl = RequestUrl(url);

  auto transfer = std::make_shared<Transfer>();
  transfer->OnEnded = std::move(onEnded);
  transfer->File = std::make_unique<TPartFile>(targetFile);
  transfer->Easy.reset(curl_easy_init());
  if (!transfer->Easy) throw ENetHTTPClientException("The HTTP library could not start a request");
  CURL* const h = transfer->Easy.get();
  SetOption(h, CURLOPT_URL, requestUrl.c_str());
  SetOption(h, CURLOPT_ERRORBUFFER, transfer->ErrorText);
  SetOption(h, CURLOPT_NOSIGNAL, 1L);
  SetOption(h, CURLOPT_PROTOCOLS_STR, kWebProtocols);
  SetOption(h, CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
  SetOption(h, CURLOPT_FOLLOWLOCATION, 1L);
  SetOption(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  SetOption(h, CURLOPT_USERAGENT, kUserAgent);
  SetOption(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  SetOption(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimitBytes);
  SetOption(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeSeconds);
  SetOption(h, CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(OnBodyData));
  SetOption(h, CURLOPT_WRITEDATA, static_cast<void*>(transfer.get()));
  SetOption(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

  std::erase_if(FTransfers, [](const std::shared_ptr<Transfer>& t) { return t->Ended; });
  FTransfers.push_back(transfer);
  TTransferEngine::Instance().Start(std::move(transfer));
}

void THTTPClient::GetToFile(const std::string& url, const std::string& targetFile) {
  struct TOutcome {
    bool Ended = false;
    std::exception_ptr Failure;
  };
  const auto outcome = std::make_shared<TOutcome>();
  BeginGetToFile(url, targetFile, [outcome](std::exception_ptr failure) {
    outcome->Ended = true;
    outcome->Failure = std::move(failure);
  });
  if (!RunMainLoopUntil([&] { return outcome->Ended; })) {
    CancelAllTransfers();
    throw EAbort("The transfer was cancelled: the application is closing");
  }
  if (outcome->Failure) std::rethrow_exception(outcome->Failure);
}

void CancelAllTransfers() noexcept {
  if (TTransferEngine* engine = TTransferEngine::IfStarted()) {
    try {
      engine->Cancel({}, true);
    } catch (...) {  // a lock that cannot be taken: nothing more can be done on the way out
    }
  }
}
