// Test kit of the browser core: the recording core.
#include "ZbRecordingCore.h"

namespace zbtest {

namespace {

// Every override flattens its arguments into a CoreCall and appends it through Record, the one
// place that adds to m_calls. The helpers here build the common shapes, lists of nodes and lists
// of URLs, and an override adds what is left, such as a rotation or a destination. Node names are
// read at the moment of the call, so a later change to a node leaves the record as it was. Calls
// copies the record out under m_mutex, which Record and Clear also take.
std::vector<std::string> NamesOf(const std::vector<XpSharedPtr<ZbContents>>& nodes) {
    std::vector<std::string> names;
    // An empty node pointer gives "", so names keeps one entry per node and the positions match
    // the list.
    for (const XpSharedPtr<ZbContents>& node : nodes) names.push_back(node.get() ? node->GetName().c_str() : "");
    return names;
}

CoreCall ListCall(const char* operation, const ZbContentsListPtr& contents) {
    CoreCall call;
    call.operation = operation;
    // A null list and an empty one both leave names empty; only this flag tells them apart.
    call.nullList = contents.get() == nullptr;
    if (contents.get()) call.names = NamesOf(*contents);
    return call;
}

CoreCall UrlCall(const char* operation, const std::vector<XpString>& urls) {
    CoreCall call;
    call.operation = operation;
    for (const XpString& url : urls) call.urls.push_back(url.c_str());
    return call;
}

} // namespace

std::vector<CoreCall> RecordingCore::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<CoreCall> RecordingCore::CallsOf(const std::string& operation) const {
    std::vector<CoreCall> found;
    // Calls has released m_mutex before the loop starts, so the filter works on its own copy.
    // Locking here as well would take the mutex twice on one thread, which std::mutex does not
    // allow.
    for (CoreCall& call : Calls())
        if (call.operation == operation) found.push_back(call);
    return found;
}

void RecordingCore::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

void RecordingCore::Record(CoreCall call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
}

int RecordingCore::AddContents(const XpString& pathOrUrl) {
    Record(UrlCall("AddContents", {pathOrUrl}));
    return 0;
}

int RecordingCore::RemoveContents(const XpString& pathOrUrl) {
    Record(UrlCall("RemoveContents", {pathOrUrl}));
    return 0;
}

int RecordingCore::CopyContents(const std::vector<XpString>& urls, const XpString& destination) {
    CoreCall call = UrlCall("CopyContents", urls);
    // The destination goes last: urls a and b copied to d are recorded as a, b, d.
    call.urls.push_back(destination.c_str());
    Record(call);
    return 0;
}

int RecordingCore::MoveContents(const std::vector<XpString>& urls, const XpString& destination) {
    CoreCall call = UrlCall("MoveContents", urls);
    call.urls.push_back(destination.c_str());
    Record(call);
    return 0;
}

int RecordingCore::DeleteContents(const std::vector<XpString>& urls) {
    Record(UrlCall("DeleteContents", urls));
    return 0;
}

int RecordingCore::CopyDevelopmentParameters(const XpString& url) {
    Record(UrlCall("CopyDevelopmentParameters", {url}));
    return 0;
}

void RecordingCore::RotateContents(const std::vector<XpSharedPtr<ZbContents>>& contents, int rotation) {
    CoreCall call;
    call.operation = "RotateContents";
    call.names = NamesOf(contents);
    // The rotation is stored in types, as the readTags of StartEnumeration and Refresh are.
    call.types = {rotation};
    Record(call);
}

void RecordingCore::PasteDevelopmentParameters(const std::vector<XpSharedPtr<ZbContents>>& contents) {
    CoreCall call;
    call.operation = "PasteDevelopmentParameters";
    call.names = NamesOf(contents);
    Record(call);
}

int RecordingCore::StartEnumeration(const XpString& pathOrUrl, int readTags) {
    CoreCall call = UrlCall("StartEnumeration", {pathOrUrl});
    call.types = {readTags};
    Record(call);
    return 0;
}

int RecordingCore::Refresh(const XpString& pathOrUrl, int readTags) {
    CoreCall call = UrlCall("Refresh", {pathOrUrl});
    call.types = {readTags};
    Record(call);
    return 0;
}

int RecordingCore::RequestData(const ZbContentsListPtr& contents, const std::vector<ZbDataRequest>& requests) {
    CoreCall call = ListCall("RequestData", contents);
    call.requests = requests;
    Record(call);
    return 0;
}

void RecordingCore::HurryUp(const ZbContentsListPtr& contents) { Record(ListCall("HurryUp", contents)); }

void RecordingCore::Cancel(const XpSharedPtr<ZbContents>& contents, int commandType) {
    CoreCall call;
    call.operation = "Cancel";
    // The node is wrapped in a list of one, so an empty pointer is recorded as one "" name, not as
    // no names; nullList stays false.
    call.names = NamesOf({contents});
    call.types = {commandType};
    Record(call);
}

void RecordingCore::CancelCommands(const XpSharedPtr<ZbContents>& contents, const std::vector<int>& commandTypes) {
    CoreCall call;
    call.operation = "CancelCommands";
    call.names = NamesOf({contents});
    call.types = commandTypes;
    Record(call);
}

} // namespace zbtest
