// The browser core facade.
//
// TO BE COMPLETED by the facade's own work: so far only the parts-less core
// for test doubles, the observer registration and NormalizeUrl are real.
// The public constructor and every operation below are stand-ins that build
// nothing and answer ZB_E_NOT_SUPPORTED (or do nothing).
#include "ZbCore.h"

#include "ZbCommandScheduler.h"
#include "ZbContentsNotificationSender.h"
#include "ZbContentsTree.h"
#include "ZbDatabaseAccessorManager.h"
#include "ZbResult.h"
#include "ZbUrl.h"

ZbCore::ZbCore() {}

ZbCore::ZbCore(WithoutParts) {}

ZbCore::~ZbCore() {}

int ZbCore::Initialize() { return ZB_E_NOT_SUPPORTED; }

void ZbCore::AddContentsObserver(ZbContentsObserver* observer) {
    if (observer && m_notificationSender) m_notificationSender->AddObserver(observer);
}

void ZbCore::RemoveContentsObserver(ZbContentsObserver* observer) {
    if (observer && m_notificationSender) m_notificationSender->RemoveObserver(observer);
}

XpString ZbCore::NormalizeUrl(const XpString& pathOrUrl) {
    if (ZbUrlGetScheme(pathOrUrl).IsEmpty()) return ZbPathToUrl(pathOrUrl);
    return pathOrUrl;
}

int ZbCore::AddContents(const XpString&) { return 0; }
int ZbCore::RemoveContents(const XpString&) { return ZB_E_NOT_SUPPORTED; }
int ZbCore::CopyContents(const std::vector<XpString>&, const XpString&) { return ZB_E_NOT_SUPPORTED; }
int ZbCore::MoveContents(const std::vector<XpString>&, const XpString&) { return ZB_E_NOT_SUPPORTED; }
int ZbCore::DeleteContents(const std::vector<XpString>&) { return ZB_E_NOT_SUPPORTED; }
int ZbCore::CopyDevelopmentParameters(const XpString&) { return ZB_E_NOT_SUPPORTED; }
void ZbCore::RotateContents(const std::vector<XpSharedPtr<ZbContents>>&, int) {}
void ZbCore::PasteDevelopmentParameters(const std::vector<XpSharedPtr<ZbContents>>&) {}

int ZbCore::StartEnumeration(const XpString&, int) { return ZB_E_ENUMERATION_REFUSED; }
int ZbCore::Refresh(const XpString&, int) { return ZB_E_NOT_SUPPORTED; }
int ZbCore::RequestData(const ZbContentsListPtr&, const std::vector<ZbDataRequest>&) { return ZB_E_NOT_SUPPORTED; }
void ZbCore::HurryUp(const ZbContentsListPtr&) {}
void ZbCore::Cancel(const XpSharedPtr<ZbContents>&, int) {}
void ZbCore::CancelCommands(const XpSharedPtr<ZbContents>&, const std::vector<int>&) {}
