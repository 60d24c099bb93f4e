#pragma once
// A synchronous HTTP GET that streams the answer into a file, keeping the main loop turning.
#include <string>

class THTTPClient {
 public:
  THTTPClient();
  ~THTTPClient();
  THTTPClient(const THTTPClient&) = delete;
  THTTPClient& operator=(const THTTPClient&) = delete;

  // Fetches `url` and saves the body of the final answer, whatever its status code, at
  // `targetFile`. White space at either end of `url` (blank, tab, LF, CR, FF) is not part of
  // the link; the link must be absolute http or https. Redirects are followed up to 5; a sixth
  // in a row fails. The body is streamed into a temporary file beside the target, which is
  // renamed over the target only when the transfer and the write have succeeded, with mode
  // 0666 less the umask: a failure leaves an existing target as it was and nothing partial.
  // While the transfer runs, ProcessPendingEvents() (MainLoop.h) is called at least every
  // 10 ms, so other main-loop work (nested fetches included) goes on.
  // Raises ENetHTTPClientException when the request fails, EFCreateError when the file cannot
  // be created or written.
  void GetToFile(const std::string& url, const std::string& targetFile);
};
