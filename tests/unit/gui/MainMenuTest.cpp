// The main window's menu: its tree as the client builds it, and how this platform shows it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>

#include "forms/UnitMain.h"
#include "platform/Menus.h"

namespace {

// Returns the first TMainMenu among the owner's direct components, or nullptr if there is none.
// Components owned by those components are not searched.
TMainMenu* FindMainMenu(const TComponent& owner) {
  for (TComponent* c : owner.Components())
    if (auto* menu = dynamic_cast<TMainMenu*>(c)) return menu;
  return nullptr;
}

// The fixture's unique_ptr deletes the form through this deleter after each test, so every test
// starts from a newly built window.
struct FormDeleter {
  void operator()(TFormMain* f) const { delete f; }
};

class MainMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    // The form is created with no owner, so the fixture's pointer is what ends its life.
    form.reset(TForm::Create<TFormMain>(nullptr));
    menu = FindMainMenu(*form);
    // A fatal failure in SetUp skips the test body, so the tests below can use menu without
    // checking it.
    ASSERT_NE(menu, nullptr) << "the window owns its main menu";
  }
  std::unique_ptr<TFormMain, FormDeleter> form;
  TMainMenu* menu = nullptr;
};

TEST_F(MainMenu, HasTheApplicationItemThenEditarWithItsThreeEntries) {
  EXPECT_EQ(menu->Parent(), form.get());
  ASSERT_EQ(menu->Items().size(), 2u);
  const TMenuItem* applicationItem = menu->Items()[0];
  // The first item takes its text from the application title. The next check also rules out an
  // empty title.
  EXPECT_EQ(applicationItem->Text, Application().Title());
  EXPECT_FALSE(applicationItem->Text.empty());
  EXPECT_TRUE(applicationItem->Items().empty());
  EXPECT_FALSE(applicationItem->OnClick);

  const TMenuItem* edit = menu->Items()[1];
  EXPECT_EQ(edit->Text, "Editar");
  EXPECT_FALSE(edit->OnClick);
  struct Expected {
    const char* Text;
    TShortCut ShortCut;
    const char* Handler;
  };
  // Entries and handlers pair by name: "Cortar" runs MenuCortarClick although the window
  // declares MenuPegarClick first.
  const Expected expected[] = {
      {"Copiar", 0x1043, "MenuCopiarClick"},
      {"Cortar", 0x1058, "MenuCortarClick"},
      {"Pegar", 0x1056, "MenuPegarClick"},
  };
  // This is fatal, so the loop below never reads past the end of the entries.
  ASSERT_EQ(edit->Items().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].Text);
    const TMenuItem* entry = edit->Items()[i];
    EXPECT_EQ(entry->Text, expected[i].Text);
    EXPECT_EQ(entry->ShortCut, expected[i].ShortCut);
    EXPECT_EQ(entry->OnClick.MethodName(), expected[i].Handler);
    EXPECT_TRUE(entry->Items().empty());
    EXPECT_TRUE(entry->Visible && entry->Enabled);
  }
}

TEST_F(MainMenu, AllFiveItemsBelongToTheMainMenu) {
  int items = 0;
  // Counts the menu items the menu owns directly, nested entries included: two top-level items
  // plus three Editar entries give 5.
  for (TComponent* c : menu->Components()) items += dynamic_cast<TMenuItem*>(c) != nullptr;
  EXPECT_EQ(items, 5);
  EXPECT_EQ(menu->Owner(), form.get());
}

TEST_F(MainMenu, ShowsEditarOnTheMenuBarWithControlShortcuts) {
  auto* window = GTK_WINDOW(form->NativeWindow());
  // The menu bar shows "Editar" only: the application item has no counterpart here.
  GtkWidget* bar = nullptr;
  // The window's single child is a container whose rows include the menu bar. The loop keeps the
  // last menu bar it meets.
  GList* rows = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(window))));
  for (GList* l = rows; l; l = l->next)
    if (GTK_IS_MENU_BAR(l->data)) bar = GTK_WIDGET(l->data);
  g_list_free(rows);
  ASSERT_NE(bar, nullptr);
  GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
  ASSERT_EQ(g_list_length(tops), 1u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(tops->data)), "Editar");
  g_list_free(tops);

  // Command maps to Control on this platform: Ctrl+C/X/V are the window's accelerators, and
  // Ctrl+Shift+C or Alt+C are not.
  GSList* groups = gtk_accel_groups_from_object(G_OBJECT(window));
  // Only the first accelerator group attached to the window is queried, so the menu's shortcuts
  // are expected to be registered there.
  ASSERT_NE(groups, nullptr);
  auto* accelerators = GTK_ACCEL_GROUP(groups->data);
  for (guint key : {GDK_KEY_c, GDK_KEY_x, GDK_KEY_v}) {
    guint n = 0;
    // The query writes into n how many entries match this key and exact modifier set. One entry
    // means the shortcut is bound exactly once.
    gtk_accel_group_query(accelerators, key, GDK_CONTROL_MASK, &n);
    EXPECT_EQ(n, 1u) << gdk_keyval_name(key);
  }
  guint n = 0;
  // The modifiers must match exactly: adding Shift to Control finds no entry.
  gtk_accel_group_query(accelerators, GDK_KEY_c, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), &n);
  EXPECT_EQ(n, 0u);
  gtk_accel_group_query(accelerators, GDK_KEY_c, GDK_MOD1_MASK, &n);
  EXPECT_EQ(n, 0u);
}

// Going by the cases, the chord holds the key followed by flags for Command, Shift, Control and
// Option, in that order. Shift also turns the letter into upper case.
TEST(ShortCut, MapsCommandToThePrimaryModifierAndLettersToTheirKey) {
  struct Case {
    TShortCut ShortCut;
    TKeyChord Chord;
  };
  const Case cases[] = {
      {0x1043, {U'c', true, false, false, false}},  // Command-C
      {0x1058, {U'x', true, false, false, false}},
      {0x1056, {U'v', true, false, false, false}},
      {0x4043, {U'c', false, false, true, false}},  // Control-C is not Command-C
      {0x3043, {U'C', true, true, false, false}},   // with Shift: the upper-case letter
      {0x9043, {U'c', true, false, false, true}},   // Command-Option-C
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ShortCut);
    EXPECT_EQ(ShortCutToKeyChord(c.ShortCut), c.Chord);
  }
}

}  // namespace
