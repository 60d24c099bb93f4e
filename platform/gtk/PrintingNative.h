#pragma once
// The GTK side of printing: the settings behind TPrintInfo and the operation behind
// TPrintOperation. Visible to the backend's files and to its tests (which compare settings
// before and after a print, and print without a dialog).
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/Printing.h"
#include "platform/gtk/GObjectPtr.h"

struct TPrintInfo::Native {
  GObjectPtr<GtkPrintSettings> Settings;
  GObjectPtr<GtkPageSetup> PageSetup;

  // The settings as key-file text, so two states of them can be compared.
  std::string SerializedSettings() const;
};

struct TPrintOperation::Native {
  // The operation may outlive the TPDFDocument that made it: it shares the document.
  std::shared_ptr<TPDFDocument::Native> Document;
  int PageCount = 0;
  TPDFPrintScalingMode ScalingMode = TPDFPrintScalingMode::PageScaleDownToFit;
  bool AutoRotate = true;
  GObjectPtr<GtkPrintOperation> Operation;
  SignalConnection DrawPageHandler;  // after Operation: disconnected before the operation goes

  void DrawPage(GtkPrintContext* context, int pageIndex) const;
  // Runs the operation (with its dialog on `parent`, or as `action` says); true when the job
  // was sent. An operation of no pages is not run.
  bool Run(GtkPrintOperationAction action, GtkWindow* parent);
};
