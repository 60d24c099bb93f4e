#pragma once
// A file's URL, made from its path: how a file is named to a service that takes URLs (the PDF
// reader of printing, the print-to-file output).
#include <string>

class TFileURL {
 public:
  // The URL of a file path; a relative path is made absolute against the current folder
  // (TPath::GetFullPath), so the URL names the same file wherever it is read.
  static TFileURL FileURLWithPath(const std::string& path);
  const std::string& Path() const { return FPath; }
  // The text after the last "/" of the path (the path itself when it has none).
  std::string LastPathComponent() const;
  // "file://" URI of the path; raises Exception for an empty path, which names no file.
  std::string AbsoluteString() const;

 private:
  std::string FPath;
};
