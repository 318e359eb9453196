// linkbench: the application object. The firewall step first; the elevated
// instance it may start ends there without a window.
#include "ui/windows.h"

namespace linkbench::ui {

// Outside an unnamed namespace: the application macro defines wxGetApp()
// returning it, which must not be an unused internal function.
class App : public wxApp {
 public:
  bool OnInit() override { return true; }
  // The start runs here and ends the program, as InitInstance's FALSE does.
  int OnRun() override {
    OsFirewall firewall;
    OsElevation elevation;
    const FirewallServices services{firewall, elevation, Boxes(), StandardOutput()};
    BoundTessel tessel;
    (void)tessel.Bind();
    CameraNetwork network;
    DesktopShell shell;
    (void)RunApplication([&] { return FirewallStep(services); },
                         [&] {
                           StartDialog dialog({tessel, network, SystemClock(), Boxes(), shell});
                           SetTopWindow(&dialog);
                           dialog.ShowModal();
                         });
    return 0;
  }
};

}  // namespace linkbench::ui

wxIMPLEMENT_APP(linkbench::ui::App);
