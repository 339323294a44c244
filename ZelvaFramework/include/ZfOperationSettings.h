// ZfOperationSettings: the application's tool state, one record owned by the
// application object. It only stores; the document controller changes the
// tool and tells the views (notification 20023).
#pragma once

// The tools of the image windows.
enum zfTool : int {
    zfToolHand = 0,
    zfToolZoom = 1,
    zfToolAreaSelect = 2,
};

class ZfOperationSettings {
public:
    ZfOperationSettings() : m_tool(zfToolHand) {}
    virtual ~ZfOperationSettings() = default;

    // The current zfTool; any value is stored as given.
    int GetTool() const { return m_tool; }
    void SetTool(int tool) { m_tool = tool; }

private:
    int m_tool;
};
