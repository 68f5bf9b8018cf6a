// A small stand-in for the part of Google Benchmark's interface that the
// codec benchmarks use, for targets that have no build of the library (the
// MinGW cross builds, run under Wine). Header-only; include it from one
// translation unit. Wall-clock timing; flags: --benchmark_filter=<regex>,
// --benchmark_min_time=<seconds>, --benchmark_repetitions=<n>.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace benchmark {

// The asm has no instructions, but it takes `value` as an operand, so the compiler has to compute
// it. The "memory" clobber makes it assume that memory is read and changed here.
template <typename T>
void DoNotOptimize(T&& value) {
  __asm__ volatile("" : : "g"(value) : "memory");
}

// Keeps writes to memory that other code could reach, such as a buffer whose pointer went through
// DoNotOptimize(), from being dropped as unused.
inline void ClobberMemory() { __asm__ volatile("" : : : "memory"); }

// A kIsRate value is divided by the run's seconds when RunOne() prints it: 0.2 over a run of 0.1 s
// shows as 2.
struct Counter {
  enum Flags { kDefaults = 0, kIsRate = 1 };
  Counter(double v = 0, Flags f = kDefaults) : value(v), flags(f) {}
  double value;
  Flags flags;
};

// One run with an iteration count fixed beforehand. The range-for loop times itself: begin()
// starts the clock and the comparison that ends the loop stops it, so setup before the loop and
// reporting after it are not timed. The loop must run to its end, or Stop() is not reached and
// Seconds() stays 0.
class State {
 public:
  explicit State(std::int64_t maxIterations) : max_(maxIterations) {}

  struct Iterator {
    State* state;
    std::int64_t left;
    // The other side is ignored; the count left in this iterator alone decides, and end() only
    // satisfies the loop's syntax.
    bool operator!=(const Iterator&) const {
      if (left > 0) return true;
      state->Stop();
      return false;
    }
    void operator++() { --left; }
    // The loop variable's type, which the loops never use.
    struct [[maybe_unused]] Value {};
    Value operator*() const { return {}; }
  };
  Iterator begin() {
    start_ = Clock::now();
    return {this, max_};
  }
  Iterator end() { return {this, 0}; }

  // The planned count, which equals the iterations done once the loop has ended.
  std::int64_t iterations() const { return max_; }
  void SetBytesProcessed(std::int64_t bytes) { bytes_ = bytes; }
  double Seconds() const { return seconds_; }
  std::int64_t Bytes() const { return bytes_; }

  std::map<std::string, Counter> counters;

 private:
  using Clock = std::chrono::steady_clock;
  void Stop() {
    seconds_ = std::chrono::duration<double>(Clock::now() - start_).count();
  }
  std::int64_t max_;
  std::int64_t bytes_ = 0;
  double seconds_ = 0;
  Clock::time_point start_;
};

