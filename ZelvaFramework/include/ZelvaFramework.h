// The framework's chief header: everything the browser core and the
// application call or subclass of the framework (the application object and
// its managers, notifications and their codes, the UI plug, transactions and
// the wait helper, commands and their history, documents with their manager,
// controller and writer and the scoped holds of their locks, images with
// their levels, pixmaps and tiles, the configuration, development, export
// and batch parameters, the view models with their payload types, the tag
// formatter). Each public header of include/ is listed here and compiles on
// its own; converters, pixel converters, convert tasks, derived pixmaps and
// the readers stay beside the sources.
#pragma once

#include "ZfApplication.h"
#include "ZfBatchParameters.h"
#include "ZfCommand.h"
#include "ZfCommandColorMode.h"
#include "ZfCommandDevelopment.h"
#include "ZfCommandHistory.h"
#include "ZfCommandProcessor.h"
#include "ZfCommandRotate.h"
#include "ZfCommandUnfinished.h"
#include "ZfConfiguration.h"
#include "ZfConvertManager.h"
#include "ZfData.h"
#include "ZfDevelopmentParameters.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentWriter.h"
#include "ZfExportParameters.h"
#include "ZfHistogramImage.h"
#include "ZfImage.h"
#include "ZfImageInformation.h"
#include "ZfImageRequest.h"
#include "ZfImageSelection.h"
#include "ZfNotification.h"
#include "ZfNotificationCode.h"
#include "ZfNotificationManager.h"
#include "ZfObject.h"
#include "ZfOperationSettings.h"
#include "ZfPixelInformation.h"
#include "ZfPixmap.h"
#include "ZfPixmapCache.h"
#include "ZfPriorityThreadGroup.h"
#include "ZfStringsManager.h"
#include "ZfTagFormatter.h"
#include "ZfTile.h"
#include "ZfTransaction.h"
#include "ZfUIPlug.h"
#include "ZfView.h"
#include "ZfViewBatch.h"
#include "ZfViewDevelopment.h"
#include "ZfViewFrame.h"
#include "ZfViewHistogram.h"
#include "ZfViewImage.h"
#include "ZfViewInformation.h"
#include "ZfViewNavigator.h"
#include "ZfViewPrintPreview.h"
#include "ZfViewProgress.h"
#include "ZfViewSettings.h"
#include "ZfWaitHelper.h"
