// The browser core's chief header: everything the application calls or
// subclasses of the browser core (the core facade, contents nodes and their
// notifications, the view model with its cells and layout, the settings).
// Each public header of include/ is listed here and compiles on its own.
#pragma once

#include "ZbCommandType.h"
#include "ZbContents.h"
#include "ZbContentsNotification.h"
#include "ZbCore.h"
#include "ZbCoreSettings.h"
#include "ZbPasteboardType.h"
#include "ZbProperty.h"
#include "ZbResult.h"
#include "ZbThreadGroup.h"
#include "ZbUIObject.h"
#include "ZbUIObjectCompare.h"
#include "ZbUIObjectLayout.h"
#include "ZbUIRubberBand.h"
#include "ZbUIView.h"
#include "ZbUrl.h"
#include "ZbViewTypes.h"
