// The batch view model: validation of a batch record, the enumeration and
// naming of sources and targets, and the batch run with its log.
#include "ZfViewBatch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "XpDir.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfData.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentReader.h"
#include "ZfDocumentWriter.h"
#include "ZfNotificationManager.h"

namespace {

constexpr int kHandled = 1;
// Effect flags of the record's development settings: every derived pixmap
// and the display pixmaps are stale.
constexpr int kApplyEffectFlags = zfEffectAllPixmaps | zfEffectDisplayPixmaps;
// The overwrite question's buttons: Cancel, Yes, No, Yes to all (30).
constexpr int kOverwriteButtons = zfPromptCancel | zfPromptYes | zfPromptNo | zfPromptYesToAll;
// The missing-target question's buttons: OK and Cancel (3).
constexpr int kCreateFolderButtons = zfPromptOK | zfPromptCancel;

IZfNotificationObserver* AsObserver(ZfViewBatch* view) { return static_cast<IZfNotificationObserver*>(view); }

// Posts a batch warning about no document. With `buttons` 0 it keeps the
// default OK and is not waited for (0 is returned); otherwise the answer
// (a zfPromptType bit), or 0 when there is nobody to ask.
int Prompt(const XpString& message, int buttons) {
    if (ZfGetApplication() == nullptr) return 0;
    auto* warning = new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), zfCommandKindBatch, XpSharedPtr<ZfObject>());
    XpSharedPtr<ZfNotification> notification(warning);
    warning->SetMessage(message);
    if (buttons != 0) warning->SetPromptType(buttons);
    ZfPostNotification(notification);
    if (buttons == 0) return 0;
    if (notification->WaitForAnswer(-1) != 0) return 0;
    return notification->GetAnswer();
}

void PostInternal(int code) {
    ZfPostNotification(XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(XpSharedPtr<ZfDocument>(), code, XpSharedPtr<ZfObject>(), false, true)));
}

std::string Lower(const XpString& text) {
    std::string result(text.c_str());
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool SameNoCase(const XpString& a, const XpString& b) { return a.CompareNoCase(b.c_str()) == 0; }

// The display name of a path for a log line or a prompt.
XpString Hfs(const XpString& path) { return XpPathGetHFSName(path); }

// The folder part shared by every path of the list, up to and including its
// last "/": the parent that all of them lie below.
XpString CommonFolder(const std::vector<XpString>& paths) {
    std::string common = XpPathGetFolder(paths.front()).c_str();
    for (const XpString& path : paths) {
        const std::string folder = XpPathGetFolder(path).c_str();
        size_t same = 0;
        while (same < common.size() && same < folder.size() && common[same] == folder[same]) ++same;
        common.resize(same);
    }
    // A partly shared last component ("/a/b" of "/a/b/" and "/a/bc/") is not
    // a folder of both.
    const size_t slash = common.rfind('/');
    common.resize(slash == std::string::npos ? 0 : slash + 1);
    return XpString(common.c_str());
}

} // namespace

bool ZfCompareSourceNames(const XpString& a, const XpString& b) { return XpPathCompareNames(a, b) < 0; }

ZfViewBatch::ZfViewBatch()
    : m_pThread(nullptr), m_running(false), m_stop(false), m_abort(false), m_progressStarted(false),
      m_progressWaitSeconds(kProgressWaitSeconds) {}

ZfViewBatch::~ZfViewBatch() {
    if (m_pThread != nullptr) (void)XpThread::Join(m_pThread);
    m_pThread = nullptr;
    // No dispatcher may still be inside OnNotification while the members go:
    // unregistering waits for it (the base's own removal then does nothing).
    // Never deleted from inside a callback, so the wait is complete.
    if (ZfNotificationManager* manager = ZfGetNotificationManager()) (void)manager->RemoveObserver(AsObserver(this));
}

// ---- validation --------------------------------------------------------------

