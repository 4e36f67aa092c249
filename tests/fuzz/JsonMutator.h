#pragma once
// A mutator that knows JSON, for the targets whose input is a JSON file. libFuzzer's own mutations work on
// bytes, and nearly every one of them breaks the syntax, so the loaders behind the parser see few files. This
// one parses the input, changes one value the way a hostile or careless editor would (a number pushed to the
// edges of its type, a value of another type, a member dropped, an element repeated or a subtree copied
// elsewhere) and writes the text back; one mutation in five, and any input that does not parse, is left to
// libFuzzer's byte mutations. Deterministic for a given seed.
//
// A target opts in with KNOTLESS_FUZZ_JSON_MUTATOR at file scope; outside the fuzz build it is nothing.

#include <cstddef>
#include <cstdint>

namespace fuzz {
std::size_t MutateJson(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed);
}

#ifdef KNOTLESS_FUZZING
#define KNOTLESS_FUZZ_JSON_MUTATOR                                                       \
    extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, \
                                                   std::size_t maxSize, unsigned seed) { \
        return fuzz::MutateJson(data, size, maxSize, seed);                              \
    }
#else
#define KNOTLESS_FUZZ_JSON_MUTATOR
#endif
