// The libraries that only fetching and printing need are loaded by their first use, not with the
// program: each case runs in a fresh process of its own (a death test re-executing this binary),
// so nothing an earlier test did can have loaded them.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <gtest/gtest.h>

#include "platform/HttpClient.h"
#include "platform/Printing.h"
#include "tests/support/TestSupport.h"

namespace {

bool Loaded(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Reports whether `soname` was loaded before and after `use`, and exits.
template <class Use>
[[noreturn]] void ReportLoading(const char* soname, Use use) {
  const bool before = Loaded(soname);
  use();
  std::fprintf(stderr, "%s loaded: before %d, after %d\n", soname, before, Loaded(soname));
  std::exit(0);
}

}  // namespace

class LazyLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef PD_LIBRARIES_LOAD_WITH_PROGRAM
    GTEST_SKIP() << "on this processor the libraries are linked as usual";
#endif
  }
};

TEST_F(LazyLibraries, LibcurlIsLoadedByTheFirstFetch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ReportLoading("libcurl.so.4",
                            [] {
                              testsupport::TempDir dir;
                              try {  // nothing listens there: the fetch fails, after starting
                                THTTPClient().GetToFile("http://127.0.0.1:1/file.txt", dir.Str() + "/file.txt");
                              } catch (const std::exception&) {
                              }
                            }),
              ::testing::ExitedWithCode(0), "libcurl.so.4 loaded: before 0, after 1");
}

TEST_F(LazyLibraries, PopplerIsLoadedByTheFirstDocument) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ReportLoading("libpoppler-glib.so.8",
                            [] {
                              testsupport::TempDir dir;
                              testsupport::WriteFile(dir.Path() / "text-print.pdf", "not a PDF\n");
                              TPDFDocument::InitWithURL(TFileURL::FileURLWithPath(dir.Str() + "/text-print.pdf"));
                            }),
              ::testing::ExitedWithCode(0), "libpoppler-glib.so.8 loaded: before 0, after 1");
}
