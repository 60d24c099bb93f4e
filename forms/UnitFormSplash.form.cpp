// The splash window as designed: borderless, 440 x 220, centred, a white rectangle with a light
// grey outline over the whole client area, the logo centred, and a status label.
#include "forms/UnitFormSplash.h"

const TFormDecl FormSplashDecl = {
    .Name = "FormSplash",
    .ClassName = "TFormSplash",
    .Caption = "FormSplash",
    .BorderStyle = TFormBorderStyle::None,
    .BorderIcons = false,
    .ClientWidth = 440,
    .ClientHeight = 220,
    .Position = TFormPosition::ScreenCenter,
    .Events = {},
    .Children =
        {
            {.Name = "Rectangle1",
             .ClassName = "TRectangle",
             .Align = TAlignLayout::Client,
             .Width = 440,
             .Height = 220,
             .FillColor = claWhite,
             .StrokeColor = claGainsboro},
            {.Name = "Image",
             .ClassName = "TImage",
             .Align = TAlignLayout::Center,
             .Width = 189,
             .Height = 93,
             .MultiResBitmap = {{"/pellory/forms/logo.png", 1.0}, {"/pellory/forms/logo@2x.png", 2.0}}},
            {.Name = "Label1",
             .ClassName = "TLabel",
             .X = 26,
             .Y = 200,
             .Width = 193,
             .Height = 17,
             .Text = "iniciando...",
             .TabOrder = 2},
        },
};