int ZfViewBatch::ValidateAndPrepare(zfBatchParameters& record) {
    ZfDocumentManager* documents = ZfGetDocumentManager();

    // The characters a name may not hold, for the message: each one of the
    // path separator followed by a blank (a ':' is an ordinary character of
    // a name here).
    XpString forbidden;
    const XpString separator = XpPathGetSeparator();
    for (int i = 0; i < separator.GetLength(); ++i) {
        const char pair[3] = {separator[i], ' ', '\0'};
        forbidden += pair;
    }

    if (record.usePrefix) {
        const char* text = record.prefix.c_str();
        const char* start = text;
        while (*start != '\0' && std::isspace(static_cast<unsigned char>(*start))) ++start;
        // A prefix of nothing but white space stays as it is.
        if (*start != '\0' && start != text) record.prefix = XpString(start);
        if (!XpPathIsValidName(record.prefix)) {
            (void)Prompt(ZfFormatString("Errors/File/InvalidFileName", forbidden.c_str()), 0);
            return kResultRefused;
        }
    }

    std::vector<XpString> names;
    if (record.useSelectedPathList) {
        if (!record.sourcePathList.empty()) {
            // Entries of several folders are named relative to the folder
            // they all lie below, so that same-named files of different
            // folders stay apart; one folder gives plain file names.
            record.sourceFolder = CommonFolder(record.sourcePathList);
            const int skip = record.sourceFolder.GetLength();
            for (const XpString& path : record.sourcePathList) names.push_back(XpString(path.c_str() + skip));
        }
    } else {
        if (!XpIsDirectory(record.sourceFolder)) {
            (void)Prompt(ZfGetErrorString(kResultFolderMissing, record.sourceFolder.c_str()), 0);
            return kResultFolderMissing;
        }
        // An unreadable folder simply contributes no names.
        (void)EnumerateSources(record.sourceFolder, XpString(), record.includeSubFolders, names);
    }
    FilterRawFiles(names);
    record.sourcePathList = names;

    for (const XpString& name : record.sourcePathList) {
        if (documents != nullptr &&
            documents->FindDocumentByPath(XpPathAppend(record.sourceFolder, name)).get() != nullptr) {
            (void)Prompt(ZfGetString("Messages/Batch/AlreadyOpened"), 0);
            return kResultAlreadyOpen;
        }
    }

    if (record.targetFolder.IsEmpty()) {
        (void)Prompt(ZfGetString("Errors/MakeFolder/InvalidName"), 0);
        return kResultRefused;
    }
    // A relative target would depend on the process's current folder.
    if (record.targetFolder[0] != '/') {
        (void)Prompt(ZfGetErrorString(kResultNotFullPath, record.targetFolder.c_str()), 0);
        return kResultNotFullPath;
    }
    if (!XpIsDirectory(record.targetFolder)) {
        if (Prompt(ZfFormatString("Warnings/MakeFolder/NotExists", record.targetFolder.c_str()),
                   kCreateFolderButtons) != zfPromptOK)
            return kResultRefused;
        const int created = XpCreateFolders(record.targetFolder);
        if (created != 0) {
            (void)Prompt(ZfGetErrorString(static_cast<unsigned>(created), record.targetFolder.c_str()), 0);
            return created;
        }
    }

    BuildTargetNames(record);

    for (const XpString& target : record.targetPathList) {
        if (documents != nullptr &&
            documents->FindDocumentByPath(XpPathAppend(record.targetFolder, target)).get() != nullptr) {
            (void)Prompt(ZfGetString("Messages/Batch/AlreadyOpened"), 0);
            return kResultAlreadyOpen;
        }
    }

    bool yesToAll = false;
    size_t i = 0;
    while (i < record.targetPathList.size()) {
        const XpString path = XpPathAppend(record.targetFolder, record.targetPathList[i]);
        if (!yesToAll && XpFileExists(path)) {
            const int answer = Prompt(ZfFormatString("Messages/Batch/OverWrite", Hfs(path).c_str()), kOverwriteButtons);
            if (answer == zfPromptYesToAll) {
                yesToAll = true;
            } else if (answer == zfPromptCancel) {
                return kResultRefused;
            } else if (answer != zfPromptYes) {
                // No: the pair leaves both lists; the next pair takes its place.
                record.targetPathList.erase(record.targetPathList.begin() + static_cast<long>(i));
                record.sourcePathList.erase(record.sourcePathList.begin() + static_cast<long>(i));
                continue;
            }
        }
        ++i;
    }

    if (record.sourcePathList.empty()) {
        (void)Prompt(ZfGetString("Messages/Batch/EmptyFile"), 0);
        return kResultRefused;
    }
    return 0;
}

