// The command base: it only keeps its document. Defined here, where the
// document's class is complete, so that headers that name commands need not
// include the document.
#include "ZfCommand.h"

#include "ZfDocument.h"

ZfCommand::ZfCommand(const XpSharedPtr<ZfDocument>& document) : m_document(document) {}

ZfCommand::~ZfCommand() = default;

XpSharedPtr<ZfDocument> ZfCommand::GetDocument() const { return m_document; }