namespace lite {

struct Entry {
  std::string name;
  std::function<void(State&)> run;
};

// A function-local static is created on first use, so entries can be added from anywhere without
// depending on initialization order.
inline std::vector<Entry>& Registry() {
  static std::vector<Entry> entries;
  return entries;
}

struct Options {
  std::string filter = ".";
  double minTime = 0.5;
  int repetitions = 1;
  std::vector<std::pair<std::string, std::string>> context;
};

inline Options& Settings() {
  static Options options;
  return options;
}

// Scales by 1000, not 1024: 2500000 with "B/s" gives "2.5MB/s". Beyond T the number just grows.
inline std::string Rate(double perSecond, const char* unit) {
  static const char* const prefixes[] = {"", "k", "M", "G", "T"};
  int prefix = 0;
  while (perSecond >= 1000 && prefix < 4) {
    perSecond /= 1000;
    ++prefix;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.4g%s%s", perSecond, prefixes[prefix],
                unit);
  return text;
}

// Runs `entry` with growing iteration counts until one run lasts minTime.
inline void RunOne(const Entry& entry) {
  // Each try runs the whole entry again on a fresh State, setup included, and only the last one is
  // printed. The cap on iterations ends the search for a body too quick to ever reach minTime.
  std::int64_t iterations = 1;
  for (;;) {
    State state(iterations);
    entry.run(state);
    const double seconds = state.Seconds();
    if (seconds >= Settings().minTime || iterations >= 1000000000) {
      std::string line = entry.name;
      // Pads to the 40 columns of the table's heading; a longer name still gets one space before
      // the numbers.
      line.resize(std::max<std::size_t>(line.size() + 1, 40), ' ');
      char numbers[96];
      std::snprintf(numbers, sizeof numbers, "%14.0f ns %12lld",
                    seconds * 1e9 / static_cast<double>(iterations),
                    static_cast<long long>(iterations));
      line += numbers;
      if (state.Bytes() > 0) {
        line += " bytes_per_second=" +
                Rate(static_cast<double>(state.Bytes()) / seconds, "B/s");
      }
      for (const auto& [name, counter] : state.counters) {
        const double value = counter.flags == Counter::kIsRate
                                 ? counter.value / seconds
                                 : counter.value;
        char text[64];
        std::snprintf(text, sizeof text, " %s=%.4g", name.c_str(), value);
        line += text;
      }
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      return;
    }
    // Aim a little past minTime from what this run took.
    const double scale =
        seconds > 0 ? 1.4 * Settings().minTime / seconds : 10.0;
    // Growth is at most tenfold, since a very short run predicts poorly. With minTime 0.5, 100
    // iterations in 0.1 s give a scale of 7 and so 700 iterations.
    const double next = static_cast<double>(iterations) * std::min(scale, 10.0);
    // The + 1 guarantees progress: one iteration of 0.49 s scales to about 1.43, which truncates
    // back to 1.
    iterations = std::max(iterations + 1, static_cast<std::int64_t>(next));
  }
}

struct Registered {
  Registered* UseRealTime() { return this; }  // times are wall-clock anyway
};

}  // namespace lite

// The name is copied into the entry, so a temporary's c_str() will do. The handle carries no state
// and can be shared by all calls.
template <typename Function>
lite::Registered* RegisterBenchmark(const char* name, Function&& function) {
  lite::Registry().push_back({name, std::forward<Function>(function)});
  static lite::Registered handle;
  return &handle;
}

inline void AddCustomContext(const std::string& key, const std::string& value) {
  lite::Settings().context.emplace_back(key, value);
}

// Takes out the flags it knows and moves the other arguments forward, lowering `*argc` to match.
// `kept` never passes `i`, so no argument is overwritten before it is read. A flag given twice
// keeps its last value.
inline void Initialize(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&](const char* flag) -> const char* {
      const std::size_t length = std::strlen(flag);
      return argument.compare(0, length, flag) == 0 ? argv[i] + length
                                                    : nullptr;
    };
    if (const char* v = value("--benchmark_filter=")) {
      lite::Settings().filter = v;
    } else if (const char* v = value("--benchmark_min_time=")) {
      lite::Settings().minTime = std::atof(v);  // "0.1" and "0.1s" alike
    } else if (const char* v = value("--benchmark_repetitions=")) {
      // atoi() gives 0 for text that is no number, which is raised to one repetition.
      lite::Settings().repetitions = std::max(1, std::atoi(v));
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
}

// Call it after Initialize(), which leaves only the unknown arguments behind the program's name.
// Each is reported before the result tells the caller to give up.
inline bool ReportUnrecognizedArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::fprintf(stderr, "%s: unrecognized argument '%s'\n", argv[0], argv[i]);
  }
  return argc > 1;
}

// Runs entries in the order of registration. The filter may match anywhere in a name, and a
// malformed expression makes std::regex throw. The result counts matching entries, not their
// repetitions.
inline std::size_t RunSpecifiedBenchmarks() {
  for (const auto& [key, value] : lite::Settings().context) {
    std::printf("%s: %s\n", key.c_str(), value.c_str());
  }
  std::printf("%-40s %17s %12s\n", "Benchmark", "Time", "Iterations");
  const std::regex filter(lite::Settings().filter);
  std::size_t count = 0;
  for (const lite::Entry& entry : lite::Registry()) {
    if (!std::regex_search(entry.name, filter)) continue;
    for (int r = 0; r < lite::Settings().repetitions; ++r) lite::RunOne(entry);
    ++count;
  }
  return count;
}

// Nothing to release: the registry and the settings are statics, destroyed at exit.
inline void Shutdown() {}

}  // namespace benchmark
