// The batch dialog: its set-up from the browser's selection, the remembered
// control states and the settings files; the enabling rules and the summary
// of the output settings; the folder sheets, the detail window and the
// parameters viewer; the start of a run with the progress dialog; and what
// is remembered when the window closes.
#import <AppKit/AppKit.h>

#include "BatchDialogController.h"

#include "BatchDetailWindow.h"
#include "ControlStateReminder.h"
#include "FileUtilForMac.h"
#include "ParametersViewController.h"
#include "ProgressDialogController.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfBatchParameters.h"
#include "ZfConfiguration.h"
#include "ZfDevelopmentParameters.h"
#include "ZfDocumentManager.h"
#include "ZfExportParameters.h"
#include "ZfNotification.h"
#include "ZfViewBatch.h"
#include "ZmApplication.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

namespace {

// The output types' names in the settings files' names, by type.
const char* const kTypeNames[] = {"Unknown", "Wjx", "Jpeg", "Tiff"};
constexpr int kTypeCount = 4;
const char* const kParameterFileFormat = "BatchParameter%s.xml";

// The longest prefix of new names, in characters.
constexpr NSUInteger kPrefixLimit = 30;

// The operation code of writing a file, and the one step of a WJ2 batch
// (the raw data is written as it is; nothing is converted).
constexpr int kCommandWrite = 10003;
const ZfViewProgress::ProgressPattern kWj2Pattern[] = {{kCommandWrite, zfNotifyDocumentSaved, 1.0}};

// The quality texts by quality (0 to 3).
const char* const kQualityNames[] = {"LowName", "MiddleName", "HighName", "MaxName"};
constexpr int kQualityCount = 4;

// The two sheets that choose a folder.
enum FolderSheet : intptr_t { kSheetSource = 0, kSheetTarget = 1 };

ZfConfiguration* Configuration() {
    ZfApplication* application = ZfGetApplication();
    return application != nullptr ? application->GetConfiguration() : nullptr;
}

int PoolCount() {
    ZfConfiguration* configuration = Configuration();
    return configuration != nullptr ? configuration->GetParameterPoolCount() : 0;
}

ZfDevelopmentParameters* PoolEntry(NSInteger index) {
    ZfConfiguration* configuration = Configuration();
    if (configuration == nullptr || index < 0 || index >= configuration->GetParameterPoolCount()) return nullptr;
    return configuration->GetParameterPoolEntry(static_cast<int>(index));
}

bool ValidType(NSInteger type) { return type > 0 && type < kTypeCount; }

// The settings file of a type in the preferences folder; empty when there
// is no such folder (and `create` could not make one).
XpString ParameterFilePath(int type, BOOL create) {
    NSString* folder = [FileUtilForMac _getPreferencePath:create];
    if (folder == nil || type < 0 || type >= kTypeCount) return XpString();
    XpString name;
    name.Format(kParameterFileFormat, kTypeNames[type]);
    return XpPathAppend(XpString(folder), name);
}

// The folder a folder field names: its text as typed ("~/Pictures",
// "/home/pat/Pictures/") or in the colon form of older versions, in the one
// form the field shows; "" for a text that names no path.
XpString FolderOf(NSTextField* field) { return XpPathFromUserPath(XpString([field stringValue])); }

XpString ColorSpaceText(int colorSpace) {
    return ZfGetString("Strings/ColorSpace", colorSpace == ZfExportParameters::kColorSpaceSRGB ? "sRGB" : "AdobeRGB");
}

XpString QualityText(int quality) {
    return ZfGetString("Strings/Quality", quality >= 0 && quality < kQualityCount ? kQualityNames[quality] : "Other");
}

NSString* Joined(const XpString& first, const XpString& second) {
    XpString text(first);
    text += " ";
    text += second.c_str();
    return text.GetNSString();
}

} // namespace

@interface BatchDialogController (Private)
- (NSArray*)_rememberedControls;
- (NSInteger)_selectedType;
- (void)_runFolderSheet:(FolderSheet)sheet;
@end

@implementation BatchDialogController

// ---- Life cycle ----

+ (BatchDialogController*)_create {
    BatchDialogController* controller = [[[BatchDialogController alloc] init] autorelease];
    if (controller == nil) return nil;
    if (!ZmLayoutExists(@"BatchDialog") || ![NSBundle loadNibNamed:@"BatchDialog" owner:controller]) return nil;
    return controller;
}

