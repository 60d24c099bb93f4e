#pragma once
// The Edit menu's actions go to whatever control has the keyboard focus in the key window.
#include <string>

#include "platform/Responder.h"

// Sends the named action ("copy:", "cut:", "paste:") once to the first responder of the key
// window; nothing is sent when there is no key window or it has no first responder.
void SendActionToFirstResponder(const std::string& action);

// The selector registered for an action name.
TSelector GetSelector(const std::string& name);
