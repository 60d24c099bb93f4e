/*
 * Builds the splash window from its declaration, registering the declaration's images once per
 * process first, and binds its named children to the typed fields.
 */
#include "forms/UnitFormSplash.h"

#include <mutex>

extern "C" void pd_forms_register_resource(void);  // the images the declarations name

TFormSplash* FormSplash = nullptr;

namespace {
const TFormDecl& RegisteredDecl() {
  static std::once_flag once;
  // Runs before the TForm base is constructed, because the result is the constructor's argument;
  // call_once keeps a second splash from registering again.
  std::call_once(once, [] { pd_forms_register_resource(); });
  return FormSplashDecl;
}
}  // namespace

TFormSplash::TFormSplash(TComponent* owner) : TForm(owner, RegisteredDecl()) {}

void TFormSplash::SetPublishedField(const std::string& name, TComponent* component) {
  // A matching name whose component is of another class leaves the field null.
  if (name == "Image") Image = dynamic_cast<TImage*>(component);
  if (name == "Rectangle1") Rectangle1 = dynamic_cast<TRectangle*>(component);
  if (name == "Label1") Label1 = dynamic_cast<TLabel*>(component);
}

// The splash has no published handlers, so every lookup gives an empty event.
TNotifyEvent TFormSplash::MethodAddress(std::string_view) { return {}; }