int ZfViewBatch::EnumerateSources(const XpString& root, const XpString& relative, bool recursive,
                                  std::vector<XpString>& out) {
    XpDir folder(XpPathAppend(root, relative));
    const int started = folder.FindFirst();
    if (started != 0) return started;
    std::vector<XpString> files;
    std::vector<XpString> folders;
    for (XpSharedPtr<XpAbstractFSObj> entry = folder.FindNext(); entry.get() != nullptr; entry = folder.FindNext()) {
        const XpString name = XpPathAppend(relative, XpPathGetFileName(entry->GetPath()));
        // The enumeration reports links (also links to folders) as files, so
        // a link that points back up never leads into a loop. A named pipe,
        // a socket or a device (or a link to one) is no source, whatever its
        // name: only what is none of them goes on.
        const XpString path = entry->GetPath();
        if (entry->IsFolder())
            folders.push_back(name);
        else if (XpIsRegularFile(path) || XpIsDirectory(path) || !XpFileExists(path))
            files.push_back(name);
    }
    (void)folder.FindClose();

    std::stable_sort(files.begin(), files.end(), ZfCompareSourceNames);
    out.insert(out.end(), files.begin(), files.end());
    if (recursive) {
        std::stable_sort(folders.begin(), folders.end(), ZfCompareSourceNames);
        for (const XpString& sub : folders) (void)EnumerateSources(root, sub, recursive, out);
    }
    return 0;
}

void ZfViewBatch::FilterRawFiles(std::vector<XpString>& names) {
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const XpString& name) {
                                   return ZfDocumentManager::GetDocumentTypeFromPath(name) != zfDocumentTypeRaw;
                               }),
                names.end());
}

void ZfViewBatch::BuildTargetNames(zfBatchParameters& record) {
    const int type = record.exportParams.GetType();
    std::vector<XpString>& targets = record.targetPathList;
    targets.clear();
    int number = 0;
    for (const XpString& source : record.sourcePathList) {
        ++number;
        if (record.usePrefix) {
            XpString folder, extension;
            XpPathSplit(source, &folder, nullptr, &extension);
            XpString name;
            name.Format("%s%05d%s", record.prefix.c_str(), number, extension.c_str());
            targets.push_back(ZfDocumentManager::GetExportPath(XpPathAppend(folder, name), type));
            continue;
        }
        // A ".WJ2" and a ".WJX" of one stem map to the same output name: the
        // one from the ".WJX" gets "_WJX", the other "_WJ2".
        XpString target = ZfDocumentManager::GetExportPath(source, type);
        const bool fromWjx = SameNoCase(XpPathGetExtension(source), ".WJX");
        for (XpString& earlier : targets) {
            if (!SameNoCase(earlier, target)) continue;
            XpString folder, stem, extension;
            XpPathSplit(target, &folder, &stem, &extension);
            XpString mine = folder, theirs = folder;
            mine += stem.c_str();
            theirs += stem.c_str();
            mine += fromWjx ? "_WJX" : "_WJ2";
            theirs += fromWjx ? "_WJ2" : "_WJX";
            mine += extension.c_str();
            theirs += extension.c_str();
            target = mine;
            earlier = theirs;
        }
        targets.push_back(target);
    }
}

// ---- the run -------------------------------------------------------------------

int ZfViewBatch::Start(const zfBatchParameters& record) {
    if (m_pThread != nullptr) {
        (void)XpThread::Join(m_pThread);
        m_pThread = nullptr;
    }
    m_parameters = record;
    m_written.clear();
    {
        std::lock_guard<std::mutex> lock(m_loggedErrorsLock);
        m_loggedErrors.clear();
    }
    m_stop.store(false);
    m_abort.store(false);
    m_running.store(true);
    m_progressStarted.SetEvent(false);
    m_pThread = XpThread::Create(&ZfViewBatch::BatchThread, this);
    return m_pThread != nullptr ? 0 : kResultNoThread;
}

