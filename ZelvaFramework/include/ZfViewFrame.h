// ZfViewFrame: the view model of a document window's frame. It passes on
// what the window's own controls show: the progress bar (every progress
// notification), the colour-space label (20001, 20002, 20009), the zoom box
// (20010), the second pane (20014) and the pixel read-out (20015). It only
// listens to the document the window attached, and only once that document
// is loaded; prompts never concern it. It never attaches a document itself.
#pragma once

#include "ZfView.h"

class ZfViewFrame : public ZfView {
public:
    ZfViewFrame() = default;
    ~ZfViewFrame() override = default;

    // For the attached, loaded document: the internal notifications listed
    // above go to the plug and stay unhandled (other observers want them
    // too); a progress notification goes to the plug and is marked handled
    // whatever the window answers. Everything else is ignored. Returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;
};
