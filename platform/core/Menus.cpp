#include "platform/Menus.h"

#include <algorithm>

TKeyChord ShortCutToKeyChord(TShortCut shortCut) {
  TKeyChord chord;
  const char32_t key = shortCut & 0x00FF;
  chord.Shift = (shortCut & scShift) != 0;
  // Letter keys carry the upper-case code; without Shift the key gives the lower-case letter.
  chord.Key = (key >= U'A' && key <= U'Z' && !chord.Shift) ? key - U'A' + U'a' : key;
  chord.Primary = (shortCut & scCommand) != 0;
  chord.Control = (shortCut & scCtrl) != 0;
  chord.Alt = (shortCut & scAlt) != 0;
  return chord;
}

void TMenuNode::AddObject(TMenuItem* item) {
  if (!item || item->FParentNode == this) return;
  if (item->FParentNode) {
    auto& old = item->FParentNode->FItems;
    old.erase(std::remove(old.begin(), old.end(), item), old.end());
  }
  FItems.push_back(item);
  item->FParentNode = this;
  Changed();
}

TMenuNode::~TMenuNode() {
  // Children may outlive this node as components of its owner: they must not call back here.
  for (TMenuItem* child : FItems) child->FParentNode = nullptr;
}

void TMenuNode::Changed() {}

TMenuItem::TMenuItem(TComponent* owner) : TMenuNode(owner) {}

TMenuItem::~TMenuItem() {
  if (FParentNode) {
    auto& siblings = FParentNode->FItems;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    FParentNode->Changed();
  }
}

void TMenuItem::Click() { OnClick(this); }

void TMenuItem::Changed() {
  if (FParentNode) FParentNode->Changed();
}
