// Until the application-defined event queue is served, a waiting pass has
// nothing to serve.
#include "ZfWaitHelper.h"

int ZfPumpMainThreadEvent() { return 0; }