- (id)init {
    self = [super init];
    if (self != nil) {
        for (int type = 0; type < kTypeCount; ++type) {
            m_pParams[type] = new ZfExportParameters();
            if (type > 0) m_pParams[type]->SetType(type);
        }
        m_pFilePaths = new std::vector<XpString>();
        m_pFolderPath = new XpString();
        // Complete as it is made: its plug stays unconnected (the progress
        // dialog shows the run), so it may observe at once.
        m_pViewBatch = new ZfViewBatch();
        m_pViewBatch->StartObserving();
    }
    return self;
}

- (void)dealloc {
    [m_window setDelegate:nil];
    [m_tableSelectedFiles setDataSource:nil];
    [m_tableSelectedFiles setDelegate:nil];
    [m_editPrefixName setDelegate:nil];
    // The layout's two top-level objects.
    [m_detailWindow release];
    [m_window release];
    if (m_pViewBatch != nullptr) {
        // No run is going: the progress dialog of the last one ended on its
        // end. The deferred deletion waits for the thread's last steps.
        m_pViewBatch->Dispose();
        m_pViewBatch = nullptr;
    }
    for (int type = 0; type < kTypeCount; ++type) delete m_pParams[type];
    delete m_pFilePaths;
    delete m_pFolderPath;
    [super dealloc];
}

- (void)awakeFromNib {
    [m_tableSelectedFiles setDataSource:self];
    [m_tableSelectedFiles setDelegate:self];
    [m_editPrefixName setDelegate:self];
}

- (NSWindow*)window {
    return m_window;
}

// ---- Set-up ----

- (void)_setFilePaths:(const std::vector<XpString>*)paths {
    if (paths == nullptr) return;
    std::vector<XpString> raw;
    for (const XpString& path : *paths)
        if (ZfDocumentManager::GetDocumentTypeFromPath(path) == zfDocumentTypeRaw) raw.push_back(path);
    m_pFilePaths->swap(raw);
    [m_tableSelectedFiles reloadData];
}

- (void)_setFolderPath:(const XpString*)path {
    if (path != nullptr) *m_pFolderPath = *path;
}

- (NSArray*)_rememberedControls {
    return [NSArray arrayWithObjects:m_radioSourceFolder, m_radioSelectedFiles, m_checkIncludeSubFolders,
                                     m_radioUseParameter, m_radioUseName, m_popupFileType, m_popupSavedParameter,
                                     m_editPrefixName, m_editSourceFolder, m_editTargetFolder, nil];
}

- (void)_initialize {
    [m_popupFileType removeAllItems];
    const char* const typeKeys[] = {"Strings/FileFilter/Wj2/Type", "Strings/FileFilter/Jpeg/Type",
                                    "Strings/FileFilter/Tiff/Type"};
    for (int type = ZfExportParameters::kTypeRaw; type <= ZfExportParameters::kTypeTiff; ++type) {
        [m_popupFileType addItemWithTitle:ZfGetString(typeKeys[type - 1]).GetNSString()];
        [[m_popupFileType lastItem] setTag:type];
    }

    [m_popupSavedParameter removeAllItems];
    const int pool = PoolCount();
    for (int index = 0; index < pool; ++index) {
        // A title AppKit already holds would not make a new item: each entry
        // keeps its own row, the later of two same names made unique.
        NSString* name = PoolEntry(index)->GetName().GetNSString();
        NSString* title = name;
        for (int copy = 2; [m_popupSavedParameter indexOfItemWithTitle:title] >= 0; ++copy)
            title = [NSString stringWithFormat:@"%@ (%d)", name, copy];
        [m_popupSavedParameter addItemWithTitle:title];
    }

    [m_radioSelectedFiles setState:NSOffState];
    [m_editSourceFolder setStringValue:zmkit::PathText(*m_pFolderPath)];
    [m_editTargetFolder setStringValue:zmkit::PathText(*m_pFolderPath)];

    NSArray* remembered = [self _rememberedControls];
    for (NSUInteger i = 0; i < [remembered count]; ++i) [ControlStateReminder _load:[remembered objectAtIndex:i]];
    // A folder remembered by an older version, in the colon form, is shown
    // as this platform writes it.
    for (NSTextField* field : {m_editSourceFolder, m_editTargetFolder}) {
        NSString* text = [field stringValue];
        if ([text length] == 0 || [text hasPrefix:@"/"] || [text hasPrefix:@"~"]) continue;
        const XpString folder = FolderOf(field);
        if (!folder.IsEmpty()) [field setStringValue:folder.GetNSString()];
    }

    for (int type = ZfExportParameters::kTypeRaw; type <= ZfExportParameters::kTypeTiff; ++type)
        [self _loadParameter:m_pParams[type] withType:type];

    if (pool == 0) [m_radioUseParameter selectCellAtRow:0 column:0];

    [self _updateControls];
    [m_tableSelectedFiles reloadData];
    [m_tableSelectedFiles sizeLastColumnToFit];
}

