#pragma once
// The splash window shown while the client starts.
#include "platform/Controls.h"
#include "platform/Forms.h"

class TFormSplash : public TForm {
 public:
  explicit TFormSplash(TComponent* owner);

  TImage* Image = nullptr;
  TRectangle* Rectangle1 = nullptr;
  TLabel* Label1 = nullptr;

 protected:
  void SetPublishedField(const std::string& name, TComponent* component) override;
  TNotifyEvent MethodAddress(std::string_view name) override;
};

// The splash window while it exists; null before it is created and after it is freed.
extern TFormSplash* FormSplash;

// The splash window's declaration.
extern const TFormDecl FormSplashDecl;
