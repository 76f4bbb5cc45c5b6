// A main of its own for the DVB part of the teletext input benchmark.
#include "bench/bench_support.h"
#include "bench/teletext_input_dvb.h"

int main() {
  corvala::bench::PrintMachineLoad("start");
  const int result = RunDvbInputBench();
  corvala::bench::PrintMachineLoad("end");
  return result;
}