- (void)_loadParameter:(ZfExportParameters*)params withType:(int)type {
    if (params == nullptr) return;
    const XpString path = ParameterFilePath(type, NO);
    // A missing or damaged file keeps the values.
    if (!path.IsEmpty()) (void)params->LoadFromFile(path);
    // The file of a type holds that type's settings: an edited file cannot
    // make a JPEG run write another format.
    if (ValidType(type)) params->SetType(type);
}

- (void)_storeParameter:(ZfExportParameters*)params withType:(int)type {
    if (params == nullptr) return;
    const XpString path = ParameterFilePath(type, YES);
    if (!path.IsEmpty()) (void)params->SaveToFile(path);
}

// ---- Controls ----

- (NSInteger)_selectedType {
    NSMenuItem* item = [m_popupFileType selectedItem];
    return item != nil ? [item tag] : 0;
}

- (void)_updateControls {
    const BOOL folder = [m_radioSourceFolder state] == NSOnState;
    [m_editSourceFolder setEnabled:folder];
    [m_buttonBrowseSourceFolder setEnabled:folder];
    [m_checkIncludeSubFolders setEnabled:folder];

    const BOOL savedSet = [m_radioUseParameter selectedRow] == 1;
    [m_popupSavedParameter setEnabled:savedSet];
    [m_buttonViewParameter setEnabled:savedSet && [m_popupSavedParameter selectedItem] != nil];
    if ([m_radioUseParameter numberOfRows] > 1) [[m_radioUseParameter cellAtRow:1 column:0] setEnabled:PoolCount() > 0];

    [m_editPrefixName setEnabled:[m_radioUseName selectedRow] == 1];

    const NSInteger type = [self _selectedType];
    NSString* summary = @"";
    if (type == ZfExportParameters::kTypeJpeg) {
        const ZfExportParameters& params = *m_pParams[type];
        summary = Joined(ColorSpaceText(params.GetColorSpace()), QualityText(params.GetQuality()));
    } else if (type == ZfExportParameters::kTypeTiff) {
        const ZfExportParameters& params = *m_pParams[type];
        summary = Joined(ZfFormatString("Strings/BitCount", params.GetBitCount()), ColorSpaceText(params.GetColorSpace()));
    }
    [m_buttonDetail setEnabled:type == ZfExportParameters::kTypeJpeg || type == ZfExportParameters::kTypeTiff];
    [m_textCurrentParameter setStringValue:summary];
}

// ---- Actions ----

- (void)_receivePopupFileType:(id)sender {
    (void)sender;
    [self _updateControls];
}

- (void)_receivePopupSavedParameter:(id)sender {
    (void)sender;
    [self _updateControls];
}

- (void)_receiveRadioUseName:(id)sender {
    (void)sender;
    [self _updateControls];
}

- (void)_receiveRadioUseParameter:(id)sender {
    (void)sender;
    [self _updateControls];
}

- (void)_receiveRadioSelectedFolder:(id)sender {
    (void)sender;
    // A click on the radio that is on leaves it on.
    [m_radioSelectedFiles setState:NSOnState];
    [m_radioSourceFolder setState:NSOffState];
    [self _updateControls];
    [m_tableSelectedFiles reloadData];
}

- (void)_receiveRadioSourceFolder:(id)sender {
    (void)sender;
    [m_radioSourceFolder setState:NSOnState];
    [m_radioSelectedFiles setState:NSOffState];
    // The list is no source now: nothing in it stays selected.
    [m_tableSelectedFiles deselectAll:nil];
    [self _updateControls];
    [m_tableSelectedFiles reloadData];
}

- (void)_receiveCancel:(id)sender {
    (void)sender;
    [m_window performClose:self];
}

- (void)_receiveBrowseSourceFolder:(id)sender {
    (void)sender;
    [self _runFolderSheet:kSheetSource];
}

- (void)_receiveBrowseTargetFolder:(id)sender {
    (void)sender;
    [self _runFolderSheet:kSheetTarget];
}

