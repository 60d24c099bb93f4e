/*
 * Builds a download's path from the folder, the URI's base name and the extension, and decides
 * when the save dialog is used.
 */
#include "forms/rules/DownloadNaming.h"

#include "platform/Path.h"

std::string DownloadTarget(std::string_view sPath, std::string_view uri, std::string_view fileExt) {
  std::string name = TPath::GetFileNameWithoutExtension(uri);
  name += fileExt;
  return TPath::Combine(sPath, name);
}

bool AsksWhereToSave(std::string_view target) { return EndsWithText(target, "download.pdf"); }

std::string ProposedSaveName(std::string_view fileExt) {
  std::string name = "descarga";
  name += fileExt;
  return name;
}
