// What the configuration text reader's units share: typed access to the reader and its current
// stream, the 536-byte UTF-16 string helpers, the text syntax of one line, the section index
// lookups and the reset rule.
#pragma once

#include "game/system/config/config_reader.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/files/platform_file.h"
#include "game/system/streams/io_stream.h"
#include "game/system/text/string_types.h"
#include "game/system/text/sys_strings.h"
#include "guest.h"

namespace cfgtext {

inline ConfigTextReader& reader(u32 r) { return ref<ConfigTextReader>(r); }
inline u32 own_file(u32 r) { return r + offsetof(ConfigTextReader, file); }
inline u32 index_map(u32 r) { return r + offsetof(ConfigTextReader, index); }
inline u32 names_map(u32 r) { return r + offsetof(ConfigTextReader, names); }
inline u32 path_of(u32 r) { return r + offsetof(ConfigTextReader, path); }
inline u32 stream_of(u32 r) { return reader(r).stream; }

// The current stream's slots.
u32 tell(u32 stream, u32 sp);
bool seek(u32 stream, s32 offset, u32 whence, u32 sp);
s32 read(u32 stream, u32 buffer, u32 count, u32 sp);
u32 system_allocator(u32 sp);

// 536-byte UTF-16 strings.
inline sysstr::Str wide(InlineWString& s) { return sysstr::inline_wide(gaddr(&s)); }
void new_wide(InlineWString& s, u32 sp);
void free_wide(InlineWString& s, u32 sp);
inline u32 length(const InlineWString& s) { return (s.end - s.begin) / 2; }
inline u16 unit(const InlineWString& s, u32 i) { return ref<u16>(s.begin + 2 * i); }
bool same_text(const InlineWString& a, const InlineWString& b);

inline bool is_break(u32 u) { return u == 10 || u == 13; }

enum class LineKind { Skip, Header, Pair };

// Classifies a line (trimmed in place); a header gives the bounds of its name (0 when it names
// no section), a pair its key and value when they are asked for.
LineKind classify(InlineWString& line, bool first_line, u32& name_begin, u32& name_end, InlineWString* key,
                  InlineWString* value, u32 sp);

// Forgets the section index (the map only; the valid flag is the caller's).
void clear_index(u32 r, u32 sp);
// The index node of a section name (lowered here), or 0.
u32 find_section(u32 r, u32 section, u32 sp);
// Unless the reader keeps its file open, it is reset after every operation.
void reset_rule(u32 r, u32 sp);
// Builds the index for reading when it is not valid.
bool ensure_index(u32 r, u32 sp);
// One line decoded to UTF-16 (the reader's slot 28).
bool read_line(u32 r, InlineWString& line, u32 sp);

// A UTF-8 text converted into a 32-unit HeapInlineWString; a null text stays null.
struct Utf8AsWide {
    HeapInlineWString32 s;
    u32 text = 0;
    Utf8AsWide(u32 utf8, u32 sp);
    void release(u32 sp);
};

// New scratch buffers on their inline areas.
void init_scratch(WideScratchBuffer& b);
void init_scratch(ScratchBuffer& b);

}  // namespace cfgtext