- (void)_runFolderSheet:(FolderSheet)sheet {
    NSOpenPanel* panel = [NSOpenPanel openPanel];
    [panel setAllowsMultipleSelection:NO];
    [panel setCanChooseFiles:NO];
    [panel setCanChooseDirectories:YES];
    [panel setTreatsFilePackagesAsDirectories:NO];
    if (sheet == kSheetTarget) [panel setCanCreateDirectories:YES];
    // The sheet opens where the field points, when it points anywhere.
    NSTextField* field = sheet == kSheetSource ? m_editSourceFolder : m_editTargetFolder;
    const XpString start = FolderOf(field);
    NSString* directory = !start.IsEmpty() && XpIsDirectory(start) ? start.GetNSString() : nil;
    [panel beginSheetForDirectory:directory
                             file:nil
                            types:nil
                   modalForWindow:m_window
                    modalDelegate:self
                   didEndSelector:@selector(_folderPanelDidEnd:returnCode:contextInfo:)
                      contextInfo:reinterpret_cast<void*>(static_cast<intptr_t>(sheet))];
}

- (void)_folderPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)returnCode contextInfo:(void*)contextInfo {
    if (returnCode != NSOKButton) return;
    NSArray* chosen = [panel filenames];
    if ([chosen count] == 0) return;
    NSString* folder = zmkit::PathText(XpString([chosen objectAtIndex:0]));
    if (reinterpret_cast<intptr_t>(contextInfo) == kSheetSource) {
        [m_editSourceFolder setStringValue:folder];
        if ([[m_editTargetFolder stringValue] length] == 0) [m_editTargetFolder setStringValue:folder];
    } else {
        [m_editTargetFolder setStringValue:folder];
    }
}

- (void)_receiveDetail:(id)sender {
    (void)sender;
    const NSInteger type = [self _selectedType];
    if (!ValidType(type) || m_detailWindow == nil) return;
    [m_detailWindow _initialize:m_pParams[type]];
    [m_detailWindow center];
    if ([NSApp runModalForWindow:m_detailWindow] == 0) return;
    m_pParams[type]->SetBitCount([m_detailWindow bitCount]);
    m_pParams[type]->SetColorSpace([m_detailWindow colorSpace]);
    m_pParams[type]->SetQuality([m_detailWindow quality]);
    [self _updateControls];
}

- (void)_receiveViewParameter:(id)sender {
    (void)sender;
    if ([m_radioUseParameter selectedRow] != 1) return;
    ZfDevelopmentParameters* entry = PoolEntry([m_popupSavedParameter indexOfSelectedItem]);
    if (entry == nullptr) return;
    ParametersViewController* viewer = [ParametersViewController _create];
    if (viewer == nil) return;
    [viewer _initialize:entry];
    (void)[NSApp runModalForWindow:[viewer window]];
}

- (void)_receiveSave:(id)sender {
    (void)sender;
    // A text still being typed goes into its field first.
    [m_window makeFirstResponder:m_window];
    const XpString sourceFolder = FolderOf(m_editSourceFolder);
    const XpString targetFolder = FolderOf(m_editTargetFolder);
    // The prefix is part of a file name as it is typed: a ':' stays one.
    const XpString prefix([m_editPrefixName stringValue]);

    const NSInteger type = [self _selectedType];
    if (!ValidType(type)) return;

    zfBatchParameters record;
    record.sourcePathList = *m_pFilePaths;
    record.sourceFolder = sourceFolder;
    record.targetFolder = targetFolder;
    record.useSelectedPathList = [m_radioSelectedFiles state] == NSOnState;
    record.includeSubFolders = [m_checkIncludeSubFolders state] == NSOnState;
    record.exportParams = *m_pParams[type];
    ZfDevelopmentParameters* saved =
        [m_radioUseParameter selectedRow] == 1 ? PoolEntry([m_popupSavedParameter indexOfSelectedItem]) : nullptr;
    record.useDevelopParams = saved != nullptr;
    if (saved != nullptr) record.developParams = *saved;
    record.usePrefix = [m_radioUseName selectedRow] == 1;
    record.prefix = prefix;

    // Every check talks to the user itself; the dialog stays for a change.
    if (m_pViewBatch->ValidateAndPrepare(record) != 0) return;

    ProgressDialogController* progress = [ProgressDialogController _createWindow];
    if (progress == nil) return;
    [progress _setLogMode:YES];
    [progress _initialize];
    [progress _setCommandType:kCommandWrite];
    [progress _setLoopCount:static_cast<int>(record.sourcePathList.size())];
    [progress _setBatchMode:YES];
    if (type == ZfExportParameters::kTypeRaw) [progress _setProgressPattern:kWj2Pattern withCount:1];
    if (m_pViewBatch->Start(record) != 0) {
        // No thread runs the batch, so nothing would ever end the dialog.
        [progress release];
        return;
    }
    [progress _startProgress];
    (void)[NSApp runModalForWindow:[progress window]];
    [progress release];
}

