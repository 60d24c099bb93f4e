#pragma once
// The key window, its first responder and action messages, as the Edit menu needs them.
// On this backend: the active top-level window, its focus widget, and the action's name
// looked up on that widget.

class TObject;
struct TNativeWindow;
struct TNativeResponder;

// A registered action name such as "copy:"; equal names give the same selector.
using TSelector = const char*;

// The window that has the keyboard focus, or null when no window is active.
TNativeWindow* KeyWindow();
// The control in `window` that gets keyboard input first, or null.
TNativeResponder* FirstResponder(TNativeWindow* window);
// The selector for a zero-terminated action name (an empty name is an empty string).
TSelector RegisterSelector(const char* name);
// Sends the action to the responder itself; a responder without that action ignores it.
void SendActionMessage(TNativeResponder* receiver, TSelector action, TObject* sender);
