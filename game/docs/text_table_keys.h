// Keys of the text table's data document, shared by its loader and by the writers of documents.
// Plain constants only, so that host tools can include this header without the guest toolkit.
#pragma once

namespace texttablekeys {

inline constexpr char16_t kTablesKey[] = u"TextTable";  // the root's member that holds the table
inline constexpr char16_t kEntriesKey[] = u"entries";   // the table's array of entries
inline constexpr char16_t kIdKey[] = u"id";             // an entry's key
inline constexpr char16_t kTextKey[] = u"text";         // an entry's text

}  // namespace texttablekeys