// ---- Window and field delegate ----

- (void)windowWillClose:(NSNotification*)notification {
    if ([notification object] != nil && [notification object] != m_window) return;
    // A text still being typed counts.
    [m_window makeFirstResponder:m_window];
    NSArray* remembered = [self _rememberedControls];
    for (NSUInteger i = 0; i < [remembered count]; ++i) [ControlStateReminder _store:[remembered objectAtIndex:i]];
    for (int type = ZfExportParameters::kTypeRaw; type <= ZfExportParameters::kTypeTiff; ++type)
        [self _storeParameter:m_pParams[type] withType:type];
    if ([NSApp modalWindow] == m_window) ZmStopModal(NSRunStoppedResponse);
}

- (void)controlTextDidChange:(NSNotification*)notification {
    if ([notification object] != m_editPrefixName) return;
    NSText* editor = [m_editPrefixName currentEditor];
    NSString* text = editor != nil ? [editor string] : [m_editPrefixName stringValue];
    if ([text length] <= kPrefixLimit) return;
    // Never half a character: a pair of surrogates stays whole or goes.
    const NSRange last = [text rangeOfComposedCharacterSequenceAtIndex:kPrefixLimit];
    NSString* cut = [text substringToIndex:last.location];
    if (editor == nil) {
        [m_editPrefixName setStringValue:cut];
        return;
    }
    // The text being typed changes in place: setting the field's value
    // would end the editing and select the whole text.
    [editor setString:cut];
    [editor setSelectedRange:NSMakeRange([cut length], 0)];
}

// ---- The table of selected files ----

- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView {
    (void)tableView;
    return static_cast<NSInteger>(m_pFilePaths->size());
}

- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row {
    (void)tableView;
    (void)column;
    if (row < 0 || static_cast<size_t>(row) >= m_pFilePaths->size()) return nil;
    return XpPathGetHFSName((*m_pFilePaths)[static_cast<size_t>(row)]).GetNSString();
}

- (BOOL)tableView:(NSTableView*)tableView shouldSelectRow:(NSInteger)row {
    (void)tableView;
    (void)row;
    return [m_radioSelectedFiles state] == NSOnState;
}

- (void)tableView:(NSTableView*)tableView
    willDisplayCell:(id)cell
     forTableColumn:(NSTableColumn*)column
                row:(NSInteger)row {
    (void)tableView;
    (void)column;
    (void)row;
    if (![cell respondsToSelector:@selector(setTextColor:)]) return;
    [cell setTextColor:[m_radioSelectedFiles state] == NSOnState ? [NSColor blackColor]
                                                                  : [NSColor disabledControlTextColor]];
}

@end

@implementation BatchDialogController (Outlets)

- (NSButton*)buttonBrowseSourceFolder {
    return m_buttonBrowseSourceFolder;
}

- (NSButton*)buttonDetail {
    return m_buttonDetail;
}

- (NSButton*)buttonSave {
    return m_buttonSave;
}

- (NSButton*)buttonViewParameter {
    return m_buttonViewParameter;
}

- (NSButton*)checkIncludeSubFolders {
    return m_checkIncludeSubFolders;
}

- (BatchDetailWindow*)detailWindow {
    return m_detailWindow;
}

- (NSTextField*)editPrefixName {
    return m_editPrefixName;
}

- (NSTextField*)editSourceFolder {
    return m_editSourceFolder;
}

- (NSTextField*)editTargetFolder {
    return m_editTargetFolder;
}

- (NSPopUpButton*)popupFileType {
    return m_popupFileType;
}

- (NSPopUpButton*)popupSavedParameter {
    return m_popupSavedParameter;
}

- (NSButton*)radioSelectedFiles {
    return m_radioSelectedFiles;
}

- (NSButton*)radioSourceFolder {
    return m_radioSourceFolder;
}

- (NSMatrix*)radioUseName {
    return m_radioUseName;
}

- (NSMatrix*)radioUseParameter {
    return m_radioUseParameter;
}

- (NSTableView*)tableSelectedFiles {
    return m_tableSelectedFiles;
}

- (NSTextField*)textCurrentParameter {
    return m_textCurrentParameter;
}

@end
