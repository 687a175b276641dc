// libFuzzer target: the VST3 processor's component state read (setState) on arbitrary bytes, once
// through a stream that hands out every byte asked for and once through one that hands out a few
// bytes a read; both give the same answer and the same saved state. A refused state leaves the
// saved state and the waiting parameter list exactly as they were; an accepted one saves a state
// that loads and saves again to the same bytes, both while its take is posted and once the recorder
// holds it, and the recorder gives back the take it was given.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/Vst3StateRig.h"
#include "tests/vst3/Inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vessin::vst3;
  using namespace vessin::fuzz;
  const Bytes input(data, data + size);
  test::Instance& whole = started(0);
  test::Instance& pieces = started(1);
  const Bytes before = save(whole);
  const size_t pendingBefore = ProcessorInspector(whole.processor_.get()).pendingPairs();

  const abi::tresult result = load(whole, input);
  require(result == abi::kResultOk || result == abi::kResultFalse, "setState answers ok or false");
  require(load(pieces, input, 1 + size % 13) == result, "short reads give the same answer");
  const Bytes saved = save(whole);
  require(save(pieces) == saved, "short reads load the same state");

  if (result != abi::kResultOk) {
    require(saved == before, "a refused state changes no saved byte");
    require(ProcessorInspector(whole.processor_.get()).pendingPairs() == pendingBefore,
            "a refused state posts no parameter list");
    return 0;
  }
  // Installing the take needs a processor of its own: a fresh one loads the same two states.
  test::Instance fresh({}, false);
  require(load(fresh, startState()) == abi::kResultOk && load(fresh, input) == abi::kResultOk,
          "an accepted state loads into a fresh processor");
  require(save(fresh) == saved, "a fresh processor saves the same state");
  checkPostedTake(fresh, takePart(saved));
  return 0;
}
