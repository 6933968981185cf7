#pragma once

// How a state file of each format is read and written through the one open of an
// operation, under the lock that open took. A form written whole is read whole, and the
// bytes its format's edit makes are put in place of the old file (see
// ExclusiveFile::replaceContents), so a save writes exactly what an edit in memory makes.
// A ZSNES state is read and written in place, byte by byte.

#include <span>
#include <string>
#include <vector>

#include "ExclusiveFile.h"
#include "SaveStateFormat.h"

namespace valdrake {

class ZsnesFormat;

class FileAccess {
  public:
    explicit FileAccess(const SaveStateFormat& format) : format_(format) {}
    virtual ~FileAccess() = default;

    const SaveStateFormat& format() const { return format_; }

    // The stored values of `items`, in order, read through `file`, which the format
    // recognised. Either all are returned or it throws.
    virtual std::vector<unsigned> readFields(ExclusiveFile& file,
                                             std::span<const LayoutItem* const> items) const;

    // Stores `fields` in order through `file` (open for reading and writing), which the
    // format recognised under the same open. On failure it throws and the file holds
    // what it held before.
    virtual Warnings writeFields(ExclusiveFile& file, std::span<const RawField> fields) const;

  protected:
    const SaveStateFormat& format_;
};

// A ZSNES state, read and written in place through the one open of the operation. The
// in-place write holds a write lease, so no other program can cut the file short under
// it; where none is granted, the file is written whole through a new one.
class ZsnesFileAccess : public FileAccess {
  public:
    ZsnesFileAccess();

    std::vector<unsigned> readFields(ExclusiveFile& file,
                                     std::span<const LayoutItem* const> items) const override;
    // Writes field by field in the given order, a word low byte first. Should a write
    // fail part way, the fields already begun are put back to the values read before
    // the first write, still under the same lock, and no signal ends the program
    // between the first write and the last put-back. A state another program has open
    // is refused (CannotOpen, "another program has it open") before anything is written.
    Warnings writeFields(ExclusiveFile& file, std::span<const RawField> fields) const override;

  protected:
    // Stores one field; the seam through which a failing write can be simulated.
    virtual void storeField(ExclusiveFile& file, const LayoutItem& item, unsigned value) const;

  private:
    static const ZsnesFormat& ZsnesState();
};

// How the files of `format`, one of KnownFormats(), are read and written.
const FileAccess& AccessOf(const SaveStateFormat& format);

// The format of the open file, judged by its content, never by its name, as
// DetectFormatOf judges a state in memory: throws StateError(NotASaveState) naming the
// file when no known format matches it.
const SaveStateFormat& DetectFormat(ExclusiveFile& file);

// The same for a file named by its path, opened for the look and closed again; throws
// StateError(CannotOpen) when it cannot be opened.
const SaveStateFormat& DetectFormat(const std::string& fileName);

}  // namespace valdrake
