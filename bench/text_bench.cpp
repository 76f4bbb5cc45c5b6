// UTF-8 <-> UTF-16 conversion speed on mixed-script text.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/win/text.h"

namespace {

std::string MixedText(std::size_t bytes) {
  const std::string sample = "Photos/Été 2026/Καλοκαίρι/夏休み/IMG_0042 😀.jpg ";
  // Appends whole samples, so the text may run past `bytes` but never ends inside a multibyte
  // character.
  std::string text;
  while (text.size() < bytes) text += sample;
  return text;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
  const std::string text = MixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToUtf16(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToUtf16)->Arg(256)->Arg(64 << 10);

void BM_Utf16ToUtf8(benchmark::State& state) {
  // Converted before the loop, so only the way back is timed. The argument counts UTF-8 bytes, not
  // UTF-16 units.
  const std::u16string text = Utf8ToUtf16(MixedText(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(Utf16ToUtf8(text));
  // Counts input bytes, as the other benchmark does: two for each UTF-16 unit.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8)->Arg(256)->Arg(64 << 10);

}  // namespace

BENCHMARK_MAIN();
