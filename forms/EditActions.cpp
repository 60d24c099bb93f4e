/*
 * Finds the key window's first responder and sends it the action's registered selector with a null
 * argument; a missing window or responder sends nothing.
 */
#include "forms/EditActions.h"

void SendActionToFirstResponder(const std::string& action) {
  TNativeWindow* keyWindow = KeyWindow();
  if (!keyWindow) return;
  TNativeResponder* responder = FirstResponder(keyWindow);
  if (!responder) return;
  SendActionMessage(responder, GetSelector(action), nullptr);
}

TSelector GetSelector(const std::string& name) { return RegisterSelector(name.c_str()); }
