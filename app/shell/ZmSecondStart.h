// A start of the program while a copy of it runs on the same settings or
// the same thumbnail cache: the names it was given go to the copy that
// runs, which opens them and comes to the front, and the start ends. Two
// copies never write the same settings and cache.
#pragma once

// For the shipped program's main(), after ZmPrepareLaunch and before the
// application object is made (the test programs that make the application
// in their own process leave it out). Claims the files only one copy may
// write: the preferences folder (config.xml and the other settings files),
// GNUstep's user defaults folder (the browser's settings, the windows'
// places) and the temporary folder the browser's cache lives in, each by a
// lock held until the process ends. True when this process holds them: it
// goes on to be the application, and serves later starts once its run loop
// runs. False when a copy runs already: the names this start was given
// (the leading arguments that are not options, as the platform takes
// them, or its "-GSFilePath" / "-NSOpen" file), made absolute against this
// process's working folder, were handed to it and it has opened them
// (*exitStatus 0), or it did not take them (*exitStatus 1, with a message
// on standard error that says why); the process then ends with
// *exitStatus. When the copy quits before it opened them, this process
// waits for it to end and goes on to be the application (true).
bool ZmClaimOrHandOverStart(int* exitStatus);
