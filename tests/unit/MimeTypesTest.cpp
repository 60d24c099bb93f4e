// The web-browser extension's MIME-type tables: the extension for a type, and which navigation
// responses are saved, whatever white space, parameters or letter case the type comes with.
#include <gtest/gtest.h>

#include "platform/WebBrowserExt.h"

namespace {

TEST(MimeTypes, TypesAreTrimmedOfAnyWhiteSpaceAndTheirParameters) {
  struct Case {
    const char* Type;
    const char* Ext;
    bool Downloadable;
  };
  const Case cases[] = {
      {"application/pdf", ".pdf", true},
      {"Application/PDF", ".pdf", true},
      {"  application/pdf\t", ".pdf", true},
      {"\r\napplication/pdf\r\n", ".pdf", true},
      {"\n\v\fapplication/pdf", ".pdf", true},
      {"text/csv; charset=utf-8", ".csv", true},
      {"\ttext/csv \n; charset=utf-8", ".csv", true},
      {"text/html", ".html", false},
      {"\r\ntext/plain", ".txt", false},
      {"application/octet-stream", "", true},
      {"application/x-unknown", "", false},
      {"application/ pdf", "", false},  // white space inside is not trimmed
      {"", "", false},
      {" \t\r\n", "", false},
      {";charset=utf-8", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TWebBrowserExt::FileExtForMimeType(c.Type), c.Ext) << '[' << c.Type << ']';
    EXPECT_EQ(TWebBrowserExt::IsDownloadableMimeType(c.Type), c.Downloadable) << '[' << c.Type << ']';
  }
}

}  // namespace
