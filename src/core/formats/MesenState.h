#pragma once

// The console data of Mesen 2 save states (.mss), once taken out of its wrapper
// (MesenPacking.h). This follows Mesen 2's own code in SourMesen/Mesen2 (read at commit
// f469f136): Utilities/Serializer.h (StreamArray) and SnesMemoryManager::Serialize
// (SVArray(_workRam, WorkRamSize) under SnesConsole's SV(_memoryManager)).
//
//   The serialised console is a run of records, each key once: a key of printable
//   characters and a NUL, a u32 length (little-endian) and the value. Work RAM is the
//   record "memoryManager.workRam", 128 KiB.

#include <cstdint>
#include <span>

namespace valdrake {

// Where work RAM starts in the serialised console.
std::size_t LocateMesenWram(std::span<const std::uint8_t> records);

}  // namespace valdrake
