// The Edit actions against a recording stand-in of the responder layer: what is sent, to whom,
// and that nothing is sent without a key window or a first responder.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "forms/EditActions.h"

// Holds only a focus pointer, so each test sets the window's first responder directly.
struct TNativeWindow {
  TNativeResponder* Focus = nullptr;
};
// Records each action it is sent, in order.
struct TNativeResponder {
  std::vector<std::string> Received;
};

namespace {
// Read by the fake lookups below and reset in TearDown, because, unlike the fixture members, these
// globals outlive each test.
TNativeWindow* gKeyWindow = nullptr;
int gSelectorLookups = 0;
}  // namespace

TNativeWindow* KeyWindow() { return gKeyWindow; }
TNativeResponder* FirstResponder(TNativeWindow* window) { return window ? window->Focus : nullptr; }
// Counts every call. Names live in a std::list, whose elements never move, so equal names give the
// same pointer on every call.
TSelector RegisterSelector(const char* name) {
  ++gSelectorLookups;
  static std::list<std::string> registered;  // equal names give the same selector
  for (const std::string& s : registered)
    if (s == name) return s.c_str();
  return registered.emplace_back(name).c_str();
}
// Copies the selector's characters, so the expectations compare action names rather than pointers.
void SendActionMessage(TNativeResponder* receiver, TSelector action, TObject*) { receiver->Received.push_back(action); }

class EditActions : public ::testing::Test {
 protected:
  void TearDown() override {
    gKeyWindow = nullptr;
    gSelectorLookups = 0;
  }
  TNativeResponder webView;
  TNativeResponder textField;
  // The main window's initial first responder is webView.
  TNativeWindow mainWindow{&webView};
};

TEST_F(EditActions, NothingIsSentWithoutAKeyWindow) {
  SendActionToFirstResponder("copy:");
  EXPECT_TRUE(webView.Received.empty());
  EXPECT_EQ(gSelectorLookups, 0) << "the selector is looked up only once a responder is found";
}

TEST_F(EditActions, NothingIsSentWhenTheKeyWindowHasNoFirstResponder) {
  TNativeWindow empty;
  gKeyWindow = &empty;
  SendActionToFirstResponder("paste:");
  EXPECT_TRUE(webView.Received.empty());
  EXPECT_EQ(gSelectorLookups, 0);
}

TEST_F(EditActions, EachActionGoesOnceWithItsColonToTheFocusOfTheKeyWindow) {
  gKeyWindow = &mainWindow;
  for (const char* action : {"copy:", "cut:", "paste:"}) {
    webView.Received.clear();
    SendActionToFirstResponder(action);
    EXPECT_EQ(webView.Received, std::vector<std::string>{action});
  }
}

// The key window and its focus are looked up on each send, so changing either one redirects the
// next message.
TEST_F(EditActions, TheMessageFollowsTheFocusAndTheKeyWindow) {
  gKeyWindow = &mainWindow;
  SendActionToFirstResponder("copy:");
  mainWindow.Focus = &textField;
  SendActionToFirstResponder("copy:");
  TNativeResponder otherFocus;
  TNativeWindow otherWindow{&otherFocus};
  gKeyWindow = &otherWindow;
  SendActionToFirstResponder("cut:");
  EXPECT_EQ(webView.Received, std::vector<std::string>{"copy:"});
  EXPECT_EQ(textField.Received, std::vector<std::string>{"copy:"});
  EXPECT_EQ(otherFocus.Received, std::vector<std::string>{"cut:"});
}

// GetSelector is called with both a literal and a std::string: equal text must give equal
// selectors, and dropping the colon must give a different one.
TEST(GetSelector, EqualNamesGiveTheSameSelectorAndTheEmptyNameIsAString) {
  EXPECT_EQ(GetSelector("copy:"), GetSelector(std::string("copy:")));
  EXPECT_NE(GetSelector("copy:"), GetSelector("copy"));
  ASSERT_NE(GetSelector(""), nullptr);
  EXPECT_STREQ(GetSelector(""), "");
}
