#pragma once
// The exception types the platform layer raises. Everything derives from Exception so the
// main block and the callback boundaries can report any of them by message.
#include <memory>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  // The message is kept whole beside what(): a path or a link in it may hold a NUL, which
  // would end the C string that what() returns. Shared, so copying the exception cannot throw.
  explicit Exception(const std::string& message)
      : std::runtime_error(message), FMessage(std::make_shared<const std::string>(message)) {}
  explicit Exception(const char* message) : Exception(std::string(message)) {}

  // The whole message, NULs included.
  const std::string& Message() const noexcept { return *FMessage; }

 private:
  std::shared_ptr<const std::string> FMessage;
};

// A path or name holding characters that a path may not contain (U+0000..U+001F).
class EInOutArgumentException : public Exception {
 public:
  EInOutArgumentException(const std::string& message, std::string path)
      : Exception(message), Path(std::move(path)) {}
  std::string Path;  // the string that failed
};

// A file that cannot be opened for reading: 'Cannot open file "<name>". <reason>'.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be created or written: 'Cannot create file "<name>". <reason>'.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// An HTTP request that did not produce an answer (bad link, connection, redirect limit...).
class ENetHTTPClientException : public Exception {
 public:
  using Exception::Exception;
};

// The windowing system could not be started or a native window could not be made.
class EGUIError : public Exception {
 public:
  using Exception::Exception;
};

// A wait given up because the application is terminating: nothing failed, nothing to report.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};
