#pragma once
// Owners of the GLib, GTK and poppler handles that printing holds, and the print settings behind
// TPrintInfo (visible here so the backend's own tests can compare them before and after a print).
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/Printing.h"

namespace printing {

// Drops one full reference. Everything printing owns (print operation, settings, page setup,
// poppler document and page) is a plain GObject, never a floating one.
struct TGObjectUnref {
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template <class T>
using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

struct TGFree {
  void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using TGCharPtr = std::unique_ptr<char, TGFree>;

// The GError** out-parameter of a call, freed with the holder.
class TGErrorOut {
 public:
  TGErrorOut() = default;
  ~TGErrorOut() {
    if (FError) g_error_free(FError);
  }
  TGErrorOut(const TGErrorOut&) = delete;
  TGErrorOut& operator=(const TGErrorOut&) = delete;

  GError** Out() { return &FError; }
  explicit operator bool() const { return FError != nullptr; }
  std::string Message() const { return FError ? FError->message : ""; }

 private:
  GError* FError = nullptr;
};

}  // namespace printing

struct TPrintInfo::Native {
  printing::TGObjectPtr<GtkPrintSettings> Settings;
  printing::TGObjectPtr<GtkPageSetup> PageSetup;

  // The settings as key-file text, so two states of them can be compared.
  std::string SerializedSettings() const;
};
