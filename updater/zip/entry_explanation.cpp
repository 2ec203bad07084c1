// Entries described for a refusal: their stored name shown safely, and why they fail.
#include <cstring>

#include "entry_record.h"
#include "platform/text.h"
#include "shown_text.h"
#include "zip_reader_state.h"

namespace {

// Stored name bytes shown at most (longer names are cut with "...").
constexpr uLong kShownNameBytes = 512;
constexpr DWORD kExplanationChars = 160;

struct Decoded {
  uint32_t codePoint;
  DWORD length;  // bytes taken; 0 when the bytes at hand are no UTF-8 character
};

// One UTF-8 character in its shortest form, no surrogate, at most U+10FFFF.
Decoded DecodeUtf8(const BYTE* p, DWORD left) {
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  BYTE lead = p[0];
  DWORD length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || length > left) return {0, 0};
  uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (DWORD i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {0, 0};
    value = (value << 6) | (p[i] & 0x3F);
  }
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
  return {value, length};
}

// What the methods other archive producers write are, for the reason a reader is shown.
struct MethodName {
  DWORD method;
  const WCHAR* name;
};
constexpr MethodName kMethodNames[] = {
    {1, u"shrunk"},   {6, u"imploded"},  {9, u"Deflate64"}, {12, u"bzip2"},    {14, u"LZMA"},
    {93, u"Zstandard"}, {95, u"xz"},     {98, u"PPMd"},     {99, u"AES-encrypted"},
};

const WCHAR* NameOfMethod(DWORD method) {
  for (const MethodName& m : kMethodNames)
    if (m.method == method) return m.name;
  return nullptr;
}

// The name bytes shown (shown_text.h), cut with "..." (also when the stored name is longer
// than `bytes`). A byte that is no character is escaped alone.
void ShowName(const BYTE* raw, DWORD bytes, bool longer, WCHAR* out, DWORD chars) {
  ShownWriter writer(out, chars);
  DWORD i = 0;
  while (i < bytes) {
    Decoded d = DecodeUtf8(raw + i, bytes - i);
    DWORD taken = d.length ? d.length : 1;
    uint32_t c = d.length ? d.codePoint : ShownWriter::kNoCharacter;
    if (!writer.Add(c, raw + i, taken)) break;
    i += taken;
  }
  writer.Finish(i < bytes || longer);
}

void Explain(const EntryFacts& facts, WCHAR* why, DWORD whyChars) {
  WCHAR text[kExplanationChars];
  switch (facts.fault) {
    case EntryFault::None: text[0] = 0; break;
    case EntryFault::CentralRecord: wsprintfW(text, u"its central-directory record cannot be read"); break;
    case EntryFault::Zip64Field:
      wsprintfW(text, u"a size or offset is marked as ZIP64 (0xFFFFFFFF) and its ZIP64 field does not hold it");
      break;
    case EntryFault::Method:
      if (const WCHAR* name = NameOfMethod(facts.method))
        wsprintfW(text, u"its method %u is neither stored (0) nor deflated (8) but %s", facts.method, name);
      else
        wsprintfW(text, u"its method %u is neither stored (0) nor deflated (8)", facts.method);
      break;
    case EntryFault::TooLarge:
      wsprintfW(text, u"its sizes (%I64u bytes, %I64u packed) do not fit in 32 bits", facts.unpackedSize,
                facts.packedSize);
      break;
    case EntryFault::LocalHeader:
      wsprintfW(text, u"its local header is missing or disagrees with the central directory");
      break;
    case EntryFault::LocalExtra: wsprintfW(text, u"its local extra field runs past the archive's end"); break;
  }
  size_t length = wcslen(text);
  if (length > whyChars - 1) length = whyChars - 1;
  memcpy(why, text, length * sizeof(WCHAR));
  why[length] = 0;
}

}  // namespace

DWORD ExplainEntry(ZipReader* reader, LONG index, WCHAR* name, DWORD nameChars, WCHAR* why, DWORD whyChars) {
  if (!name || !why || nameChars == 0 || whyChars == 0) return ZIPRES_BAD_ARGUMENT;
  name[0] = 0;
  why[0] = 0;
  if (!reader || !IsEntryIndex(reader, index)) return ZIPRES_BAD_ARGUMENT;
  CloseOpenEntry(reader);
  EntryFacts facts{EntryFault::CentralRecord, 0, 0, 0};
  DWORD result = ZIPRES_BAD_ENTRY;
  if (PositionOnEntry(reader, index)) {
    BYTE raw[kShownNameBytes];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(reader->archive, &info, reinterpret_cast<char*>(raw), sizeof raw, nullptr, 0,
                                nullptr, 0) == UNZ_OK) {
      uLong shown = info.size_filename < sizeof raw ? info.size_filename : sizeof raw;
      ShowName(raw, static_cast<DWORD>(shown), info.size_filename > shown, name, nameChars);
    }
    ZipEntry record;
    result = ReadEntryRecord(reader->archive, reader->source, &record, &facts);
  }
  if (result != ZIPRES_OK) Explain(facts, why, whyChars);
  return result;
}