int ZfViewBatch::OnNotification(XpSharedPtr<ZfNotification> notification) {
    if (!m_running.load()) return 0;
    const int code = notification->GetCode();
    // Only prompts that name a document of this run are answered here; one
    // without a document (a window's question) goes on to the user.
    const int kind = notification->GetType();
    const bool prompt = kind == zfKindInformation || kind == zfKindWarning || kind == zfKindError;
    if (prompt && IsRunDocument(notification)) {
        (void)notification->SetAnswer(zfPromptYes);
        (void)notification->SetHandled(kHandled);
        if (kind == zfKindError) {
            const XpSharedPtr<ZfDocument> document = notification->GetDocument();
            auto* withPrompt = dynamic_cast<ZfNotificationWithPrompt*>(notification.get());
            if (withPrompt != nullptr) LogError(document, Hfs(document->GetPath()), withPrompt->GetMessage());
            // Posted first, then told: the line is queued before anything
            // the batch thread posts once it has taken this.
            {
                std::lock_guard<std::mutex> lock(m_loggedErrorsLock);
                m_loggedErrors.push_back(document.ref);
            }
            m_errorLogged.notify_all();
        }
    } else if (code == zfNotifyWriteCancelled && IsAttachedDocument(notification)) {
        m_stop.store(true);
        (void)notification->SetHandled(kHandled);
    }
    if (code == zfNotifyProgressStarted) {
        m_progressStarted.SetEvent(true);
    } else if (code == zfNotifyAbortRequested) {
        m_abort.store(true);
        (void)notification->SetHandled(kHandled);
    }
    return 0;
}

void ZfViewBatch::Log(const XpSharedPtr<ZfDocument>& document, const XpString& text) {
    XpSharedPtr<ZfObject> line(new ZfData<XpString>(text));
    ZfPostNotification(
        XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, zfNotifyLogLine, line, false, true)));
}

void ZfViewBatch::LogError(const XpSharedPtr<ZfDocument>& document, const XpString& name, const XpString& message) {
    Log(document, ZfFormatString("Messages/Batch/ErrorProcessing", name.c_str(), message.c_str()));
}

void ZfViewBatch::TakeErrorPrompt(const XpSharedPtr<ZfDocument>& document) {
    // The prompt was posted before its poster finished, and every prompt
    // about a document of the run is delivered to this view: the wait ends.
    std::unique_lock<std::mutex> lock(m_loggedErrorsLock);
    std::vector<const void*>::iterator logged;
    m_errorLogged.wait(lock, [&] {
        logged = std::find(m_loggedErrors.begin(), m_loggedErrors.end(), static_cast<const void*>(document.ref));
        return logged != m_loggedErrors.end();
    });
    m_loggedErrors.erase(logged);
}

int ZfViewBatch::BatchThread(void* view) {
    static_cast<ZfViewBatch*>(view)->Run();
    return 0;
}

bool ZfViewBatch::ShouldEnd() const { return m_stop.load() || m_abort.load(); }

void ZfViewBatch::AddRunDocument(const XpSharedPtr<ZfDocument>& document) {
    std::lock_guard<std::mutex> lock(m_runDocumentsLock);
    m_runDocuments.push_back(RunDocument{XpWeakPtr<ZfDocument>(document), document.ref});
}

bool ZfViewBatch::IsRunDocument(const XpSharedPtr<ZfNotification>& notification) const {
    const XpSharedPtr<ZfDocument> subject = notification->GetDocument();
    if (subject.get() == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_runDocumentsLock);
    for (const RunDocument& known : m_runDocuments)
        if (known.counter == subject.ref) return true;
    return false;
}

void ZfViewBatch::Run() {
    // The progress dialog reports its start; without it the run begins after
    // the wait runs out.
    (void)m_progressStarted.Lock(m_progressWaitSeconds);

    const size_t count = m_parameters.sourcePathList.size();
    size_t index = 0;
    for (; index < count && !ShouldEnd(); ++index) {
        if (!ProcessSource(index)) PostInternal(zfNotifyBatchItemFailed);
    }
    for (; index < count; ++index) {
        const XpString path = XpPathAppend(m_parameters.sourceFolder, m_parameters.sourcePathList[index]);
        Log(XpSharedPtr<ZfDocument>(), ZfFormatString("Messages/Batch/SkipProcessing", Hfs(path).c_str()));
    }
    // The last file's document is closed: let it go.
    SetDocument(XpSharedPtr<ZfDocument>());
    Log(XpSharedPtr<ZfDocument>(), ZfGetString("Messages/Batch/BatchComplete"));
    PostInternal(zfNotifyBatchComplete);
}

