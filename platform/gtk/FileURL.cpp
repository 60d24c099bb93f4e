// File URLs through GLib, which escapes a path the way file URIs need.
#include "platform/FileURL.h"

#include "platform/Exceptions.h"
#include "platform/Path.h"
#include "platform/gtk/GObjectPtr.h"

TFileURL TFileURL::FileURLWithPath(const std::string& path) {
  // A file URL names its file wherever it is read: a relative path is made absolute now,
  // against the current folder.
  TFileURL url;
  url.FPath = TPath::GetFullPath(path);
  return url;
}

std::string TFileURL::LastPathComponent() const { return TPath::GetFileName(FPath); }

std::string TFileURL::AbsoluteString() const {
  GErrorHolder error;  // the path is absolute (FileURLWithPath), or empty: no URL
  GCharPtr uri(g_filename_to_uri(FPath.c_str(), nullptr, error.Out()));
  if (!uri) throw Exception("Cannot make a file URL of \"" + FPath + "\". " + error.Message());
  return uri.get();
}
