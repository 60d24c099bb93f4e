#pragma once
// Visual controls placed on a form, and the declarations forms are built from.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Classes.h"

using TAlphaColor = std::uint32_t;  // ARGB, alpha first
constexpr TAlphaColor claWhite = 0xFFFFFFFF;
constexpr TAlphaColor claGainsboro = 0xFFDCDCDC;

enum class TAlignLayout { None, Client, Center };

struct TBitmapItem {
  std::string Resource;  // name of an image compiled into the client
  double Scale = 1.0;
};

// One child control of a form, as declared.
// Every member has an initializer, so a declaration names only the members it sets.
struct TControlDecl {
  std::string Name{};
  std::string ClassName{};  // TWebBrowser, TRectangle, TImage, TLabel
  TAlignLayout Align = TAlignLayout::None;
  double X = 0, Y = 0, Width = 0, Height = 0;
  TAlphaColor FillColor = 0;
  TAlphaColor StrokeColor = 0;
  std::string Text{};
  int TabOrder = -1;
  std::vector<TBitmapItem> MultiResBitmap{};
  std::vector<std::pair<std::string, std::string>> Events{};  // event name -> published method name
};

class TControl : public TComponent {
 public:
  ~TControl() override;

  bool Visible() const;
  void SetVisible(bool visible);
  const TControlDecl& Declaration() const { return FDecl; }

  // Binds a declared event of this control; false when the control has no such event.
  virtual bool SetEvent(const std::string& eventName, TNotifyEvent handler);

  // The backend's widget for this control.
  void* NativeWidget() const;

  struct Native;

 protected:
  // Each kind of control has its backend build its widget.
  TControl(TComponent* owner, const TControlDecl& decl, std::unique_ptr<Native> native);
  Native& NativeState() const { return *FNative; }

 private:
  TControlDecl FDecl;
  std::unique_ptr<Native> FNative;
};

class TRectangle : public TControl {
 public:
  TRectangle(TComponent* owner, const TControlDecl& decl);
};

class TImage : public TControl {
 public:
  TImage(TComponent* owner, const TControlDecl& decl);
};

class TLabel : public TControl {
 public:
  TLabel(TComponent* owner, const TControlDecl& decl);
};
