#pragma once
// The GTK objects behind TPrintInfo, visible here so the backend's tests can compare the
// settings before and after a print.
#include <gtk/gtk.h>

#include <string>

#include "platform/Printing.h"
#include "platform/gtk/GObjectPtr.h"

struct TPrintInfo::Native {
  GObjectPtr<GtkPrintSettings> Settings;
  GObjectPtr<GtkPageSetup> PageSetup;

  // The settings as key-file text, so two states of them can be compared.
  std::string SerializedSettings() const;
};
