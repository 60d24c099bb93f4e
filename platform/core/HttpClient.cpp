// THTTPClient on libcurl's multi interface, so the transfer can hand the main loop a turn
// every few milliseconds while the caller waits for the whole answer.
#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/MainLoop.h"

namespace {

constexpr long kMaxRedirects = 5;
constexpr long kConnectTimeoutSeconds = 60;
// A transfer slower than 1 byte/s for a whole minute is taken as dead.
constexpr long kLowSpeedLimitBytes = 1;
constexpr long kLowSpeedTimeSeconds = 60;
constexpr int kMainLoopSliceMs = 10;
// A large receive buffer keeps the system calls per byte low on fast links; the write callback
// then pauses the transfer once half a slice has gone, so the main loop still turns in time.
constexpr long kReceiveBufferBytes = 512L * 1024;
constexpr auto kWriteBudget = std::chrono::milliseconds(kMainLoopSliceMs / 2);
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

// An easy handle attached to a multi handle; it must be detached before either is cleaned up.
class TMultiAttachment {
 public:
  TMultiAttachment(CURLM* multi, CURL* easy) : FMulti(multi), FEasy(easy) {
    const CURLMcode rc = curl_multi_add_handle(multi, easy);
    if (rc != CURLM_OK) throw ENetHTTPClientException(curl_multi_strerror(rc));
  }
  ~TMultiAttachment() { curl_multi_remove_handle(FMulti, FEasy); }
  TMultiAttachment(const TMultiAttachment&) = delete;
  TMultiAttachment& operator=(const TMultiAttachment&) = delete;

 private:
  CURLM* FMulti;
  CURL* FEasy;
};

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
  // Created with O_EXCL and mode 0666 so the kernel applies the umask (and any default ACL) as
  // it would for the target itself; reading the umask would mean changing it process-wide.
  void Create() {
    static constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<size_t> pick(0, sizeof kNameChars - 2);
    const auto slash = FTarget.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : FTarget.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = folder + ".fetch-";
      for (int i = 0; i < 10; ++i) path += kNameChars[pick(random)];
      path += ".part";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        FFd = fd;
        FPath = std::move(path);
        return;
      }
      if (errno != EEXIST) throw CreateError(FTarget, errno);
    }
    throw CreateError(FTarget, EEXIST);
  }

  std::string FTarget;
  std::string FPath;  // empty until created
  int FFd = -1;
  bool FCommitted = false;
};

// What the write callback works on. No exception may cross libcurl: a failure is kept here and
// raised once the transfer has stopped.
struct TBodySink {
  TPartFile& File;
  std::exception_ptr Failure;
  std::chrono::steady_clock::time_point TurnEnds{};
  bool Paused = false;
};

size_t OnBodyData(char* data, size_t size, size_t count, void* userdata) noexcept {
  auto& sink = *static_cast<TBodySink*>(userdata);
  if (!sink.Paused && std::chrono::steady_clock::now() >= sink.TurnEnds) {
    sink.Paused = true;  // libcurl keeps this piece and hands it over again once resumed
    return CURL_WRITEFUNC_PAUSE;
  }
  try {
    sink.File.Write(data, size * count);
    return size * count;
  } catch (...) {
    sink.Failure = std::current_exception();
    return 0;  // any count other than the one given aborts the transfer
  }
}

template <class T>
void SetOption(CURL* easy, CURLoption option, T value) {
  if (const CURLcode rc = curl_easy_setopt(easy, option, value); rc != CURLE_OK)
    throw ENetHTTPClientException(curl_easy_strerror(rc));
}

// Runs the transfer to its end, giving the main loop a turn at least every kMainLoopSliceMs.
CURLcode Perform(CURLM* multi, CURL* easy, TBodySink& sink) {
  const TMultiAttachment attachment(multi, easy);
  for (int running = 1;;) {
    sink.TurnEnds = std::chrono::steady_clock::now() + kWriteBudget;
    if (const CURLMcode rc = curl_multi_perform(multi, &running); rc != CURLM_OK)
      throw ENetHTTPClientException(curl_multi_strerror(rc));
    if (running == 0) break;
    if (sink.Paused) {
      // The write budget ran out with data at hand: the main loop's turn, then straight on.
      ProcessPendingEvents();
      sink.TurnEnds = std::chrono::steady_clock::now() + kWriteBudget;
      sink.Paused = false;
      if (const CURLcode rc = curl_easy_pause(easy, CURLPAUSE_CONT); rc != CURLE_OK)
        throw ENetHTTPClientException(curl_easy_strerror(rc));
      continue;
    }
    if (const CURLMcode rc = curl_multi_poll(multi, nullptr, 0, kMainLoopSliceMs, nullptr); rc != CURLM_OK)
      throw ENetHTTPClientException(curl_multi_strerror(rc));
    ProcessPendingEvents();
  }
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
  }
  return CURLE_RECV_ERROR;
}

}  // namespace

THTTPClient::THTTPClient() = default;
THTTPClient::~THTTPClient() = default;

void THTTPClient::GetToFile(const std::string& url, const std::string& targetFile) {
  EnsureCurlInitialised();
  const std::string requestUrl = RequestUrl(url);

  // Everything lives in this call, so a fetch started from the main loop meanwhile is free
  // to run to its own end. Declared so that the handles go before the buffers they point at.
  TPartFile file(targetFile);
  TBodySink sink{file, nullptr};
  char errorText[CURL_ERROR_SIZE] = {};
  const TCurlMulti multi(curl_multi_init());
  const TCurlEasy easy(curl_easy_init());
  if (!multi || !easy) throw ENetHTTPClientException("The HTTP library could not start a request");
  CURL* const h = easy.get();
  SetOption(h, CURLOPT_URL, requestUrl.c_str());
  SetOption(h, CURLOPT_ERRORBUFFER, errorText);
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
  SetOption(h, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
  SetOption(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

  const CURLcode result = Perform(multi.get(), h, sink);
  if (sink.Failure) std::rethrow_exception(sink.Failure);
  if (result != CURLE_OK)
    throw ENetHTTPClientException(errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
  file.Commit();
}
