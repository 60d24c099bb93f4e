/*
 * Checks how the executable's path gives the download folder, the application name and the start
 * URL.
 */
#include "forms/rules/StartPage.h"

#include <gtest/gtest.h>

TEST(StartPageTest, ExecutablePathGivesDownloadFolderNameAndStartUrl) {
  struct Case {
    std::string_view Exe, Folder, Name;
  };
  // In these cases the first ".app/Contents/MacOS/", letter case included, becomes
  // ".app/Contents/Resources/StartUp/", and the text up to the last "/" is the folder, or "/" when
  // there is no "/". The name is the text before the first ".app" back to its "/", with only the
  // first blank dropped, so "my.apps" gives "my" and "A B " gives "AB ".
  const Case cases[] = {
      {"/Applications/Tool.app/Contents/MacOS/Tool", "/Applications/Tool.app/Contents/Resources/StartUp/", "Tool"},
      {"/Applications/Big Desk Tool.app/Contents/MacOS/Big Desk Tool",
       "/Applications/Big Desk Tool.app/Contents/Resources/StartUp/", "BigDesk Tool"},
      {"/usr/local/bin/tool", "/usr/local/bin/", ""},
      {"tool", "/", ""},
      {"", "/", ""},
      {"./Tool.app/Contents/MacOS/Tool", "./Tool.app/Contents/Resources/StartUp/", "Tool"},
      {"/Users/u/my.apps/Tool.app/Contents/MacOS/Tool", "/Users/u/my.apps/Tool.app/Contents/Resources/StartUp/", "my"},
      {"/Applications/Tool.APP/Contents/MacOS/Tool", "/Applications/Tool.APP/Contents/MacOS/", ""},
      {"/A.app/Contents/MacOS/B.app/Contents/MacOS/B", "/A.app/Contents/Resources/StartUp/B.app/Contents/MacOS/", "A"},
      {"/Applications/Caf\xC3\xA9 Tool.app/Contents/MacOS/Caf\xC3\xA9 Tool",
       "/Applications/Caf\xC3\xA9 Tool.app/Contents/Resources/StartUp/", "Caf\xC3\xA9Tool"},
      {"/x/A B .app/Contents/MacOS/A B ", "/x/A B .app/Contents/Resources/StartUp/", "AB "},
      {"/x/Tab\tTool.app/Contents/MacOS/T", "/x/Tab\tTool.app/Contents/Resources/StartUp/", "Tab\tTool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Exe);
    EXPECT_EQ(DownloadFolderFromExecutable(c.Exe), c.Folder);
    const std::string name = ApplicationNameFromExecutable(c.Exe);
    EXPECT_EQ(name, c.Name);
    // The name goes into the query as it is: no percent-encoding of blanks or accents.
    EXPECT_EQ(StartUrl("https://svc.example", name), "https://svc.example?p=mac&n=" + std::string(c.Name));
  }
}

TEST(StartPageTest, StartUrlEndsInTheBareParameterForAnEmptyName) {
  // With an empty name the URL ends in "n=", and a host with a port is taken as it is.
  EXPECT_EQ(StartUrl("https://svc.example", ""), "https://svc.example?p=mac&n=");
  EXPECT_EQ(StartUrl("http://127.0.0.1:8080", "BigDesk Tool"), "http://127.0.0.1:8080?p=mac&n=BigDesk Tool");
}
