// The main window as designed: titled "Pellory Dadev", centred, its whole client area a web view.
#include "forms/UnitMain.h"

const TFormDecl FormMainDecl = {
    .Name = "FormMain",
    .ClassName = "TFormMain",
    .Caption = "Pellory Dadev",
    .BorderStyle = TFormBorderStyle::Sizeable,
    .BorderIcons = true,
    .ClientWidth = 560,
    .ClientHeight = 562,
    .Position = TFormPosition::ScreenCenter,
    .Events = {{"OnCreate", "FormCreate"}},
    .Children =
        {
            {.Name = "WebBrowser",
             .ClassName = "TWebBrowser",
             .Align = TAlignLayout::Client,
             .Events = {{"OnDidFinishLoad", "WebBrowserDidFinishLoad"}}},
        },
};
