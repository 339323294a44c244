// The key of the browser's thread group: the browser window hands it to the
// application's ZfPriorityThreadGroupManager::ActivateGroup when it becomes
// the main window, so that the browser's command worker runs at its group
// priority while the browser is in front and one step lower otherwise.
#pragma once

// The address of one static object of the browser core; keys are compared
// by address only, never dereferenced.
extern const void* const ZbBrowserGroupKey;
