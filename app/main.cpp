// Reading guide: the client starts here — start-up copy, splash window, then the main window
// (forms/UnitMain.cpp), whose handlers do the rest; platform/ holds what they stand on.
#include <exception>

#include "forms/UnitFormSplash.h"
#include "forms/UnitMain.h"
#include "forms/rules/StartPage.h"
#include "platform/CallbackGuard.h"
#include "platform/Forms.h"
#include "platform/PartFiles.h"
#include "platform/StartUpCopy.h"

namespace {
constexpr int kExitRunTimeError = 217;  // an error escaped the main block
}

int main(int argc, char** argv) {
  try {
    Application().SetArguments(argc, argv);
    // Part files a killed run left in the download folder must not reach the home folder.
    RemoveLeftoverPartFiles(DownloadFolderFromExecutable(Application().ParamStr(0)),
                            [](std::string_view line) { ReportError(line); });
    RunStartUpCopy(Application().ExeName());
    GlobalUseGPURendering = true;
    Application().Initialize();

    FormSplash = TForm::Create<TFormSplash>(nullptr);
    FormSplash->SetHeight(320);
    FormSplash->Label1->SetVisible(false);
    FormSplash->SetFormStyle(TFormStyle::StayOnTop);
    FormSplash->Show();

    Application().CreateForm(FormMain);
    Application().Run();
  } catch (const std::exception& e) {
    ReportError(MessageOf(e));
    return kExitRunTimeError;
  } catch (...) {
    ReportError("unknown error");
    return kExitRunTimeError;
  }
  return 0;
}
