// The advert pages' script functions ("adClick", "GetWkeInfo", "SetBtnUrl")
// are process-wide in the web engine: one binding per name serves every
// page. Each name here reaches the live target that registered for it last;
// a target leaves the registry when it is destroyed, so no page call ever
// reaches a freed object.
#pragma once

#include "uikit/WkeTypes.h"

// Called on the UI thread with the page's call and the registered target.
using AdScriptHandler = jsValue (*)(jsExecState es, void* target);

// Binds `name` (one declared argument) to the registry and makes `target`
// the one that receives its calls, until it unregisters.
void RegisterAdScript(const char* name, AdScriptHandler handler, void* target);
// Removes `target` from every name; the next live target, if any, receives
// the calls again.
void UnregisterAdScripts(void* target);
// The target that would receive a call of `name` now, or null.
void* CurrentAdScriptTarget(const char* name);
