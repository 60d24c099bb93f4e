/*
 * Chooses what follows a finished download from the end of its name, names a link's file, and
 * sorts an action file's first line by the markers it contains.
 */
#include "forms/rules/Completion.h"

#include "platform/Path.h"

TCompletionAction CompletionActionFor(std::string_view downloadName) {
  // The print test comes first: "a/print.pdf" prints, "a/paction.txt" runs, "a/x.pdf" opens.
  if (EndsWithText(downloadName, "print.pdf")) return TCompletionAction::Print;
  if (EndsWithText(downloadName, "paction.txt")) return TCompletionAction::RunActionFile;
  return TCompletionAction::Open;
}

std::string LinkFileName(std::string_view url) { return TPath::GetFileName(url); }

namespace {

bool ContainsMarker(std::string_view line, std::string_view marker) {
  // An empty marker would be found in every line, so it counts as absent.
  return !marker.empty() && line.find(marker) != std::string_view::npos;
}

}  // namespace

TActionLineAction ActionLineActionFor(std::string_view line, std::string_view messagingApiMarker,
                                      std::string_view callbackMarker) {
  if (ContainsMarker(line, messagingApiMarker)) return TActionLineAction::OpenLink;
  if (ContainsMarker(line, callbackMarker)) return TActionLineAction::OpenLink;
  return TActionLineAction::FetchThenOpen;
}
