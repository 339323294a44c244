// Test kit of the browser core: a ZbCore that holds no parts and records the
// calls made on it, so the view model's requests can be checked without
// threads, a tree or files. Every operation is overridden: it records its
// call and answers 0.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ZbCore.h"

namespace zbtest {

// One call on the recording core.
struct CoreCall {
    std::string operation;              // the operation's name: "RequestData", "HurryUp", ...
    std::vector<std::string> names;     // node names: the list handed over, or the one node
    bool nullList = false;              // the shared list pointer was empty
    std::vector<ZbDataRequest> requests;
    std::vector<int> types;             // CancelCommands' types, Cancel's type
    std::vector<std::string> urls;      // the URLs or the path of the URL operations
};

class RecordingCore : public ZbCore {
public:
    RecordingCore() : ZbCore(WithoutParts()) {}

    // Copies of the calls so far, in call order; thread-safe.
    std::vector<CoreCall> Calls() const;
    // The calls of one operation.
    std::vector<CoreCall> CallsOf(const std::string& operation) const;
    void Clear();

    int AddContents(const XpString& pathOrUrl) override;
    int RemoveContents(const XpString& pathOrUrl) override;
    int CopyContents(const std::vector<XpString>& urls, const XpString& destination) override;
    int MoveContents(const std::vector<XpString>& urls, const XpString& destination) override;
    int DeleteContents(const std::vector<XpString>& urls) override;
    int CopyDevelopmentParameters(const XpString& url) override;
    void RotateContents(const std::vector<XpSharedPtr<ZbContents>>& contents, int rotation) override;
    void PasteDevelopmentParameters(const std::vector<XpSharedPtr<ZbContents>>& contents) override;
    int StartEnumeration(const XpString& pathOrUrl, int readTags) override;
    int Refresh(const XpString& pathOrUrl, int readTags) override;
    int RequestData(const ZbContentsListPtr& contents, const std::vector<ZbDataRequest>& requests) override;
    void HurryUp(const ZbContentsListPtr& contents) override;
    void Cancel(const XpSharedPtr<ZbContents>& contents, int commandType) override;
    void CancelCommands(const XpSharedPtr<ZbContents>& contents, const std::vector<int>& commandTypes) override;

private:
    void Record(CoreCall call);

    mutable std::mutex m_mutex;
    std::vector<CoreCall> m_calls;
};

} // namespace zbtest
