#pragma once
// PDF documents and printing: a document prints through a print operation that uses the
// application's shared print information.
#include <memory>
#include <string>

#include "platform/FileURL.h"
#include "platform/PageFit.h"

// Printer, paper and the other print settings, kept between print operations.
class TPrintInfo {
 public:
  TPrintInfo();
  ~TPrintInfo();
  TPrintInfo(const TPrintInfo&) = delete;
  TPrintInfo& operator=(const TPrintInfo&) = delete;

  // The application's one shared print information.
  static TPrintInfo& SharedPrintInfo();

  struct Native;
  Native& NativeState() const { return *FNative; }

 private:
  std::unique_ptr<Native> FNative;
};

class TPrintOperation {
 public:
  ~TPrintOperation();
  void SetJobTitle(const std::string& title);
  const std::string& JobTitle() const { return FJobTitle; }
  // Shows the print dialog and prints what the user confirms; true when the job was sent.
  bool RunOperation();

  struct Native;
  Native& NativeState() const { return *FNative; }

 private:
  friend class TPDFDocument;
  explicit TPrintOperation(std::unique_ptr<Native> native);
  std::unique_ptr<Native> FNative;
  std::string FJobTitle;
};

class TPDFDocument {
 public:
  ~TPDFDocument();
  // The document at the URL, or null when it cannot be opened as a PDF document.
  static std::unique_ptr<TPDFDocument> InitWithURL(const TFileURL& url);
  int PageCount() const;
  std::unique_ptr<TPrintOperation> PrintOperationForPrintInfo(TPrintInfo& printInfo, TPDFPrintScalingMode scalingMode,
                                                              bool autoRotate);

  struct Native;

 private:
  explicit TPDFDocument(std::shared_ptr<Native> native);
  std::shared_ptr<Native> FNative;
};
