#pragma once
// The main menu and its items. The backend turns a form's main menu into its menu bar.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"

class TForm;

// A key combination: low byte the key code (the upper-case letter for letter keys), plus bits.
using TShortCut = std::uint16_t;
constexpr TShortCut scCommand = 0x1000;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// A shortcut as this platform's keyboard sees it. The Command bit maps to the platform's
// primary modifier (Command on macOS, Control elsewhere).
struct TKeyChord {
  char32_t Key = 0;  // the character the key gives: lower case for a letter without Shift
  bool Primary = false;
  bool Shift = false;
  bool Control = false;
  bool Alt = false;
  bool operator==(const TKeyChord&) const = default;
};
TKeyChord ShortCutToKeyChord(TShortCut shortCut);

class TMenuItem;

// Something menu items can be appended to.
class TMenuNode : public TComponent {
 public:
  using TComponent::TComponent;
  ~TMenuNode() override;
  // Appends `item` after this node's existing children.
  void AddObject(TMenuItem* item);
  const std::vector<TMenuItem*>& Items() const { return FItems; }

 protected:
  virtual void Changed();

 private:
  friend class TMenuItem;
  std::vector<TMenuItem*> FItems;
  TMenuNode* FParentNode = nullptr;
};

class TMenuItem : public TMenuNode {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  std::string Text;
  TShortCut ShortCut = 0;
  TNotifyEvent OnClick;
  bool Visible = true;
  bool Enabled = true;

  TMenuNode* ParentNode() const { return FParentNode; }
  // Runs the click handler once, as choosing the item does.
  void Click();

 protected:
  void Changed() override;
};

class TMainMenu : public TMenuNode {
 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;

  // Makes this the form's menu; the backend shows it as the form's menu bar.
  void SetParent(TForm* form);
  TForm* Parent() const { return FParent; }

  struct Native;

 protected:
  void Changed() override;

 private:
  TForm* FParent = nullptr;
  std::unique_ptr<Native> FNative;
};
