/*
 * Derives the download folder and the application name from the executable's path and joins the
 * service address and that name into the start page link.
 */
#include "forms/rules/StartPage.h"

std::string DownloadFolderFromExecutable(std::string_view exe) {
  const size_t slash = exe.rfind('/');
  // The folder keeps its trailing slash; a path without any slash yields "/".
  std::string folder(slash == std::string_view::npos ? std::string_view() : exe.substr(0, slash + 1));
  if (folder.empty()) folder = "/";
  constexpr std::string_view kExecutableFolder = ".app/Contents/MacOS/";
  constexpr std::string_view kStartUpFolder = ".app/Contents/Resources/StartUp/";
  // Only the first bundle executable folder is swapped, so "/A.app/Contents/MacOS/x" gives
  // "/A.app/Contents/Resources/StartUp/"; paths outside a bundle stay as they are.
  if (const size_t at = folder.find(kExecutableFolder); at != std::string::npos)
    folder.replace(at, kExecutableFolder.size(), kStartUpFolder);
  return folder;
}

std::string ApplicationNameFromExecutable(std::string_view exe) {
  // The first ".app" ends the bundle name; a path without one gives an empty name.
  const size_t bundleEnd = exe.find(".app");
  if (bundleEnd == std::string_view::npos) return {};
  std::string_view beforeBundle = exe.substr(0, bundleEnd);
  if (const size_t slash = beforeBundle.rfind('/'); slash != std::string_view::npos)
    beforeBundle.remove_prefix(slash + 1);
  std::string name(beforeBundle);
  // Only the first blank is removed: "My Big App" becomes "MyBig App".
  if (const size_t blank = name.find(' '); blank != std::string::npos) name.erase(blank, 1);
  return name;
}

std::string StartUrl(std::string_view serviceAddress, std::string_view applicationName) {
  std::string url(serviceAddress);
  url += "?p=mac&n=";
  url += applicationName;
  return url;
}
