#pragma once
// HTTP GET into a file. Every transfer runs on one transfer thread shared by the whole process,
// so transfers never wait on each other, nor on the main thread, whatever order they end in.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class THTTPClient {
 public:
  THTTPClient();
  // Cancels this client's transfers that have not ended yet (their part files removed); their
  // end is not reported.
  ~THTTPClient();
  THTTPClient(const THTTPClient&) = delete;
  THTTPClient& operator=(const THTTPClient&) = delete;

  // Fetches `url` and saves the body of the final answer, whatever its status code, at
  // `targetFile`. White space at either end of `url` (blank, tab, LF, CR, FF) is not part of
  // the link; the link must be absolute http or https. Redirects are followed up to 5; a sixth
  // in a row fails. The body is streamed into a hidden part file beside the target, which is
  // renamed over the target only when the answer is whole (a declared length reached, a chunked
  // body ended) and written, with mode 0666 less the umask: a failure leaves an existing target
  // as it was and nothing partial.
  // Synchronous: returns once the file is whole, the main loop turning meanwhile
  // (RunMainLoopUntil), so other main-loop work (other fetches included) goes on.
  // Raises EInOutArgumentException when `targetFile` holds a character U+0000..U+001F (nothing
  // is requested), ENetHTTPClientException when the request fails, EFCreateError when the file
  // cannot be created or written, EAbort when the application terminates meanwhile (the
  // transfer is then cancelled and its part file removed).
  void GetToFile(const std::string& url, const std::string& targetFile);

  // The end of a transfer started by BeginGetToFile: no failure once the target is whole, else
  // the failure GetToFile would have raised.
  using TFetchEnded = std::function<void(std::exception_ptr failure)>;

  // The same fetch, started without waiting: `onEnded` runs later on the main thread, from its
  // loop, exactly once, unless the client goes first or the application terminates (the
  // transfer is then cancelled). Errors found before anything is requested are raised here.
  void BeginGetToFile(const std::string& url, const std::string& targetFile, TFetchEnded onEnded);

  struct Transfer;

 private:
  std::vector<std::shared_ptr<Transfer>> FTransfers;
};

// Ends every transfer under way at once and removes their part files; no end is reported
// afterwards. Called when the application terminates.
void CancelAllTransfers() noexcept;
