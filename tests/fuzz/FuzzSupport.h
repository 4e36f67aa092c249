#pragma once
// What the fuzz targets share: the input as text, a quiet log, a scratch folder for the loaders that read a
// file by path, the shipped assets, and the check that a refused file says why in one line.
//
// Every target feeds one kind of file the game reads to the loader the game itself calls, and then checks
// what the loader promises of what it accepts. A promise that does not hold aborts, so libFuzzer keeps the
// input as a crash.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Turns the game's log off (every refused file logs a line; KNOTLESS_FUZZ_LOG=1 in the environment keeps it)
// and makes the scratch folder.
void Quiet();

// A folder of this process alone, emptied by Reset and removed at exit.
const std::filesystem::path& Scratch();
// Empties the scratch folder, so nothing a loader set aside or wrote piles up from one input to the next.
void ResetScratch();
// Writes `text` to Scratch()/name (folders made as needed) and returns the path.
std::string WriteScratch(const std::string& name, std::string_view text);
// Copies a shipped asset (a path below the assets folder) to Scratch()/name.
void CopyAsset(const std::string& asset, const std::string& name);

// The game's assets folder.
std::string Assets();

// Prints what does not hold and aborts.
[[noreturn]] void Broken(std::string_view what, std::string_view detail = {});

// A refused file's message: one line that starts with the file's name ("level.json: LoadedLevel...").
void ExpectOneLineNaming(std::string_view file, const std::string& error);

// Notes that the input was refused with this message. With KNOTLESS_FUZZ_SHOW set in the environment every
// refusal is printed ("refused: ..."), so a replay of a corpus shows what the clean errors look like.
void Refused(std::string_view message);

}  // namespace fuzz
