// The main window's menu bar and the Edit items' handlers, which send their action to the
// control that has the keyboard focus.
#include "forms/EditActions.h"
#include "forms/UnitMain.h"
#include "platform/Menus.h"

void TFormMain::CrearMenuMac() {
  // The menu is owned by the window; its first item carries the application title and its second,
  // "Editar", holds the three edit items.
  auto* mainMenu = new TMainMenu(this);
  mainMenu->SetParent(this);

  auto* applicationItem = new TMenuItem(mainMenu);
  applicationItem->Text = Application().Title();
  mainMenu->AddObject(applicationItem);

  auto* editItem = new TMenuItem(mainMenu);
  editItem->Text = "Editar";
  mainMenu->AddObject(editItem);

  // Each edit item gets its text, its shortcut and the event that MethodAddress returns; the
  // returned item is not used by the callers.
  auto AddMenuItem = [&](const std::string& text, TShortCut shortCut, TNotifyEvent onClick) {
    auto* item = new TMenuItem(mainMenu);
    item->Text = text;
    item->ShortCut = shortCut;
    item->OnClick = std::move(onClick);
    editItem->AddObject(item);
    return item;
  };
  // The shortcuts combine scCommand with the letter: C copies, X cuts, V pastes. A name
  // MethodAddress does not know would leave OnClick empty.
  AddMenuItem("Copiar", scCommand | 'C', MethodAddress("MenuCopiarClick"));
  AddMenuItem("Cortar", scCommand | 'X', MethodAddress("MenuCortarClick"));
  AddMenuItem("Pegar", scCommand | 'V', MethodAddress("MenuPegarClick"));
}

// Each handler sends one selector to the focused control, so the action lands on whatever control
// has focus.
void TFormMain::MenuCopiarClick(TObject*) { SendActionToFirstResponder("copy:"); }
void TFormMain::MenuPegarClick(TObject*) { SendActionToFirstResponder("paste:"); }
void TFormMain::MenuCortarClick(TObject*) { SendActionToFirstResponder("cut:"); }
