// fetch_bench URL FOLDER: fetches URL the way TFormMain::DownloadFile does (THTTPClient::GetToFile
// into FOLDER + the link's file name) on the main thread, with GLib's default main context in
// use, and prints one JSON line: bytes, seconds, throughput, peak RSS (VmHWM) and the longest gap
// between main-loop iterations while the fetch ran. The fetched file is removed afterwards.
//
// fetch_bench --idle SECONDS: the control for that gap. The same meter on a main loop that only
// wakes every 10 ms (as the loop does while GetToFile waits) for SECONDS, with no fetch: what the
// machine's scheduling alone costs a sleeping main thread. Prints {"longest_gap_ms": ...}.
#include <glib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "forms/rules/Completion.h"
#include "platform/HttpClient.h"

namespace {

// A source that is never ready and has the highest priority, so GLib calls its prepare() at
// the start of every main-loop iteration: the time between two calls is the time the loop
// could not answer anything else (input, redraws) while the fetch held the thread.
struct TIterationClock {
  GSource Source;
  bool Active;
  gint64 Last;     // µs, g_get_monotonic_time()
  gint64 Longest;  // µs
  guint64 Iterations;
};

void Tick(TIterationClock& clock) {
  const gint64 now = g_get_monotonic_time();
  if (clock.Active) {
    if (now - clock.Last > clock.Longest) clock.Longest = now - clock.Last;
    ++clock.Iterations;
  }
  clock.Last = now;
}

gboolean ClockPrepare(GSource* source, gint* timeout) {
  Tick(*reinterpret_cast<TIterationClock*>(source));
  *timeout = -1;
  return FALSE;
}
gboolean ClockCheck(GSource*) { return FALSE; }
gboolean ClockDispatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }
GSourceFuncs ClockFuncs = {ClockPrepare, ClockCheck, ClockDispatch, nullptr, nullptr, nullptr};

struct TSourceDeleter {
  void operator()(GSource* source) const noexcept {
    g_source_destroy(source);
    g_source_unref(source);
  }
};

// Resident-set figures of this process from /proc/self/status, in KiB.
long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

int MeasureIdleGaps(double seconds) {
  std::unique_ptr<GSource, TSourceDeleter> clockSource(g_source_new(&ClockFuncs, sizeof(TIterationClock)));
  auto& clock = *reinterpret_cast<TIterationClock*>(clockSource.get());
  clock.Longest = clock.Iterations = 0;
  g_source_set_priority(clockSource.get(), G_PRIORITY_HIGH);
  g_source_attach(clockSource.get(), nullptr);
  const guint wake = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  clock.Last = g_get_monotonic_time();
  clock.Active = true;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  std::printf("{\"longest_gap_ms\": %.3f, \"iterations\": %llu}\n", static_cast<double>(clock.Longest) / 1e3,
              static_cast<unsigned long long>(clock.Iterations));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL FOLDER | --idle SECONDS\n", argv[0]);
    return 2;
  }
  if (std::string(argv[1]) == "--idle") return MeasureIdleGaps(std::atof(argv[2]));
  const std::string url = argv[1];
  std::string folder = argv[2];
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string target = folder + LinkFileName(url);

  std::unique_ptr<GSource, TSourceDeleter> clockSource(g_source_new(&ClockFuncs, sizeof(TIterationClock)));
  auto& clock = *reinterpret_cast<TIterationClock*>(clockSource.get());
  clock.Active = false;
  clock.Longest = clock.Iterations = 0;
  g_source_set_priority(clockSource.get(), G_PRIORITY_HIGH);
  g_source_attach(clockSource.get(), nullptr);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }

  const long rssBefore = StatusKib("VmRSS");
  const gint64 start = g_get_monotonic_time();
  clock.Last = start;
  clock.Active = true;
  try {
    THTTPClient client;
    client.GetToFile(url, target);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fetch_bench: %s\n", e.what());
    return 1;
  }
  Tick(clock);  // the stretch from the last iteration to the end of the fetch counts too
  clock.Active = false;
  const double seconds = static_cast<double>(g_get_monotonic_time() - start) / 1e6;

  struct stat info {};
  const long long bytes = ::stat(target.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
  ::unlink(target.c_str());
  // VmHWM, not getrusage's ru_maxrss: on Linux the latter keeps the RSS of whatever ran in this
  // process before exec (the benchmark script's fork), which can exceed ours.
  const long peakRss = StatusKib("VmHWM");
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "{\"bytes\": %lld, \"seconds\": %.6f, \"mib_per_s\": %.1f, \"peak_rss_kib\": %ld, \"rss_before_kib\": %ld, "
      "\"longest_gap_ms\": %.3f, \"iterations\": %llu, \"user_s\": %.3f, \"system_s\": %.3f}\n",
      bytes, seconds, static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds, peakRss, rssBefore,
      static_cast<double>(clock.Longest) / 1e3, static_cast<unsigned long long>(clock.Iterations),
      static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6,
      static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6);
  return bytes >= 0 ? 0 : 1;
}