bool ZfViewBatch::ProcessSource(size_t index) {
    ZfApplication* application = ZfGetApplication();
    ZfDocumentController* controller = ZfGetDocumentController();
    ZfDocumentManager* manager = ZfGetDocumentManager();
    if (application == nullptr || controller == nullptr || manager == nullptr) return false;
    ZfTransactionManager* transactions = application->GetTransactionManager();

    const XpString path = XpPathAppend(m_parameters.sourceFolder, m_parameters.sourcePathList[index]);
    const XpString target = XpPathAppend(m_parameters.targetFolder, m_parameters.targetPathList[index]);
    const XpString name = Hfs(path);

    // Two sources of one run never write the same file: the later one would
    // silently replace what the earlier one produced.
    const std::string targetKey = Lower(target);
    if (std::find(m_written.begin(), m_written.end(), targetKey) != m_written.end()) {
        Log(XpSharedPtr<ZfDocument>(), ZfFormatString("Messages/Batch/SkipProcessing", name.c_str()));
        return false;
    }

    Log(XpSharedPtr<ZfDocument>(), ZfFormatString("Messages/Batch/Proccessing", name.c_str()));
    XpSharedPtr<ZfDocument> document = manager->CreateDocument(path, false);
    if (document.get() == nullptr) {
        Log(XpSharedPtr<ZfDocument>(), ZfFormatString("Errors/DocumentRead/NonSupportedFile", name.c_str()));
        return false;
    }
    document->SetBatchOwned(1);
    AddRunDocument(document);
    SetDocument(document);

    bool converted = false;
    // A failed reader or writer has posted an error prompt about the document.
    bool errorPrompted = false;
    XpSharedPtr<ZfTransaction> reading = transactions->CreateTransaction(document);
    XpSharedPtr<ZfDocumentReader> reader = document->GetReader();
    if (reader.get() != nullptr) (void)reading->AddObject(XpStaticPtrCast<ZfTransactionObject>(reader));
    if (controller->StartReading(document) == 0) {
        (void)reading->Wait(ZfTransaction::kWaitForever);
        // A reading error was shown as an error prompt about the document,
        // which OnNotification answers and logs.
        errorPrompted = reader->GetResult() != 0;
        const bool read = reader->GetResult() == 0 && document->IsLoaded() && !ShouldEnd();
        bool folderReady = read;
        if (read) {
            const XpString folder = XpPathGetFolder(target);
            if (!XpIsDirectory(folder)) {
                const int created = XpCreateFolders(folder);
                if (created != 0) {
                    LogError(document, name, ZfGetErrorString(static_cast<unsigned>(created), name.c_str()));
                    folderReady = false;
                }
            }
        }
        if (folderReady) {
            if (m_parameters.useDevelopParams) {
                std::unique_ptr<ZfDevelopmentParameters> clone(
                    document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().Clone());
                if (clone) {
                    clone->CopyCurrentSettingsFrom(m_parameters.developParams);
                    (void)controller->ApplyDevelopmentParameters(document, kZfWorkingImage, *clone,
                                                                 kApplyEffectFlags);
                }
            }
            XpSharedPtr<ZfTransaction> writing = transactions->CreateTransaction(document);
            const int exported = controller->Export(document, target, m_parameters.exportParams);
            if (exported != 0) {
                LogError(document, name, ZfGetErrorString(static_cast<unsigned>(exported), name.c_str()));
            } else if (ShouldEnd()) {
                Log(document, ZfFormatString("Messages/Batch/SkipProcessing", name.c_str()));
            } else {
                XpSharedPtr<ZfDocumentWriter> writer = document->GetWriter();
                if (writer.get() != nullptr) {
                    (void)writing->AddObject(XpStaticPtrCast<ZfTransactionObject>(writer));
                    (void)writing->Wait(ZfTransaction::kWaitForever);
                    if (writer->GetResult() != 0) {
                        // An error, or a cancelled save (0xC200): the run ends
                        // after this file. An error was also posted as a
                        // prompt about the document.
                        m_stop.store(true);
                        errorPrompted = writer->GetResult() != ZfDocumentWriter::kResultCancelled;
                    } else {
                        Log(document, ZfFormatString("Messages/Batch/CompleteProcessing", name.c_str()));
                        m_written.push_back(targetKey);
                        converted = true;
                    }
                }
            }
            (void)transactions->RemoveTransaction(writing);
        }
    }
    (void)controller->CloseDocument(document);
    (void)transactions->RemoveTransaction(reading);
    // Its error line belongs before whatever the run logs next.
    if (errorPrompted) TakeErrorPrompt(document);
    return converted;
}
