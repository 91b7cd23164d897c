#pragma once

// The desktop program: the application, the main window, the port chosen on the command line,
// and the end by a signal or the desktop session. main() runs it; a test runs it with a step
// of its own once the main window is shown.

#include <functional>

namespace velmora {

class TForm_Main;

int RunVelmora(int argc, char *argv[], const std::function<void(TForm_Main &)> &onShown = {});

} // namespace velmora
